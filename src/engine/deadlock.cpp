// The deadlocked part of a state: its zone minus, for every successor, the
// valuations from which that successor can be reached, at once or after a
// wait; and the two property objects built on it.
#include "engine/deadlock.h"

#include <ostream>

#include "base/exceptions.h"
#include "engine/pipeline/filters.h"
#include "engine/pipeline/keys.h"
#include "engine/successor_filter.h"
#include "engine/transition_filter.h"
#include "runtime/model_visitor.h"

namespace {

bool emptyZone(const GlobalState& s) { return dbmIsEmpty(s.getZoneMatrix(), s.getDimension()); }

// The zone of s as a diagram; nothing for an empty zone (a zone without
// clocks would otherwise count as every valuation).
Cdd zoneOf(const GlobalState& s) {
    if (emptyZone(s)) return Cdd();
    return Cdd::fromZone(s.getZoneMatrix(), s.getDimension());
}

// Replaces every state of the list by one copy per zone of its part.
template <class Part>
void splitInto(StateList& states, Part part) {
    for (auto it = states.begin(); it != states.end();) {
        GlobalState* s = *it;
        Cdd rest = part(s);
        while (!rest.isEmpty()) {
            GlobalState* piece = s->clone();
            rest = rest.extractZone(piece->getZoneMatrix(), piece->getDimension());
            states.insert(it, piece);
        }
        s->release();
        it = states.erase(it);
    }
}

GlobalState& realState(PublicState& state) {
    GlobalState* s = state.getGlobalState();
    if (s == nullptr) throw CannotEvaluateExpression("deadlock needs a symbolic state");
    return *s;
}

}  // namespace

// ---- DeadlockHelper ----------------------------------------------------------------

DeadlockHelper::DeadlockHelper(base::Ref<System> system) : system_(std::move(system)) {
    if (!system_) throw Bug("A deadlock expression needs a system");
    auto* transitions = members_.adopt(new NewTransitionFilter());
    auto* successors = members_.adopt(new NewSuccessorFilter());
    auto* sink = members_.adopt(pipeline::makeFunctionSink<Transition>([this](Transition* item) {
        return successor(item);
    }));
    transitions->connect(successors);
    successors->connect(sink);
    first_ = transitions;
    members_.set(pipeline::keys::SYSTEM, system_.get());
    members_.init();
}

DeadlockHelper::~DeadlockHelper() = default;

Cdd DeadlockHelper::deadlockedPart(GlobalState* s) {
    accumulator_ = zoneOf(*s);
    if (accumulator_.isEmpty()) return Cdd();
    mayDelay_ = !system_->inUrgentLocation(*s) && system_->committedCount(*s) == 0 && !system_->urgentSyncEnabled(*s);

    // The successors are taken from every point s can wait to, so that a
    // state whose zone was not delayed yet is not called deadlocked below
    // the point where an edge becomes enabled.
    GlobalState* source = s->clone();
    struct Cleanup {
        DeadlockHelper& helper;
        GlobalState* source;
        ~Cleanup() {
            source->release();
            helper.source_ = nullptr;
        }
    } cleanup{*this, source};
    if (mayDelay_) source->delay();
    if (system_->checkInvariants(*source)) {
        source_ = source;
        try {
            first_->put(source->clone());
        } catch (...) {
            accumulator_ = Cdd();
            throw;
        }
    }
    // No counts of the package stay behind between calls.
    Cdd result = std::move(accumulator_);
    accumulator_ = Cdd();
    return result;
}

bool DeadlockHelper::successor(Transition* item) {
    GlobalState* t = item->first;
    struct Release {
        GlobalState* t;
        ~Release() { t->release(); }
    } release{t};
    if (!system_->checkInvariants(*t)) return true;
    system_->enablingZone(*source_, item->second, t->getZoneArea());
    if (emptyZone(*t)) return true;
    if (mayDelay_) dbmPast(t->getZoneMatrix(), t->getDimension(), 1);
    accumulator_ = accumulator_ - Cdd::fromZone(t->getZoneMatrix(), t->getDimension());
    return true;
}

// ---- CDDDeadlockExpr -----------------------------------------------------------------

CDDDeadlockExpr::CDDDeadlockExpr(base::Ref<System> system) : helper_(new DeadlockHelper(std::move(system))) {}

void CDDDeadlockExpr::accept(TCTLVisitor& visitor) { visitor.visitCDDDeadlockExpr(*this); }

void CDDDeadlockExpr::print(std::ostream& out) const { out << "deadlock"; }

base::Ref<TCTLExpression> CDDDeadlockExpr::negate() { return base::Ref<TCTLExpression>(new NotDeadlockExpr(helper_)); }

bool CDDDeadlockExpr::satisfies(PublicState& state) {
    return !helper_->deadlockedPart(&realState(state)).isEmpty();
}

void CDDDeadlockExpr::restrict(StateList& states) {
    splitInto(states, [this](GlobalState* s) { return helper_->deadlockedPart(s); });
}

// ---- NotDeadlockExpr ------------------------------------------------------------------

void NotDeadlockExpr::accept(TCTLVisitor& visitor) { visitor.visitNotDeadlockExpr(*this); }

void NotDeadlockExpr::print(std::ostream& out) const { out << "not deadlock"; }

base::Ref<TCTLExpression> NotDeadlockExpr::negate() { return base::Ref<TCTLExpression>(new CDDDeadlockExpr(helper_)); }

bool NotDeadlockExpr::satisfies(PublicState& state) {
    return helper_->deadlockedPart(&realState(state)).isEmpty();
}

void NotDeadlockExpr::restrict(StateList& states) {
    splitInto(states, [this](GlobalState* s) { return zoneOf(*s) - helper_->deadlockedPart(s); });
}
