// Run-time errors of a model during a search: an expression that cannot be
// evaluated (a division by zero, an assignment out of range) makes the
// search drop the state or transition concerned and go on, so a verdict may
// rest on part of the state space. This counts them for one query and keeps
// the first with where it happened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/object.h"
#include "runtime/expressions.h"
#include "verifier/property_job.h"
#include "verifier/trace_store.h"

class Edge;
class GlobalState;
class ModelChecker;

namespace cli {

class RuntimeErrors final : public Diagnostics::Observer {
public:
    // Listens while it lives; checker must outlive it.
    explicit RuntimeErrors(ModelChecker& checker);
    ~RuntimeErrors() override;
    RuntimeErrors(const RuntimeErrors&) = delete;
    RuntimeErrors& operator=(const RuntimeErrors&) = delete;

    void failed(const char* prefix, const std::exception& error, const GlobalState* state,
                const Edge* const* edges) override;
    // Stops listening, so that replaying a trace adds nothing.
    void stop();

    int64_t count() const { return count_; }
    // The first error's message, what was being done ("State discarded"),
    // the state and the edges being taken, when known.
    const std::string& message() const { return message_; }
    const std::string& doing() const { return doing_; }
    const GlobalState* state() const { return state_; }
    const std::vector<const Edge*>& edges() const { return edges_; }

    // The run from the initial state to the state of the first error, when
    // the search kept traces; length -1 when there is none.
    ReplayedTrace trace();

private:
    ModelChecker& checker_;
    Diagnostics::Observer* previous_;
    bool listening_ = true;
    int64_t count_ = 0;
    std::string message_;
    std::string doing_;
    GlobalState* state_ = nullptr;
    std::vector<const Edge*> edges_;
    // The store of the search it happened in: a later search of the same
    // query has a store of its own.
    base::Ref<TraceStore> store_;
    int traceIndex_ = -1;
};

}  // namespace cli
