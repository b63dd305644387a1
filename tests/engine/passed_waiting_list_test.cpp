// Passed/waiting lists: the orders states come out in, covering and
// replacement of waiting states, forgetting, reset, enumeration, bit-state
// hashing with its collisions, statistics and the factory's choices.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "engine/passed_waiting_list.h"
#include "engine/pipeline/keys.h"
#include "engine/state_sets.h"
#include "state_support.h"

namespace {

// Drives passed/waiting lists the way a search does: put offers a state, get hands out a reference
// to a waiting one, retrieve copies it and done ends its expansion. The helper take wraps the last
// three steps, and drain repeats it until the list is empty. States built by state or copied by
// take belong to states_ until TearDown. The system and, for bit-state hashing, a table size must
// be set before init, and init must run before the first put.
class PassedWaitingListTest : public StateTest {
public:
    void SetUp() override { build(2, 2, 2, 3); }
    void TearDown() override {
        for (GlobalState* s : states_) s->release();
        states_.clear();
        StateTest::TearDown();
    }

    // Process 0 at location loc, integer 0 = value, the zone x1 <= upper.
    GlobalState* state(int loc, int value, int upper) {
        GlobalState* s = system->initialState();
        states_.push_back(s);
        s->getControl()[0] = location(0, loc);
        s->getIntegers()[0] = value;
        dbmInitUnconstrained(s->getZoneMatrix(), s->getDimension());
        bound(s, 1, 0, upper);
        return s;
    }

    // The bit-state hash covers the location pointers, which move from run to
    // run: a small table made a few distinct states collide now and then.
    std::unique_ptr<PassedWaitingList> make(int representation, int order, int bits = 1 << 20) {
        // The size is set for every representation, so callers need not know which ones hash. The
        // pointer refers to a parameter, so the list must be done with it by the time make
        // returns.
        auto list = createPassedWaitingList(representation, order);
        list->set(pipeline::keys::SYSTEM, system.get());
        list->set(pipeline::keys::PASSEDSIZE, &bits);
        list->init();
        return list;
    }

    // Takes the next waiting state, or null; done(forget) as a search would.
    GlobalState* take(PassedWaitingList& list, bool forget = false) {
        GlobalStateReference* ref = nullptr;
        if (!list.get(&ref)) return nullptr;
        GlobalState* s = system->newState();
        states_.push_back(s);
        // The copy is made before done, because done(true) lets the list drop the entry behind the
        // reference.
        ref->retrieve(s);
        ref->done(forget);
        return s;
    }

    // Integer 0 of every state taken until the list is empty.
    std::vector<int> drain(PassedWaitingList& list) {
        // Each state is finished without forgetting, so a drained list still refuses these states
        // afterwards.
        std::vector<int> values;
        while (GlobalState* s = take(list)) values.push_back(s->getIntegers()[0]);
        return values;
    }

private:
    std::vector<GlobalState*> states_;
};

struct Setup {
    int representation;
    int order;
};

// Pairs of representation and order; order 2 is paired with representation 0 only.
const Setup ALL_SETUPS[] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}};

// A class of its own for the parameterised tests, so that the TEST_F tests on the base fixture run
// once and without a parameter.
class ListKinds : public PassedWaitingListTest, public ::testing::WithParamInterface<Setup> {};

TEST_P(ListKinds, StatesComeOutInTheirOrderOnceEach) {
    auto list = make(GetParam().representation, GetParam().order);
    for (int v : {1, 2, 3}) EXPECT_TRUE(list->put(state(0, v, 5)));
    // A copy was stored: the caller's state may change afterwards.
    GlobalState* changed = state(0, 4, 5);
    EXPECT_TRUE(list->put(changed));
    // The value 4 expected below would come out as 9 if the list had kept a pointer to the
    // caller's state.
    changed->getIntegers()[0] = 9;
    EXPECT_FALSE(list->put(state(0, 2, 5)));  // identical: covered
    EXPECT_FALSE(list->put(state(0, 2, 3)));  // smaller zone: covered
    // Five puts were accepted or refused on top of the changed one; only the values 1, 2, 3 and 4
    // wait, as the two covered states added nothing.
    EXPECT_EQ(list->waitingCount(), 4);
    // Order 0 is first in, first out. The other orders must give the newest first for these four
    // states.
    const std::vector<int> expected =
        GetParam().order == 0 ? std::vector<int>{1, 2, 3, 4} : std::vector<int>{4, 3, 2, 1};
    EXPECT_EQ(drain(*list), expected);
    EXPECT_EQ(list->waitingCount(), 0);
    // Expanded states stay passed (as bits for bit-state hashing).
    EXPECT_FALSE(list->addPassed(state(0, 3, 5)));
    EXPECT_TRUE(take(*list) == nullptr);
}

TEST_P(ListKinds, ResetForgetsEverythingAndDestructionFreesWaitingEntries) {
    auto list = make(GetParam().representation, GetParam().order);
    for (int v : {1, 2}) list->put(state(0, v, 5));
    ASSERT_NE(take(*list), nullptr);
    // One state is expanded and one still waits at this point, so reset has to clear both kinds.
    list->reset();
    EXPECT_EQ(list->waitingCount(), 0);
    EXPECT_EQ(list->storedCount(), 0);
    EXPECT_TRUE(take(*list) == nullptr);
    // Under order 0 the value 1 was already expanded, under order 1 it was still waiting; in both
    // cases it has to be new again.
    EXPECT_TRUE(list->put(state(0, 1, 5)));
    EXPECT_EQ(drain(*list), std::vector<int>{1});
    // Left waiting: the destructor must unlock and free it (checked by ASan).
    list->put(state(0, 7, 5));
}

INSTANTIATE_TEST_SUITE_P(All, ListKinds, ::testing::ValuesIn(ALL_SETUPS),
                         [](const ::testing::TestParamInfo<Setup>& info) {
                             // gtest needs the names to be unique and free of punctuation;
                             // representation and order together tell all the setups apart.
                             std::string name = StateTest::numbered("R", info.param.representation);
                             name += StateTest::numbered("O", info.param.order);
                             return name;
                         });

TEST_F(PassedWaitingListTest, CoveredWaitingStateIsExpandedOnceAsTheLargerOne) {
    for (int order : {0, 1}) {
        auto list = make(0, order);
        list->put(state(0, 1, 2));
        list->put(state(1, 5, 5));
        EXPECT_TRUE(list->put(state(0, 1, 8)));  // covers the first
        // Three accepted puts leave two entries, since x1 <= 8 took the place of x1 <= 2 in the
        // same discrete part.
        EXPECT_EQ(list->storedCount(), 2);
        std::vector<int> uppers;
        // Row 1, column 0 of the matrix holds the upper bound of x1. The state with value 5 is
        // taken too but not recorded.
        while (GlobalState* s = take(*list))
            if (s->getIntegers()[0] == 1) uppers.push_back(s->getZoneMatrix()[1 * s->getDimension()]);
        ASSERT_EQ(uppers.size(), 1u) << "order " << order;
        // A raw bound is twice the constant, plus 1 when it is not strict: x1 <= 8 is 17.
        EXPECT_EQ(uppers[0], 2 * 8 + 1);
    }
}

// A depth-first list whose expanded zones keep being replaced by larger ones
// takes the oldest waiting state first from then on; reset makes it depth
// first again. An approximation keeps its order.
TEST_F(PassedWaitingListTest, DepthFirstStormTurnsToOldestFirstUntilReset) {
    for (int representation : {1, 3}) {
        auto list = make(representation, 1);
        // The bound grows each round because an equal or smaller zone would be covered and leave
        // nothing to take. Each round also adds two states to states_, which keeps them until
        // TearDown.
        for (int upper = 1; upper <= 12000; ++upper) {
            list->put(state(1, 0, upper));
            take(*list);
        }
        EXPECT_EQ(list->storedCount(), 1);
        // These states are at location 0 and the storm's entry is at location 1, so neither covers
        // the other.
        for (int v : {1, 2}) list->put(state(0, v, 5));
        const std::vector<int> expected = representation == 1 ? std::vector<int>{1, 2} : std::vector<int>{2, 1};
        EXPECT_EQ(drain(*list), expected) << "representation " << representation;
        // Besides restoring the order, reset is what lets the same two states in again, as the
        // drain left them passed.
        list->reset();
        for (int v : {1, 2}) list->put(state(0, v, 5));
        EXPECT_EQ(drain(*list), (std::vector<int>{2, 1})) << "representation " << representation;
    }
}

TEST_F(PassedWaitingListTest, ForgottenStatesAreStoredAndExpandedAgain) {
    for (int representation : {0, 2}) {
        auto list = make(representation, 0);
        list->put(state(0, 1, 5));
        list->put(state(0, 2, 5));
        // Order 0 hands out value 1 first, so that one is forgotten and value 2 stays passed.
        ASSERT_NE(take(*list, true), nullptr);
        ASSERT_NE(take(*list, false), nullptr);
        EXPECT_TRUE(list->put(state(0, 1, 5)));
        EXPECT_EQ(drain(*list), std::vector<int>{1}) << "representation " << representation;
        // Value 2 was finished without forgetting and must still be refused; this is asked of
        // representation 0 only.
        if (representation == 0) {
            EXPECT_FALSE(list->put(state(0, 2, 5)));
        }
    }
}

TEST_F(PassedWaitingListTest, EnumerationVisitsEveryStoredState) {
    auto list = make(1, 1);
    for (int v : {1, 2, 3}) list->put(state(0, v, 5));
    // Order 1 takes value 3. The enumeration must then show waiting (1, 2), expanded (3) and
    // directly added (4) states alike.
    ASSERT_NE(take(*list), nullptr);
    EXPECT_TRUE(list->addPassed(state(1, 4, 5)));
    EXPECT_FALSE(list->addPassed(state(1, 4, 5)));
    auto passed = list->enumeratePassed();
    ASSERT_NE(passed, nullptr);
    std::multiset<int> seen;
    GlobalStateReference* ref = nullptr;
    GlobalState* s = system->newState();
    // These references are only read; done belongs to the ones got from the list itself.
    while (passed->get(&ref)) {
        ref->retrieve(s);
        seen.insert(s->getIntegers()[0]);
    }
    // This state never went into states_, so it is released by hand.
    s->release();
    EXPECT_EQ(seen, (std::multiset<int>{1, 2, 3, 4}));
    EXPECT_EQ(list->storedCount(), 4);
    // Bit-state hashing keeps no passed states that could be enumerated, so the answer is null.
    EXPECT_EQ(make(2, 0)->enumeratePassed(), nullptr);
}

TEST_F(PassedWaitingListTest, BitStateCollisionsAreTakenAsOneState) {
    auto list = make(2, 0, 1);  // one bit: every state collides
    list->put(state(0, 1, 5));
    list->put(state(0, 2, 5));
    // Value 1 set the only bit, so value 2 was refused and never waited.
    EXPECT_EQ(drain(*list), std::vector<int>{1});
    EXPECT_FALSE(list->addPassed(state(1, 9, 1)));
    // The stored count stays 0 although a state was accepted, because only a bit remains of it.
    EXPECT_EQ(list->storedCount(), 0);

    // Resizing takes effect at the next init; reset only zeroes the bits.
    int bits = 1 << 16;
    list->set(pipeline::keys::PASSEDSIZE, &bits);
    list->init();
    // Value 1 was seen before the resize, yet it is new here, so init must start with an empty
    // table.
    EXPECT_TRUE(list->addPassed(state(0, 1, 5)));
    EXPECT_FALSE(list->addPassed(state(0, 1, 5)));
    list->reset();
    EXPECT_TRUE(list->addPassed(state(0, 1, 5)));
}

TEST_F(PassedWaitingListTest, BitStateListWithoutSizeRefusesInsteadOfCrashing) {
    // Built without the helper make, which would set a size. Here init passes and the error comes
    // with the first use of the table.
    auto list = createPassedWaitingList(2, 0);
    list->set(pipeline::keys::SYSTEM, system.get());
    list->init();
    EXPECT_THROW(list->put(state(0, 1, 5)), Bug);
    EXPECT_THROW(list->addPassed(state(0, 1, 5)), Bug);
}

TEST_F(PassedWaitingListTest, StatisticsRegisterAndReport) {
    struct Case {
        int representation;
        std::vector<std::string> names;
        std::vector<int> values;  // after two puts and one take
    };
    // Two puts and one take leave two stored states and one waiting. Bit-state hashing reports
    // only the waiting one, and there Load has id 1 instead of 2.
    const Case cases[] = {{0, {"Size", "Load"}, {2, 1}}, {2, {"Load"}, {1}}};
    for (const Case& c : cases) {
        auto list = make(c.representation, 0);
        base::Ref<StatisticsCollector> collector(new StatisticsCollector());
        list->set(pipeline::keys::STATISTICS, collector.get());
        list->put(state(0, 1, 5));
        list->put(state(0, 2, 5));
        take(*list);
        ASSERT_EQ(collector->entries().size(), c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i) {
            const auto& e = collector->entries()[i];
            EXPECT_EQ(e.group, "Passed/Waiting set");
            EXPECT_EQ(e.name, c.names[i]);
            EXPECT_EQ(e.unit, "states");
            EXPECT_EQ(e.id, int(i) + 1);
            EXPECT_EQ(e.provider->statistic(e.id), c.values[i]) << c.names[i];
        }
        // Ids start at 1 and go no higher than 2 here, so 3 is unknown to both lists.
        EXPECT_THROW(collector->entries()[0].provider->statistic(3), Bug);
    }
}

TEST_F(PassedWaitingListTest, FactoryRejectsUnsupportedSetups) {
    const struct {
        int representation, order;
        // With 4 and 7 both values are bad and the representation is the one reported, so it has
        // to be checked before the order.
        const char* message;
    } cases[] = {{4, 0, "Representation not supported"}, {-1, 0, "Representation not supported"},
                 {4, 7, "Representation not supported"}, {0, 3, "Order not supported"},
                 {2, -1, "Order not supported"}};
    for (const auto& c : cases) {
        try {
            createPassedWaitingList(c.representation, c.order);
            // Reached only when the factory did not throw.
            ADD_FAILURE() << c.representation << "/" << c.order;
        } catch (const InvalidOptionsException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
