// Readable and JSON forms of verdicts and traces. States are named as the
// model names them: processes, locations, variables, and clock constraints
// from the minimal constraint graph, equal bounds shown as one equation.
#include "cli/report.h"

#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/global_state.h"
#include "engine/state_printer.h"
#include "runtime/system.h"
#include "runtime/variable_info.h"
#include "verifier/delay_filters.h"
#include "verifier/job.h"
#include "verifier/property_job.h"

namespace cli {

namespace {

using Json = nlohmann::ordered_json;

// Turns a finished query's Outcome into text or a line of JSON, with its trace and any runtime
// error, and a Tally into a closing summary. Both forms draw on the same helpers for locations,
// variables and clock constraints, so they name a state alike. traceEnding and traceDuration work
// out facts about a trace that the writers read from the Outcome, so those fields must be filled
// in before writing. Trace walks start from what link returns and follow next; the edges stored
// with a state are those that led into it.
std::string clockName(uint32_t index) { return ClockInfo::at(int32_t(index)).name; }

std::string boundText(const char* relation, int32_t value) {
    std::string text = relation;
    text += ' ';
    text += std::to_string(value);
    return text;
}

// One constraint x_i - x_j (<|<=) value, with clock 0 left out.
std::string constraintText(uint32_t i, uint32_t j, RawBound bound) {
    // A raw bound holds the value above its lowest bit, which is set for <= and clear for <. The
    // shift must round down for negative bounds: raw -5 is "<= -3", and with i == 0 it reads "x >=
    // 3" once sign and relation are turned round.
    const int32_t value = bound >> 1;
    const bool strict = (bound & 1) == 0;
    std::string text;
    if (i == 0) {
        text = clockName(j);
        text += ' ';
        text += boundText(strict ? ">" : ">=", -value);
    } else {
        text = clockName(i);
        if (j != 0) {
            text += " - ";
            text += clockName(j);
        }
        text += ' ';
        text += boundText(strict ? "<" : "<=", value);
    }
    return text;
}

// i must not be clock 0, since its name is always written; the caller swaps the clocks and negates
// the value in that case.
std::string equationText(uint32_t i, uint32_t j, int32_t value) {
    std::string text = clockName(i);
    if (j != 0) {
        text += " - ";
        text += clockName(j);
    }
    text += ' ';
    text += boundText("==", value);
    return text;
}

// The minimal constraints; x_i - x_j <= c together with x_j - x_i <= -c
// becomes x_i - x_j == c, written where the first of the two stands.
std::vector<std::string> clockConstraints(const GlobalState& state) {
    // Raw 11 on x_1 - x_0 (<= 5) and raw -9 on x_0 - x_1 (<= -5) have opposite values and both
    // allow equality, so they become one "== 5". A strict bound on either side prevents the merge.
    const std::vector<ShownConstraint> shown = shownConstraints(state, true);
    std::vector<bool> merged(shown.size(), false);
    std::vector<std::string> texts;
    for (std::size_t a = 0; a < shown.size(); ++a) {
        if (merged[a]) continue;
        const ShownConstraint& c = shown[a];
        bool equation = false;
        // Looking only forward is enough: had an earlier constraint been the partner, it would
        // have marked this one as merged.
        for (std::size_t b = a + 1; b < shown.size() && !equation; ++b) {
            const ShownConstraint& d = shown[b];
            if (d.i == c.j && d.j == c.i && (c.bound & 1) != 0 && (d.bound & 1) != 0 &&
                (c.bound >> 1) == -(d.bound >> 1)) {
                // Marks the partner so that the outer loop passes over it, and ends this search.
                merged[b] = equation = true;
            }
        }
        if (!equation) {
            texts.push_back(constraintText(c.i, c.j, c.bound));
        } else if (c.i == 0) {
            // With clock 0 first the constraint bounds x_j from below, so the sign turns: -x_j <=
            // -5 becomes x_j == 5.
            texts.push_back(equationText(c.j, 0, -(c.bound >> 1)));
        } else {
            texts.push_back(equationText(c.i, c.j, c.bound >> 1));
        }
    }
    return texts;
}

struct Value {
    std::string name;
    int32_t value;
};

// Integer variables, then the meta variables a user declared.
std::vector<Value> variableValues(const GlobalState& state) {
    // An entry's index is its place in the state's array, which need not be its place in the list;
    // integers and meta variables have separate arrays.
    std::vector<Value> values;
    const int32_t* integers = state.getIntegers();
    for (const VariableInfo::Entry& entry : VariableInfo::integers())
        values.push_back({entry.name, integers[entry.index]});
    const int32_t* metas = state.getMetaVariables();
    // A leading '#' keeps a meta variable out of the output. The empty test comes first, so an
    // entry without a name is shown.
    for (const VariableInfo::Entry& entry : VariableInfo::meta())
        if (entry.name.empty() || entry.name[0] != '#') values.push_back({entry.name, metas[entry.index]});
    return values;
}

struct Location {
    std::string process;
    std::string location;
};

// Process p and control[p] belong together, so the result follows process order.
std::vector<Location> locations(const GlobalState& state, const System& system) {
    std::vector<Location> result;
    ControlState* const* control = state.getControl();
    for (int32_t p = 0; p < state.getProcessCount(); ++p)
        result.push_back({system.getProcess(p)->getName(), control[p]->name});
    return result;
}

// A label's text, empty when it does nothing.
std::string effective(const std::string& text, const char* nothing) { return text == nothing ? std::string() : text; }

// guard; synchronisation; update, each only when it does something.
std::string edgeLabels(const Edge& edge) {
    // A guard "x > 1", sync "tau" and update "x = 0" give "x > 1; x = 0": the neutral label
    // vanishes along with its separator. An edge with three neutral labels gives an empty string,
    // and the caller then leaves out the braces.
    std::string labels;
    for (const std::string& text : {effective(edge.guardText, "1"), effective(edge.syncText, "tau"),
                                    effective(edge.assignText, "1")}) {
        if (text.empty()) continue;
        if (!labels.empty()) labels += "; ";
        labels += text;
    }
    return labels;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// Rows without content are left out. The nine blanks put variables and clocks under the first
// location name, as does the continuation lead in writeReadableEdges.
void writeReadableState(std::ostream& out, const GlobalState& state, const System& system) {
    out << "  state ";
    for (const Location& l : locations(state, system)) out << ' ' << l.process << '.' << l.location;
    out << '\n';
    std::vector<std::string> values;
    for (const Value& v : variableValues(state)) {
        std::string text = v.name;
        text += " = ";
        text += std::to_string(v.value);
        values.push_back(std::move(text));
    }
    if (!values.empty()) out << "         " << joined(values, ", ") << '\n';
    const std::vector<std::string> clocks = clockConstraints(state);
    if (!clocks.empty()) out << "         " << joined(clocks, ", ") << '\n';
}

Json jsonState(const GlobalState& state, const System& system) {
    Json result;
    // ordered_json keeps members in a vector, so adding a key to result can move the values and
    // leave this reference dangling. Each reference is therefore used up before the next key is
    // added. Starting from object() makes an empty set print as {} rather than null.
    Json& where = result["locations"] = Json::object();
    for (const Location& l : locations(state, system)) where[l.process] = l.location;
    Json& values = result["variables"] = Json::object();
    for (const Value& v : variableValues(state)) values[v.name] = v.value;
    result["clocks"] = clockConstraints(state);
    return result;
}

// Missing ends or a missing process become empty strings, so the six keys are present for each
// edge.
Json jsonEdge(const Edge& edge) {
    return Json{{"process", edge.process ? edge.process->getName() : std::string()},
                {"source", edge.source ? edge.source->name : std::string()},
                {"target", edge.target ? edge.target->name : std::string()},
                {"guard", effective(edge.guardText, "1")},
                {"sync", effective(edge.syncText, "tau")},
                {"update", effective(edge.assignText, "1")}};
}

Json jsonTrace(const ReplayedTrace& trace, const System& system) {
    Json states = Json::array();
    Json edges = Json::array();
    int step = 0;
    for (Path* p = link(trace.last.get()); p != nullptr; p = p->next, ++step) {
        // The first state has no step leading to it, so there is one edge list fewer than states:
        // edges[k] leads from states[k] to states[k+1]. Each entry is itself a list, as one step
        // may take several edges.
        if (step > 0) {
            Json taken = Json::array();
            for (ConstEdgeArray e = p->edges; *e != nullptr; ++e) taken.push_back(jsonEdge(**e));
            edges.push_back(std::move(taken));
        }
        states.push_back(jsonState(*p->state, system));
    }
    return Json{{"states", std::move(states)}, {"edges", std::move(edges)}, {"loop", trace.loop}};
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace

// The words appear in both output forms, so JSON readers depend on them too. A status outside the
// named four reads as MAYBE.
const char* verdictWord(int status) {
    switch (status) {
        case AbstractJob::SATISFIED: return "PASS";
        case AbstractJob::NOT_SATISFIED: return "FAIL";
        case UNKNOWN: return "UNKNOWN";
        case MODEL_ERROR: return "ERROR";
        default: return "MAYBE";
    }
}

// The cases must stay in step with verdictWord, or the summary would disagree with the verdicts
// printed above it.
void Tally::count(int status) {
    switch (status) {
        case AbstractJob::SATISFIED: ++passed; break;
        case AbstractJob::NOT_SATISFIED: ++failed; break;
        case UNKNOWN: ++unknown; break;
        case MODEL_ERROR: ++errors; break;
        default: ++maybe; break;
    }
}

void writeReadable(std::ostream& out, const Outcome& outcome, const System& system) {
    out << verdictWord(outcome.status) << "  " << outcome.query << "  (" << secondsText(outcome.seconds) << " s)\n";
    out << "  ";
    if (!outcome.reason.empty()) out << outcome.reason << "; ";
    // The two figures are shown or left out together, decided by stored; a missing explored figure
    // then prints as 0.
    if (outcome.stored) out << "states stored " << *outcome.stored << ", explored " << outcome.explored.value_or(0) << "; ";
    char memory[32];
    std::snprintf(memory, sizeof memory, "%.1f", double(outcome.peakMemoryKiB) / 1024);
    out << "peak memory " << memory << " MiB";
    if (outcome.seed) out << "; seed " << *outcome.seed;
    if (outcome.extrapolation) out << "; zones widened by " << outcome.extrapolation;
    out << '\n';
    // Comes before the early return below, so a runtime error is reported even for a query without
    // a trace.
    if (outcome.runtimeError) writeReadableRuntimeError(out, *outcome.runtimeError, outcome.status == MODEL_ERROR, system);
    if (outcome.trace == nullptr || !outcome.trace->last) return;
    const ReplayedTrace& trace = *outcome.trace;
    out << "  trace of " << trace.length << (trace.length == 1 ? " step" : " steps");
    if (outcome.duration)
        out << ", lasting " << (outcome.durationStrict ? "more than " : "") << *outcome.duration
            << (*outcome.duration == 1 ? " time unit" : " time units");
    // A loop is worded from its length and takes precedence over ending. Of the other endings only
    // "deadlock" is compared; any other text is worded as time passing, so a new value from
    // traceEnding needs a branch here and after the steps.
    if (trace.loop > 0)
        out << ", ending in a loop of " << trace.loop;
    else if (outcome.ending != nullptr)
        out << ", ending " << (std::string(outcome.ending) == "deadlock" ? "in a deadlock" : "where time passes for ever");
    out << ":\n";
    writeReadableSteps(out, trace, system);
    if (trace.loop == 0 && outcome.ending != nullptr) {
        if (std::string(outcome.ending) == "deadlock")
            out << "  (deadlock: from here no edge can be taken, now or after waiting)\n";
        else
            out << "  (from here time passes for ever without an edge being taken)\n";
    }
}

namespace {

// The array must end in a null pointer. The caller's lead stands before the first edge only; later
// ones get nine blanks, the width of "  edges  ", so that process names line up.
void writeReadableEdges(std::ostream& out, const Edge* const* edges, const char* lead) {
    for (const Edge* const* e = edges; *e != nullptr; ++e) {
        const Edge& edge = **e;
        out << lead << edge.process->getName() << ": " << edge.source->name << " -> " << edge.target->name;
        const std::string labels = edgeLabels(edge);
        if (!labels.empty()) out << "  { " << labels << " }";
        out << '\n';
        lead = "         ";
    }
}

}  // namespace

void writeReadableSteps(std::ostream& out, const ReplayedTrace& trace, const System& system) {
    // With 5 steps of which 2 form the loop, the loop starts at state 3, counted from 0. The note
    // is written after the edges into that state and before the state itself.
    const int loopStart = trace.length - trace.loop;
    int step = 0;
    for (Path* p = link(trace.last.get()); p != nullptr; p = p->next, ++step) {
        if (step > 0) writeReadableEdges(out, p->edges, "  edges  ");
        // Without the first test a trace with no loop would have its last state marked, since
        // loopStart then equals the length.
        if (trace.loop > 0 && step == loopStart) out << "  (the loop starts here)\n";
        writeReadableState(out, *p->state, system);
    }
}

void writeReadableRuntimeError(std::ostream& out, const RuntimeError& error, bool stands, const System& system) {
    // Counted per failed evaluation: a guard may fail on one state twice.
    out << (stands ? "  model error: " : "  warning: model error: ") << error.message << ", met " << error.count
        << (error.count == 1 ? " time" : " times") << "; ";
    if (stands)
        out << "the search's " << verdictWord(error.searchStatus) << " rests on the other states only\n";
    else
        out << "the verdict rests on the other states only\n";
    if (error.edges.empty()) return;
    // writeReadableEdges stops at a null pointer, which the error's own vector need not have, so a
    // copy gets one added.
    std::vector<const Edge*> edges = error.edges;
    edges.push_back(nullptr);
    // Only the exact text "State discarded" selects the update; any other value of doing is
    // described as a guard.
    out << "  first where " << (error.doing == "State discarded" ? "the update of" : "the guard of") << '\n';
    writeReadableEdges(out, edges.data(), "         ");
    // A trace is preferred because it shows how the state was reached; the lone state is the
    // fallback.
    if (error.trace != nullptr && error.trace->last) {
        const int length = error.trace->length;
        out << "  was evaluated after a run of " << length << (length == 1 ? " step" : " steps") << ":\n";
        writeReadableSteps(out, *error.trace, system);
    } else if (error.state != nullptr) {
        out << "  was evaluated in\n";
        writeReadableState(out, *error.state, system);
    }
}

// Null means there is no ending to report, either because of the kind or because the trace is
// empty. The writers compare the returned words, and the JSON form passes them on as they are.
const char* traceEnding(int kind, const ReplayedTrace& trace, System& system) {
    // E[], A<> and leads-to: a witness or counterexample is a run that stays
    // for ever; the search finds one in a loop, a deadlock, or a state
    // in which time passes without bound.
    if (kind != 2 && kind != 3 && kind != 4) return nullptr;
    if (!trace.last) return nullptr;
    if (trace.loop > 0) return "loop";
    GlobalState& last = *trace.last->state;
    // Both conditions are needed: an unbounded zone counts only if the state also lets time pass.
    // Whatever fails this test is taken for a deadlock.
    return delayAllowed(system, last) && last.isUnbounded() ? "time passes for ever" : "deadlock";
}

// Without a trace or a time clock the outcome keeps its duration as it was.
void traceDuration(const ReplayedTrace& trace, Outcome& outcome) {
    const int32_t tau = GlobalState::getTimeClock();
    if (!trace.last || tau <= 0) return;
    // x_0 - tau <= -lower, or < -lower: the first row holds the lower bounds.
    const RawBound bound = trace.last->state->getZoneMatrix()[tau];
    // Raw -9 gives 5 with strict false, "lasting 5 time units"; raw -10 also gives 5 but strict,
    // "lasting more than 5 time units". The figure is the least time, as only the lower bound is
    // read.
    outcome.duration = -(bound >> 1);
    outcome.durationStrict = (bound & 1) == 0;
}

void writeJson(std::ostream& out, const Outcome& outcome, const System& system) {
    Json result;
    result["query"] = outcome.query;
    result["verdict"] = verdictWord(outcome.status);
    // stored and explored keep their keys and turn null when unknown, while reason, seed and the
    // other optional facts lose their keys altogether.
    result["stored"] = outcome.stored ? Json(*outcome.stored) : Json(nullptr);
    result["explored"] = outcome.explored ? Json(*outcome.explored) : Json(nullptr);
    result["seconds"] = outcome.seconds;
    result["peakMemoryKiB"] = outcome.peakMemoryKiB;
    if (!outcome.reason.empty()) result["reason"] = outcome.reason;
    if (outcome.seed) result["seed"] = *outcome.seed;
    if (outcome.extrapolation) result["extrapolation"] = outcome.extrapolation;
    if (outcome.runtimeError) {
        const RuntimeError& error = *outcome.runtimeError;
        // This reference points into result, so it must be finished with before the trace key is
        // added below.
        Json& json = result["runtimeError"] = Json{{"message", error.message},
                                                   {"while", error.doing},
                                                   {"discarded", error.count},
                                                   {"searchVerdict", verdictWord(error.searchStatus)}};
        Json edges = Json::array();
        for (const Edge* edge : error.edges) edges.push_back(jsonEdge(*edge));
        json["edges"] = std::move(edges);
        if (error.state != nullptr) json["state"] = jsonState(*error.state, system);
        if (error.trace != nullptr && error.trace->last) json["trace"] = jsonTrace(*error.trace, system);
    }
    if (outcome.trace != nullptr && outcome.trace->last) {
        result["trace"] = jsonTrace(*outcome.trace, system);
        if (outcome.ending != nullptr) result["trace"]["ending"] = outcome.ending;
        if (outcome.duration) {
            result["trace"]["duration"] = *outcome.duration;
            result["trace"]["durationStrict"] = outcome.durationStrict;
        }
    }
    // An indent of -1 keeps the record on one line. Bytes that are not valid UTF-8 are replaced,
    // since dump would otherwise throw on names or messages that contain them.
    out << result.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

// Has an error key where a finished query has a verdict, which lets a reader tell the two apart.
void writeJsonError(std::ostream& out, const std::string& query, const std::string& message) {
    out << Json{{"query", query}, {"error", message}}.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

void writeReadableSummary(std::ostream& out, const Tally& tally) {
    // MAYBE verdicts count towards the total even when their own figure is left out for being
    // zero.
    const int queries = tally.passed + tally.failed + tally.maybe + tally.unknown + tally.errors;
    out << queries << (queries == 1 ? " query: " : " queries: ") << tally.passed << " passed, " << tally.failed << " failed, ";
    if (tally.maybe > 0) out << tally.maybe << " undecided (MAYBE), ";
    out << tally.unknown << " unknown, " << tally.errors << (tally.errors == 1 ? " error" : " errors") << "  ("
        << secondsText(tally.seconds) << " s)\n";
}

void writeJsonSummary(std::ostream& out, const Tally& tally) {
    const Json summary{{"passed", tally.passed},   {"failed", tally.failed}, {"maybe", tally.maybe},
                       {"unknown", tally.unknown}, {"errors", tally.errors}, {"seconds", tally.seconds}};
    // Fixed keys and numbers only, so dump needs no replacement of bad bytes here. The outer
    // summary key sets this line apart from those of the queries.
    out << Json{{"summary", summary}}.dump() << '\n';
}

}  // namespace cli
