// AbstractJob: one property to verify as the checker sees it (the command
// server implements it), and the filter that reports exploration progress to it.
#pragma once

#include <utility>

#include "base/object.h"
#include "engine/edge_array.h"
#include "engine/pipeline/connectable.h"
#include "frontend/system.h"

class Edge;
class GlobalState;

class AbstractJob : public base::Object {
public:
    // Status values of setStatus.
    static constexpr int RUNNING = 1;
    static constexpr int SATISFIED = 2;
    static constexpr int NOT_SATISFIED = 3;
    static constexpr int MAYBE_SATISFIED = 4;

    virtual void setStatus(int status) = 0;
    virtual int kind() = 0;
    virtual TRELVO::expression_t expression() = 0;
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
