// The simulator's commands: the initial state, the start state of later
// verifications, and every transition out of a state the client sends.
#include <memory>

#include "base/exceptions.h"
#include "engine/deadlock.h"
#include "engine/edge_array.h"
#include "engine/pipeline/connectable.h"
#include "engine/pipeline/filter_configuration.h"
#include "engine/pipeline/keys.h"
#include "engine/successor_filter.h"
#include "runtime/system.h"
#include "server/commands.h"
#include "server/server.h"
#include "server/state_format.h"
#include "verifier/model_checker.h"

namespace server {

namespace {

struct ReleaseState {
    void operator()(GlobalState* state) const { state->release(); }
};
using OwnedState = std::unique_ptr<GlobalState, ReleaseState>;

// Keeps a copy of the state of the transition passing through, so that the
// sink can write where the transition starts after the successor filter has
// turned the state into the target.
class SourceFilter : public pipeline::AbstractFilter<Transition, Transition> {
public:
    bool put(Transition* transition) override {
        source_.reset(transition->first->clone());
        const bool answer = output->put(transition);
        source_.reset();
        return answer;
    }
    const GlobalState* current() const { return source_.get(); }

private:
    OwnedState source_;
};

// Writes each transition with its source and target; nothing goes further.
class PrintTransitionSink : public pipeline::Sink<Transition> {
public:
    PrintTransitionSink(const SourceFilter& source, std::ostream& out, int zoneFormat)
        : source_(source), out_(out), zoneFormat_(zoneFormat) {}

    bool put(Transition* transition) override {
        OwnedState target(transition->first);
        writeTransition(out_, *source_.current(), transition->second, target.get(), zoneFormat_);
        return true;
    }

private:
    const SourceFilter& source_;
    std::ostream& out_;
    int zoneFormat_;
};

bool mayDelay(System& system, GlobalState& state) {
    return !system.inUrgentLocation(state) && system.committedCount(state) == 0 && !system.urgentSyncEnabled(state);
}

}  // namespace

void handleGetInitialState(Server& server) {
    server.ensureChecker();
    server.out() << "ok\n";
    ModelChecker& checker = *server.currentChecker;
    System& system = *checker.compiledSystem();
    OwnedState state(checker.initialState());
    if (mayDelay(system, *state)) state->delay();
    if (system.checkInvariants(*state))
        writeState(server.out(), *state, server.options.zoneFormat);
    else
        server.out() << ".\n";
}

void handleStartState(Server& server) {
    server.resetChecker();
    server.ensureChecker();
    ModelChecker& checker = *server.currentChecker;
    const int32_t traceIndex = server.currentState->traceIndex;
    checker.release(server.currentState);
    server.currentState = nullptr;
    GlobalState* state;
    try {
        state = readState(server.in(), checker);
    } catch (...) {
        // The released block may be handed out again: start afresh instead.
        server.currentState = checker.initialState();
        throw;
    }
    state->traceIndex = traceIndex;
    server.currentState = state;
    server.out() << "ok\n.\n";
}

void handleGetTransitions(Server& server) {
    server.ensureChecker();
    ModelChecker& checker = *server.currentChecker;
    OwnedState state(readState(server.in(), checker));
    std::ostream& out = server.out();
    out << "ok\n";
    // Constraints that contradict each other leave nothing to step from.
    if (dbmIsEmpty(state->getZoneMatrix(), state->getDimension())) {
        out << ".\n";
        return;
    }
    base::Ref<System> system = checker.compiledSystem();
    const int zoneFormat = server.options.zoneFormat;
    {
        // The stages come from the defaults, whatever the checker's options
        // replaced in its own configuration.
        base::Ref<FilterConfiguration> defaults(new FilterConfiguration());
        pipeline::ConnectableCollection stages;
        using TransitionFilter = pipeline::AbstractFilter<GlobalState, Transition>;
        using StepFilter = pipeline::AbstractFilter<Transition, Transition>;
        auto* transitions = stages.adopt(defaults->createAs<TransitionFilter>("new-transition-filter"));
        auto* guards = stages.adopt(new EvaluateClockGuardFilter());
        auto* source = stages.adopt(new SourceFilter());
        auto* successors = stages.adopt(defaults->createAs<StepFilter>("new-successor-filter"));
        auto* delay = stages.adopt(defaults->createAs<StepFilter>("delay-filter"));
        if (transitions == nullptr || successors == nullptr || delay == nullptr)
            throw Bug("Successor filters are not registered");
        auto* sink = stages.adopt(new PrintTransitionSink(*source, out, zoneFormat));
        transitions->connect(guards);
        guards->connect(source);
        source->connect(successors);
        successors->connect(delay);
        delay->connect(sink);
        stages.set(pipeline::keys::SYSTEM, system.get());
        stages.init();
        GlobalState* copy = state->clone();
        transitions->put(copy);
        stages.finish();
    }

    StateList pieces{state.release()};
    try {
        base::Ref<CDDDeadlockExpr> deadlock(new CDDDeadlockExpr(system));
        deadlock->restrict(pieces);
        for (GlobalState* piece : pieces) writeTransition(out, *piece, emptyEdgeArray(), nullptr, zoneFormat);
    } catch (...) {
        for (GlobalState* piece : pieces) piece->release();
        throw;
    }
    for (GlobalState* piece : pieces) piece->release();
    out << ".\n";
}

}  // namespace server
