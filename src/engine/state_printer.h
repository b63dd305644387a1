// Writes a state in the protocol's state format: locations, zone constraints,
// then the visible integer and meta values. Above the runtime because it
// needs the variable names and the location numbers.
#pragma once

#include <iosfwd>

class GlobalState;

// With minimal set only the constraints of the minimal constraint graph are
// written, else every finite entry with the diagonal; the hidden time clock is
// left out of both.
void printState(std::ostream& out, const GlobalState& state, bool minimal);
