// PropertyJob: one property read by a PropertyBuilder, as the checker decides
// it, keeping the verdict and the traces; and the run of a verdict's trace,
// replayed into states. Shared by the command server and zeltra-verify.
#pragma once

#include <cstdint>

#include "base/object.h"
#include "runtime/system.h"
#include "runtime/tctl_expression.h"
#include "verifier/job.h"
#include "verifier/property_builder.h"
#include "verifier/replay.h"

class ModelChecker;

class PropertyJob : public AbstractJob {
public:
    PropertyJob(base::Ref<System> system, const PropertyRecord& record);

    void setTraces(base::Ref<Trace> prefix, base::Ref<Trace> loop) override;
    void setStatus(int status) override { status_ = status; }
    int kind() override { return kind_; }
    TRELVO::expression_t expression() override { return expression_; }
    StatisticsCollector* statistics() override { return nullptr; }
    void progress() override {}
    // Every search starts from the model's initial state, whatever start a
    // client chose: the stored traces are replayed from there if need be.
    void initialState(GlobalState* state) override;
    void error(const char* message) override;

    int status() const { return status_; }
    int32_t line() const { return line_; }
    const base::Ref<TCTLExpression>& tctl() const { return tctl_; }
    const base::Ref<Trace>& prefix() const { return prefix_; }
    const base::Ref<Trace>& loop() const { return loop_; }

private:
    base::Ref<System> system_;
    int32_t line_;
    int32_t kind_;
    TRELVO::expression_t expression_;
    base::Ref<TCTLExpression> tctl_;
    base::Ref<Trace> prefix_;
    base::Ref<Trace> loop_;
    int status_ = RUNNING;
};

// The trace of a verdict as symbolic states.
struct ReplayedTrace {
    base::Ref<Path> last;  // the last step, or null when there is no run to show
    int length = 0;        // steps of the whole trace
    int loop = 0;          // steps of its final loop, 0 without one
};

// Replays the job's trace from start and, when its edges cannot be followed
// from there, from the model's initial state, where the search began. The
// run ends where the search stopped: for universal properties that is the
// counterexample. start stays the caller's.
ReplayedTrace replayTrace(ModelChecker& checker, PropertyJob& job, GlobalState* start);
