// Stop sinks of the verification searches.
#include "verifier/sinks.h"

#include "base/exceptions.h"
#include "engine/pipeline/keys.h"

namespace {
bool stopRequest = true;  // the value handed with "old-quarvel:STOP"
}

StopSink::StopSink(pipeline::Connectable* target, CostFunction costOf) : target_(target), costOf_(costOf) {
    target_->set(pipeline::keys::MINCOST, &best_);
}

StopSink::~StopSink() {
    if (found_ != nullptr) found_->release();
}

void StopSink::keep(const GlobalState& state) {
    // A state with several satisfying disjuncts arrives once per disjunct
    // before the search sees the stop: keep only the last copy.
    if (found_ != nullptr) found_->release();
    found_ = state.clone();
}

bool StopSink::put(GlobalState* state) {
    keep(*state);
    if (costOf_ != nullptr) best_ = costOf_(state);
    target_->set(pipeline::keys::STOP, &stopRequest);
    return true;
}

MinCostSink::MinCostSink(pipeline::Connectable* target, CostFunction costOf) : StopSink(target, costOf) {
    if (costOf == nullptr) throw Bug("A minimum-cost search needs a cost function");
}

bool MinCostSink::put(GlobalState* state) {
    const int cost = costOf_(state);
    if (cost < best_) {
        best_ = cost;
        target_->set(pipeline::keys::MINCOST, &best_);
        keep(*state);
    }
    return true;
}

bool TraceStopSink::put(std::pair<int, int>* item) {
    found = true;
    first = item->first;
    second = item->second;
    target_->set(pipeline::keys::STOP, &stopRequest);
    return true;
}
