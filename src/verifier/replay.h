// Replaying a trace: the edge sets of a trace are run again from a start
// state through the search's own successor and delay filters, which yields
// the symbolic states along it.
#pragma once

#include "base/object.h"
#include "engine/edge_array.h"
#include "verifier/trace.h"

class FilterConfiguration;
class GlobalState;
class TCTLExpression;

// One step of a replayed run; owns its state.
class Path : public base::Object {
public:
    Path(base::Ref<Path> parent, ConstEdgeArray edges, GlobalState* state)
        : parent(std::move(parent)), edges(edges), state(state) {}
    ~Path() override;
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;

    base::Ref<Path> parent;  // null for the first step
    Path* next = nullptr;    // set by link; not counted, the child holds the parent
    ConstEdgeArray edges;
    GlobalState* state;
};

// The last step of the first run that follows the whole trace from start
// (which stays the caller's) and, with a goal, ends in a state with a part
// satisfying it; null when there is none.
base::Ref<Path> replay(const FilterConfiguration& configuration, GlobalState* start, Trace& trace,
                       TCTLExpression* goal = nullptr);

// Sets next along the chain ending in last; answers its first step.
Path* link(Path* last);
