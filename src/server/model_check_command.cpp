// "modelCheck": reads one property, has the current checker decide it and
// answers the verdict and, when there is one, the diagnostic trace replayed
// from the current start state.
#include <memory>
#include <sstream>
#include <string>

#include "base/exceptions.h"
#include "frontend/system.h"
#include "runtime/system.h"
#include "server/commands.h"
#include "server/protocol.h"
#include "server/server.h"
#include "server/state_format.h"
#include "verifier/job.h"
#include "verifier/model_checker.h"
#include "verifier/property_builder.h"
#include "verifier/replay.h"
#include "verifier/trace.h"

namespace server {

namespace {

// One property as the checker sees it; lives for one command.
class Job : public AbstractJob {
public:
    Job(base::Ref<System> system, const PropertyRecord& record)
        : system_(std::move(system)),
          kind_(record.kind),
          expression_(record.expression),
          tctl_(record.tctl) {}

    void setTraces(base::Ref<Trace> prefix, base::Ref<Trace> loop) override {
        prefix_ = std::move(prefix);
        loop_ = std::move(loop);
    }
    void setStatus(int status) override { status_ = status; }
    int kind() override { return kind_; }
    TRELVO::expression_t expression() override { return expression_; }
    StatisticsCollector* statistics() override { return nullptr; }
    void progress() override {}
    // Every search starts from the model's initial state, whatever
    // "startState" set: the stored traces are replayed from there if need be.
    void initialState(GlobalState* state) override {
        GlobalState* fresh = system_->initialState();
        state->copyFrom(*fresh);
        fresh->release();
    }
    void error(const char* message) override { throw ProtocolError("%s", message); }

    int status() const { return status_; }
    const base::Ref<TCTLExpression>& tctl() const { return tctl_; }
    const base::Ref<Trace>& prefix() const { return prefix_; }
    const base::Ref<Trace>& loop() const { return loop_; }

private:
    base::Ref<System> system_;
    int32_t kind_;
    TRELVO::expression_t expression_;
    base::Ref<TCTLExpression> tctl_;
    base::Ref<Trace> prefix_;
    base::Ref<Trace> loop_;
    int status_ = RUNNING;
};

char verdictLetter(int status) {
    switch (status) {
        case AbstractJob::SATISFIED: return 'T';
        case AbstractJob::NOT_SATISFIED: return 'F';
        case AbstractJob::MAYBE_SATISFIED: return 'M';
        default: throw Bug("Internal error");
    }
}

// The state the replay must end in: where the search stopped, which for the
// universal kinds is a counterexample.
base::Ref<TCTLExpression> replayGoal(Job& job) {
    switch (job.kind()) {
        case PROPERTY_EF: case PROPERTY_EG: return job.tctl();
        case PROPERTY_AG: case PROPERTY_AF: return job.tctl()->negate();
        default: return nullptr;
    }
}

void writeEdges(std::ostream& out, ConstEdgeArray edges) {
    out << edgeCount(edges) << '\n';
    for (; *edges != nullptr; ++edges) out << (*edges)->processIndex << ' ' << (*edges)->edgeNr + 1 << '\n';
    out << ".\n";
}

// The trace, replayed from the current start state; when "startState" chose
// a state from which the stored edges cannot be followed, from the model's
// initial state, where the search began. Answers false when neither works.
bool writeTrace(Server& server, Job& job) {
    ModelChecker& checker = *server.currentChecker;
    base::Ref<Trace> loop = job.loop() ? job.loop() : base::Ref<Trace>(new NullTrace());
    base::Ref<Trace> trace = concat(job.prefix(), loop);
    base::Ref<TCTLExpression> goal = replayGoal(job);

    base::Ref<Path> last = replay(checker.configuration(), server.currentState, *trace, goal.get());
    if (!last) {
        std::unique_ptr<GlobalState, void (*)(GlobalState*)> initial(checker.initialState(),
                                                                    [](GlobalState* s) { s->release(); });
        last = replay(checker.configuration(), initial.get(), *trace, goal.get());
    }
    if (!last) return false;

    std::ostream& out = server.out();
    out << trace->length() << ' ' << loop->length() << '\n';
    // Traces are always shown with minimal constraints, whatever the option.
    constexpr int minimal = 1;
    Path* step = link(last.get());
    writeState(out, *step->state, minimal);
    for (step = step->next; step != nullptr; step = step->next) {
        writeEdges(out, step->edges);
        writeState(out, *step->state, minimal);
    }
    out << ".\n";
    return true;
}

}  // namespace

void handleModelCheck(Server& server) {
    server.ensureChecker();
    std::ostringstream body;
    if (!readBody(server.in(), body)) throw ProtocolError("Protocol violation when receiving property");

    base::Ref<PropertyBuilder> builder = server.currentChecker->propertyBuilder();
    builder->parse(body.str());
    if (builder->hasErrors()) throw InputError("%s", builder->errorList().front().message.c_str());
    if (builder->properties().size() != 1) throw ProtocolError("Can only handle one property at a time");

    base::Ref<Job> job(new Job(server.currentChecker->compiledSystem(), builder->properties().front()));
    server.currentChecker->verify(job.get());

    std::ostream& out = server.out();
    out << "ok\n";
    out << verdictLetter(job->status()) << '\n';
    if (!job->prefix() || !writeTrace(server, *job)) out << "-1 0 \n";
}

}  // namespace server
