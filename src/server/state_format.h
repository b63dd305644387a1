// The symbolic state as the simulator sends and receives it: reading a state
// of the current checker's system from the client, and writing one in the
// chosen zone format.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "engine/edge_array.h"

class GlobalState;
class ModelChecker;

namespace server {

// The largest magnitude of a raw bound that a client may send. Closing a zone
// adds two bounds; with both at most half of RAW_INFINITY the sum fits a
// word and can never reach or pass the infinity mark.
constexpr int32_t kMaxWireRawBound = 0x3FFFFFFF;

// Reads a state of checker's system, owned by the caller. Refuses with
// ProtocolError whatever does not fit that system; reads nothing outside its
// tables. The zone is closed but may be empty.
GlobalState* readState(std::istream& in, ModelChecker& checker);

// The transition format: the source, the edges by process and their number
// in the template (from 1), and the target unless there are no edges.
void writeTransition(std::ostream& out, const GlobalState& source, ConstEdgeArray edges, const GlobalState* target,
                     int zoneFormat);

// zoneFormat 0 writes every finite entry, 1 the minimal constraints.
void writeState(std::ostream& out, const GlobalState& state, int zoneFormat);

}  // namespace server
