// The forward search deciding reachability and safety properties: every new
// state is stored in the passed/waiting list and queried at once, so a
// satisfying state is reported before any further expansion.
#pragma once

#include <vector>

#include "engine/edge_array.h"
#include "engine/passed_waiting_list.h"
#include "engine/pipeline/filters.h"
#include "engine/sorting_filter.h"
#include "state/global_state.h"
#include "runtime/tctl_expression.h"

class FilterConfiguration;
class SuccessorToGlobalStateFilter;
class System;

using StateFilter = pipeline::AbstractFilter<GlobalState, GlobalState>;
using TransitionStage = pipeline::AbstractFilter<Transition, Transition>;
using TransitionSource = pipeline::AbstractFilter<GlobalState, Transition>;

// Stores a state in the list and queries it only when it was new.
class ReachabilityFork final : public pipeline::IfThenFork<GlobalState> {
public:
    bool put(GlobalState* state) override;
};

// Passes on each state once per disjunct of the property that holds on it,
// its zone restricted to that disjunct. The receiver does not own the state.
class QueryFilter final : public StateFilter {
public:
    // "old-quarvel:EXPRESSION" gives the property.
    void set(const void* key, void* value) override;
    bool put(GlobalState* state) override;

private:
    bool holds(const std::vector<TCTLExpression*>& conjunction, GlobalState* state);

    base::Ref<TCTLExpression> property_;
    DNF disjuncts_;
    std::vector<int32_t> zone_;  // saved zone area, reused for every state
};

// Re-queries a stored state when a search continues a previous one, and
// regenerates the successors the reduction kept out of the list.
class ExpansionFilter final : public pipeline::CompoundFilter<GlobalStateReference, GlobalState> {
public:
    explicit ExpansionFilter(const FilterConfiguration& configuration);
    void set(const void* key, void* value) override;
    void init() override;
    bool put(GlobalStateReference* reference) override;

private:
    bool transition(Transition* item);
    bool successor(GlobalState* state);

    TransitionSource* transitions_;
    TransitionStage* successor_;
    TransitionStage* traces_;
    TransitionStage* delay_;
    SuccessorToGlobalStateFilter* toState_;
    pipeline::Sink<Transition>* transitionSink_;
    pipeline::Sink<GlobalState>* stateSink_;
    System* system_ = nullptr;
    bool withTraces_ = false;
};

class ReachabilityFilter final : public pipeline::CompoundFilter<GlobalState, GlobalState> {
public:
    // Creates the stages from the configuration; those it lacks are left out.
    explicit ReachabilityFilter(const FilterConfiguration& configuration);
    void set(const void* key, void* value) override;
    void init() override;
    // A state starts afresh from it; null continues the previous search.
    bool put(GlobalState* state) override;

    PassedWaitingList* list() const { return list_; }

private:
    StateFilter* normalise_;
    ExpansionFilter* expansion_;
    TransitionStage* delay_;
    QueryFilter* query_;
    TransitionStage* successor_;
    TransitionSource* transitions_;
    TransitionStage* progress_;
    TransitionStage* traces_;
    ReachabilityFork* fork_;
    SuccessorToGlobalStateFilter* toState_;
    SortingFilter<ConstEdgeArray>* sorter_;
    pipeline::ObservableFilter<GlobalState>* observer_ = nullptr;
    PassedWaitingList* list_ = nullptr;
    pipeline::Sink<GlobalState>* entry_ = nullptr;
    System* system_ = nullptr;
    bool silent_ = true;
    bool reuse_ = false;
    bool withTraces_ = false;
    bool stop_ = false;
};
