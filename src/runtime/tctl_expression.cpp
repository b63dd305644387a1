// Satisfaction, restriction, negation and normal form of the TCTL expression
// objects.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <typeinfo>

#include "base/exceptions.h"
#include "state/global_state.h"
#include "runtime/expressions.h"
#include "runtime/model_visitor.h"
#include "runtime/tctl_expression.h"
#include "runtime/tctl_expressions.h"

namespace {

// Releases the states still held when an evaluation error leaves restrict.
struct ReleaseGuard {
    // Held by reference, so the destructor releases what the list holds at scope exit; states
    // spliced into another list by then keep their reference.
    StateList& states;
    ~ReleaseGuard() {
        for (GlobalState* state : states) state->release();
    }
};

// Plain negation of INT32_MIN overflows, so it becomes INT32_MAX, one short of the exact value.
int32_t negateClamped(int32_t value) { return value == INT32_MIN ? INT32_MAX : -value; }

}  // namespace

std::ostream& operator<<(std::ostream& out, const TCTLExpression& expression) {
    expression.print(out);
    return out;
}

void AbstractTCTLExpression::restrict(StateList& states) {
    for (auto it = states.begin(); it != states.end();) {
        // satisfies may already have tightened the state's zone, so a kept state needs no further
        // work. If it throws, the state is still in the list and stays the caller's to release.
        if (satisfies(**it)) {
            ++it;
        } else {
            (*it)->release();
            it = states.erase(it);
        }
    }
}

// The pointer is not counted: the form is usable only while this expression lives.
void AbstractTCTLExpression::toDNF(DNF& dnf) { dnf.push_back({this}); }

// Adaptor

void TCTLExpressionAdaptor::accept(TCTLVisitor& visitor) { visitor.visitTCTLExpressionAdaptor(*this); }

void TCTLExpressionAdaptor::print(std::ostream& out) const { out << "expr"; }

base::Ref<TCTLExpression> TCTLExpressionAdaptor::negate() {
    return new TCTLExpressionAdaptor(new NotExpression(expression_));
}

ConstantTrue::ConstantTrue() : TCTLExpressionAdaptor(sharedConstant(1)) {}

const base::Ref<TCTLExpression>& ConstantTrue::instance() {
    // Built on first use, so that default member values such as Edge::clockGuard can take it
    // whatever the order of static initialisation.
    static const base::Ref<TCTLExpression> shared(new ConstantTrue);
    return shared;
}

// And

void AndExpr::accept(TCTLVisitor& visitor) {
    left_->accept(visitor);
    right_->accept(visitor);
    visitor.visitAndExpr(*this);
}

void AndExpr::print(std::ostream& out) const {
    out << '(' << *left_ << " and " << *right_ << ')';
}

base::Ref<TCTLExpression> AndExpr::negate() { return new OrExpr(left_->negate(), right_->negate()); }

// Both operands work on the same zone in turn, which intersects them. When the right one fails,
// the left one's tightening stays in the state.
bool AndExpr::satisfies(PublicState& state) { return left_->satisfies(state) && right_->satisfies(state); }

void AndExpr::restrict(StateList& states) {
    left_->restrict(states);
    right_->restrict(states);
}

// Distributes over the operands: (a or b) and (c or d) gives ac, ad, bc, bd. The sizes multiply,
// so nested conjunctions of disjunctions grow exponentially.
void AndExpr::toDNF(DNF& dnf) {
    DNF left, right;
    left_->toDNF(left);
    right_->toDNF(right);
    for (const auto& l : left) {
        for (const auto& r : right) {
            // l is copied because each r extends it afresh; the reference is used up before the
            // next emplace_back can move the elements.
            auto& conj = dnf.emplace_back(l);
            conj.insert(conj.end(), r.begin(), r.end());
        }
    }
}

bool AndExpr::isClockFree() const { return left_->isClockFree() && right_->isClockFree(); }

bool AndExpr::isConvex() const { return left_->isConvex() && right_->isConvex(); }

// Or

void OrExpr::accept(TCTLVisitor& visitor) {
    left_->accept(visitor);
    right_->accept(visitor);
    visitor.visitOrExpr(*this);
}

void OrExpr::print(std::ostream& out) const {
    out << '(';
    if (left_) out << *left_; else out << "(NULL)";
    out << " or ";
    if (right_) out << *right_; else out << "(NULL)";
    out << ')';
}

// conjunction extends its first operand in place when both are clock expressions. negate has just
// built that operand, so this disjunction keeps its own constraints.
base::Ref<TCTLExpression> OrExpr::negate() { return conjunction(left_->negate(), right_->negate()); }

bool OrExpr::satisfies(PublicState& state) { return left_->satisfies(state) || right_->satisfies(state); }

void OrExpr::restrict(StateList& states) {
    StateList copies;
    ReleaseGuard guard{copies};
    // Each operand must start from the unrestricted zones, so the clones are taken before the left
    // one narrows the originals.
    for (GlobalState* state : states) copies.push_back(state->clone());
    left_->restrict(states);
    right_->restrict(copies);

    if (!states.empty() && !copies.empty()) {
        for (auto y = copies.begin(); y != copies.end();) {
            bool covered = false;
            for (auto x = states.begin(); x != states.end();) {
                // Parts with different trace indices are not compared, and both stay even if one
                // zone covers the other.
                if ((*x)->traceIndex != (*y)->traceIndex) {
                    ++x;
                    continue;
                }
                // With x <= 5 on the left and x <= 3 on the right, the right part goes; with the
                // bounds swapped, the left part goes. Zones that merely overlap, such as 0..3 and
                // 2..5, both stay, so the results need not be disjoint.
                const ZoneRelation relation = (*x)->relation(**y);
                if (relation == Different) {
                    ++x;
                } else if (relation == Superset) {
                    covered = true;
                    break;
                } else {
                    (*x)->release();
                    // The scan goes on, because one right part can cover several left ones. If a
                    // later left part covers it in turn, that part also covers those removed here,
                    // so no valuation is lost.
                    x = states.erase(x);
                }
            }
            if (covered) {
                (*y)->release();
                y = copies.erase(y);
            } else {
                ++y;
            }
        }
    }
    // splice moves the list nodes and empties copies, so the guard releases nothing that the
    // caller now holds.
    states.splice(states.end(), copies);
}

void OrExpr::toDNF(DNF& dnf) {
    left_->toDNF(dnf);
    right_->toDNF(dnf);
}

bool OrExpr::isClockFree() const { return left_->isClockFree() && right_->isClockFree(); }

// For "i == 1 or x <= 5" satisfies leaves either the whole zone or one cut of it. For "x <= 5 or i
// == 1" it would cut to x <= 5 and return before testing i, so this order needs restrict.
bool OrExpr::isConvex() const { return left_->isClockFree() && right_->isConvex(); }

// Clock constraints

ClockConstraint ClockConstraint::negated() const {
    // x - y <= 5 becomes y - x < -5: the clocks swap, the bound changes sign and strictness flips.
    // The clock sets swap with their expressions, and a bound range of 2..7 becomes -7..-2.
    ClockConstraint n;
    n.first = second;
    n.second = first;
    n.bound = new Product(sharedConstant(-1), bound);
    n.strict = !strict;
    n.firstClocks = secondClocks;
    n.secondClocks = firstClocks;
    n.boundRange = {negateClamped(boundRange.second), negateClamped(boundRange.first)};
    return n;
}

void ClockExpr::accept(TCTLVisitor& visitor) { visitor.visitClockExpr(*this); }

void ClockExpr::print(std::ostream& out) const { out << "clock"; }

base::Ref<TCTLExpression> ClockExpr::negate() {
    // The empty conjunction is true.
    if (constraints_.empty()) return new TCTLExpressionAdaptor(sharedConstant(0));
    // With two or more constraints the result has a clock-dependent left operand and is not
    // convex, so its parts have to be taken through restrict.
    base::Ref<TCTLExpression> result(new ClockExpr(constraints_.front().negated()));
    for (size_t k = 1; k < constraints_.size(); ++k)
        result = new OrExpr(result, new ClockExpr(constraints_[k].negated()));
    return result;
}

bool ClockExpr::satisfies(PublicState& state) {
    // Beyond this a bound collides with the encoding of "no bound".
    constexpr int32_t LIMIT = RAW_INFINITY >> 1;
    constexpr size_t LOCAL = 8;
    int32_t local[3 * LOCAL];
    std::vector<int32_t> heap;
    int32_t* triples = local;
    if (constraints_.size() > LOCAL) {
        heap.resize(3 * constraints_.size());
        triples = heap.data();
    }

    // All expressions are evaluated and checked before the zone is touched, so an evaluation error
    // leaves it as it was. Without a matrix the index check is skipped.
    const ZoneView zone = state.getZone();
    int32_t* t = triples;
    for (const ClockConstraint& k : constraints_) {
        const int32_t i = k.first->evaluate(state);
        const int32_t j = k.second->evaluate(state);
        // The triple stores the bound as 2 * c, plus 1 when not strict: < 5 gives 10 and <= 5
        // gives 11, so the smaller number is the tighter bound.
        const int32_t c = k.bound->evaluate(state);
        if (zone.matrix != nullptr && (uint32_t(i) >= zone.dimension || uint32_t(j) >= zone.dimension))
            throw CannotEvaluateExpression("Clock constraint on clocks %d and %d outside the zone", i, j);
        if (c >= LIMIT || c <= -LIMIT)
            throw CannotEvaluateExpression("Clock bound %d out of range", c);
        *t++ = i;
        *t++ = j;
        *t++ = 2 * c + (k.strict ? 0 : 1);
    }
    // A zone emptied before (by the left operand of a disjunction) stays
    // unsatisfiable: tightening it further might not notice.
    if (zone.matrix != nullptr && zone.matrix[0] < RAW_LE_ZERO) return false;
    return state.constrain(triples, int(constraints_.size()));
}

base::Ref<TCTLExpression> conjunction(base::Ref<TCTLExpression> a, base::Ref<TCTLExpression> b) {
    TCTLExpression& left = *a;
    TCTLExpression& right = *b;
    // The exact type is compared, since merging a derived class would drop its overrides. The left
    // object itself grows, so every other holder of it sees the added constraints too.
    if (typeid(left) == typeid(ClockExpr) && typeid(right) == typeid(ClockExpr)) {
        auto& into = static_cast<ClockExpr&>(left);
        // A copy: b may be a itself.
        const std::vector<ClockConstraint> added = static_cast<ClockExpr&>(right).getConstraints();
        for (const ClockConstraint& k : added) into.addConstraint(k);
        return a;
    }
    return new AndExpr(std::move(a), std::move(b));
}
