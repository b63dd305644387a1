// Deadlock and unbounded-delay detection on the states of a liveness search.
#include "verifier/detectors.h"

#include <list>

#include "engine/pipeline/keys.h"
#include "state/region.h"
#include "engine/successor_filter.h"
#include "engine/transition_filter.h"
#include "verifier/delay_filters.h"

namespace {

// Finds the states where a liveness path can end without a cycle, reports them as verdicts and
// leaves the incoming state to its owner. The deadlock test runs two inner chains of its own: one
// lists the transitions of the state into collect, the other builds their successors into
// successor. deadlocked sets up the fields these callbacks share before it feeds the chains. In
// stuck_ it starts with the whole zone and takes away each part that can move or leave the region;
// what remains is the deadlock.
bool emptyZone(const GlobalState& s) { return dbmIsEmpty(s.getZoneMatrix(), s.getDimension()); }

Cdd zoneOf(const RawBound* matrix, uint32_t dim) {
    if (dbmIsEmpty(matrix, dim)) return Cdd();
    return Cdd::fromZone(matrix, dim);
}

}  // namespace

void UnboundednessDetector::set(const void* key, void* value) {
    if (key == pipeline::keys::SYSTEM) system_ = static_cast<System*>(value);
}

bool UnboundednessDetector::put(Transition* item) {
    GlobalState* s = item->first;
    // An unbounded zone alone proves nothing, since the clocks may have grown before an urgent or
    // committed location was entered; time must also be able to pass now.
    if (delayAllowed(*system_, *s) && s->isUnbounded()) {
        Verdict verdict(s->traceIndex, s->traceIndex);
        output->put(&verdict);
    }
    return true;
}

DeadlockDetector::DeadlockDetector() {
    auto* enumerate = members.adopt(new EnumeratingTransitionFilter());
    // The two chains are not connected to each other: their results come back through these
    // callbacks, and deadlocked carries the transitions from the first to the second.
    auto* collector = members.adopt(pipeline::makeFunctionSink<Transition>([this](Transition* t) { return collect(t); }));
    enumerate->connect(collector);
    auto* next = members.adopt(new NewSuccessorFilter());
    auto* sink = members.adopt(pipeline::makeFunctionSink<Transition>([this](Transition* t) { return successor(t); }));
    next->connect(sink);
    transitions_ = enumerate;
    successors_ = next;
}

void DeadlockDetector::set(const void* key, void* value) {
    if (key == pipeline::keys::SYSTEM) {
        system_ = static_cast<System*>(value);
    } else if (key == pipeline::keys::EXPRESSION) {
        auto* expression = static_cast<TCTLExpression*>(value);
        // A null expression clears the negation, and deadlocked then subtracts nothing for leaving
        // the region.
        negated_ = expression != nullptr ? expression->negate() : base::Ref<TCTLExpression>();
    }
    CompoundFilter::set(key, value);
}

void DeadlockDetector::init() { CompoundFilter::init(); }

bool DeadlockDetector::put(Transition* item) {
    GlobalState* s = item->first;
    if (deadlocked(s)) {
        Verdict verdict(s->traceIndex, s->traceIndex);
        output->put(&verdict);
    }
    return true;
}

bool DeadlockDetector::keepsEveryValuation(ConstEdgeArray edges) const {
    for (ConstEdgeArray e = edges; *e != nullptr; ++e)
        if (!(*e)->clockGuard->isClockFree()) return false;
    ControlState* const* control = current_->getControl();
    for (int32_t p = 0, n = current_->getProcessCount(); p < n; ++p) {
        const ControlState* location = control[p];
        // The location of process p after the transition: the target of its edge if it takes part,
        // otherwise the one it is in.
        for (ConstEdgeArray e = edges; *e != nullptr; ++e)
            if ((*e)->processIndex == p) location = (*e)->target;
        if (!location->invariant->isClockFree()) return false;
    }
    return true;
}

bool DeadlockDetector::collect(Transition* item) {
    if (*item->second == nullptr) return free_;  // the end marker
    if (keepsEveryValuation(item->second)) {
        free_ = true;
        return true;
    }
    // guarded_ outlives this call, so it holds the interned array rather than the one inside the
    // item.
    guarded_.push_back(internEdges(item->second));
    return false;
}

bool DeadlockDetector::successor(Transition* item) {
    GlobalState* u = item->first;
    // A successor that breaks an invariant gives no valuation a move, so it subtracts nothing.
    // Once stuck_ is empty the remaining successors need no work either.
    if (!stuck_.isEmpty() && system_->checkInvariants(*u)) {
        // The valuations of current from which this transition leads into u.
        int32_t* z = region::copy(u->getZoneArea());
        system_->enablingZone(*current_, item->second, z);
        const uint32_t dim = uint32_t(z[0]);
        if (!dbmIsEmpty(z + 1, dim)) {
            // Waiting into the move counts as well. With a zone 0 <= x <= 4, a guard x >= 3 then
            // covers every valuation, while a guard x <= 2 leaves 2 < x <= 4 stuck.
            if (currentDelays_) dbmPast(z + 1, dim, 1);
            // Most often one transition moves every valuation: then no set
            // of the rest needs to be built.
            if ((dbmCompare(current_->getZoneMatrix(), dim, z + 1) & Subset) != 0) stuck_ = Cdd();
            else stuck_ = stuck_ - Cdd::fromZone(z + 1, dim);
        }
        region::free(z);
    }
    u->release();
    return true;
}

bool DeadlockDetector::deadlocked(GlobalState* s) {
    if (emptyZone(*s)) return false;
    current_ = s;
    guarded_.clear();
    free_ = false;
    transitions_->put(s);
    // One transition open to every valuation settles the question without building a successor.
    if (free_) return false;

    GlobalState* c = s->clone();
    currentDelays_ = delayAllowed(*system_, *c);
    if (currentDelays_) {
        c->delay();
        system_->checkInvariants(*c);
    }
    // The question concerns the valuations of s itself; the delayed c only supplies the moves they
    // can wait for.
    stuck_ = zoneOf(s->getZoneMatrix(), s->getDimension());
    for (ConstEdgeArray edges : guarded_) {
        // Each transition gets its own clone, since successor releases the state that reaches it.
        Transition pair(c->clone(), edges);
        successors_->put(&pair);
    }
    if (stuck_.isEmpty()) {
        c->release();
        return false;
    }
    // Valuations that can wait until the expression fails leave the region:
    // such a path is no counterexample. Without delay only the valuations
    // where it fails themselves leave.
    StateList parts{c};
    if (negated_) {
        // The restriction may split c into several states or drop it, so from here the list holds
        // what has to be released.
        negated_->restrict(parts);
    } else {
        c->release();
        parts.clear();
    }
    for (GlobalState* p : parts) {
        if (!stuck_.isEmpty() && !emptyZone(*p)) {
            int32_t* z = region::copy(p->getZoneArea());
            if (currentDelays_) dbmPast(z + 1, uint32_t(z[0]), 1);
            stuck_ = stuck_ - zoneOf(z + 1, uint32_t(z[0]));
            region::free(z);
        }
        p->release();
    }
    const bool stuck = !stuck_.isEmpty();
    stuck_ = Cdd();
    return stuck;
}
