// AbstractJob: one property to verify as the checker sees it (the command
// server implements it), and the filter that reports exploration progress to it.
#pragma once

#include <utility>

#include "base/object.h"
#include "engine/edge_array.h"
#include "engine/pipeline/connectable.h"
#include "frontend/system.h"
#include "verifier/trace.h"

class Edge;
class GlobalState;
class StatisticsCollector;

class AbstractJob : public base::Object {
public:
    // Status values of setStatus.
    static constexpr int RUNNING = 1;
    static constexpr int SATISFIED = 2;
    static constexpr int NOT_SATISFIED = 3;
    static constexpr int MAYBE_SATISFIED = 4;

    // The diagnostic trace of the verdict: a prefix and, for a cycle, the
    // loop that repeats after it (empty otherwise).
    virtual void setTraces(base::Ref<Trace> prefix, base::Ref<Trace> loop) = 0;
    virtual void setStatus(int status) = 0;
    virtual int kind() = 0;
    virtual TRELVO::expression_t expression() = 0;
    // Where the searches register their statistics; null for none.
    virtual StatisticsCollector* statistics() = 0;
    // Called for every state explored.
    virtual void progress() = 0;
    // Writes the job's start state into state.
    virtual void initialState(GlobalState* state) = 0;
    // Reports a refusal of the verification set-up.
    virtual void error(const char* message) = 0;
};

// "progress-filter": tells the job (from "old-quarvel:JOB") of every
// transition, then passes it on.
class JobProgressFilter : public pipeline::AbstractFilter<Transition, Transition> {
public:
    void set(const void* key, void* value) override;
    bool put(Transition* item) override;

private:
    AbstractJob* job_ = nullptr;
};
