// The simulator's commands: the initial state, the start state of later
// verifications, and every transition out of a state the client sends.
#include <memory>

#include "base/exceptions.h"
#include "runtime/system.h"
#include "server/commands.h"
#include "server/server.h"
#include "server/state_format.h"
#include "verifier/model_checker.h"

namespace server {

namespace {

struct ReleaseState {
    void operator()(GlobalState* state) const { state->release(); }
};
using OwnedState = std::unique_ptr<GlobalState, ReleaseState>;

bool mayDelay(System& system, GlobalState& state) {
    return !system.inUrgentLocation(state) && system.committedCount(state) == 0 && !system.urgentSyncEnabled(state);
}

}  // namespace

void handleGetInitialState(Server& server) {
    server.ensureChecker();
    server.out() << "ok\n";
    ModelChecker& checker = *server.currentChecker;
    System& system = *checker.compiledSystem();
    OwnedState state(checker.initialState());
    if (mayDelay(system, *state)) state->delay();
    if (system.checkInvariants(*state))
        writeState(server.out(), *state, server.options.zoneFormat);
    else
        server.out() << ".\n";
}

void handleStartState(Server& server) {
    server.resetChecker();
    server.ensureChecker();
    ModelChecker& checker = *server.currentChecker;
    const int32_t traceIndex = server.currentState->traceIndex;
    checker.release(server.currentState);
    server.currentState = nullptr;
    GlobalState* state;
    try {
        state = readState(server.in(), checker);
    } catch (...) {
        // The released block may be handed out again: start afresh instead.
        server.currentState = checker.initialState();
        throw;
    }
    state->traceIndex = traceIndex;
    server.currentState = state;
    server.out() << "ok\n.\n";
}

void handleGetTransitions(Server& server) {
    server.ensureChecker();
    OwnedState state(readState(server.in(), *server.currentChecker));
    throw ProtocolError("getTransitions: Not implemented");
}

}  // namespace server
