// "syntaxCheck" (and the shared model processing of the upload commands):
// read an XML model, report its errors and warnings and list its processes.
#include <new>
#include <sstream>

#include "base/exceptions.h"
#include "frontend/system.h"
#include "frontend/xml_reader.h"
#include "server/commands.h"
#include "server/model_report.h"
#include "server/protocol.h"
#include "server/server.h"

namespace server {

std::string receiveModel(Server& server) {
    std::ostringstream body;
    if (!readBody(server.in(), body)) throw ProtocolError("Protocol violation when receiving system");
    return body.str();
}

namespace {

// Parses and type-checks; problems of the model go to `errors`. Whatever
// else the front end lets escape comes from the user's document, so it is
// answered without ending the server.
void processModel(const std::string& text, TRELVO::ErrorCollector& errors, TRELVO::TimedAutomataSystem& model) {
    try {
        TRELVO::loadXmlModel(text, errors, model, true);
    } catch (const base::RecoverableError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw base::RecoverableError(e.what());
    }
}

}  // namespace

void handleSyntaxCheck(Server& server) {
    std::string text = receiveModel(server);
    TRELVO::ErrorCollector errors;
    TRELVO::TimedAutomataSystem model;
    processModel(text, errors, model);
    std::ostream& out = server.out();
    out << "ok\n";
    writeProblems(out, errors);
    if (errors.hasErrors()) {
        out << "0\n";
        return;
    }
    // Nothing is compiled: empty variable and clock lists.
    out << "1\n.\n.\n";
    writeProcesses(out, model);
}

}  // namespace server
