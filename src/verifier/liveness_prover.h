// A proof that no run from a set of states stays in the region of a liveness
// expression for ever, ends in a deadlock there or waits there without end.
// A breadth-first search stores the zones such runs can visit, each new
// successor pointing at the stored zone that covers it. When no detector
// fires on a stored zone, and no valuation of a strongly connected component
// of that graph can step inside the component for ever (a greatest fixed
// point, computed per component), no such run exists. It only ever proves;
// where it fails, the depth-first search decides.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/object.h"
#include "engine/edge_array.h"
#include "engine/pipeline/filters.h"
#include "runtime/system.h"

class AbstractJob;
class FilterConfiguration;
class ConvexDelayFilter;
class RestrictedDelayFilter;
class DeadlockDetector;
class UnboundednessDetector;

class LivenessProver final : public pipeline::CompoundFilter<GlobalState, GlobalState> {
public:
    // Stages with their own names are made from configuration.
    explicit LivenessProver(const FilterConfiguration& configuration);
    ~LivenessProver() override;
    // SYSTEM, EXPRESSION, JOB and STOP; all reach the stages.
    void set(const void* key, void* value) override;
    void init() override;
    void finish() override;
    // Unused: the prover is driven by prove.
    bool put(GlobalState*) override { return true; }

    // Adds a start (which stays the caller's) to the proof under way.
    void addStart(GlobalState* s);
    // Whether no valuation of the starts has such a run. Forgets them, so
    // that the next start begins a new proof.
    bool prove();

    // States whose successors were computed, and states stored, over all calls.
    int64_t explored() const { return explored_; }
    int64_t stored() const { return stored_; }

private:
    using Zone = std::vector<int32_t>;  // dimension first, then the matrix
    struct Node {
        GlobalState* state;  // owned
        // Per transition, a node covering its successor (one per piece of it).
        std::vector<std::pair<ConstEdgeArray, int32_t>> next;
    };
    bool arrive(Transition* item);
    bool search();
    std::vector<std::vector<int32_t>> components() const;
    bool fixedPointEmpty(const std::vector<int32_t>& component, int64_t& budget);
    void forget();

    base::Ref<System> system_;
    pipeline::Filter<Transition, Transition>* successor_;
    pipeline::Filter<Transition, Transition>* normalise_;
    pipeline::Filter<GlobalState, Transition>* transitions_;
    ConvexDelayFilter* convex_;
    RestrictedDelayFilter* restricted_;
    pipeline::Filter<Transition, Transition>* delay_;
    DeadlockDetector* deadlocks_;
    UnboundednessDetector* unbounded_;
    AbstractJob* job_ = nullptr;

    std::vector<Node> nodes_;
    struct Candidate {
        int32_t node;
        uint64_t signature;  // dbmOrderSignature of its zone
    };
    // By hash of the discrete part, the nodes a new zone may be covered by,
    // newest last.
    std::unordered_map<uint32_t, std::vector<Candidate>> byKey_;
    std::deque<int32_t> queue_;
    std::vector<ConstEdgeArray> enabled_;
    int32_t source_ = -1;
    bool detected_ = false;
    bool stop_ = false;
    int64_t explored_ = 0;
    int64_t stored_ = 0;
};
