// Commands whose engines are not in this server yet. Each consumes what the
// client sends with it and checks for a model as the full command would, so
// the client always gets the answer it would get without a model.
#include "base/exceptions.h"
#include "server/commands.h"
#include "server/server.h"

namespace server {

namespace {

[[noreturn]] void notImplemented(const char* command) { throw ProtocolError("%s: Not implemented", command); }

}  // namespace

void handleGetInitialState(Server& server) {
    server.ensureChecker();
    notImplemented("getInitialState");
}

void handleGetTransitions(Server& server) {
    server.ensureChecker();
    notImplemented("getTransitions");
}

void handleStartState(Server& server) {
    server.resetChecker();
    server.ensureChecker();
    notImplemented("startState");
}

}  // namespace server
