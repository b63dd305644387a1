// Counting the evaluation errors a search swallows.
#include "cli/runtime_errors.h"

#include "state/global_state.h"
#include "verifier/model_checker.h"
#include "verifier/replay.h"

namespace cli {

// Remembers the observer it replaces so that stop() can put it back, hence nested listeners have
// to end in reverse order.
RuntimeErrors::RuntimeErrors(ModelChecker& checker) : checker_(checker), previous_(Diagnostics::observer) {
    Diagnostics::observer = this;
}

// stop() does nothing the second time, so an earlier explicit call is fine.
RuntimeErrors::~RuntimeErrors() {
    stop();
    if (state_ != nullptr) state_->release();
}

void RuntimeErrors::stop() {
    if (!listening_) return;
    listening_ = false;
    Diagnostics::observer = previous_;
}

void RuntimeErrors::failed(const char* prefix, const std::exception& error, const GlobalState* state,
                           const Edge* const* edges) {
    // Later errors are only counted; message, state and edges stay those of the first.
    if (count_++ > 0) return;
    message_ = error.what();
    doing_ = prefix;
    while (!doing_.empty() && (doing_.back() == ' ' || doing_.back() == ':')) doing_.pop_back();
    if (state != nullptr) {
        // Keeps its own clone, released in the destructor, while the trace index comes from the
        // state passed in.
        state_ = state->clone();
        traceIndex_ = state->traceIndex;
        store_ = checker_.traceStore();
    }
    // The edge list ends at a null pointer, and may itself be null.
    for (const Edge* const* e = edges; e != nullptr && *e != nullptr; ++e) edges_.push_back(*e);
}

ReplayedTrace RuntimeErrors::trace() {
    ReplayedTrace result;
    // Without a store or an index the default result goes back.
    if (!store_ || traceIndex_ < 0) return result;
    base::Ref<Trace> steps = store_->createTrace(traceIndex_);
    GlobalState* initial = checker_.initialState();
    // No goal: the run ends wherever its edges lead.
    result.last = replay(checker_.configuration(), initial, *steps);
    initial->release();
    result.length = steps->length();
    return result;
}

}  // namespace cli
