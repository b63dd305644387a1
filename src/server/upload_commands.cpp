// "newXMLSystem2" and "syntaxCheck": read an XML model, report its errors and
// warnings, and for an upload compile it and name its variables and clocks.
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.h"
#include "frontend/errors.h"
#include "frontend/system.h"
#include "frontend/xml_reader.h"
#include "runtime/compiler.h"
#include "runtime/variable_info.h"
#include "server/commands.h"
#include "server/model_report.h"
#include "server/protocol.h"
#include "server/server.h"
#include "verifier/zeltra_system.h"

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
void processModel(const std::string& text, TRELVO::ErrorCollector& errors, TRELVO::TimedAutomataSystem& model,
                  bool oldSyntax) {
    try {
        TRELVO::loadXmlModel(text, errors, model, !oldSyntax);
    } catch (const base::RecoverableError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw base::RecoverableError(e.what());
    }
}

// Integer variables, then meta variables except the internal ones ('#'), in
// the order of a state's integer section.
std::vector<std::string> variableNames() {
    std::vector<std::string> names;
    for (const VariableInfo::Entry& entry : VariableInfo::integers()) names.push_back(entry.name);
    for (const VariableInfo::Entry& entry : VariableInfo::meta())
        if (entry.name.empty() || entry.name[0] != '#') names.push_back(entry.name);
    return names;
}

// From the reference clock, without the hidden time clock.
std::vector<std::string> clockNames() {
    std::vector<std::string> names;
    for (const ClockInfo::Entry& entry : ClockInfo::entries())
        if (entry.index != ZeltraSystem::timeClock()) names.push_back(entry.name);
    return names;
}

// The path of a label the compiler refused.
class FixedPath final : public TRELVO::XPath {
public:
    explicit FixedPath(std::string path) : path_(std::move(path)) {}
    std::string get() override { return path_; }

private:
    std::string path_;
};

// The front end's range and constant failures carry only their class name,
// which tells the user nothing.
std::string compileFailure(const std::exception& e) {
    if (dynamic_cast<const TRELVO::UndefinedRangeException*>(&e) != nullptr)
        return "Cannot compile the model: the range of a value does not fit into 32 bits";
    if (dynamic_cast<const TRELVO::InterpreterException*>(&e) != nullptr)
        return "Cannot compile the model: a constant cannot be evaluated";
    // The options' conflicts with the model say so themselves.
    if (dynamic_cast<const InvalidOptionsException*>(&e) != nullptr ||
        dynamic_cast<const SystemException*>(&e) != nullptr)
        return e.what();
    return std::string("Cannot compile the model: ") + e.what();
}

// Reads and checks the model; the report is left to the caller.
void readModel(Server& server, TRELVO::ErrorCollector& errors, TRELVO::TimedAutomataSystem& model) {
    processModel(receiveModel(server), errors, model, server.options.oldSyntax);
}

// Writes the report and the flag; answers whether the model has no errors.
bool answer(Server& server, const TRELVO::ErrorCollector& errors) {
    std::ostream& out = server.out();
    out << "ok\n";
    writeProblems(out, errors);
    out << (errors.hasErrors() ? "0\n" : "1\n");
    return !errors.hasErrors();
}

}  // namespace

void handleNewXmlSystem(Server& server) {
    server.resetChecker();
    auto model = std::make_shared<TRELVO::TimedAutomataSystem>();
    TRELVO::ErrorCollector errors;
    readModel(server, errors, *model);
    if (!errors.hasErrors()) {
        // A model the compiler or the initial state refuses is as faulty as one
        // the type checker refuses: it is reported and never becomes current.
        try {
            server.installModel(model);
        } catch (const PlacedCompileError& e) {
            FixedPath path(e.path());
            errors.setCurrentPath(&path);
            errors.setCurrentPosition(e.position());
            errors.reportError("%s", e.what());
            errors.setCurrentPath(nullptr);
        } catch (const base::RecoverableError& e) {
            errors.setCurrentPath(nullptr);
            errors.reportError("%s", compileFailure(e).c_str());
        } catch (const CannotEvaluateExpression& e) {
            // Only the initial state is evaluated while a model is installed.
            errors.setCurrentPath(nullptr);
            errors.reportError("Cannot compute the initial state: %s", e.what());
        }
    }
    if (!answer(server, errors)) return;
    std::ostream& out = server.out();
    writeNameList(out, variableNames());
    writeNameList(out, clockNames());
    writeProcesses(out, *server.currentModel);
}

void handleSyntaxCheck(Server& server) {
    TRELVO::TimedAutomataSystem model;
    TRELVO::ErrorCollector errors;
    readModel(server, errors, model);
    if (!answer(server, errors)) return;
    // Nothing is compiled: empty variable and clock lists.
    server.out() << ".\n.\n";
    writeProcesses(server.out(), model);
}

}  // namespace server
