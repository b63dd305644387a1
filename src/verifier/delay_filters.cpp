// Delay inside the region of a liveness property: the convex case restricts,
// delays and restricts again; the union case follows time from conjunction
// to conjunction.
#include "verifier/delay_filters.h"

#include <algorithm>
#include <cstdint>

#include "base/exceptions.h"
#include "engine/pipeline/keys.h"
#include "runtime/expressions.h"
#include "runtime/tctl_expressions.h"

// Cuts each incoming state down to the region of the property expression and lets time pass inside
// it. Both filters need SYSTEM and EXPRESSION through set before put. The convex filter works on
// the state in place and sends the same item on. The union filter clones the state for each
// conjunction, delays the clone, and lets explore and continuation follow time into other
// conjunctions before the clone is sent on. The marks in excluded_, shared by put and explore,
// keep a chain from entering one conjunction twice.
bool delayAllowed(System& system, GlobalState& s) {
    return !system.inUrgentLocation(s) && system.committedCount(s) == 0 && !system.urgentSyncEnabled(s);
}

bool holdsOn(TCTLExpression& expression, GlobalState& s) {
    try {
        return expression.satisfies(s);
    } catch (const CannotEvaluateExpression& error) {
        Diagnostics::report("Cannot evaluate expression: ", error);
        return false;
    }
}

void ConvexDelayFilter::set(const void* key, void* value) {
    if (key == pipeline::keys::SYSTEM) system_ = static_cast<System*>(value);
    else if (key == pipeline::keys::EXPRESSION && restricted_) expression_ = static_cast<TCTLExpression*>(value);
}

bool ConvexDelayFilter::put(Transition* item) {
    GlobalState* s = item->first;
    if (expression_ && !holdsOn(*expression_, *s)) {
        // A state that is not sent on is released here; one that is sent on belongs to the next
        // stage.
        s->release();
        return false;
    }
    if (delayAllowed(*system_, *s)) {
        s->delay();
        // The delayed zone contains the restricted one: never empty.
        if (expression_) holdsOn(*expression_, *s);
    }
    // The delay ignored the location invariants, so they are applied after it, whether or not the
    // expression restricted the zone.
    if (system_->checkInvariants(*s)) return output->put(item);
    s->release();
    return false;
}

void RestrictedDelayFilter::set(const void* key, void* value) {
    if (key == pipeline::keys::SYSTEM) {
        system_ = static_cast<System*>(value);
    } else if (key == pipeline::keys::EXPRESSION) {
        expression_ = static_cast<TCTLExpression*>(value);
        disjuncts_.clear();
        if (expression_) expression_->toDNF(disjuncts_);
        // One mark for each conjunction, under the same index as in disjuncts_. A null expression
        // leaves both empty, and put then releases its state without sending anything.
        excluded_.assign(disjuncts_.size(), false);
    }
}

// Asked once on the incoming state, before any clone is made: passing time changes clocks but not
// the discrete part, so the answer also holds for the delayed clones.
bool RestrictedDelayFilter::discreteHolds(GlobalState& s, size_t i) {
    for (TCTLExpression* condition : disjuncts_[i])
        if (condition->isClockFree() && !holdsOn(*condition, s)) return false;
    return true;
}

// On false the zone may already be cut by the conditions before the failing one, so a caller that
// wants to try again must restore it first.
bool RestrictedDelayFilter::restrictBy(GlobalState& s, size_t i) {
    for (TCTLExpression* condition : disjuncts_[i])
        if (!condition->isClockFree() && !holdsOn(*condition, s)) return false;
    return true;
}

void RestrictedDelayFilter::emit(GlobalState* c, ConstEdgeArray t) {
    Transition pair(c, t);
    output->put(&pair);
}

bool RestrictedDelayFilter::put(Transition* item) {
    GlobalState* s = item->first;
    const ConstEdgeArray t = item->second;
    const size_t k = disjuncts_.size();
    // Marks set here are cleared below, so the filter may be re-entered.
    std::vector<bool> saved = excluded_;
    for (size_t i = 0; i < k; ++i)
        if (!discreteHolds(*s, i)) excluded_[i] = true;
    for (size_t i = 0; i < k; ++i) {
        if (excluded_[i]) continue;
        GlobalState* c = s->clone();
        if (!restrictBy(*c, i)) {
            c->release();
            continue;
        }
        if (!delayAllowed(*system_, *c)) {
            if (system_->checkInvariants(*c)) emit(c, t);
            else c->release();
            continue;
        }
        c->delay();
        // The second restriction removes what the delay added beyond the conjunction: with x <= 5
        // and a zone x = 2, the delay gives x >= 2 and the restriction leaves 2 <= x <= 5.
        if (system_->checkInvariants(*c) && restrictBy(*c, i)) {
            excluded_[i] = true;
            // The chains are followed before emit, because emit hands c over and explore still
            // reads its zone. The mark on i is lifted afterwards so that chains starting in
            // another conjunction can pass through i.
            explore(c, i, t);
            excluded_[i] = false;
            emit(c, t);
        } else {
            c->release();
        }
    }
    excluded_ = std::move(saved);
    s->release();
    return true;
}

// Recursion depth is bounded by the number of conjunctions, not by the search.
void RestrictedDelayFilter::explore(GlobalState* c, size_t i, ConstEdgeArray t) {
    for (size_t j = 0; j < disjuncts_.size(); ++j) {
        if (excluded_[j]) continue;
        GlobalState* next = continuation(c, i, j);
        if (next == nullptr) continue;
        excluded_[j] = true;
        explore(next, j, t);
        excluded_[j] = false;
        emit(next, t);
    }
}

namespace {

// The raw bound of one constraint evaluated on s, or false when it cannot be
// evaluated or lies outside the zone.
bool evaluateConstraint(const ClockConstraint& k, GlobalState& s, uint32_t& i, uint32_t& j, RawBound& raw) {
    const int32_t first = k.first->evaluate(s);
    const int32_t second = k.second->evaluate(s);
    const int64_t bound = k.bound->evaluate(s);
    const uint32_t dim = s.getDimension();
    // Both clock indices address the matrix, so an index outside its dimension is refused before
    // use.
    if (first < 0 || second < 0 || uint32_t(first) >= dim || uint32_t(second) >= dim) return false;
    // A raw bound is twice the bound plus one if non-strict: x - y <= 3 gives 7 and x - y < 3
    // gives 6. Up to 2^29 the result is at most 2^30 + 1, which still fits 32 bits.
    if (bound > (int64_t(1) << 29) || bound < -(int64_t(1) << 29)) return false;
    i = uint32_t(first);
    j = uint32_t(second);
    // A lower bound is taken non-strict: the boundary point joins the two parts.
    raw = RawBound(2 * bound + ((k.strict && first != 0) ? 0 : 1));
    return true;
}

}  // namespace

GlobalState* RestrictedDelayFilter::continuation(GlobalState* c, size_t i, size_t j) {
    const uint32_t dim = c->getDimension();
    // The zone area holds the dimension in its first word and the dim * dim matrix after it; the
    // copy keeps this layout so that it can be written back whole.
    std::vector<int32_t> p(c->getZoneArea(), c->getZoneArea() + 1 + size_t(dim) * dim);
    RawBound* matrix = p.data() + 1;
    dbmWeakenColumn(matrix, dim, 0);
    try {
        for (TCTLExpression* condition : disjuncts_[j]) {
            auto* clocks = dynamic_cast<ClockExpr*>(condition);
            if (clocks == nullptr) continue;
            for (const ClockConstraint& k : clocks->getConstraints()) {
                uint32_t a = 0, b = 0;
                RawBound raw = 0;
                if (!evaluateConstraint(k, *c, a, b, raw)) return nullptr;
                if (!dbmTighten(matrix, dim, a, b, raw)) return nullptr;
            }
        }
    } catch (const CannotEvaluateExpression& error) {
        Diagnostics::report("Cannot evaluate expression: ", error);
        return nullptr;
    }
    GlobalState* next = c->cloneDiscrete();
    auto withZone = [&] {
        std::copy(p.begin(), p.end(), next->getZoneArea());
    };
    withZone();
    // The crossing point may belong to either side. From x <= 3 into x > 3 the point x = 3 lies in
    // i; from x < 3 into x >= 3 it lies in j, so the first attempt fails and the second succeeds.
    // The zone is written again in between because a failed restriction may have changed it.
    if (!restrictBy(*next, i)) {
        withZone();
        if (!restrictBy(*next, j)) {
            next->release();
            return nullptr;
        }
    }
    // No new delayAllowed question is needed: explore is reached only after it accepted a state
    // with this same discrete part.
    next->delay();
    if (system_->checkInvariants(*next) && restrictBy(*next, j)) return next;
    next->release();
    return nullptr;
}
