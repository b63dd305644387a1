// The liveness search loop, its path with the cycle test, and the leads-to
// compound built on it.
#include "verifier/liveness_checker.h"

#include <algorithm>
#include <limits>

#include "base/exceptions.h"
#include "engine/pipeline/filter_configuration.h"
#include "engine/pipeline/keys.h"
#include "state/region.h"
#include "engine/state_set.h"
#include "engine/successor_filter.h"
#include "engine/transition_filter.h"
#include "runtime/tctl_expressions.h"
#include "verifier/delay_filters.h"
#include "verifier/job.h"
#include "verifier/list_factories.h"
#include "verifier/liveness_prover.h"

namespace {

// Searches depth first for a path that stays in the expression's region for ever or ends there.
// LivenessChecker takes a waiting transition, pops the path back to its source state and sends a
// clone through successor, optional trace store, delay and optional normalisation to the fan-out.
// There DFSStack drops a passed state, reports a cycle or takes the state, whose transitions then
// refill WaitingStack. When the budget runs out, starts are gathered for the prover and settle
// asks it. LeadsToChecker feeds this search with the states its reachability search finds. Options
// must be set before init, which wires the chain.
uint32_t dimOf(const std::vector<int32_t>& zone) { return uint32_t(zone[0]); }
RawBound* matrixOf(std::vector<int32_t>& zone) { return zone.data() + 1; }

std::vector<int32_t> zoneOf(const GlobalState& s) {
    const int32_t* area = s.getZoneArea();
    // One word for the dimension, then the matrix: a zone of dimension 3 takes 10 words.
    return std::vector<int32_t>(area, area + 1 + size_t(s.getDimension()) * s.getDimension());
}

bool isEmpty(std::vector<int32_t>& zone) { return dbmIsEmpty(matrixOf(zone), dimOf(zone)); }

// a ⊆ b.
bool included(std::vector<int32_t>& a, std::vector<int32_t>& b) {
    return (dbmCompare(matrixOf(a), dimOf(a), matrixOf(b)) & Subset) != 0;
}

// a := a ∩ b; false when empty.
bool intersect(std::vector<int32_t>& a, const int32_t* b) { return region::intersect(a.data(), b); }

// The new states of the search: path first; only a state the path took goes
// on to the detectors and to the enumeration of its transitions, so that a
// cycle verdict is the only one for its state and the waiting stack never
// holds a state the path does not own.
class PathFanout final : public pipeline::While<Transition> {
public:
    explicit PathFanout(DFSStack* path) : path_(path) {}
    bool put(Transition* item) override {
        const bool answer = path_->put(item);
        // A state the path did not take has been released by its put, so the item must not be
        // touched again.
        if (!path_->pushed()) return answer;
        // Sink 0 is the path itself, connected first in init and already served above.
        for (size_t i = 1; i < sinks.size(); ++i)
            if (!sinks[i]->put(item)) return false;
        return true;
    }

private:
    DFSStack* path_;
};

}  // namespace

// ---- WaitingStack ------------------------------------------------------------

bool WaitingStack::put(Transition* item) {
    // An empty edge array is the enumerator's end marker and is not kept. The state is only
    // borrowed: the path owns it and must hold it for as long as its transitions wait.
    if (*item->second != nullptr) items_.emplace_back(item->first, internEdges(item->second));
    return true;
}

bool WaitingStack::get(Transition* out) {
    if (items_.empty()) return false;
    *out = items_.back();
    // Last in, first out: the transitions of the deepest state are used up before those of the
    // states below it on the path.
    items_.pop_back();
    return true;
}

// ---- DFSStack ----------------------------------------------------------------

void DFSStack::set(const void* key, void* value) {
    if (key == pipeline::keys::SYSTEM) system_ = static_cast<System*>(value);
    else if (key == pipeline::keys::PASSEDLIST) passed_ = static_cast<PassedList*>(value);
}

uint32_t DFSStack::keyOf(const GlobalState& s) const { return AbstractStateSet::hashOf(s); }

bool DFSStack::put(Transition* item) {
    GlobalState* s = item->first;
    // Cleared before any return, because PathFanout reads it right after this call to learn
    // whether the state was kept.
    pushed_ = false;
    // A passed state was explored to the end earlier, so going through it again would bring
    // nothing new.
    if (passed_ != nullptr && passed_->contains(s)) {
        s->release();
        return false;
    }
    const uint32_t key = keyOf(*s);
    const bool delays = delayAllowed(*system_, *s);
    auto found = newest_.find(key);
    // newest_ leads to the newest node with this hash, and sameKey from there to older ones until
    // -1. With nodes 2 and 5 under one hash, newest_ gives 5, node 5 gives 2 and node 2 gives -1.
    const int32_t older = found == newest_.end() ? -1 : found->second;
    for (int32_t n = older; n >= 0; n = nodes_[size_t(n)].sameKey) {
        GlobalState* start = nodes_[size_t(n)].state;
        // Equal hashes do not prove equal states, so the discrete parts are compared before the
        // dearer zone test.
        if (!start->equalDiscrete(*s)) continue;
        if (closesCycle(size_t(n), s, item->second, delays)) {
            // The verdict names the start and the end of the cycle by trace index; both are read
            // before s is released.
            Verdict verdict(start->traceIndex, s->traceIndex);
            s->release();
            output->put(&verdict);
            return true;
        }
    }
    // From here the path owns s, and pop releases it.
    nodes_.push_back(Node{s, item->second == nullptr ? emptyEdgeArray() : internEdges(item->second), key,
                          older, delays});
    newest_[key] = int32_t(nodes_.size() - 1);
    pushed_ = true;
    ++taken_;
    return true;
}

void DFSStack::pop(bool record) {
    // The top node is the newest of its key, so putting back the older index, or erasing the key,
    // undoes exactly what put did.
    Node& node = nodes_.back();
    if (node.sameKey < 0) newest_.erase(node.key);
    else newest_[node.key] = node.sameKey;
    // Only a fully explored state may be recorded: put drops recorded states unexplored, so an
    // abandoned one could hide a path. This must come before the release.
    if (record && passed_ != nullptr && passed_->put(node.state)) ++recorded_;
    node.state->release();
    nodes_.pop_back();
}

void DFSStack::clear() {
    while (!nodes_.empty()) pop(false);
}

// Carries the zone at the cycle's start backwards around the cycle, shrinking
// every entry to the part from which the rest can be followed, until one
// entry no longer shrinks (a fixed point: a cycle) or the start vanishes.
bool DFSStack::closesCycle(size_t n, GlobalState* s, ConstEdgeArray t, bool sDelays) {
    GlobalState* start = nodes_[n].state;
    std::vector<int32_t> startZone = zoneOf(*start);
    std::vector<int32_t> sZone = zoneOf(*s);
    // The quick answer: a start zone wholly inside the end zone closes the cycle without a walk
    // along the path.
    if (included(startZone, sZone)) return true;

    struct Entry {
        GlobalState* state;
        ConstEdgeArray transition;
        bool delays;
        std::vector<int32_t> zone;
    };
    std::vector<Entry> entries;
    // Entry 0 is s and the later ones go back along the path to the node just above the start. The
    // start needs no entry, as s has the same discrete part and stands for it.
    entries.push_back(Entry{s, t, sDelays, sZone});
    // Only valuations shared by the start and the end can go round again; without any there is no
    // cycle here.
    if (!intersect(entries[0].zone, start->getZoneArea())) return false;
    auto pre = [this](const Entry& after, GlobalState* before) {
        std::vector<int32_t> d = after.zone;
        // The delay came after the transition, so it is undone first. The result is the set of
        // valuations in before from which the transition, and then waiting where allowed, leads
        // into after.
        if (after.delays) dbmPast(matrixOf(d), dimOf(d), 1);
        system_->enablingZone(*before, after.transition, d.data());
        return d;
    };
    // With six nodes and n = 3 this visits nodes 5 and 4, giving three entries with s. When the
    // start is on top, entry 0 stays alone and the cycle is a single transition.
    for (size_t c = nodes_.size() - 1; c > n; --c) {
        const Node& node = nodes_[c];
        std::vector<int32_t> z = pre(entries.back(), node.state);
        // An empty entry means the path cannot be followed into s at all.
        if (!intersect(z, node.state->getZoneArea())) return false;
        entries.push_back(Entry{node.state, node.transition, node.delays, std::move(z)});
    }
    for (;;) {
        // Closes the ring: the last entry's transition leaves the start, for which s is used.
        std::vector<int32_t> d = pre(entries.back(), s);
        if (isEmpty(d)) return false;
        // If entry 0 is 0 <= x <= 4 and d is 1 <= x <= 6, the entry shrinks to 1 <= x <= 4 and
        // another round follows; if d then contains that zone, nothing shrinks and the cycle
        // stands.
        if (included(entries[0].zone, d)) return true;
        if (!intersect(entries[0].zone, d.data())) return false;
        for (size_t i = 1; i < entries.size(); ++i) {
            d = pre(entries[i - 1], entries[i].state);
            if (isEmpty(d)) return false;
            // One unchanged entry is enough: each later entry is computed from the one before it,
            // so the rest of the round would not change either.
            if (included(entries[i].zone, d)) return true;
            if (!intersect(entries[i].zone, d.data())) return false;
        }
    }
}

// ---- SuccessorWrapperFilter -------------------------------------------------

SuccessorWrapperFilter::SuccessorWrapperFilter(pipeline::AbstractFilter<GlobalState, GlobalState>* inner)
    : inner_(members.adopt(inner)) {}

void SuccessorWrapperFilter::init() {
    // The inner filter sees states without transitions, so the transition is joined again here
    // from the field that put filled.
    inner_->connect(members.adopt(pipeline::makeFunctionSink<GlobalState>([this](GlobalState* s) {
        Transition pair(s, transition_);
        return output->put(&pair);
    })));
    CompoundFilter::init();
}

bool SuccessorWrapperFilter::put(Transition* item) {
    // Saved and restored so that a nested put leaves the outer call's transition in place.
    const ConstEdgeArray saved = transition_;
    transition_ = item->second;
    const bool answer = inner_->put(item->first);
    transition_ = saved;
    return answer;
}

// ---- LivenessChecker ---------------------------------------------------------

namespace {

template <class K>
K* required(const FilterConfiguration& configuration, const char* name) {
    K* made = configuration.createAs<K>(name);
    if (made == nullptr) throw Bug("No filter \"%s\" for the liveness search", name);
    return made;
}

}  // namespace

LivenessChecker::LivenessChecker(const FilterConfiguration& configuration) {
    using Pairs = pipeline::AbstractFilter<Transition, Transition>;
    waiting_ = members.adopt(new WaitingStack());
    path_ = members.adopt(new DFSStack());
    transitions_ = members.adopt(new EnumeratingTransitionFilter());
    toState_ = members.adopt(new SuccessorToGlobalStateFilter());
    successor_ = members.adopt(required<Pairs>(configuration, "new-successor-filter"));
    // Trace store and normalisation are optional: the configuration may have neither, and init
    // then leaves them out of the chain.
    traces_ = members.adopt(configuration.createAs<Pairs>("tracestore-filter"));
    auto* extrapolation = configuration.createAs<pipeline::AbstractFilter<GlobalState, GlobalState>>("normalisation-filter");
    normalise_ = extrapolation != nullptr ? members.adopt(new SuccessorWrapperFilter(extrapolation)) : nullptr;
    deadlocks_ = members.adopt(new DeadlockDetector());
    unbounded_ = members.adopt(new UnboundednessDetector());
    fanout_ = members.adopt(new PathFanout(path_));
    convex_ = members.adopt(new ConvexDelayFilter());
    restricted_ = members.adopt(new RestrictedDelayFilter());
    // The choice until an EXPRESSION arrives.
    delay_ = convex_;
    verdicts_ = members.adopt(pipeline::makeFunctionSink<Verdict>([this](Verdict* v) { return report(v); }));
    prover_ = members.adopt(new LivenessProver(configuration));
}

LivenessChecker::~LivenessChecker() {
    if (origin_ != nullptr) origin_->release();
}

void LivenessChecker::scopeTo(TCTLExpression* left, std::function<void()> stopFeeding) {
    prover_->scopeTo(left);
    // A non-empty callback also tells put that a scope was set.
    stopFeeding_ = std::move(stopFeeding);
}

void LivenessChecker::setOrigin(GlobalState* origin) {
    if (origin_ != nullptr) origin_->release();
    // A clone of its own, since the caller's state may be gone when the budget runs out; the next
    // setOrigin or the destructor releases it.
    origin_ = origin != nullptr ? origin->clone() : nullptr;
}

void LivenessChecker::set(const void* key, void* value) {
    CompoundFilter::set(key, value);
    if (key == pipeline::keys::STOP) {
        stop_ = true;
    } else if (key == pipeline::keys::EXPRESSION) {
        auto* expression = static_cast<TCTLExpression*>(value);
        // Both delay filters have received the expression, but init connects just the one chosen
        // here, so EXPRESSION has to come before init.
        if (expression == nullptr || expression->isConvex()) delay_ = convex_;
        else delay_ = restricted_;
    } else if (key == pipeline::keys::PASSEDLISTFACTORY) {
        const auto* factory = static_cast<const PassedListFactory*>(value);
        if (factory == nullptr) return;
        passed_ = members.adopt(factory->create().release());
        // A list made after the system was given still needs it.
        if (system_ != nullptr) passed_->set(pipeline::keys::SYSTEM, system_);
        // Tells the members, among them the path, which list to ask and to fill.
        CompoundFilter::set(pipeline::keys::PASSEDLIST, passed_);
    } else if (key == pipeline::keys::TRACESTORE) {
        withTraces_ = value != nullptr;
    } else if (key == pipeline::keys::SYSTEM) {
        system_ = value;
    } else if (key == pipeline::keys::JOB) {
        job_ = static_cast<AbstractJob*>(value);
    } else if (key == pipeline::keys::STATISTICS && value != nullptr) {
        auto* collector = static_cast<StatisticsCollector*>(value);
        collector->add(this, 0, "Liveness", "Explored", "states");
        collector->add(this, 1, "Liveness", "Stored", "states");
    }
}

int LivenessChecker::statistic(int id) {
    const int64_t figure = id == 0 ? path_->recorded() + prover_->explored() : path_->taken() + prover_->stored();
    // The 64-bit sum is capped, as a plain conversion to int could turn a large count into a wrong
    // one.
    return int(std::min<int64_t>(figure, std::numeric_limits<int>::max()));
}

void LivenessChecker::init() {
    pipeline::Filter<Transition, Transition>* p = successor_;
    // Traces are stored only if both a store was given under TRACESTORE and the configuration has
    // the filter.
    if (withTraces_ && traces_ != nullptr) {
        p->connect(traces_);
        p = traces_;
    }
    p->connect(delay_);
    p = delay_;
    if (normalise_ != nullptr) {
        p->connect(normalise_);
        p = normalise_;
    }
    p->connect(fanout_);
    auto* fanout = static_cast<PathFanout*>(fanout_);
    // The path must be connected first, because PathFanout skips sink 0 when it serves the others.
    // The detectors come before the enumeration of transitions.
    fanout->connect(path_);
    fanout->connect(deadlocks_);
    fanout->connect(unbounded_);
    fanout->connect(toState_);
    toState_->connect(transitions_);
    transitions_->connect(waiting_);
    unbounded_->connect(verdicts_);
    deadlocks_->connect(verdicts_);
    path_->connect(verdicts_);
    deferring_ = false;
    undecided_ = false;
    CompoundFilter::init();
}

bool LivenessChecker::report(Verdict* verdict) {
    // The first verdict of a search stands.
    if (reported_) return true;
    // Later verdicts are swallowed with true. The loop itself runs on until STOP is set, the
    // budget is spent or nothing waits.
    reported_ = true;
    return output->put(verdict);
}

bool LivenessChecker::put(GlobalState* s) {
    // With a scope and an origin the proof has its start already.
    const bool fromOrigin = stopFeeding_ && origin_ != nullptr;
    if (deferring_) {
        // After the budget was spent no further start is searched; each is gathered for the
        // prover, unless the origin already stands for all of them.
        if (!fromOrigin) prover_->addStart(s);
        return true;
    }
    stop_ = false;
    reported_ = false;
    // The start enters at the delay stage, as no transition led to it. It is a clone because the
    // chain takes it over, while s may still be needed for the prover.
    Transition start(s->clone(), emptyEdgeArray());
    delay_->put(&start);
    while (!stop_) {
        Transition next;
        if (!waiting_->get(&next)) break;
        // The transition leaves the state on top of the path.
        while (!path_->empty() && path_->top() != next.first) path_->pop(true);
        // Popping ends at the source of the waiting transition. An empty path would mean that a
        // state was released while one of its transitions still waited.
        if (path_->empty()) throw Bug("A waiting transition without its state on the path");
        if (job_ != nullptr) job_->progress();
        // A budget of 0 or less sets no limit. Clearing the path does not reset taken_, so the
        // budget is shared by all starts and not renewed for each.
        if (budget_ > 0 && path_->taken() >= budget_) {
            abandon();
            deferring_ = true;
            if (fromOrigin) {
                prover_->addStart(origin_);
                // The origin covers every state the reachability search could still deliver, so
                // that search is told to stop.
                stopFeeding_();
            } else {
                prover_->addStart(s);
            }
            return true;
        }
        // The path keeps its own state for the transitions still waiting, so the successor filter
        // gets a clone to change.
        Transition step(next.first->clone(), next.second);
        successor_->put(&step);
    }
    if (stop_) {
        // After a stop the states on the path are not fully explored and must not be recorded as
        // passed.
        abandon();
    } else {
        while (!path_->empty()) path_->pop(true);
    }
    return true;
}

void LivenessChecker::settle() {
    // Without a deferral the search has answered by itself and the prover is not asked.
    if (!deferring_) return;
    deferring_ = false;
    undecided_ = !prover_->prove();
}

void LivenessChecker::abandon() {
    // Both stacks are emptied together: the waiting transitions point at states that the path
    // releases here.
    path_->clear();
    waiting_->clear();
}

void LivenessChecker::finish() {
    abandon();
    if (passed_ != nullptr) passed_->clear();
    CompoundFilter::finish();
}

// ---- LeadsToChecker ----------------------------------------------------------

LeadsToChecker::LeadsToChecker(pipeline::Filter<GlobalState, GlobalState>* reachability,
                               const FilterConfiguration& configuration)
    : reachability_(reachability), liveness_(members.adopt(new LivenessChecker(configuration))) {}

namespace {
bool stopFeeding = true;  // the value handed with STOP
}

void LeadsToChecker::set(const void* key, void* value) {
    if (key == pipeline::keys::EXPRESSION) {
        // The property arrives as a disjunction whose left operand starts the obligation and whose
        // right one ends it. Any other expression, or null, is refused.
        auto* leadsTo = dynamic_cast<OrExpr*>(static_cast<TCTLExpression*>(value));
        if (leadsTo == nullptr) throw Bug("A leads-to property needs both operands");
        reachability_->set(key, leadsTo->getLeft().get());
        base::Ref<TCTLExpression> notQ = leadsTo->getRight()->negate();
        // The filters receive a plain pointer, so this reference keeps the negation alive after
        // the local one is gone.
        notRight_ = notQ;
        // The liveness search looks for a path on which the right operand fails throughout,
        // starting from states where the left one holds.
        CompoundFilter::set(key, notQ.get());
        TCTLExpression* left = leadsTo->getLeft().get();
        // The prover can begin at the origin only if the search runs from the start state and
        // neither operand constrains a clock.
        if (fromStart_ && left->isClockFree() && notQ->isClockFree())
            liveness_->scopeTo(left, [this] { reachability_->set(pipeline::keys::STOP, &stopFeeding); });
        return;
    }
    // The reachability search registers its own figures when it is set up.
    if (key == pipeline::keys::STATISTICS) {
        liveness_->set(key, value);
        return;
    }
    // The reachability search is not among the members, so set, init and finish each address it
    // separately.
    reachability_->set(key, value);
    CompoundFilter::set(key, value);
}

void LeadsToChecker::init() {
    reachability_->connect(liveness_);
    // The output pointer is passed on as it is now, so the next stage has to be connected before
    // init.
    liveness_->connect(output);
    reachability_->init();
    CompoundFilter::init();
}

bool LeadsToChecker::put(GlobalState* s) {
    // The origin has to be in place first: the reachability search delivers its states to the
    // liveness search while its put is still running.
    liveness_->setOrigin(s);
    return reachability_->put(s);
}

void LeadsToChecker::setBudget(int64_t states) { liveness_->setBudget(states); }

// To be called once put has returned, when the starts deferred during it have been gathered.
void LeadsToChecker::settle() { liveness_->settle(); }

bool LeadsToChecker::undecided() const { return liveness_->undecided(); }

void LeadsToChecker::finish() {
    reachability_->finish();
    CompoundFilter::finish();
}
