// The sinks ending verification searches: what they keep and what they tell
// the search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pipeline/keys.h"
#include "verifier/list_factories.h"
#include "verifier/sinks.h"
#include "verify_support.h"

namespace {

// Checks what the sinks at the end of a search keep and what they report back. A Target stands in
// for the search: each sink gets its address and writes STOP and MINCOST values to it, which it
// records. Numbered states, or one pair of trace entries, go in through put, and the recorded
// values and the kept result are then compared. The second test uses no sink: it builds a checker
// per set of options and asks the list factories for lists.
class Target final : public pipeline::Connectable {
public:
    void set(const void* key, void* value) override {
        // Only a true value counts, so stops is the number of stop requests and not the number of
        // writes to the key.
        if (key == pipeline::keys::STOP) stops += *static_cast<bool*>(value) ? 1 : 0;
        if (key == pipeline::keys::MINCOST) limits.push_back(*static_cast<int*>(value));
    }
    int stops = 0;
    std::vector<int> limits;
};

int firstInteger(const GlobalState* state) { return state->getIntegers()[0]; }

// The caller owns the returned state and must release it. The value goes into both integer 0 and
// traceIndex, so a kept copy can be recognised by either.
GlobalState* withValue(ModelChecker& checker, int value) {
    GlobalState* state = checker.initialState();
    state->getIntegers()[0] = value;
    state->traceIndex = value;
    return state;
}

TEST(Sinks, StopAtTheFirstOrKeepTheCheapest) {
    LoadedModel model("int n; process P() { state A; init A; } system P;");
    base::Ref<ModelChecker> checker(new ModelChecker(&model.system, CheckerOptions()));
    {
        Target target;
        StopSink sink(&target, nullptr);
        // The sink publishes NO_COST on construction, before any state arrives.
        EXPECT_EQ(target.limits, (std::vector<int>{StopSink::NO_COST}));
        EXPECT_EQ(sink.found(), nullptr);
        GlobalState* a = withValue(*checker, 4);
        EXPECT_TRUE(sink.put(a));
        a->release();  // the sink keeps its own copy
        GlobalState* b = withValue(*checker, 6);
        sink.put(b);  // a second disjunct of the same query: the earlier copy is released
        b->release();
        ASSERT_NE(sink.found(), nullptr);
        EXPECT_EQ(sink.found()->traceIndex, 6);
        EXPECT_EQ(target.stops, 2);
    }
    {
        Target target;
        MinCostSink sink(&target, firstInteger);
        // Only a strictly cheaper state lowers the limit: 7 is published, 9 is not, the first 3
        // is, and the equal 3 and the dearer 5 are not.
        for (int cost : {7, 9, 3, 3, 5}) {
            GlobalState* state = withValue(*checker, cost);
            EXPECT_TRUE(sink.put(state));
            state->release();
        }
        EXPECT_EQ(target.limits, (std::vector<int>{StopSink::NO_COST, 7, 3}));
        EXPECT_EQ(target.stops, 0);
        EXPECT_EQ(sink.best(), 3);
        EXPECT_EQ(sink.found()->getIntegers()[0], 3);
    }
    Target target;
    TraceStopSink trace(&target);
    std::pair<int, int> entries{4, 2};
    EXPECT_TRUE(trace.put(&entries));
    EXPECT_TRUE(trace.found);
    EXPECT_EQ(std::make_pair(trace.first, trace.second), entries);
    EXPECT_EQ(target.stops, 1);
}

// The factories read the options of the checker that lives, and refuse
// what a client can send but no list supports.
TEST(Sinks, ListFactoriesFollowThePublishedOptions) {
    LoadedModel model("int n; process P() { state A; init A; } system P;");
    PublishedPassedWaitingListFactory waiting;
    PublishedPassedListFactory passed;
    struct Case {
        int representation, order;
        bool accepted;
    };
    // Representations 0 to 3 and orders 0 to 2 are accepted; the refused cases step just outside
    // either range.
    for (Case c : {Case{0, 0, true}, Case{1, 2, true}, Case{2, 1, true}, Case{3, 0, true}, Case{4, 0, false},
                   Case{-1, 0, false}, Case{1, 3, false}, Case{1, -1, false}}) {
        CheckerOptions options;
        options.representation = c.representation;
        options.order = c.order;
        // The factories take no arguments, so this checker must be alive when create runs; it is
        // dropped at the end of each round, before the next set of options is tried.
        base::Ref<ModelChecker> checker(new ModelChecker(&model.system, options));
        if (c.accepted) {
            EXPECT_NE(waiting.create(), nullptr);
            EXPECT_NE(passed.create(), nullptr);
        } else {
            EXPECT_THROW(waiting.create(), InvalidOptionsException) << c.representation << " " << c.order;
        }
    }
}

}  // namespace
