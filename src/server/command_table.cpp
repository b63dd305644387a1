// The protocol's command table: exact, case-sensitive names.
#include "server/commands.h"
#include "server/server.h"

namespace server {

namespace {
// A received line is looked up here by name and the paired handler is called; the null handler of
// "quit" makes the command loop return at once. Identifiers skip 9, so they are not array
// positions.
constexpr Command kCommands[] = {
    {"newXMLSystem2", 0, handleNewXmlSystem},
    {"syntaxCheck", 1, handleSyntaxCheck},
    {"getInitialState", 2, handleGetInitialState},
    {"getTransitions", 3, handleGetTransitions},
    {"modelCheck", 4, handleModelCheck},
    {"setOptions", 5, handleSetOptions},
    {"startState", 6, handleStartState},
    {"quit", 7, nullptr},
    {"version", 8, handleVersion},
    {"getOptionsInfo", 10, handleGetOptionsInfo},
};
}

std::span<const Command> commandTable() { return kCommands; }

}  // namespace server
