// The reachability search, its fork into the list, the query and the
// re-expansion of stored states for a continued search.
#include "verifier/reachability.h"

#include <algorithm>

#include "base/exceptions.h"
#include "engine/pipeline/filter_configuration.h"
#include "engine/pipeline/keys.h"
#include "engine/successor_filter.h"
#include "runtime/expressions.h"
#include "runtime/system.h"
#include "verifier/list_factories.h"

// ------------------------------------------------------------------ fork

bool ReachabilityFork::put(GlobalState* state) {
    // A true result means the state was new to the list; it then goes to the query, which releases
    // it. Otherwise it is released here, so the caller must not touch the state after either
    // outcome.
    if (condition->put(state)) {
        then->put(state);
        return true;
    }
    state->release();
    return false;
}

// ------------------------------------------------------------------ query

void QueryFilter::set(const void* key, void* value) {
    if (key != pipeline::keys::EXPRESSION) return;
    // The disjuncts hold plain pointers while property_ holds the reference, so the old ones are
    // cleared before it is replaced. A null property leaves no disjuncts, and put() then passes
    // nothing on.
    disjuncts_.clear();
    property_ = static_cast<TCTLExpression*>(value);
    if (property_) property_->toDNF(disjuncts_);
}

// satisfies() may narrow the state's zone, so each condition works on what the earlier ones left.
// A conjunction that fails halfway can leave the zone changed; put() restores it before the next
// disjunct.
bool QueryFilter::holds(const std::vector<TCTLExpression*>& conjunction, GlobalState* state) {
    try {
        for (TCTLExpression* condition : conjunction)
            if (!condition->satisfies(*state)) return false;
        return true;
    } catch (const CannotEvaluateExpression& error) {
        // A condition that cannot be evaluated is reported and counts as not holding; the
        // remaining disjuncts are still tried.
        Diagnostics::report("Cannot evaluate property: ", error, state);
        return false;
    }
}

bool QueryFilter::put(GlobalState* state) {
    if (!disjuncts_.empty()) {
        // The last disjunct may leave the zone narrowed, as the state is released right after it.
        // With three disjuncts the zone is saved once and restored after the first and the second;
        // with one it is not copied at all.
        const std::size_t last = disjuncts_.size() - 1;
        if (last > 0) {
            const uint32_t d = state->getDimension();
            const std::size_t words = std::size_t(d) * d + 1;
            // The buffer only grows, so states of smaller dimension use its front part. Dimension
            // 3 takes 3 * 3 + 1 = 10 words.
            if (zone_.size() < words) zone_.resize(words);
            std::copy_n(state->getZoneArea(), words, zone_.data());
            for (std::size_t i = 0; i < last; ++i) {
                if (holds(disjuncts_[i], state)) output->put(state);
                std::copy_n(zone_.data(), words, state->getZoneArea());
            }
        }
        if (holds(disjuncts_[last], state)) output->put(state);
    }
    state->release();
    return true;
}

// ------------------------------------------------------------------ expansion

ExpansionFilter::ExpansionFilter(const FilterConfiguration& configuration)
    : transitions_(members.adopt(configuration.createAs<TransitionSource>("new-transition-filter"))),
      successor_(members.adopt(configuration.createAs<TransitionStage>("new-successor-filter"))),
      traces_(members.adopt(configuration.createAs<TransitionStage>("tracestore-filter"))),
      delay_(members.adopt(configuration.createAs<TransitionStage>("delay-filter"))),
      toState_(members.adopt(new SuccessorToGlobalStateFilter())),
      transitionSink_(members.adopt(
          pipeline::makeFunctionSink<Transition>([this](Transition* item) { return transition(item); }))),
      stateSink_(members.adopt(
          pipeline::makeFunctionSink<GlobalState>([this](GlobalState* state) { return successor(state); }))) {}

void ExpansionFilter::set(const void* key, void* value) {
    if (key == pipeline::keys::SYSTEM) system_ = static_cast<System*>(value);
    else if (key == pipeline::keys::TRACESTORE) withTraces_ = value != nullptr;
    CompoundFilter::set(key, value);
}

void ExpansionFilter::init() {
    // Transitions do not run straight into the successor stage: they pass through transition(),
    // which drops those that need no regeneration.
    if (transitions_ != nullptr) transitions_->connect(transitionSink_);
    pipeline::Generator<Transition>* p = successor_;
    if (p != nullptr && withTraces_ && traces_ != nullptr) {
        p->connect(traces_);
        p = traces_;
    }
    if (delay_ != nullptr) {
        if (p != nullptr) p->connect(delay_);
        p = delay_;
    }
    if (p != nullptr) p->connect(toState_);
    toState_->connect(stateSink_);
    CompoundFilter::init();
}

bool ExpansionFilter::transition(Transition* item) {
    GlobalState* u = item->first;
    ControlState** control = u->getControl();
    // The target locations are entered first, because committedCount() has to judge the locations
    // the transition leads to, not those it leaves.
    for (ConstEdgeArray e = item->second; *e != nullptr; ++e) control[(*e)->processIndex] = (*e)->target;
    // Unless the reduction is 2, a successor without committed locations was not kept out of the
    // list. It is met there as a stored state, so regenerating it would repeat work.
    if (SuccessorToGlobalStateFilter::getReduction() != 2 && system_->committedCount(*u) == 0) {
        u->release();
        return false;
    }
    for (ConstEdgeArray e = item->second; *e != nullptr; ++e) {
        // An edge into a loop entry ends the chain under every reduction. successor() feeds each
        // state back into transitions_, so without this cut the recursion could go round a loop.
        if ((*e)->target->loopEntry) {
            u->release();
            return false;
        }
    }
    if (successor_ == nullptr) {
        u->release();
        return false;
    }
    return successor_->put(item);
}

// Reached only by way of transitions_, which therefore needs no null check here. The clone goes
// into the expansion, while the original goes on to the query, which releases it.
bool ExpansionFilter::successor(GlobalState* state) {
    // Chains of states that were never stored are followed to their end.
    transitions_->put(state->clone());
    return output->put(state);
}

bool ExpansionFilter::put(GlobalStateReference* reference) {
    GlobalState* t = system_->newState();
    reference->retrieve(t);
    // Reduction 0 keeps nothing out of the list, so the stored state only needs to be queried
    // again.
    if (SuccessorToGlobalStateFilter::getReduction() != 0 && transitions_ != nullptr)
        transitions_->put(t->clone());
    return output->put(t);
}

// ------------------------------------------------------------------ search

ReachabilityFilter::ReachabilityFilter(const FilterConfiguration& configuration)
    : normalise_(members.adopt(configuration.createAs<StateFilter>("normalisation-filter"))),
      expansion_(members.adopt(new ExpansionFilter(configuration))),
      delay_(members.adopt(configuration.createAs<TransitionStage>("delay-filter"))),
      query_(members.adopt(new QueryFilter())),
      successor_(members.adopt(configuration.createAs<TransitionStage>("new-successor-filter"))),
      transitions_(members.adopt(configuration.createAs<TransitionSource>("new-transition-filter"))),
      progress_(members.adopt(configuration.createAs<TransitionStage>("progress-filter"))),
      traces_(members.adopt(configuration.createAs<TransitionStage>("tracestore-filter"))),
      fork_(members.adopt(new ReachabilityFork())),
      toState_(members.adopt(new SuccessorToGlobalStateFilter())),
      sorter_(members.adopt(configuration.createAs<SortingFilter<ConstEdgeArray>>("sorting-filter"))) {
    if (sorter_ != nullptr) observer_ = members.adopt(new pipeline::ObservableFilter<GlobalState>(sorter_));
}

void ReachabilityFilter::set(const void* key, void* value) {
    if (key == pipeline::keys::STOP) {
        stop_ = true;
    } else if (key == pipeline::keys::SILENT) {
        silent_ = *static_cast<const bool*>(value);
    } else if (key == pipeline::keys::REUSE) {
        reuse_ = *static_cast<const bool*>(value);
    } else if (key == pipeline::keys::SYSTEM) {
        system_ = static_cast<System*>(value);
    } else if (key == pipeline::keys::PWLISTFACTORY) {
        // Only the first factory creates a list; later ones leave it in place, and with it the
        // states a continued search relies on. The nested call hands the new list to the stages
        // under its own key.
        if (list_ == nullptr && value != nullptr) {
            list_ = members.adopt(static_cast<const PassedWaitingListFactory*>(value)->create().release());
            set(pipeline::keys::PWLIST, list_);
        }
    } else if (key == pipeline::keys::TRACESTORE) {
        withTraces_ = value != nullptr;
    }
    CompoundFilter::set(key, value);
}

void ReachabilityFilter::init() {
    if (transitions_ == nullptr) throw Bug("The reachability search needs a transition filter");
    if (list_ == nullptr) throw Bug("The reachability search needs a passed/waiting list");
    entry_ = transitions_;
    if (observer_ != nullptr) {
        observer_->connect(transitions_);
        entry_ = observer_;
    }
    // p is the open end of the chain, and missing stages are passed over. A silent search without
    // sorter or traces runs from transitions_ through successor_ and delay_ to toState_.
    pipeline::Generator<Transition>* p = transitions_;
    const auto chain = [&p](TransitionStage* next) {
        if (next == nullptr) return;
        p->connect(next);
        p = next;
    };
    if (!silent_) chain(progress_);
    chain(successor_);
    chain(sorter_);
    if (withTraces_) chain(traces_);
    chain(delay_);
    p->connect(toState_);

    pipeline::Generator<GlobalState>* q = toState_;
    // Normalisation comes ahead of the fork, so the list stores and the query examines the same
    // normalised zones.
    if (normalise_ != nullptr) {
        q->connect(normalise_);
        q = normalise_;
    }
    q->connect(fork_);
    fork_->connect(list_);
    fork_->setThen(query_);
    query_->connect(output);
    // The expansion bypasses the fork: its states are either stored already, and would be turned
    // away as known, or were left out of the list on purpose.
    if (reuse_) expansion_->connect(query_);
    CompoundFilter::init();
}

bool ReachabilityFilter::put(GlobalState* state) {
    if (entry_ == nullptr || system_ == nullptr) throw Bug("The reachability search was not set up");
    stop_ = false;
    if (state != nullptr) {
        // A fresh start empties the list. The start state has no edge behind it, so it skips the
        // transition and successor stages, but it still passes the fork and is stored and queried
        // like its successors.
        list_->reset();
        Transition start{state->clone(), emptyEdgeArray()};
        start.first->keep = 1;
        if (delay_ != nullptr) delay_->put(&start);
        else toState_->put(&start);
    } else if (reuse_) {
        // The property may differ from the last one, so passed states are queried again before any
        // waiting state is expanded. A null enumeration skips this step.
        if (auto stored = list_->enumeratePassed()) {
            GlobalStateReference* reference = nullptr;
            while (!stop_ && stored->get(&reference)) expansion_->put(reference);
        }
    }
    GlobalStateReference* reference = nullptr;
    // stop_ is tested before get(), so a stopped search takes no further state from the list and
    // the rest stays there for a later put(nullptr).
    while (!stop_ && list_->get(&reference)) {
        GlobalState* t = system_->newState();
        // The state is copied out before done() ends the use of the reference; the expansion then
        // works on t alone while new states enter the list.
        reference->retrieve(t);
        reference->done(t->keep == 0);
        entry_->put(t);
    }
    return true;
}
