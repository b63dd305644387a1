// Owners of states and state batches: a batch read back gives the states
// and parents written, in order; batches that do not fit the model are
// refused with an error rather than read.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/exceptions.h"
#include "engine/partition.h"
#include "state_support.h"

namespace {

// Checks that ownerOf picks a partition from locations and integers alone, and that StateBatch
// turns states and their parents into a flat run of words that a Reader turns back. Each test
// builds its inputs with make and releases them itself. Data goes from batch.add through words()
// to Reader::next, which fills one reused state and a parent until it answers false. A batch that
// does not fit the model has to end in a ProtocolError.
class PartitionTest : public StateTest {
protected:
    // A state with process p in location locations[p] and integers values.
    GlobalState* make(std::vector<int> locations, std::vector<int> values) {
        // Processes and integers past the ends of the two vectors keep what the initial state gave
        // them.
        GlobalState* s = system->initialState();
        for (size_t p = 0; p < locations.size(); ++p) s->getControl()[p] = location(int(p), locations[p]);
        for (size_t i = 0; i < values.size(); ++i) s->getIntegers()[i] = values[i];
        return s;
    }
};

TEST_F(PartitionTest, OwnersDependOnTheDiscretePartOnlyAndSpread) {
    build(3, 2, 1, 3);
    std::vector<uint32_t> load(3, 0);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int v = 0; v < 30; ++v) {
                GlobalState* s = make({a, b, 0}, {v, -v});
                const uint32_t owner = ownerOf(*s, 3);
                ASSERT_LT(owner, 3u);
                ++load[owner];
                // Another zone and meta value: the same owner.
                bound(s, 1, 0, 5);
                s->getMetaVariables()[0] = 7;
                EXPECT_EQ(ownerOf(*s, 3), owner);
                // With a single partition the owner has to be 0 whatever the state.
                EXPECT_EQ(ownerOf(*s, 1), 0u);
                s->release();
            }
    // 2 * 2 * 30 = 120 discrete parts make an even share of 40 per partition, and each must get
    // more than half of that.
    for (uint32_t n : load) EXPECT_GT(n, 20u) << "120 parts over 3 partitions";
}

TEST_F(PartitionTest, BatchesReadBackWhatWasWritten) {
    build(2, 2, 1, 3);
    std::vector<GlobalState*> written = {make({0, 1}, {3, -4}), make({1, 1}, {0, 100}), make({1, 0}, {-100, 7})};
    bound(written[0], 1, 0, 5);
    written[1]->delay();
    bound(written[1], 1, 0, 3, true);
    written[2]->delay();
    written[2]->getMetaVariables()[0] = 42;
    StateBatch batch;
    // The parents are (0, 0), (1, 10) and (2, 20), so a state read with its neighbour's parent, or
    // with the two fields swapped, would show.
    for (size_t k = 0; k < written.size(); ++k) batch.add(*written[k], StateParent{int32_t(k), int32_t(10 * k)});
    const std::vector<uint32_t> words = batch.words();
    StateBatch::Reader reader(*system, words.data(), words.size());
    EXPECT_EQ(reader.size(), 3u);
    GlobalState* read = system->newState();
    StateParent parent;
    for (size_t k = 0; k < written.size(); ++k) {
        ASSERT_TRUE(reader.next(read, &parent));
        EXPECT_TRUE(read->equals(*written[k]));
        // Meta variables are compared on their own, so the check holds whether or not equals looks
        // at them.
        EXPECT_EQ(read->getMetaVariables()[0], written[k]->getMetaVariables()[0]);
        EXPECT_EQ(parent, (StateParent{int32_t(k), int32_t(10 * k)}));
    }
    EXPECT_FALSE(reader.next(read, &parent));
    batch.clear();
    EXPECT_EQ(batch.words(), std::vector<uint32_t>{0});
    read->release();
    for (GlobalState* s : written) s->release();
}

TEST_F(PartitionTest, BatchesThatDoNotFitTheModelAreRefused) {
    build(2, 1, 0, 2);
    GlobalState* s = make({1, 0}, {5});
    StateBatch batch;
    batch.add(*s, StateParent{});
    const std::vector<uint32_t> good = batch.words();
    // The sum is 6: word 0 is the count, 1 and 2 the parent, 3 and 4 the locations, 5 the integer.
    // The positions damaged below follow this layout and change with the arguments of build.
    const size_t zoneAt = 1 + 2 + 2 + 1;  // count, parent, locations, integer
    using Words = std::vector<uint32_t>;
    const struct {
        const char* name;
        std::function<void(Words&)> damage;
    } damages[] = {
        {"cut short", [](Words& w) { w.pop_back(); }},
        {"no count", [](Words& w) { w.clear(); }},
        {"more states than words", [](Words& w) { w[0] = 2; }},
        {"words beyond the states", [](Words& w) { w.push_back(0); }},
        {"location of another process", [](Words& w) { w[3] = 2; }},
        {"location beyond the model", [](Words& w) { w[4] = 99; }},
        {"zone of another dimension", [&](Words& w) { w[zoneAt] = 7; }},
        {"zone that is no zone", [&](Words& w) { w[zoneAt + 1] = 12345; }},
    };
    GlobalState* read = system->newState();
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        Words words = good;
        d.damage(words);
        // Construction and the whole read sit inside the check, so the error may come from either.
        EXPECT_THROW(
            {
                StateBatch::Reader reader(*system, words.data(), words.size());
                StateParent parent;
                while (reader.next(read, &parent)) {
                }
            },
            ProtocolError);
    }
    read->release();
    s->release();
}

}  // namespace
