// Conjunction and disjunction of TCTL expressions, and conjunctions of clock
// constraints, the objects the compiler builds for clock guards, invariants
// and properties.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "runtime/tctl_expression.h"

class AndExpr : public AbstractTCTLExpression {
public:
    AndExpr(base::Ref<TCTLExpression> left, base::Ref<TCTLExpression> right)
        : left_(std::move(left)), right_(std::move(right)) {}
    void accept(TCTLVisitor& visitor) override;
    bool kindFlag() const override { return false; }
    void print(std::ostream& out) const override;
    base::Ref<TCTLExpression> negate() override;
    bool satisfies(PublicState& state) override;
    void restrict(StateList& states) override;
    // Every conjunction of left followed by every one of right.
    void toDNF(DNF& dnf) override;
    bool isClockFree() const override;
    bool isConvex() const override;
    const base::Ref<TCTLExpression>& getLeft() const { return left_; }
    const base::Ref<TCTLExpression>& getRight() const { return right_; }

private:
    base::Ref<TCTLExpression> left_;
    base::Ref<TCTLExpression> right_;
};

class OrExpr : public AbstractTCTLExpression {
public:
    OrExpr(base::Ref<TCTLExpression> left, base::Ref<TCTLExpression> right)
        : left_(std::move(left)), right_(std::move(right)) {}
    void accept(TCTLVisitor& visitor) override;
    bool kindFlag() const override { return false; }
    // An absent operand prints as "(NULL)".
    void print(std::ostream& out) const override;
    base::Ref<TCTLExpression> negate() override;
    // Exact only when isConvex: a clock-dependent left operand may keep a part
    // of the zone and hide the right one.
    bool satisfies(PublicState& state) override;
    // The parts of both operands, the left ones that a right one of the same
    // trace index covers removed, and the right ones a left one covers.
    void restrict(StateList& states) override;
    void toDNF(DNF& dnf) override;
    bool isClockFree() const override;
    // Not symmetric: a clock-free left operand never restricts the zone.
    bool isConvex() const override;
    const base::Ref<TCTLExpression>& getLeft() const { return left_; }
    const base::Ref<TCTLExpression>& getRight() const { return right_; }

private:
    base::Ref<TCTLExpression> left_;
    base::Ref<TCTLExpression> right_;
};

// x_first - x_second < bound when strict, <= bound otherwise; the three
// expressions are evaluated on each state. The clock sets and the bound range
// are the compiler's static knowledge for extrapolation: the clocks the two
// clock expressions can denote (the reference clock in neither) and the
// values the bound can take, its ends in either order.
struct ClockConstraint {
    base::Ref<Expression> first;
    base::Ref<Expression> second;
    base::Ref<Expression> bound;
    bool strict = false;
    std::set<int32_t> firstClocks;
    std::set<int32_t> secondClocks;
    std::pair<int32_t, int32_t> boundRange{0, 0};

    // x_second - x_first with the opposite strictness and the bound -1 * bound.
    ClockConstraint negated() const;
};

class ClockExpr : public AbstractTCTLExpression {
public:
    ClockExpr() = default;
    explicit ClockExpr(ClockConstraint constraint) { constraints_.push_back(std::move(constraint)); }
    explicit ClockExpr(std::vector<ClockConstraint> constraints) : constraints_(std::move(constraints)) {}
    void accept(TCTLVisitor& visitor) override;
    bool kindFlag() const override { return false; }
    void print(std::ostream& out) const override;
    // A disjunction of the negated constraints, left-nested in their order.
    base::Ref<TCTLExpression> negate() override;
    // Constrains the zone with all constraints in one call. Clock indices
    // outside a real state's zone and bounds beyond the zone's range cannot be
    // evaluated.
    bool satisfies(PublicState& state) override;
    bool isClockFree() const override { return false; }
    bool isConvex() const override { return true; }

    const std::vector<ClockConstraint>& getConstraints() const { return constraints_; }
    void addConstraint(ClockConstraint constraint) { constraints_.push_back(std::move(constraint)); }

private:
    std::vector<ClockConstraint> constraints_;
};

// Two objects of exactly ClockExpr merge into a (extended and answered);
// anything else makes an AndExpr.
base::Ref<TCTLExpression> conjunction(base::Ref<TCTLExpression> a, base::Ref<TCTLExpression> b);
