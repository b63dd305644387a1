// Error report and name lists of the upload answers.
#include "server/model_report.h"

#include "server/protocol.h"

namespace server {

namespace {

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

void writeNameList(std::ostream& out, const std::vector<std::string>& names) {
    for (const std::string& name : names) out << name << ' ';
    out << ".\n";
}

}  // namespace server
