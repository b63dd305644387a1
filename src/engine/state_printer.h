// Writes a state in the protocol's state format: locations, zone constraints,
// then the visible integer and meta values. Above the runtime because it
// needs the variable names and the location numbers.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "dbm/dbm.h"

class GlobalState;

// One written constraint: bound on x_i - x_j.
struct ShownConstraint {
    uint32_t i;
    uint32_t j;
    RawBound bound;
};

// The constraints printState writes, in its order.
std::vector<ShownConstraint> shownConstraints(const GlobalState& state, bool minimal);

// With minimal set only the constraints of the minimal constraint graph are
// written, else every finite entry with the diagonal; the hidden time clock is
// left out of both.
void printState(std::ostream& out, const GlobalState& state, bool minimal);
