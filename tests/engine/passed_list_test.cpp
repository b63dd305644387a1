// Plain passed lists: recording, testing without recording, clearing and
// resizing, for every representation the factory offers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/exceptions.h"
#include "engine/passed_list.h"
#include "engine/pipeline/keys.h"
#include "state_support.h"

namespace {

// Runs one cycle of put, contains and clear on every representation, then checks zone inclusion
// and table sizing on single ones. Lists come from make, which sets the system before init. Each
// call of state builds a new object that states_ owns, so a list can recognise a state only by its
// content.
class PassedListTest : public StateTest, public ::testing::WithParamInterface<int> {
public:
    void SetUp() override { build(2, 2, 2, 3); }
    void TearDown() override {
        // Lists are local to the test bodies and already gone here; the states go back before the
        // base class tears down.
        for (GlobalState* s : states_) s->release();
        states_.clear();
        StateTest::TearDown();
    }

    GlobalState* state(int value, int upper) {
        GlobalState* s = system->initialState();
        states_.push_back(s);
        s->getIntegers()[0] = value;
        dbmInitUnconstrained(s->getZoneMatrix(), s->getDimension());
        bound(s, 1, 0, upper);
        return s;
    }

    std::unique_ptr<PassedList> make(int representation) {
        auto list = createPassedList(representation);
        list->set(pipeline::keys::SYSTEM, system.get());
        list->init();
        return list;
    }

private:
    std::vector<GlobalState*> states_;
};

TEST_P(PassedListTest, RecordsTestsAndClears) {
    auto list = make(GetParam());
    EXPECT_FALSE(list->contains(state(1, 5)));
    EXPECT_TRUE(list->put(state(1, 5)));
    EXPECT_FALSE(list->put(state(1, 5)));
    EXPECT_TRUE(list->contains(state(1, 5)));
    EXPECT_TRUE(list->put(state(2, 5)));
    EXPECT_FALSE(list->contains(state(3, 5)));  // contains does not record
    EXPECT_TRUE(list->put(state(3, 5)));
    list->clear();
    EXPECT_FALSE(list->contains(state(1, 5)));
    EXPECT_TRUE(list->put(state(1, 5)));
}

INSTANTIATE_TEST_SUITE_P(Representations, PassedListTest, ::testing::Values(0, 1, 2, 3));

// This test has no parameter, so GetParam must not be called; the representation is given
// outright.
TEST_F(PassedListTest, SmallerZonesAreCoveredByExactSets) {
    auto list = make(0);
    list->put(state(1, 5));
    // x1 <= 3 lies within the recorded x1 <= 5 and is refused, while x1 <= 8 is larger and counts
    // as new.
    EXPECT_TRUE(list->contains(state(1, 3)));
    EXPECT_FALSE(list->put(state(1, 3)));
    EXPECT_TRUE(list->put(state(1, 8)));
}

TEST_F(PassedListTest, BitStateSizeTakesEffectAtInit) {
    auto list = make(2);
    int bits = 1;  // every state collides
    list->set(pipeline::keys::PASSEDSIZE, &bits);
    EXPECT_THROW(list->put(state(1, 5)), Bug);  // no table until init
    list->init();
    EXPECT_TRUE(list->put(state(1, 5)));
    // The first put set the only bit, so this different state finds it set and is refused.
    EXPECT_FALSE(list->put(state(2, 7)));
    EXPECT_THROW(createPassedList(4), InvalidOptionsException);
    EXPECT_THROW(createPassedList(-1), InvalidOptionsException);
}

}  // namespace
