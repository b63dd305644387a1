// The two ends of a liveness path other than a cycle: a state some of whose
// valuations can neither move nor wait into a move (deadlock), and a state
// in which time passes without bound. Each emits the offending state's trace
// index twice and lets the state go on.
#pragma once

#include <utility>
#include <vector>

#include "base/object.h"
#include "cdd/cdd.h"
#include "engine/edge_array.h"
#include "engine/pipeline/filters.h"
#include "runtime/system.h"
#include "runtime/tctl_expression.h"

using Verdict = std::pair<int, int>;

class UnboundednessDetector final : public pipeline::AbstractFilter<Transition, Verdict> {
public:
    // SYSTEM.
    void set(const void* key, void* value) override;
    // Always true.
    bool put(Transition* item) override;

private:
    base::Ref<System> system_;
};

class DeadlockDetector final : public pipeline::CompoundFilter<Transition, Verdict> {
public:
    DeadlockDetector();
    // SYSTEM and EXPRESSION (its negation is kept), then the inner filters.
    void set(const void* key, void* value) override;
    void init() override;
    // Always true.
    bool put(Transition* item) override;

    // Whether some valuation of s can neither take a transition nor wait
    // until it can, without first leaving the expression's region.
    bool deadlocked(GlobalState* s);

private:
    bool collect(Transition* item);
    bool successor(Transition* item);
    // A transition without clock guards moves every valuation of current
    // unless an invariant of the locations it leads to constrains a clock.
    bool keepsEveryValuation(ConstEdgeArray edges) const;

    base::Ref<System> system_;
    base::Ref<TCTLExpression> negated_;
    GlobalState* current_ = nullptr;
    bool currentDelays_ = false;
    std::vector<ConstEdgeArray> guarded_;
    bool free_ = false;
    Cdd stuck_;
    pipeline::Sink<GlobalState>* transitions_ = nullptr;
    pipeline::Sink<Transition>* successors_ = nullptr;
};
