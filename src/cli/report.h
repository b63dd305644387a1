// Writing the outcome of a query: a readable block (verdict, query, time and
// the trace with names) or one JSON object per line.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

class System;
struct ReplayedTrace;

namespace cli {

struct Outcome {
    std::string query;
    int status = 0;  // an AbstractJob status
    // Absent for searches that keep no such figure.
    std::optional<int64_t> stored;
    std::optional<int64_t> explored;
    double seconds = 0;
    int64_t peakMemoryKiB = 0;
    // Null when no trace was asked for or the verdict has none.
    const ReplayedTrace* trace = nullptr;
};

// "PASS", "FAIL" or "MAYBE".
const char* verdictWord(int status);

void writeReadable(std::ostream& out, const Outcome& outcome, const System& system);
void writeJson(std::ostream& out, const Outcome& outcome, const System& system);
// A query that could not be verified, in the JSON stream.
void writeJsonError(std::ostream& out, const std::string& query, const std::string& message);

}  // namespace cli
