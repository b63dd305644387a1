// Writing the outcome of a query: a readable block (verdict, query, time and
// the trace with names) or one JSON object per line.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class Edge;
class GlobalState;
class System;
struct ReplayedTrace;

namespace cli {

// The verdict of a query that a limit or the lack of memory ended: the
// search decided nothing.
constexpr int UNKNOWN = 0;
// The verdict of a query whose search dropped states on errors of the model.
constexpr int MODEL_ERROR = -1;

// The first error of the model during a search, and how many there were.
struct RuntimeError {
    int64_t count = 0;
    std::string message;
    std::string doing;  // "State discarded", "Cannot evaluate guard", ...
    const GlobalState* state = nullptr;
    std::vector<const Edge*> edges;
    // The run to state; null when the search kept no traces.
    const ReplayedTrace* trace = nullptr;
    // The search's own verdict, which a MODEL_ERROR replaces.
    int searchStatus = 0;
};

struct Outcome {
    std::string query;
    int status = 0;  // an AbstractJob status, or UNKNOWN
    // Why the verdict is UNKNOWN.
    std::string reason;
    // Absent for searches that keep no such figure.
    std::optional<int64_t> stored;
    std::optional<int64_t> explored;
    double seconds = 0;
    int64_t peakMemoryKiB = 0;
    // The seed of a random search order.
    std::optional<long> seed;
    // How the search widened its zones, in words; null when it did not run.
    const char* extrapolation = nullptr;
    // Null when no trace was asked for or the verdict has none.
    const ReplayedTrace* trace = nullptr;
    // How a run of a liveness or leads-to verdict ends: "loop", "deadlock"
    // or "time passes for ever"; null for the runs of other properties.
    const char* ending = nullptr;
    // The least total time of a fastest trace, which the run takes exactly,
    // or only exceeds (by as little as one likes) when strict.
    std::optional<int32_t> duration;
    bool durationStrict = false;
    // Present when the search met errors of the model; the verdict is then
    // MODEL_ERROR, or the search's own when they are allowed.
    std::optional<RuntimeError> runtimeError;
};

// What a trace of the job's property ends in, for the properties whose runs
// are infinite or maximal; null for the others.
const char* traceEnding(int kind, const ReplayedTrace& trace, System& system);
// The least time elapsed in the last state of a fastest trace.
void traceDuration(const ReplayedTrace& trace, Outcome& outcome);

// "PASS", "FAIL", "MAYBE" or "UNKNOWN".
const char* verdictWord(int status);

// What a run of several queries came to.
struct Tally {
    int passed = 0;
    int failed = 0;
    int maybe = 0;
    int unknown = 0;
    int errors = 0;
    double seconds = 0;

    void count(int status);
};

void writeReadable(std::ostream& out, const Outcome& outcome, const System& system);
// Parts of it: the states and edges of a run, and an error of the model,
// as an error when it stands and as a warning when allowed.
void writeReadableSteps(std::ostream& out, const ReplayedTrace& trace, const System& system);
void writeReadableRuntimeError(std::ostream& out, const RuntimeError& error, bool stands, const System& system);
void writeJson(std::ostream& out, const Outcome& outcome, const System& system);
// A query that could not be verified, in the JSON stream.
void writeJsonError(std::ostream& out, const std::string& query, const std::string& message);
// The last line of a run.
void writeReadableSummary(std::ostream& out, const Tally& tally);
void writeJsonSummary(std::ostream& out, const Tally& tally);

}  // namespace cli
