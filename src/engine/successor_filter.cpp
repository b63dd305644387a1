// The successor, delay and conversion stages of successor generation.
#include "engine/successor_filter.h"

#include "base/exceptions.h"
#include "engine/pipeline/keys.h"
#include "runtime/expressions.h"

namespace {

// applyClockGuard reports its own evaluation failures.
bool clockGuardsHold(const Transition& item) {
    // Guards restrict the zone as they go, so after a failure the state may be partly restricted
    // and callers must drop it. Without edges the answer is true.
    for (ConstEdgeArray edge = item.second; *edge != nullptr; ++edge)
        if (!const_cast<Edge*>(*edge)->applyClockGuard(*item.first)) return false;
    return true;
}

}  // namespace

// Whoever stops a transition releases its state; otherwise that duty passes on with the item to
// the output.
bool EvaluateClockGuardFilter::put(Transition* item) {
    if (!clockGuardsHold(*item)) {
        item->first->release();
        return false;
    }
    return output->put(item);
}

// ---- NewSuccessorFilter -------------------------------------------------------------

void NewSuccessorFilter::set(const void* key, void* value) {
    if (key == pipeline::keys::SYSTEM) {
        system_ = static_cast<System*>(value);
    } else if (key == pipeline::keys::PRUNING) {
        pruning_ = reinterpret_cast<PruningFunction>(value);
    } else if (key == pipeline::keys::MINCOST) {
        // The limit is copied, so later changes to the caller's int go unnoticed; a null value
        // keeps the present limit.
        if (value != nullptr) costLimit_ = *static_cast<const int*>(value);
    }
}

void NewSuccessorFilter::init() {
    if (!system_) throw Bug("A successor filter needs a system");
}

bool NewSuccessorFilter::put(Transition* item) {
    GlobalState* s = item->first;
    try {
        if (!clockGuardsHold(*item)) {
            s->release();
            return false;
        }
        ControlState** control = s->getControl();
        // Every target is entered before any update runs, so the before-update and the edges'
        // updates already see the new locations.
        for (ConstEdgeArray edge = item->second; *edge != nullptr; ++edge)
            control[(*edge)->processIndex] = (*edge)->target;
        if (const base::Ref<Expression>& before = system_->getBeforeUpdate()) before->evaluate(*s);
        for (ConstEdgeArray edge = item->second; *edge != nullptr; ++edge)
            const_cast<Edge*>(*edge)->applyUpdate(*s);
        if (const base::Ref<Expression>& after = system_->getAfterUpdate()) after->evaluate(*s);
    } catch (const CannotEvaluateExpression& error) {
        // Reported from the locations the edges leave.
        ControlState** control = s->getControl();
        // Only the locations are put back. Variables written before the exception keep their new
        // values in the report, and the state is released right after it.
        for (ConstEdgeArray edge = item->second; *edge != nullptr; ++edge)
            control[(*edge)->processIndex] = (*edge)->source;
        Diagnostics::report("State discarded: ", error, s, item->second);
        s->release();
        return false;
    }
    // A cost equal to the limit is dropped too: with limit 10, a state of cost 9 passes and one of
    // cost 10 does not. Without a pruning function the limit has no effect.
    if (pruning_ != nullptr && pruning_(s) >= costLimit_) {
        s->release();
        return false;
    }
    return output->put(item);
}

// ---- DelayFilter -------------------------------------------------------------------

void DelayFilter::set(const void* key, void* value) {
    if (key == pipeline::keys::SYSTEM) system_ = static_cast<System*>(value);
}

void DelayFilter::init() {
    if (!system_) throw Bug("A delay filter needs a system");
}

bool DelayFilter::put(Transition* item) {
    GlobalState* s = item->first;
    // Delay has to precede the invariants, which then cut off the valuations that waited too long.
    // They are checked even when no time may pass, since the updates or new locations alone can
    // violate them.
    if (!system_->inUrgentLocation(*s) && system_->committedCount(*s) == 0 && !system_->urgentSyncEnabled(*s))
        s->delay();
    // checkInvariants reports its own evaluation failures.
    if (!system_->checkInvariants(*s)) {
        s->release();
        return false;
    }
    return output->put(item);
}

// ---- SuccessorToGlobalStateFilter ----------------------------------------------------

bool SuccessorToGlobalStateFilter::put(Transition* item) {
    GlobalState* s = item->first;
    bool aggressive = reduction_ == 2;
    if (reduction_ == 1) {
        ControlState* const* control = s->getControl();
        // One process in a committed location is enough, and the loop ends at the first one found.
        for (int32_t p = 0; p < s->getProcessCount() && !aggressive; ++p) aggressive = control[p]->committed;
    }
    if (!aggressive) {
        s->keep = 1;
    } else {
        // Forgettable only when no edge enters a loop: every cycle passes
        // through a kept state, so the search still ends.
        int32_t keep = 1;
        // A state that comes without edges is kept. Otherwise a single edge into a loop entry
        // suffices: of two edges, one with such a target gives keep 1, none gives 0.
        if (*item->second != nullptr) {
            keep = 0;
            for (ConstEdgeArray edge = item->second; *edge != nullptr; ++edge)
                if ((*edge)->target->loopEntry) keep = 1;
        }
        s->keep = keep;
    }
    return output->put(s);
}
