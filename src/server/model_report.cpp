// Error report and name lists of the upload answers.
#include "server/model_report.h"

#include "frontend/system.h"
#include "server/protocol.h"

namespace server {

namespace {

// Turns the results of reading a model into the line format the client parses. Free text such as
// paths, messages and arguments goes through writeEscaped, while numbers and names are written
// raw. Every list ends with a line or mark ".", so an empty list is still a complete answer.
void writeEntries(std::ostream& out, const char* kind, const std::vector<TRELVO::error_t>& entries) {
    for (const TRELVO::error_t& e : entries) {
        out << kind << '\n';
        writeEscaped(out, e.xpath);
        out << e.position.first_line << ' ' << e.position.first_column << ' ' << e.position.last_line << ' '
            << e.position.last_column << '\n';
        writeEscaped(out, e.message);
    }
}

}  // namespace

void writeProblems(std::ostream& out, const TRELVO::ErrorCollector& errors) {
    writeEntries(out, "error", errors.getErrors());
    writeEntries(out, "warning", errors.getWarnings());
    out << ".\n";
}

void writeProcesses(std::ostream& out, TRELVO::TimedAutomataSystem& system) {
    for (const TRELVO::process_t& process : system.getProcesses()) {
        out << process.symbol.getName() << '\n';
        const TRELVO::template_t* templ = process.templateRef;
        // A process without a template still gets this line, left blank, so that the line after
        // the process name is always the template's.
        out << (templ ? templ->symbol.getName() : std::string()) << '\n';
        // The template's parameter order: the argument map's own order (by
        // symbol) carries no meaning for the client.
        if (templ) {
            for (int32_t i = 0; i < templ->parameters.getSize(); ++i) {
                TRELVO::symbol_t parameter = templ->parameters[i];
                auto argument = process.argumentMap.find(parameter);
                // A parameter without an argument is left out entirely, name included.
                if (argument == process.argumentMap.end()) continue;
                out << parameter.getName() << '\n';
                writeEscaped(out, argument->second.toString(false));
            }
        }
        out << ".\n";
    }
    out << ".\n";
}

void writeNameList(std::ostream& out, const std::vector<std::string>& names) {
    // The blank after the last name stays: "a" and "b" give "a b ." on one line.
    for (const std::string& name : names) out << name << ' ';
    out << ".\n";
}

}  // namespace server
