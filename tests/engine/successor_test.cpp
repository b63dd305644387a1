// Successor generation on small models: which transitions are enabled and in
// which order they come out, the committed and broadcast rules, the clock
// guard, successor and delay stages, interning, run-time errors, pruning,
// the keep flag and re-entry from downstream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pipeline/filter_configuration.h"
#include "engine/pipeline/filters.h"
#include "engine/successor_filter.h"
#include "engine/transition_filter.h"
#include "allocation_count.h"
#include "model_support.h"

namespace {

using Names = std::vector<std::string>;

// Runs small textual models through the filter pipeline and compares the transitions that reach a
// sink with expected names. A name lists the edges taking part, each as the process name plus the
// edge's position in its process counted from 0, with the sender first: "S1 R0 Q1" is edge 1 of S
// synchronising with edge 0 of R and edge 1 of Q. The put methods consume the state they get, so
// the helpers feed in clones and a test can go on changing its own state in place and expand it
// again. A sink accumulates over calls, so tests that expand twice either take a fresh sink or
// expect the combined list.
class SuccessorTest : public ModelTest {
public:
    // The transitions enabled in s, by name, from a NewTransitionFilter.
    Names enabled(GlobalState* s) {
        pipeline::ConnectableCollection stages;
        Collector<Transition> sink;
        wire(stages, new NewTransitionFilter(), {}, &sink)->put(s->clone());
        return names(sink.items);
    }

    // The successors of s through the successor and delay stages.
    std::vector<Transition> successors(GlobalState* s, Collector<Transition>& sink) {
        // The stages end with this call, but the sink belongs to the caller and outlives it,
        // because tests go on to read states through the returned items. The result is everything
        // the sink has collected so far, not just this call's share.
        pipeline::ConnectableCollection stages;
        wire(stages, new NewTransitionFilter(), {new NewSuccessorFilter(), new DelayFilter()}, &sink)
            ->put(s->clone());
        return sink.items;
    }

    // Reads row clock, column 0 of the zone matrix, the bound on the clock's difference to the
    // reference clock. Bounds are stored raw as 2 * c + 1 for <= c and 2 * c for < c, so x <= 5
    // reads 11, a clock fixed at 0 reads 1, and a clock without upper bound reads RAW_INFINITY.
    static int32_t upper(const GlobalState* s, int clock) {
        return s->getZoneMatrix()[uint32_t(clock) * s->getDimension()];
    }
};

// Internal edges first in process order, then channel by channel; broadcast
// receivers in mixed radix with the lowest process varying fastest, two
// receivers of one process being two transitions.
TEST_F(SuccessorTest, EmissionOrder) {
    load("broadcast chan b; chan c;\n"
         "process S() { state A; init A; trans A -> A { sync c!; }, A -> A { sync b!; }, A -> A { }; }\n"
         "process R() { state A; init A; trans A -> A { sync b?; }, A -> A { sync b?; }, A -> A { sync c?; }; }\n"
         "process Q() { state A; init A; trans A -> A { }, A -> A { sync b?; }, A -> A { sync b?; }; }\n"
         "system S, R, Q;\n");
    // S2 and Q0 are the internal edges. Channel b, declared first, pairs sender S1 with two
    // receivers in R and two in Q, giving 2 * 2 = 4 combinations in which R's choice changes
    // before Q's. Channel c comes last with the single pair S0 R2.
    EXPECT_EQ(enabled(initial()), (Names{"S2", "Q0", "S1 R0 Q1", "S1 R1 Q1", "S1 R0 Q2", "S1 R1 Q2", "S0 R2"}));
}

TEST_F(SuccessorTest, CommittedLocationsSuppressTransitionsWithoutThem) {
    load("chan c, d; broadcast chan b;\n"
         "process P() { state A, K; commit K; init K; trans K -> A { }, K -> A { sync d?; }; }\n"
         "process Q() { state A; init A; trans A -> A { }, A -> A { sync c!; }, A -> A { sync d!; },"
         " A -> A { sync b!; }; }\n"
         "process R() { state A, K; commit K; init A; trans A -> A { sync c?; }, A -> A { sync b?; },"
         " K -> K { sync b?; }; }\n"
         "system P, Q, R;\n");
    GlobalState* s = initial();
    // Only P is committed: its internal edge and its synchronisation with Q;
    // Q with R on c or b is suppressed.
    EXPECT_EQ(enabled(s), (Names{"P0", "Q2 P1"}));
    // No committed process: everything.
    moveTo(s, "P", "A");
    // P has no edge leaving A, so d loses its receiver and Q2 disappears together with P0. What
    // remains is Q's internal edge, c with R0 and b with R1.
    EXPECT_EQ(enabled(s), (Names{"Q0", "Q1 R0", "Q3 R1"}));
    // A committed broadcast receiver involves the uncommitted sender.
    moveTo(s, "R", "K");
    // From K, R offers just the broadcast edge R2, so c has no receiver any more. Q0 is suppressed
    // because Q is not committed, while Q3 survives through its committed receiver.
    EXPECT_EQ(enabled(s), (Names{"Q3 R2"}));
}

TEST_F(SuccessorTest, BroadcastSenderGoesAloneWithoutEnabledReceivers) {
    load("broadcast chan b, e; int n;\n"
         "process S() { state A; init A; trans A -> A { sync b!; }, A -> A { sync e!; }; }\n"
         "process R() { state A; init A; trans A -> A { guard n > 0; sync b?; }; }\n"
         "system S, R;\n");
    GlobalState* s = initial();
    // b's only receiver fails its guard; e has no receiving edge at all.
    EXPECT_EQ(enabled(s), (Names{"S0", "S1"}));
    s->getIntegers()[0] = 1;
    // With n at 1 the receiver's guard holds and R0 has to join: S0 alone is no longer offered,
    // since an enabled broadcast receiver cannot be left out. S1 is unaffected.
    EXPECT_EQ(enabled(s), (Names{"S0 R0", "S1"}));
}

TEST_F(SuccessorTest, BinaryChannelsNeedTwoProcessesAndEnabledGuards) {
    load("chan c; int n;\n"
         "process P() { state A; init A; trans A -> A { sync c!; }, A -> A { sync c?; }; }\n"
         "process Q() { state A; init A; trans A -> A { guard n == 0; sync c?; },"
         " A -> A { guard n == 1; sync c!; }; }\n"
         "system P, Q;\n");
    GlobalState* s = initial();
    // P could both send and receive on c, yet P0 with P1 is not a transition because both edges
    // belong to one process. At n == 0 the only partner is Q0.
    EXPECT_EQ(enabled(s), (Names{"P0 Q0"}));
    s->getIntegers()[0] = 1;
    // The roles swap: Q1 now sends and P1 receives, and the sender is named first although Q comes
    // after P in the system.
    EXPECT_EQ(enabled(s), (Names{"Q1 P1"}));
    s->getIntegers()[0] = 2;
    // Both guards in Q fail at 2, which leaves P's own two edges facing each other and therefore
    // nothing to emit.
    EXPECT_EQ(enabled(s), Names{});
}

// A failing guard's place is taken by the last sender of the buffer.
TEST_F(SuccessorTest, RemovedSendersAreReplacedByTheLast) {
    load("chan c; int n;\n"
         "process P() { state A; init A; trans A -> A { guard n == 1; sync c!; }, A -> A { sync c!; },"
         " A -> A { sync c!; }; }\n"
         "process Q() { state A; init A; trans A -> A { sync c?; }; }\n"
         "system P, Q;\n");
    // The senders are gathered as P0, P1, P2. P0 fails its guard because n is 0, and P2 moves into
    // its place, so the buffer reads P2, P1 and the transitions come out in that order. Code that
    // relies on declaration order among senders would break here.
    EXPECT_EQ(enabled(initial()), (Names{"P2 Q0", "P1 Q0"}));
}

TEST_F(SuccessorTest, SuccessorAndDelayStages) {
    load("clock x; int n;\n"
         "process P() { state A, B { x <= 5 }, U, C { x <= 0 }; urgent U; init A;\n"
         " trans A -> B { guard x >= 1; }, A -> B { assign n = 3, x = 0; }, A -> U { },"
         " A -> C { assign n = 7; }; }\n"
         "system P;\n");
    GlobalState* s = initial();  // x == 0, not delayed
    Collector<Transition> sink;
    // Because P0 is dropped, positions in out are one behind the edge numbers: out[0] is P1 into
    // B, out[1] is P2 into U and out[2] is P3 into C.
    std::vector<Transition> out = successors(s, sink);
    // The guard x >= 1 empties the zone: that transition is dropped.
    ASSERT_EQ(names(out), (Names{"P1", "P2", "P3"}));
    // Into B: delayed up to the invariant, updates applied.
    EXPECT_EQ(out[0].first->getControl()[0], location("P", "B"));
    EXPECT_EQ(out[0].first->getIntegers()[0], 3);
    // P1 resets x to 0 and time then passes until the invariant x <= 5 stops it, hence the raw
    // bound 11.
    EXPECT_EQ(upper(out[0].first, 1), 2 * 5 + 1);
    // Into the urgent U: no delay.
    EXPECT_EQ(upper(out[1].first, 1), 1);
    // Into C: the invariant holds at 0 and keeps the zone a point.
    EXPECT_EQ(upper(out[2].first, 1), 1);
    EXPECT_EQ(out[2].first->getIntegers()[0], 7);
}

TEST_F(SuccessorTest, DelayForbiddenByCommittedLocationsAndUrgentChannels) {
    load("clock x; urgent chan u;\n"
         "process P() { state A, K, W; commit K; init A; trans A -> K { }, A -> W { }; }\n"
         "process Q() { state A; init A; trans A -> A { sync u!; }; }\n"
         "process R() { state A, B; init A; trans A -> B { sync u?; }; }\n"
         "system P, Q, R;\n");
    GlobalState* s = initial();
    moveTo(s, "R", "B");  // no urgent partner: time may pass
    Collector<Transition> sink;
    std::vector<Transition> out = successors(s, sink);
    ASSERT_EQ(names(out), (Names{"P0", "P1"}));
    // K has no outgoing edge, and being committed is enough to stop time: x stays at 0, raw bound
    // 1.
    EXPECT_EQ(upper(out[0].first, 1), 1);  // committed K
    // W is an ordinary location without invariant and R in B cannot receive on u, so nothing
    // bounds x after the delay.
    EXPECT_EQ(upper(out[1].first, 1), RAW_INFINITY);
    // A second sink keeps the two transitions collected above out of the next comparison.
    Collector<Transition> urgent;
    moveTo(s, "R", "A");
    out = successors(s, urgent);
    ASSERT_EQ(names(out), (Names{"P0", "P1", "Q0 R0"}));
    // The same edge P1 into W gave an unbounded x before. The difference is R back in A: in the
    // successor Q0 and R0 can synchronise on the urgent u, so x remains 0.
    EXPECT_EQ(upper(out[1].first, 1), 1);  // u enabled between Q and R
}

TEST_F(SuccessorTest, ViolatedInvariantDropsTheSuccessor) {
    load("clock x;\n"
         "process P() { state A, B { x <= 2 }; init A; trans A -> A { }, A -> B { guard x >= 3; }; }\n"
         "system P;\n");
    GlobalState* s = initial();
    // Without this delay x would be exactly 0 and the guard x >= 3 would already refuse the edge.
    // Letting time pass makes the guard satisfiable, so the drop of P1 comes from the target's
    // invariant.
    s->delay();
    Collector<Transition> sink;
    // Through B's invariant x <= 2 after the guard x >= 3: nothing.
    EXPECT_EQ(names(successors(s, sink)), (Names{"P0"}));
}

TEST_F(SuccessorTest, EvaluateClockGuardFilterRestrictsOrRefuses) {
    load("clock x;\n"
         "process P() { state A, B; init A; trans A -> B { guard x >= 2; }, A -> B { guard x <= 4; }; }\n"
         "system P;\n");
    GlobalState* s = initial();
    Collector<Transition> sink(false);
    pipeline::ConnectableCollection stages;
    auto* first = wire(stages, new NewTransitionFilter(), {new EvaluateClockGuardFilter()}, &sink);
    first->put(s->clone());
    EXPECT_EQ(names(sink.items), (Names{"P1"}));  // x == 0 fails x >= 2
    s->delay();
    first->put(s->clone());
    // The sink still holds P1 from the first put, so the delayed state contributes items 1 and 2,
    // which are P0 and P1.
    ASSERT_EQ(names(sink.items), (Names{"P1", "P0", "P1"}));
    EXPECT_EQ(upper(sink.items[1].first, 1), RAW_INFINITY);
    // Entry 1 lies in row 0, column 1 and bounds 0 - x. The guard x >= 2 is the same as 0 - x <=
    // -2, stored raw as 2 * -2 + 1 = -3.
    EXPECT_EQ(sink.items[1].first->getZoneMatrix()[1], -2 * 2 + 1);  // x >= 2
    EXPECT_EQ(upper(sink.items[2].first, 1), 2 * 4 + 1);
    EXPECT_EQ(sink.items[1].first->getControl()[0], location("P", "A"));  // locations untouched
}

TEST_F(SuccessorTest, EqualTransitionsAreOnePointer) {
    load("chan c;\n"
         "process P() { state A; init A; trans A -> A { sync c!; }, A -> A { }; }\n"
         "process Q() { state A; init A; trans A -> A { sync c?; }; }\n"
         "system P, Q;\n");
    GlobalState* s = initial();
    pipeline::ConnectableCollection stages;
    Collector<Transition> sink;
    auto* first = wire(stages, new NewTransitionFilter(), {}, &sink);
    first->put(s->clone());
    first->put(s->clone());
    // Two puts give two transitions each, the internal P1 before the pair P0 Q0, so items 0 and 2
    // correspond, as do items 1 and 3.
    ASSERT_EQ(sink.items.size(), 4u);
    EXPECT_EQ(sink.items[0].second, sink.items[2].second);
    EXPECT_EQ(sink.items[1].second, sink.items[3].second);
    EXPECT_NE(sink.items[0].second, sink.items[1].second);
    // Every transition has a state of its own; the last one is the input.
    EXPECT_NE(sink.items[0].first, sink.items[1].first);
    // Copies the edges into a local array with its closing nullptr. Interning it must return the
    // pointer already handed out, which shows that the lookup goes by the edges and not by the
    // address of the array.
    const Edge* const sync[] = {sink.items[1].second[0], sink.items[1].second[1], nullptr};
    EXPECT_EQ(internEdges(sync), sink.items[1].second);
}

TEST_F(SuccessorTest, NothingEnabledReleasesTheState) {
    load("process P() { state A; init A; }\nsystem P;\n");
    GlobalState* s = initial()->clone();
    // Counted after the clone has been taken from the pool, so the one extra free state at the end
    // is that clone, released by the filter itself since no transition carried it on.
    const size_t free = system->getPool().freeCount();
    pipeline::ConnectableCollection stages;
    Collector<Transition> sink;
    EXPECT_TRUE(wire(stages, new NewTransitionFilter(), {}, &sink)->put(s));
    EXPECT_TRUE(sink.items.empty());
    EXPECT_EQ(system->getPool().freeCount(), free + 1);
}

TEST_F(SuccessorTest, EnumeratingFilterSharesStateAndBufferAndEndsWithAMarker) {
    load("chan c;\n"
         "process P() { state A; init A; trans A -> A { }, A -> A { sync c!; }; }\n"
         "process Q() { state A; init A; trans A -> A { sync c?; }; }\n"
         "system P, Q;\n");
    GlobalState* s = initial();
    std::vector<std::string> seen;
    std::vector<ConstEdgeArray> buffers;
    auto* sink = pipeline::makeFunctionSink<Transition>([&](Transition* item) {
        EXPECT_EQ(item->first, s);
        // The name has to be taken during the call: the filter reuses one edge buffer, so the
        // pointer kept in buffers shows other edges once the next transition is written.
        seen.push_back(name(item->second));
        buffers.push_back(item->second);
        return seen.size() != 3;
    });
    pipeline::ConnectableCollection stages;
    stages.add(sink);
    auto* filter = wire(stages, new EnumeratingTransitionFilter(), {}, sink);
    // The state goes in without a clone, since this filter passes s itself on with each item. The
    // sink answers true twice and false at the third call, so put returning false shows that the
    // marker's answer is passed back.
    EXPECT_FALSE(filter->put(s));  // the answer to the marker
    EXPECT_EQ(seen, (Names{"P0", "P1 Q0", ""}));
    EXPECT_EQ(buffers[0], buffers[1]);
    EXPECT_EQ(buffers[2], emptyEdgeArray());
}

// A downstream stage that expands its state again before answering must not
// disturb the enumeration in progress.
TEST_F(SuccessorTest, ReenteredFromDownstream) {
    load("chan c; broadcast chan b;\n"
         "process P() { state A; init A; trans A -> A { }, A -> A { sync c!; }, A -> A { sync b!; }; }\n"
         "process Q() { state A; init A; trans A -> A { sync c?; }, A -> A { sync b?; }; }\n"
         "system P, Q;\n");
    GlobalState* s = initial();
    pipeline::ConnectableCollection stages;
    NewTransitionFilter* filter = nullptr;
    Names outer, inner;
    int depth = 0;
    auto* sink = pipeline::makeFunctionSink<Transition>([&](Transition* item) {
        (depth == 0 ? outer : inner).push_back(name(item->second));
        if (depth == 0) {
            ++depth;
            // Expands the same state in the middle of the outer enumeration: no successor stage is
            // wired, so the item's state still has its old locations. The clone is taken before
            // the release below, and depth limits the nesting to one level.
            filter->put(item->first->clone());
            --depth;
        }
        item->first->release();
        return true;
    });
    stages.add(sink);
    filter = wire(stages, new NewTransitionFilter(), {}, sink);
    filter->put(s->clone());
    const Names all{"P0", "P1 Q0", "P2 Q1"};
    EXPECT_EQ(outer, all);
    // Each of the three outer transitions starts a full inner expansion of three, 3 * 3 = 9.
    // Shared enumeration buffers would show up as missing or altered names in either list.
    EXPECT_EQ(inner.size(), 9u);
}

// Buffers are sized once: expanding a state allocates nothing once its
// transitions are interned and the pool holds enough states.
TEST_F(SuccessorTest, ExpansionDoesNotAllocate) {
    load("chan c; broadcast chan b; clock x; int n;\n"
         "process P() { state A { x <= 3 }; init A; trans A -> A { guard x >= 1; assign n = 1; },"
         " A -> A { sync c!; }, A -> A { sync b!; }; }\n"
         "process Q() { state A; init A; trans A -> A { sync c?; }, A -> A { sync b?; },"
         " A -> A { sync b?; assign x = 0; }; }\n"
         "process R() { state A; init A; trans A -> A { sync b?; }, A -> A { sync c?; }; }\n"
         "system P, Q, R;\n");
    GlobalState* s = initial();
    // Lets x grow past 0 so that the guard x >= 1 of P0 can hold. Otherwise P0 would be dropped
    // and the expected count of 5 would not be reached.
    s->delay();
    pipeline::ConnectableCollection stages;
    long count = 0;
    // Counts rather than collects, because a growing vector would itself allocate, and releases
    // each state so that the pool can hand it out again.
    auto* sink = pipeline::makeFunctionSink<Transition>([&](Transition* item) {
        ++count;
        item->first->release();
        return true;
    });
    stages.add(sink);
    auto* first = wire(stages, new NewTransitionFilter(), {new NewSuccessorFilter(), new DelayFilter()}, sink);
    first->put(s->clone());
    const long expanded = count;
    // One internal edge P0, two pairs on c (P1 with Q0 or R1) and two broadcasts on b (P2 with Q1
    // or Q2, each with R0). This first run also interns the edge arrays and fills the pool, so it
    // must precede the reading of the allocation counter.
    ASSERT_EQ(expanded, 5);
    const long before = allocationCount();
    for (int k = 0; k < 50; ++k) {
        GlobalState* t = s->clone();
        first->put(t);
    }
    EXPECT_EQ(allocationCount(), before);
    EXPECT_EQ(count, 51 * expanded);
}

TEST_F(SuccessorTest, PruningByCost) {
    load("int n;\nprocess P() { state A; init A; trans A -> A { assign n = n + 1; }; }\nsystem P;\n");
    GlobalState* s = initial();
    static int (*cost)(const GlobalState*) = [](const GlobalState* t) { return t->getIntegers()[0]; };
    int best = 1;
    pipeline::ConnectableCollection stages;
    Collector<Transition> sink;
    auto* first = wire(stages, new NewTransitionFilter(), {new NewSuccessorFilter()}, &sink);
    // The setting holds the function pointer itself, whereas MINCOST below holds the address of
    // best. The cost of a state is simply its value of n.
    stages.set(pipeline::keys::PRUNING, reinterpret_cast<void*>(cost));
    first->put(s->clone());  // n becomes 1: pruned only once a limit is known
    EXPECT_EQ(sink.items.size(), 1u);
    stages.set(pipeline::keys::MINCOST, &best);
    first->put(s->clone());  // the successor's cost 1 reaches the limit
    EXPECT_EQ(sink.items.size(), 1u);
    s->getIntegers()[0] = 1;
    GlobalState* expensive = s->clone();
    const size_t free = system->getPool().freeCount();
    first->put(expensive);  // the state itself: not expanded, released
    EXPECT_EQ(sink.items.size(), 1u);
    EXPECT_EQ(system->getPool().freeCount(), free + 1);
}

TEST_F(SuccessorTest, RuntimeErrorsDropOnlyWhatTheyConcern) {
    load("chan c[2]; int[0,3] a; int z; clock x;\n"
         "process P() { state A, B { x <= 10 / z }; init A;\n"
         " trans A -> A { sync c[1 / z]!; }, A -> A { assign a = 4; }, A -> B { }, A -> A { guard 1 / z > 0; },"
         " A -> A { assign a = 1; }; }\n"
         "process Q() { state A; init A; trans A -> A { sync c[0]?; }; }\n"
         "system P, Q;\n");
    GlobalState* s = initial();
    Diagnostics::verbose = true;
    testing::internal::CaptureStderr();
    Collector<Transition> sink;
    // With z at 0, four of P's edges fail, each at another stage: P0 in its channel index, P1 by
    // assigning 4 to a variable limited to 3, P2 in the invariant of B, P3 in its guard. P4 still
    // gets through, so one failure does not end the expansion. Q0 finds no sender.
    const Names out = names(successors(s, sink));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, (Names{"P4"}));
    EXPECT_NE(errors.find("Cannot evaluate synchronisation: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("State discarded: Assignment to variable a"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Cannot evaluate invariant: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("Cannot evaluate guard: "), std::string::npos) << errors;
    // Switching the messages off must change the output alone; the same four edges are still
    // dropped.
    Diagnostics::verbose = false;
    testing::internal::CaptureStderr();
    Collector<Transition> quiet;
    EXPECT_EQ(names(successors(s, quiet)), (Names{"P4"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SuccessorTest, KeepFlagFollowsTheReduction) {
    load("process P() { state A, B, K; commit K; init A; trans A -> B { }, B -> A { }, A -> K { }; }\n"
         "system P;\n");
    // The table below depends on these two facts: under reduction 2 a state is kept for entering A
    // but not for entering B.
    ASSERT_TRUE(location("P", "A")->loopEntry);
    ASSERT_FALSE(location("P", "B")->loopEntry);
    struct Case {
        int32_t reduction;
        const char* target;
        bool empty;
        int32_t keep;
    } cases[] = {
        {0, "B", false, 1}, {1, "B", false, 1}, {2, "B", false, 0}, {2, "A", false, 1},
        {2, "B", true, 1},  {1, "K", false, 0}, {0, "K", false, 1},
    };
    // The reduction is a static setting shared with other tests. Failed EXPECT checks do not leave
    // the function, so the restoring call at the end is still reached after them.
    const int32_t saved = SuccessorToGlobalStateFilter::getReduction();
    for (const Case& c : cases) {
        SuccessorToGlobalStateFilter::setReduction(c.reduction);
        GlobalState* s = initial();
        // The filter receives states that have already been moved, so the state is placed in the
        // target location before the edge leading there is handed over.
        moveTo(s, "P", c.target);
        const Process& p = *system->getProcess(0);
        const Edge* edge = nullptr;
        for (const base::Ref<Edge>& e : p.getEdges())
            if (e->target == location("P", c.target)) edge = e.get();
        const Edge* const edges[] = {edge, nullptr};
        SuccessorToGlobalStateFilter filter;
        std::vector<int32_t> keeps;
        auto* sink = pipeline::makeFunctionSink<GlobalState>([&](GlobalState* t) {
            keeps.push_back(t->keep);
            return false;
        });
        filter.connect(sink);
        Transition item(s, c.empty ? emptyEdgeArray() : internEdges(edges));
        // A value that is neither 0 nor 1, so the result shows that the filter wrote the flag
        // rather than left it alone.
        s->keep = 7;
        EXPECT_FALSE(filter.put(&item));
        EXPECT_EQ(keeps, std::vector<int32_t>{c.keep}) << c.reduction << " " << c.target << " " << c.empty;
        delete sink;
    }
    SuccessorToGlobalStateFilter::setReduction(saved);
}

TEST_F(SuccessorTest, DefaultFactoriesAndMissingSystem) {
    load("process P() { state A; init A; }\nsystem P;\n");
    base::Ref<FilterConfiguration> configuration(new FilterConfiguration());
    for (const char* name : {"new-transition-filter", "new-successor-filter", "delay-filter"}) {
        // The caller owns what create returns, hence the unique_ptr. Creation succeeds without a
        // system; it is init that refuses.
        std::unique_ptr<pipeline::Connectable> made(configuration->create(name));
        ASSERT_NE(made, nullptr) << name;
        EXPECT_THROW(made->init(), Bug) << name;  // no system was set
    }
    std::unique_ptr<pipeline::Connectable> normalisation(configuration->create("normalisation-filter"));
    EXPECT_NE(normalisation, nullptr);
    std::unique_ptr<NewTransitionFilter> typed(configuration->createAs<NewTransitionFilter>("new-transition-filter"));
    EXPECT_NE(typed, nullptr);
}

}  // namespace
