// A proof that no run from a set of states stays in the region of a liveness
// expression for ever, ends in a deadlock there or waits there without end.
// A breadth-first search stores the zones such runs can visit, each new
// successor pointing at the stored zone that covers it. When no detector
// fires on a stored zone, and no valuation of a strongly connected component
// of that graph can step inside the component for ever (a greatest fixed
// point, computed per component), no such run exists. For a leads-to with
// clock-free sides it may instead search every state and settle only those
// its left side leads into (its scope). It only ever proves; where it fails,
// the depth-first search decides.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/object.h"
#include "engine/compact_state.h"
#include "engine/edge_array.h"
#include "engine/pipeline/filters.h"
#include "runtime/system.h"
#include "runtime/tctl_expression.h"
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
    // For a leads-to whose operands are both clock-free, before init: the
    // search then lets time pass without regard to the region and follows
    // every state, and the proof covers the nodes inside the region that
    // nodes of left reach through it. Then the starts need not satisfy left:
    // the start state of the model will do.
    void scopeTo(TCTLExpression* left);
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
        CompactState handles;
        // Its arrows in arrows_, contiguous: all are made while it is expanded.
        uint32_t firstArrow = 0, arrowCount = 0;
        // The node that covered this one and stands for it since, or -1.
        int32_t forward = -1;
        bool expanded = false;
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
    void decodeInto(GlobalState& s, int32_t node, bool withZone);
    bool search();
    // The node that stands for n: n unless it was covered later.
    int32_t standIn(int32_t n);
    // With a scope: notes whether a new node lies in the region and enters
    // it into the scope where left holds there too.
    void classify(int32_t node, GlobalState& s);
    // Takes the node into the scope, and what its arrows lead to inside the
    // region; tests those expanded already with the detectors (the others
    // are tested when expanded, unless covered first).
    void enterScope(int32_t node);
    void detect(GlobalState& s);
    std::vector<std::vector<int32_t>> components() const;
    bool fixedPointEmpty(const std::vector<int32_t>& component, int64_t& budget);
    void forget();

    base::Ref<System> system_;
    pipeline::Filter<Transition, Transition>* successor_;
    pipeline::Filter<Transition, Transition>* normalise_;
    pipeline::Filter<GlobalState, Transition>* transitions_;
    ConvexDelayFilter* convex_;
    RestrictedDelayFilter* restricted_;
    ConvexDelayFilter* unrestricted_;
    pipeline::Filter<Transition, Transition>* delay_;
    base::Ref<TCTLExpression> left_, region_;  // left_ only with a scope
    std::vector<char> scope_;                  // by node; empty: every node
    std::vector<char> inRegion_;               // by node, with a scope
    std::vector<int32_t> entering_;
    GlobalState* probe_ = nullptr;  // owned: the detectors' state, apart from scratch_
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
        int32_t node;        // -1 once covered
        uint64_t signature;  // dbmOrderSignature of its zone
    };
    // The nodes of one hash of the discrete part that a new zone may be
    // covered by or cover. A zone includes another only if its signature's
    // bits are among the other's, so a large group is spread over buckets by
    // a few bits of the signatures, and an arrival visits only the buckets
    // whose bits are among its own or include them.
    class Group {
    public:
        void add(const Candidate& candidate);
        // visit(Candidate&) on the candidates that may be related to a zone
        // of this signature, newest first within a bucket, until it answers
        // false; then the candidates it set to -1 leave. visited is scratch.
        template <class Visit>
        void visitRelated(uint64_t signature, Visit visit, std::vector<uint32_t>& visited);

    private:
        static constexpr uint32_t BITS = 8;
        static constexpr uint32_t SPREAD_AT = 256;
        // Kept apart: most groups stay small, and a proof holds many.
        struct Spread {
            uint8_t positions[BITS] = {};
            uint32_t width = 0;
            std::vector<std::vector<Candidate>> buckets;
        };
        uint32_t keyOf(uint64_t signature) const;
        std::vector<Candidate>& list(uint32_t key) { return spread_ ? spread_->buckets[key] : flat_; }
        void spread();
        std::vector<Candidate> flat_;  // all of them, until spread
        std::unique_ptr<Spread> spread_;
        uint32_t size_ = 0, spreadAt_ = SPREAD_AT;
    };
    // By hash of the discrete part.
    std::unordered_map<uint32_t, Group> byKey_;
    std::deque<int32_t> queue_;
    std::vector<ConstEdgeArray> enabled_;
    std::vector<int32_t> covered_;  // of the current arrival
    std::vector<uint32_t> visited_;
    int32_t source_ = -1;
    bool detected_ = false;
    bool stop_ = false;
    int64_t explored_ = 0;
    int64_t stored_ = 0;
};
