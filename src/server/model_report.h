// Answer pieces of the model upload commands: the error and warning report
// and the name lists.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "frontend/errors.h"

namespace TRELVO {
class TimedAutomataSystem;
}

namespace server {

// Every error, then every warning (kind, path, positions, message), then ".".
void writeProblems(std::ostream& out, const TRELVO::ErrorCollector& errors);

// Per process: its name, its template's name, each parameter with its
// argument, "."; then a closing ".".
void writeProcesses(std::ostream& out, TRELVO::TimedAutomataSystem& system);

// Names each followed by a blank on one line, closed by ".".
void writeNameList(std::ostream& out, const std::vector<std::string>& names);

}  // namespace server
