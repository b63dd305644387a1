// The interface of clock-constraint and property objects, their common base,
// and the adaptor of a discrete expression, which also stands for a missing
// clock guard or invariant. The composite and clock classes are in
// tctl_expressions.h.
#pragma once

#include <iosfwd>
#include <list>
#include <utility>
#include <vector>

#include "base/object.h"
#include "runtime/expression.h"

class GlobalState;
class PublicState;
class TCTLVisitor;
class TCTLExpression;

using StateList = std::list<GlobalState*>;
// One inner vector per conjunction; the atoms belong to the expression that
// produced them.
using DNF = std::vector<std::vector<TCTLExpression*>>;

class TCTLExpression : public base::Object {
public:
    virtual void accept(TCTLVisitor& visitor) = 0;
    virtual bool kindFlag() const = 0;
    virtual void print(std::ostream& out) const = 0;
    virtual base::Ref<TCTLExpression> negate() = 0;
    // Tests the state; zone-based objects also restrict its zone and answer
    // false when it became empty.
    virtual bool satisfies(PublicState& state) = 0;
    // Replaces the states by their parts that satisfy the expression, releasing
    // those without one.
    virtual void restrict(StateList& states) = 0;
    // Appends the disjunctive normal form.
    virtual void toDNF(DNF& dnf) = 0;
    virtual bool isClockFree() const = 0;
    // Whether the satisfying valuations of one symbolic state form one zone.
    virtual bool isConvex() const = 0;
};

std::ostream& operator<<(std::ostream& out, const TCTLExpression& expression);

class AbstractTCTLExpression : public TCTLExpression {
public:
    // Keeps the states that satisfies accepts, as it restricted them.
    void restrict(StateList& states) override;
    // The expression itself as its only conjunction.
    void toDNF(DNF& dnf) override;
};

// A test of integer variables and locations: true when the expression is not 0.
class TCTLExpressionAdaptor : public AbstractTCTLExpression {
public:
    explicit TCTLExpressionAdaptor(base::Ref<Expression> expression)
        : expression_(std::move(expression)) {}
    void accept(TCTLVisitor& visitor) override;
    bool kindFlag() const override { return true; }
    void print(std::ostream& out) const override;
    base::Ref<TCTLExpression> negate() override;
    bool satisfies(PublicState& state) override { return expression_->evaluate(state) != 0; }
    bool isClockFree() const override { return true; }
    bool isConvex() const override { return true; }
    const base::Ref<Expression>& getExpression() const { return expression_; }

private:
    base::Ref<Expression> expression_;
};

// The adaptor of the constant 1, shared by every location and edge without
// a clock constraint; it answers without evaluating.
class ConstantTrue final : public TCTLExpressionAdaptor {
public:
    bool satisfies(PublicState&) override { return true; }
    static const base::Ref<TCTLExpression>& instance();

private:
    ConstantTrue();
};
