// The job of one parsed property and the replay of its trace.
#include "verifier/property_job.h"

#include <memory>

#include "base/exceptions.h"
#include "state/global_state.h"
#include "runtime/system.h"
#include "verifier/model_checker.h"

PropertyJob::PropertyJob(base::Ref<System> system, const PropertyRecord& record)
    : system_(std::move(system)),
      line_(record.line),
      kind_(record.kind),
      expression_(record.expression),
      tctl_(record.tctl) {}

void PropertyJob::setTraces(base::Ref<Trace> prefix, base::Ref<Trace> loop) {
    prefix_ = std::move(prefix);
    loop_ = std::move(loop);
}

// Copies the initial state into the one the caller supplies; the temporary obtained from the
// system is released here.
void PropertyJob::initialState(GlobalState* state) {
    GlobalState* fresh = system_->initialState();
    state->copyFrom(*fresh);
    fresh->release();
}

void PropertyJob::error(const char* message) { throw ProtocolError("%s", message); }

namespace {

// Where the search stopped: for the universal kinds a counterexample.
base::Ref<TCTLExpression> replayGoal(PropertyJob& job) {
    // For A[] p and A<> p the run to show is one that breaks the property, so the goal is the
    // negation: for A[] x < 5 it is x >= 5. Leads-to gets no goal.
    switch (job.kind()) {
        case PROPERTY_EF: case PROPERTY_EG: return job.tctl();
        case PROPERTY_AG: case PROPERTY_AF: return job.tctl()->negate();
        default: return nullptr;
    }
}

}  // namespace

ReplayedTrace replayTrace(ModelChecker& checker, PropertyJob& job, GlobalState* start) {
    ReplayedTrace result;
    // Without a prefix there is no run: last stays null and both lengths stay 0.
    if (!job.prefix()) return result;
    base::Ref<Trace> loop = job.loop() ? job.loop() : base::Ref<Trace>(new NullTrace());
    base::Ref<Trace> trace = concat(job.prefix(), loop);
    base::Ref<TCTLExpression> goal = replayGoal(job);

    if (start != nullptr) result.last = replay(checker.configuration(), start, *trace, goal.get());
    if (!result.last) {
        // The deleter gives the state back through release() on every way out, an exception from
        // replay() included.
        std::unique_ptr<GlobalState, void (*)(GlobalState*)> initial(checker.initialState(),
                                                                    [](GlobalState* s) { s->release(); });
        result.last = replay(checker.configuration(), initial.get(), *trace, goal.get());
    }
    // Both lengths come from the stored traces, not from the replay: a prefix of 4 steps and a
    // loop of 3 give length 7 and loop 3, even if last is null.
    result.length = trace->length();
    result.loop = loop->length();
    return result;
}
