// Handlers of the protocol commands, one file per group of commands.
#pragma once

#include <string>

namespace server {

class Server;

// The model document that follows an upload command.
std::string receiveModel(Server& server);

void handleVersion(Server& server);
void handleGetOptionsInfo(Server& server);
void handleSetOptions(Server& server);

void handleNewXmlSystem(Server& server);
void handleSyntaxCheck(Server& server);
void handleGetInitialState(Server& server);
void handleGetTransitions(Server& server);
void handleStartState(Server& server);
void handleModelCheck(Server& server);

}  // namespace server
