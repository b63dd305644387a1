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
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/object.h"
#include "engine/edge_array.h"
#include "engine/pipeline/filters.h"
#include "runtime/system.h"
#include "storage/data_allocator.h"
#include "storage/discrete_storage.h"
#include "storage/zone_storage.h"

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
    // A stored zone, kept compactly: a proof holds as many as the search it
    // replaces visits.
    struct Node {
        storage::DiscreteHandle control, integers, metas;
        storage::ZoneHandle zone;
        // Its arrows in arrows_, contiguous: all are made while it is expanded.
        uint32_t firstArrow = 0, arrowCount = 0;
    };
    // Per transition, a node covering its successor (one per piece of it).
    struct Arrow {
        ConstEdgeArray edges;
        int32_t target;
        bool operator==(const Arrow&) const = default;
    };
    bool arrive(Transition* item);
    Node encode(const GlobalState& s);
    bool sameDiscrete(const Node& node, const GlobalState& s);
    // The node's discrete part, and with withZone its zone, in the scratch
    // state, valid until the next call.
    GlobalState& decode(int32_t node, bool withZone);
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

    // Declared first: the storages keep their entries in it.
    std::unique_ptr<DataAllocator> allocator_;
    std::unique_ptr<storage::DiscreteStorage> discrete_;
    std::unique_ptr<storage::ZoneStorage> zones_;
    GlobalState* scratch_ = nullptr;  // owned
    // The discrete handles of a node found equal in the current arrival.
    bool matched_ = false;
    storage::DiscreteHandle matchedControl_ = 0, matchedIntegers_ = 0;
    std::vector<Node> nodes_;
    std::vector<Arrow> arrows_;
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
