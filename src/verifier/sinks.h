// The sinks at the end of verification searches: they keep the state or the
// trace entries found and tell the search whether to go on.
#pragma once

#include <utility>

#include "engine/pipeline/connectable.h"
#include "state/global_state.h"

// Keeps a copy of the first satisfying state and stops the search.
class StopSink : public pipeline::Sink<GlobalState> {
public:
    using CostFunction = GlobalState::OrderFunction;
    static constexpr int NO_COST = 1073741823;

    // Hands target the bound of pruning ("old-quarvel:MINCOST").
    StopSink(pipeline::Connectable* target, CostFunction costOf);
    ~StopSink() override;
    StopSink(const StopSink&) = delete;
    StopSink& operator=(const StopSink&) = delete;

    bool put(GlobalState* state) override;
    // The copy kept, null when nothing was found; stays the sink's.
    GlobalState* found() const { return found_; }
    int best() const { return best_; }

protected:
    void keep(const GlobalState& state);

    GlobalState* found_ = nullptr;
    int best_ = NO_COST;
    pipeline::Connectable* target_;
    CostFunction costOf_;
};

// Keeps the cheapest satisfying state and tightens the search's pruning
// bound to it, without stopping the search.
class MinCostSink final : public StopSink {
public:
    // costOf must not be null.
    MinCostSink(pipeline::Connectable* target, CostFunction costOf);
    bool put(GlobalState* state) override;
};

// Records the pair of trace entries a liveness search reports, and stops it.
class TraceStopSink final : public pipeline::Sink<std::pair<int, int>> {
public:
    explicit TraceStopSink(pipeline::Connectable* target) : target_(target) {}
    bool put(std::pair<int, int>* item) override;

    int first = -1;
    int second = -1;
    bool found = false;

private:
    pipeline::Connectable* target_;
};
