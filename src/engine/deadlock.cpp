// The deadlocked part of a state: its zone minus, for every successor, the
// valuations from which that successor can be reached, at once or after a
// wait; and the two property objects built on it.
#include "engine/deadlock.h"

#include <functional>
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

// Passes transitions on until stop() says the rest are not needed.
class GateFilter final : public pipeline::AbstractFilter<Transition, Transition> {
public:
    explicit GateFilter(std::function<bool()> stop) : stop_(std::move(stop)) {}
    bool put(Transition* item) override {
        if (!stop_()) return output->put(item);
        item->first->release();
        return true;
    }

private:
    std::function<bool()> stop_;
};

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
    // Once one successor covers the zone the answer is known: the rest are
    // dropped before their successor states are computed.
    auto* gate = members_.adopt(new GateFilter([this] { return covered_; }));
    auto* successors = members_.adopt(new NewSuccessorFilter());
    auto* sink = members_.adopt(pipeline::makeFunctionSink<Transition>([this](Transition* item) {
        return successor(item);
    }));
    transitions->connect(gate);
    gate->connect(successors);
    successors->connect(sink);
    first_ = transitions;
    members_.set(pipeline::keys::SYSTEM, system_.get());
    members_.init();
}

DeadlockHelper::~DeadlockHelper() = default;

Cdd DeadlockHelper::deadlockedPart(GlobalState* s) {
    if (emptyZone(*s)) return Cdd();
    dim_ = s->getDimension();
    const size_t words = size_t(dim_) * dim_;
    zone_.assign(s->getZoneMatrix(), s->getZoneMatrix() + words);
    enabling_.clear();
    covered_ = false;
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
        first_->put(source->clone());
    }
    // The zone minus the union of the enabling zones, in the order the
    // successors came; empty at once when one of them covers the zone.
    if (covered_) return Cdd();
    Cdd result = zoneOf(*s);
    for (size_t at = 0; at < enabling_.size() && !result.isEmpty(); at += words)
        result = result - Cdd::fromZone(&enabling_[at], dim_);
    return result;
}

bool DeadlockHelper::successor(Transition* item) {
    GlobalState* t = item->first;
    struct Release {
        GlobalState* t;
        ~Release() { t->release(); }
    } release{t};
    if (covered_ || !system_->checkInvariants(*t)) return true;
    system_->enablingZone(*source_, item->second, t->getZoneArea());
    if (emptyZone(*t)) return true;
    if (mayDelay_) dbmPast(t->getZoneMatrix(), t->getDimension(), 1);
    if (t->getDimension() != dim_) throw Bug("A successor with another number of clocks");
    const RawBound* d = t->getZoneMatrix();
    const size_t words = size_t(dim_) * dim_;
    // Bound by bound no weaker than the enabling zone: a sufficient test of
    // inclusion, whatever form either matrix is in.
    bool inside = true;
    for (size_t k = 0; k < words && inside; ++k) inside = zone_[k] <= d[k];
    if (inside) covered_ = true;
    else enabling_.insert(enabling_.end(), d, d + words);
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
