// Liveness and leads-to searches: a depth-first search for a path that stays
// in the region of an expression and closes a cycle, ends in a deadlock or
// lets time pass for ever. Verdicts are pairs of trace indices: where the
// cycle starts and the state closing it, or the offending state twice.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/object.h"
#include "engine/edge_array.h"
#include "engine/passed_list.h"
#include "engine/statistics.h"
#include "engine/pipeline/filters.h"
#include "runtime/system.h"
#include "verifier/detectors.h"

// Transitions still to follow, newest first. The states belong to the path.
class WaitingStack final : public pipeline::Buffer<Transition, Transition> {
public:
    // Ignores the end marker (an empty transition); interns the rest.
    bool put(Transition* item) override;
    bool get(Transition* out) override;
    void clear() { items_.clear(); }
    bool empty() const { return items_.empty(); }

private:
    std::vector<Transition> items_;
};

// The states of the current search path, owned, with a table over their
// discrete parts to find where a new state could close a cycle.
class DFSStack final : public pipeline::AbstractFilter<Transition, Verdict> {
public:
    // SYSTEM and PASSEDLIST.
    void set(const void* key, void* value) override;
    // False (s released) when s was explored before; a cycle is emitted and
    // s released with true; otherwise s is pushed.
    bool put(Transition* item) override;
    // Whether the last put pushed its state.
    bool pushed() const { return pushed_; }

    bool empty() const { return nodes_.empty(); }
    GlobalState* top() const { return nodes_.back().state; }
    // Removes the top node; a recorded state goes to the passed list.
    void pop(bool record);
    void clear();
    size_t depth() const { return nodes_.size(); }
    // States the path took, and those recorded in the passed list, since
    // the stack was made.
    int64_t taken() const { return taken_; }
    int64_t recorded() const { return recorded_; }

private:
    struct Node {
        GlobalState* state;
        ConstEdgeArray transition;  // the one leading into state
        uint32_t key;
        int32_t sameKey;  // the next older node with the same key, -1 for none
        bool delays;
    };
    uint32_t keyOf(const GlobalState& s) const;
    // Whether the path from node n back to s (entered by t) can be followed
    // for ever from some valuation common to both.
    bool closesCycle(size_t n, GlobalState* s, ConstEdgeArray t, bool sDelays);

    base::Ref<System> system_;
    PassedList* passed_ = nullptr;
    std::vector<Node> nodes_;
    std::unordered_map<uint32_t, int32_t> newest_;  // key -> newest node
    bool pushed_ = false;
    int64_t taken_ = 0;
    int64_t recorded_ = 0;
};

// Lets a state filter that may split states (extrapolation) work on pairs:
// every state it emits goes on with the transition of its input.
class SuccessorWrapperFilter final : public pipeline::CompoundFilter<Transition, Transition> {
public:
    // Owns inner.
    explicit SuccessorWrapperFilter(pipeline::AbstractFilter<GlobalState, GlobalState>* inner);
    void init() override;
    bool put(Transition* item) override;

private:
    pipeline::AbstractFilter<GlobalState, GlobalState>* inner_;
    ConstEdgeArray transition_ = nullptr;
};

class AbstractJob;
class FilterConfiguration;
class ConvexDelayFilter;
class RestrictedDelayFilter;
class LivenessProver;

// Registers, under STATISTICS, "Liveness Explored" (states whose successors
// were all followed, kept in the passed list) and "Liveness Stored" (states
// the path took); they add up over the starts of a leads-to, and the proof's
// states explored and stored add to them.
class LivenessChecker final : public pipeline::CompoundFilter<GlobalState, Verdict>, private StatisticsProvider {
public:
    // Stages with their own names are made from configuration.
    explicit LivenessChecker(const FilterConfiguration& configuration);
    ~LivenessChecker() override;
    void set(const void* key, void* value) override;
    void init() override;
    // Searches from a copy of s, which stays the caller's. Always true.
    bool put(GlobalState* s) override;
    void finish() override;

    // With a positive budget, a search whose path has taken that many states
    // in all stops, and its start and every later one go to the proof.
    void setBudget(int64_t states) { budget_ = states; }
    // For a leads-to whose operands are both clock-free, before init: the
    // proof covers what left's states reach, so once the budget is spent it
    // starts from the origin, when one was given, instead of the later
    // starts, and stopFeeding ends the search that hands them over.
    void scopeTo(TCTLExpression* left, std::function<void()> stopFeeding);
    // The start state of the model (copied).
    void setOrigin(GlobalState* origin);
    // Runs the proof, if the budget was spent.
    void settle();
    // Whether the budget was spent and the proof failed: then nothing is
    // decided, and the search must be run again without a budget.
    bool undecided() const { return undecided_; }

private:
    bool report(Verdict* verdict);
    void abandon();
    int statistic(int id) override;

    WaitingStack* waiting_;
    DFSStack* path_;
    PassedList* passed_ = nullptr;
    pipeline::Filter<GlobalState, Transition>* transitions_;
    pipeline::Filter<Transition, GlobalState>* toState_;
    pipeline::Filter<Transition, Transition>* successor_;
    pipeline::Filter<Transition, Transition>* traces_;
    pipeline::Filter<Transition, Transition>* normalise_;
    DeadlockDetector* deadlocks_;
    UnboundednessDetector* unbounded_;
    pipeline::Sink<Transition>* fanout_;
    ConvexDelayFilter* convex_;
    RestrictedDelayFilter* restricted_;
    pipeline::Filter<Transition, Transition>* delay_;
    pipeline::Sink<Verdict>* verdicts_;
    void* system_ = nullptr;
    AbstractJob* job_ = nullptr;  // told of every transition followed, when given
    LivenessProver* prover_;
    std::function<void()> stopFeeding_;  // set with a scope
    GlobalState* origin_ = nullptr;  // owned
    int64_t budget_ = 0;
    bool deferring_ = false;  // the budget is spent: starts go to the proof
    bool undecided_ = false;
    bool stop_ = false;
    bool withTraces_ = false;
    bool reported_ = false;
};

// Decides p --> q: every p-state the reachability search finds starts a
// liveness search for a path on which q never holds.
class LeadsToChecker final : public pipeline::CompoundFilter<GlobalState, Verdict> {
public:
    // reachability stays the caller's.
    LeadsToChecker(pipeline::Filter<GlobalState, GlobalState>* reachability,
                   const FilterConfiguration& configuration);
    // EXPRESSION is an OrExpr(p, q): p to the reachability search, not q to
    // the liveness search; every other key goes to both.
    void set(const void* key, void* value) override;
    void init() override;
    bool put(GlobalState* s) override;
    void finish() override;
    void setBudget(int64_t states);
    // Before EXPRESSION: whether a search from the start state follows, so
    // that a proof with a scope may start there (not for a continued search,
    // whose starts are the reachable p-states it has stored).
    void fromStart(bool yes) { fromStart_ = yes; }
    void settle();
    bool undecided() const;

private:
    pipeline::Filter<GlobalState, GlobalState>* reachability_;
    LivenessChecker* liveness_;
    base::Ref<TCTLExpression> notRight_;  // kept alive for the search
    bool fromStart_ = true;
};
