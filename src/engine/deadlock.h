// The deadlock keyword as property objects: the part of a state from which
// no transition can be taken, neither at once nor after waiting, computed
// with clock difference diagrams over the successors of the state.
#pragma once

#include <memory>
#include <vector>

#include "base/object.h"
#include "cdd/cdd.h"
#include "engine/edge_array.h"
#include "engine/pipeline/connectable.h"
#include "runtime/system.h"
#include "runtime/tctl_expression.h"

class DeadlockHelper : public base::Object {
public:
    explicit DeadlockHelper(base::Ref<System> system);
    ~DeadlockHelper() override;

    // The valuations of s's zone from which no transition can be taken; s is
    // left unchanged. Empty for an empty zone.
    Cdd deadlockedPart(GlobalState* s);
    const base::Ref<System>& getSystem() const { return system_; }

private:
    bool successor(Transition* item);

    pipeline::ConnectableCollection members_;
    base::Ref<System> system_;
    pipeline::Sink<GlobalState>* first_ = nullptr;
    GlobalState* source_ = nullptr;  // the state the successors come from
    bool mayDelay_ = false;
    // The zone of the state asked about, and the zones from which the
    // successors enumerated so far can be taken, dim * dim bounds each.
    uint32_t dim_ = 0;
    std::vector<RawBound> zone_;
    std::vector<RawBound> enabling_;
    // One successor can be taken from every valuation of zone_.
    bool covered_ = false;
};

// Holds in a state that has a deadlocked part.
class CDDDeadlockExpr : public AbstractTCTLExpression {
public:
    // A new helper for the system.
    explicit CDDDeadlockExpr(base::Ref<System> system);
    explicit CDDDeadlockExpr(base::Ref<DeadlockHelper> helper) : helper_(std::move(helper)) {}

    void accept(TCTLVisitor& visitor) override;
    bool kindFlag() const override { return true; }
    void print(std::ostream& out) const override;
    base::Ref<TCTLExpression> negate() override;
    bool satisfies(PublicState& state) override;
    // Each state becomes one state per zone of its deadlocked part.
    void restrict(StateList& states) override;
    bool isClockFree() const override { return false; }
    bool isConvex() const override { return false; }
    base::Ref<CDDDeadlockExpr> self() { return this; }
    const base::Ref<DeadlockHelper>& getHelper() const { return helper_; }

private:
    base::Ref<DeadlockHelper> helper_;
};

// Holds in a state without a deadlocked part.
class NotDeadlockExpr : public AbstractTCTLExpression {
public:
    explicit NotDeadlockExpr(base::Ref<DeadlockHelper> helper) : helper_(std::move(helper)) {}

    void accept(TCTLVisitor& visitor) override;
    bool kindFlag() const override { return false; }
    void print(std::ostream& out) const override;
    base::Ref<TCTLExpression> negate() override;
    bool satisfies(PublicState& state) override;
    // Each state becomes one state per zone of its part that is not deadlocked.
    void restrict(StateList& states) override;
    bool isClockFree() const override { return false; }
    bool isConvex() const override { return false; }
    base::Ref<NotDeadlockExpr> self() { return this; }
    const base::Ref<DeadlockHelper>& getHelper() const { return helper_; }

private:
    base::Ref<DeadlockHelper> helper_;
};
