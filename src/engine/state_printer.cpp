// The state format on the wire (one number per line, sections ended by ".",
// bounds with the strictness bit inverted) and the constraints it shows.
#include "engine/state_printer.h"

#include <ostream>
#include <vector>

#include "state/global_state.h"
#include "runtime/control_state.h"
#include "runtime/variable_info.h"

std::vector<ShownConstraint> shownConstraints(const GlobalState& state, bool minimal) {
    std::vector<ShownConstraint> shown;
    const RawBound* zone = state.getZoneMatrix();
    const uint32_t dim = state.getDimension();
    const int32_t hidden = GlobalState::getTimeClock();
    const uint32_t skip = hidden < 0 ? dim : uint32_t(hidden);  // dim: no clock skipped
    if (minimal) {
        // The hidden clock must not decide which constraints are redundant.
        std::vector<RawBound> copy(zone, zone + size_t(dim) * dim);
        if (skip < dim) dbmReleaseClock(copy.data(), dim, skip);
        std::vector<uint32_t> bits((size_t(dim) * dim + 31) / 32);
        dbmMinimalGraph(copy.data(), dim, bits.data());
        for (uint32_t i = 0; i < dim; ++i) {
            for (uint32_t j = 0; j < dim; ++j) {
                const uint32_t at = i * dim + j;
                if (i == j || i == skip || j == skip || (bits[at / 32] >> (at % 32) & 1) == 0) continue;
                if (zone[at] != RAW_INFINITY) shown.push_back({i, j, zone[at]});
            }
        }
    } else {
        for (uint32_t i = 0; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j)
                if (i != skip && j != skip && zone[i * dim + j] != RAW_INFINITY)
                    shown.push_back({i, j, zone[i * dim + j]});
    }
    return shown;
}

void printState(std::ostream& out, const GlobalState& state, bool minimal) {
    ControlState* const* control = state.getControl();
    for (int32_t p = 0; p < state.getProcessCount(); ++p) out << control[p]->locationIndex << '\n';
    out << ".\n";
    // The wire inverts the strictness bit.
    for (const ShownConstraint& c : shownConstraints(state, minimal))
        out << c.i << '\n' << c.j << '\n' << (c.bound ^ 1) << "\n.\n";
    out << ".\n";

    const int32_t* integers = state.getIntegers();
    for (int32_t k = 0; k < state.getIntegerCount(); ++k) out << integers[k] << '\n';
    const int32_t* metas = state.getMetaVariables();
    for (const VariableInfo::Entry& entry : VariableInfo::meta())
        if (entry.name.empty() || entry.name[0] != '#') out << metas[entry.index] << '\n';
    out << ".\n";
}
