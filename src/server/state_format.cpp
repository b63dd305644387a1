// Reading and writing states on the wire. Every number has a line of its own;
// bounds travel with their strictness bit inverted.
#include "server/state_format.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/exceptions.h"
#include "engine/state_printer.h"
#include "runtime/system.h"
#include "runtime/variable_info.h"
#include "server/protocol.h"
#include "verifier/model_checker.h"

namespace server {

namespace {

// Turns symbolic states into lines of text and back. Reading follows a fixed order: one location
// index per process, the zone constraints, then the integers and the meta values that are not
// internal, with a "." line closing each of these sections. The state under construction sits in
// an OwnedState, so a ProtocolError thrown midway gives its block back to the pool. Writing goes
// through printState; a transition is written as source, edges and, if there are edges, target.
struct ReleaseState {
    void operator()(GlobalState* state) const { state->release(); }
};
using OwnedState = std::unique_ptr<GlobalState, ReleaseState>;

int readInteger(std::istream& in) { return parseInteger(readLine(in)); }

void expectTerminator(std::istream& in, const char* message) {
    if (readLine(in) != ".") throw ProtocolError("%s", message);
}

uint32_t readClockIndex(std::istream& in, uint32_t dim) {
    const int index = readInteger(in);
    // Tested before the cast: -1 would become 4294967295 and be reported as a mismatch with the
    // system.
    if (index < 0) throw ProtocolError("Bad constraint");
    if (uint32_t(index) >= dim) throw ProtocolError("State inconsistent with current system");
    return uint32_t(index);
}

}  // namespace

GlobalState* readState(std::istream& in, ModelChecker& checker) {
    System& system = *checker.compiledSystem();
    OwnedState state(checker.newState());
    const uint32_t dim = state->getDimension();
    RawBound* zone = state->getZoneMatrix();
    dbmInitUnconstrained(zone, dim);
    // Nothing below is read from the wire yet; give the fields that the wire
    // does not carry defined values.
    state->keep = 0;
    state->traceIndex = -1;

    ControlState** control = state->getControl();
    for (int32_t p = 0; p < system.getProcessCount(); ++p) {
        const auto& locations = system.getProcess(p)->getLocations();
        const int location = readInteger(in);
        if (location < 0) throw ProtocolError("Bad control state");
        if (size_t(location) >= locations.size()) throw ProtocolError("State inconsistent with current system");
        control[p] = locations[size_t(location)];
    }
    expectTerminator(in, "No terminating . after control state");

    for (;;) {
        const std::string line = readLine(in);
        if (line == ".") break;
        const int first = parseInteger(line);
        if (first < 0) throw ProtocolError("Bad constraint");
        if (uint32_t(first) >= dim) throw ProtocolError("State inconsistent with current system");
        const uint32_t j = readClockIndex(in, dim);
        // Flipping the lowest bit gives the raw bound: 10 on the wire becomes 11, x_i - x_j <= 5,
        // and 11 becomes 10, the strict < 5.
        const RawBound bound = readInteger(in) ^ 1;
        if (bound < -kMaxWireRawBound || bound > kMaxWireRawBound) throw ProtocolError("Bad constraint");
        // A pair sent twice keeps its last bound, even if an earlier one was tighter.
        zone[uint32_t(first) * dim + j] = bound;
        expectTerminator(in, "No terminating . after constraint");
    }
    // A bound weaker than x_i >= 0 or x_i - x_i <= 0 would describe negative
    // clock values, which no state has: keep those two facts.
    for (uint32_t i = 0; i < dim; ++i) {
        zone[i] = std::min(zone[i], RAW_LE_ZERO);
        zone[i * dim + i] = std::min(zone[i * dim + i], RAW_LE_ZERO);
    }
    // Entries were stored without drawing their consequences, so closure must follow the last
    // change to the matrix.
    dbmCloseAll(zone, dim);

    int32_t* integers = state->getIntegers();
    for (const VariableInfo::Entry& entry : VariableInfo::integers()) integers[entry.index] = readInteger(in);
    int32_t* metas = state->getMetaVariables();
    for (const VariableInfo::Entry& entry : VariableInfo::meta()) {
        // Internal values are not on the wire, but a recycled block still holds old ones, so they
        // restart from their initial value.
        const bool internal = !entry.name.empty() && entry.name[0] == '#';
        metas[entry.index] = internal ? entry.initial : readInteger(in);
    }
    expectTerminator(in, "No terminating . after integer assignment");
    // This is unique_ptr's release: it hands the pointer to the caller without running
    // ReleaseState.
    return state.release();
}

void writeState(std::ostream& out, const GlobalState& state, int zoneFormat) {
    // Checked before printing, so writeTransition, which starts with the source, emits nothing for
    // a bad format.
    if (zoneFormat != 0 && zoneFormat != 1) throw Bug("Invalid zone format");
    printState(out, state, zoneFormat == 1);
}

void writeTransition(std::ostream& out, const GlobalState& source, ConstEdgeArray edges, const GlobalState* target,
                     int zoneFormat) {
    writeState(out, source, zoneFormat);
    const std::size_t count = edgeCount(edges);
    out << count << '\n';
    for (std::size_t k = 0; k < count; ++k) out << edges[k]->processIndex << ' ' << edges[k]->edgeNr + 1 << '\n';
    out << ".\n";
    // The target is dereferenced only here, so it may be null when there are no edges.
    if (count != 0) writeState(out, *target, zoneFormat);
}

}  // namespace server
