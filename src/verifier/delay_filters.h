// The entry stage of a liveness search: a new state is cut down to the region
// of the property expression and then lets time pass inside that region, so
// that every state the search keeps lies wholly inside it.
#pragma once

#include <vector>

#include "base/object.h"
#include "engine/edge_array.h"
#include "engine/pipeline/connectable.h"
#include "runtime/system.h"
#include "runtime/tctl_expression.h"

// Whether time may pass in s: no urgent or committed location, no urgent
// synchronisation enabled (asked in this order, the last being the dearest).
bool delayAllowed(System& system, GlobalState& s);

// The expression on s, tightening its zone; an expression that cannot be
// evaluated does not hold.
bool holdsOn(TCTLExpression& expression, GlobalState& s);

// For an expression whose satisfying valuations form one zone per state.
class ConvexDelayFilter final : public pipeline::AbstractFilter<Transition, Transition> {
public:
    // Unrestricted, it ignores the expression: time passes as far as the
    // invariants let it.
    explicit ConvexDelayFilter(bool restricted = true) : restricted_(restricted) {}
    // SYSTEM and EXPRESSION.
    void set(const void* key, void* value) override;
    bool put(Transition* item) override;

private:
    bool restricted_;
    base::Ref<System> system_;
    base::Ref<TCTLExpression> expression_;
};

// For a union of conjunctions: each conjunction gets its own delayed state,
// and time may carry a state from one conjunction into another that touches
// it; each chain visiting no conjunction twice yields its own state.
class RestrictedDelayFilter final : public pipeline::AbstractFilter<Transition, Transition> {
public:
    // SYSTEM and EXPRESSION (its normal form is taken here).
    void set(const void* key, void* value) override;
    // Always true; s is released.
    bool put(Transition* item) override;

private:
    bool restrictBy(GlobalState& s, size_t i);
    bool discreteHolds(GlobalState& s, size_t i);
    void explore(GlobalState* c, size_t i, ConstEdgeArray t);
    GlobalState* continuation(GlobalState* c, size_t i, size_t j);
    void emit(GlobalState* c, ConstEdgeArray t);

    base::Ref<System> system_;
    base::Ref<TCTLExpression> expression_;
    DNF disjuncts_;
    std::vector<bool> excluded_;
};
