// Replaying traces through a pipeline built from the search's configuration.
#include "verifier/replay.h"

#include <deque>

#include "base/exceptions.h"
#include "engine/pipeline/filter_configuration.h"
#include "engine/pipeline/keys.h"
#include "engine/state/global_state.h"
#include "runtime/tctl_expression.h"

using TransitionFilter = pipeline::AbstractFilter<Transition, Transition>;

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
        auto* successor = collection.adopt(configuration.createAs<TransitionFilter>("new-successor-filter"));
        auto* delay = collection.adopt(configuration.createAs<TransitionFilter>("delay-filter"));
        if (successor == nullptr) throw Bug("Cannot replay a trace without a successor filter");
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
                Transition step{appender.chains.front()->state->clone(), trace.current()};
                successor->put(&step);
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
