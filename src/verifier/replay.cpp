// Replaying traces through a pipeline built from the search's configuration.
#include "verifier/replay.h"

#include <deque>

#include "base/exceptions.h"
#include "engine/pipeline/filter_configuration.h"
#include "engine/pipeline/keys.h"
#include "state/global_state.h"
#include "runtime/tctl_expression.h"

using TransitionFilter = pipeline::AbstractFilter<Transition, Transition>;
using EnablingFilter = pipeline::AbstractFilter<GlobalState, Transition>;

Path::~Path() {
    if (state != nullptr) state->release();
    // Unchain iteratively: a long run would otherwise recurse once per step.
    base::Ref<Path> up = std::move(parent);
    while (up && up->references() == 1) {
        base::Ref<Path> above = std::move(up->parent);
        up = std::move(above);
    }
}

namespace {

// Candidate chains: the front is the step being extended, a null entry
// separates the steps of one round from those of the next.
class Appender final : public pipeline::Sink<Transition> {
public:
    bool put(Transition* item) override {
        chains.push_back(base::Ref<Path>(new Path(chains.front(), item->second, item->first)));
        return true;
    }
    std::deque<base::Ref<Path>> chains;
};

// Passes on only the transition the trace names. The successor filter trusts
// its input, so without this a start state chosen by the client, in which
// the stored edges are not enabled, would be given a run that is none.
class MatchingFilter final : public TransitionFilter {
public:
    bool put(Transition* item) override {
        if (item->second != wanted) {
            item->first->release();
            return true;
        }
        return output->put(item);
    }
    ConstEdgeArray wanted = nullptr;  // interned, as the transition filter's
};

bool reaches(GlobalState* last, TCTLExpression* goal) {
    StateList states{last->clone()};
    bool found = false;
    try {
        goal->restrict(states);
        found = !states.empty();
    } catch (const CannotEvaluateExpression&) {
        // A goal that cannot be evaluated on the state is not reached there.
    }
    for (GlobalState* s : states) s->release();
    return found;
}

}  // namespace

base::Ref<Path> replay(const FilterConfiguration& configuration, GlobalState* start, Trace& trace,
                       TCTLExpression* goal) {
    Appender appender;
    {
        pipeline::ConnectableCollection collection;
        auto* enabled = collection.adopt(configuration.createAs<EnablingFilter>("new-transition-filter"));
        auto* matching = collection.adopt(new MatchingFilter());
        auto* successor = collection.adopt(configuration.createAs<TransitionFilter>("new-successor-filter"));
        auto* delay = collection.adopt(configuration.createAs<TransitionFilter>("delay-filter"));
        if (successor == nullptr) throw Bug("Cannot replay a trace without a successor filter");
        if (enabled != nullptr) {
            enabled->connect(matching);
            matching->connect(successor);
        }
        pipeline::Sink<Transition>* afterSuccessor = &appender;
        if (delay != nullptr) {
            delay->connect(&appender);
            afterSuccessor = delay;
        }
        successor->connect(afterSuccessor);
        collection.set(pipeline::keys::SYSTEM, start->getOwner());
        collection.init();

        appender.chains.emplace_back();
        Transition first{start->clone(), emptyEdgeArray()};
        afterSuccessor->put(&first);
        for (trace.reset(); !trace.atEnd(); trace.next()) {
            appender.chains.pop_front();
            appender.chains.emplace_back();
            while (appender.chains.front()) {
                GlobalState* state = appender.chains.front()->state->clone();
                if (enabled != nullptr && *trace.current() != nullptr) {
                    matching->wanted = trace.current();
                    enabled->put(state);
                } else {
                    Transition step{state, trace.current()};
                    successor->put(&step);
                }
                appender.chains.pop_front();
            }
        }
        appender.chains.pop_front();
        collection.finish();
    }
    for (base::Ref<Path>& chain : appender.chains)
        if (goal == nullptr || reaches(chain->state, goal)) return chain;
    return nullptr;
}

Path* link(Path* last) {
    Path* step = last;
    while (step->parent) {
        step->parent->next = step;
        step = step->parent.get();
    }
    return step;
}
