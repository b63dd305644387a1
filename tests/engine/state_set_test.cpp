// State sets: covering by inclusion, removal of dominated entries, waiting
// locks and forwarded keys, decoding, clearing, enumeration and growth, for
// every exact kind with and without reduction, and the convex-hull set.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/exceptions.h"
#include "engine/hash_table.h"
#include "engine/pipeline/keys.h"
#include "engine/state_sets.h"
#include "state_support.h"

namespace {

using Key = AbstractStateSet::Key;

class StateSetTest : public StateTest {
public:
    void SetUp() override { build(2, 2, 2, 3); }
    void TearDown() override {
        releaseStates();
        StateTest::TearDown();
    }
    void releaseStates() {
        for (GlobalState* s : states_) s->release();
        states_.clear();
    }

    // Process 0 at location loc, integer 0 = value, and the zone x1 <= upper
    // (x2 <= upper2 when given), the clocks otherwise unconstrained.
    GlobalState* state(int loc, int value, int upper, int upper2 = -1) {
        GlobalState* s = system->initialState();
        states_.push_back(s);
        s->getControl()[0] = location(0, loc);
        s->getIntegers()[0] = value;
        dbmInitUnconstrained(s->getZoneMatrix(), s->getDimension());
        bound(s, 1, 0, upper);
        if (upper2 >= 0) bound(s, 2, 0, upper2);
        return s;
    }

    GlobalState* decoded(AbstractStateSet& set, Key key) {
        GlobalState* s = system->newState();
        states_.push_back(s);
        set.decode(key, s);
        return s;
    }

    void configure(AbstractStateSet& set, bool reduce) {
        set.set(pipeline::keys::SYSTEM, system.get());
        set.set(pipeline::keys::REDUCE, &reduce);
        set.init();
    }

private:
    std::vector<GlobalState*> states_;
};

struct Kind {
    const char* name;
    std::function<std::unique_ptr<AbstractStateSet>()> make;
    bool reduce;
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

// Full zone copies and minimal graphs both compare exactly.
const Kind COPIED_KINDS[] = {
    {"StorageCopy", [] { return std::make_unique<StorageStateSet>(); }, false},
    {"SharedCopy", [] { return std::make_unique<SharedStateSet>(); }, false},
    {"DbmCopy", [] { return std::make_unique<DBMStateSet>(); }, false},
};
const Kind REDUCED_KINDS[] = {
    {"StorageReduced", [] { return std::make_unique<StorageStateSet>(); }, true},
    {"SharedReduced", [] { return std::make_unique<SharedStateSet>(); }, true},
    {"DbmReduced", [] { return std::make_unique<DBMStateSet>(); }, true},
};

class ExactSetTest : public StateSetTest, public ::testing::WithParamInterface<Kind> {
public:
    void SetUp() override {
        StateSetTest::SetUp();
        set = GetParam().make();
        configure(*set, GetParam().reduce);
    }
    void TearDown() override {
        releaseStates();  // into pools the set may keep alive
        set.reset();
        StateSetTest::TearDown();
    }

    int add(GlobalState* s, bool wait = false) {
        key = nullptr;
        return set->add(s, wait, &key);
    }

    std::unique_ptr<AbstractStateSet> set;
    Key key = nullptr;
};

class DominatingSetTest : public ExactSetTest {};

TEST_P(ExactSetTest, CoversEqualAndSmallerZonesOfTheSameDiscretePart) {
    EXPECT_EQ(add(state(0, 1, 5), true), 3);
    const Key first = key;
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(add(state(0, 1, 5), true), 0);
    EXPECT_EQ(add(state(0, 1, 3), true), 0);
    EXPECT_EQ(key, nullptr);
    EXPECT_TRUE(set->covers(state(0, 1, 5)));
    EXPECT_TRUE(set->covers(state(0, 1, 2)));
    EXPECT_FALSE(set->covers(state(0, 1, 6)));
    EXPECT_FALSE(set->covers(state(0, 2, 5)));
    EXPECT_FALSE(set->covers(state(1, 1, 5)));
    EXPECT_EQ(set->size(), 1);
    // Without a waiting key a new state answers only "not covered".
    EXPECT_EQ(add(state(1, 1, 5)), 1);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(set->size(), 2);
    EXPECT_TRUE(set->isStored(first));
}

TEST_P(DominatingSetTest, LargerStateUnlinksAndReleasesDominatedEntries) {
    add(state(0, 1, 3));
    add(state(0, 1, 9, 2));  // incomparable with the first
    add(state(1, 1, 3));     // another discrete part stays
    ASSERT_EQ(set->size(), 3);
    EXPECT_EQ(add(state(0, 1, 10), true), 3);
    EXPECT_EQ(set->size(), 2);
    EXPECT_EQ(set->liveEntries(), 2u);
    EXPECT_TRUE(set->covers(state(0, 1, 9, 2)));
}

TEST_P(DominatingSetTest, LockedDominatedEntryHandsItsWaitingKeyToTheNewEntry) {
    ASSERT_EQ(add(state(0, 1, 3), true), 3);
    const Key waiting = key;
    EXPECT_EQ(add(state(0, 1, 7), true), 1);  // no new key
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(set->size(), 1);
    EXPECT_TRUE(set->isStored(waiting));
    EXPECT_TRUE(decoded(*set, waiting)->equals(*state(0, 1, 7)));
    // The forwarded chain grows with every further replacement.
    EXPECT_EQ(add(state(0, 1, 8), true), 1);
    EXPECT_TRUE(decoded(*set, waiting)->equals(*state(0, 1, 8)));
    EXPECT_EQ(set->liveEntries(), 3u);
    // Taking it for expansion and forgetting it releases the whole chain.
    set->remove(waiting);
    EXPECT_FALSE(set->isStored(waiting));
    EXPECT_EQ(set->size(), 0);
    set->unlock(waiting);
    EXPECT_EQ(set->liveEntries(), 0u);
}

TEST_P(DominatingSetTest, OnlyTheFirstLockedDominatedEntryIsForwarded) {
    add(state(0, 1, 3), true);
    const Key a = key;
    add(state(0, 1, 9, 2), true);
    const Key b = key;
    EXPECT_EQ(add(state(0, 1, 10), true), 1);
    EXPECT_EQ(set->size(), 1);
    // The chain is walked newest first: b was found first and forwarded.
    EXPECT_TRUE(set->isStored(b));
    EXPECT_FALSE(set->isStored(a));
    set->unlock(a);  // the stale key lets its entry go
    EXPECT_EQ(set->liveEntries(), 2u);
    set->unlock(b);
    EXPECT_EQ(set->liveEntries(), 1u);
    EXPECT_TRUE(set->covers(state(0, 1, 10)));
}

TEST_P(DominatingSetTest, EnlargingAnUnlockedEntryNeedsNoForwarding) {
    add(state(0, 1, 3));
    EXPECT_EQ(add(state(0, 1, 7)), 1);
    EXPECT_EQ(set->size(), 1);
    EXPECT_EQ(set->liveEntries(), 1u);
}

TEST_P(ExactSetTest, DecodeRestoresEveryAreaTraceIndexAndKeep) {
    GlobalState* s = state(1, -7, 4, 2);
    s->getControl()[1] = location(1, 1);
    s->getIntegers()[1] = 100000;  // beyond the packed forms
    s->getMetaVariables()[0] = -3;
    s->getMetaVariables()[1] = 123456;
    s->traceIndex = 42;
    s->keep = 1;
    ASSERT_EQ(add(s, true), 3);
    GlobalState* out = decoded(*set, key);
    EXPECT_TRUE(out->equals(*s));
    EXPECT_EQ(out->getMetaVariables()[0], -3);
    EXPECT_EQ(out->getMetaVariables()[1], 123456);
    EXPECT_EQ(out->traceIndex, 42);
    EXPECT_EQ(out->keep, 1);
}

TEST_P(ExactSetTest, MetaValuesAreNoPartOfTheIdentity) {
    GlobalState* s = state(0, 1, 5);
    s->getMetaVariables()[0] = 99;
    add(s);
    EXPECT_EQ(add(state(0, 1, 5)), 0);
    EXPECT_EQ(AbstractStateSet::hashOf(*s), AbstractStateSet::hashOf(*state(0, 1, 2)));
    EXPECT_NE(AbstractStateSet::hashOf(*s), AbstractStateSet::hashOf(*state(0, 2, 5)));
}

int rankByMeta(const GlobalState* s) { return s->getMetaVariables()[0]; }

TEST_P(ExactSetTest, RanksDecideBetweenEqualAndIncludedZones) {
    GlobalState::setOrderFunction(&rankByMeta);
    auto ranked = [&](int upper, int rank) {
        GlobalState* s = state(0, 1, upper);
        s->getMetaVariables()[0] = rank;
        return s;
    };
    ASSERT_EQ(add(ranked(5, 3), true), 3);
    const Key waiting = key;
    EXPECT_EQ(add(ranked(5, 4)), 0);  // equal zone, worse rank
    EXPECT_EQ(add(ranked(5, 3)), 0);
    EXPECT_EQ(add(ranked(5, 2)), 1);  // better rank replaces, taking the key
    EXPECT_EQ(set->size(), 1);
    EXPECT_EQ(decoded(*set, waiting)->getMetaVariables()[0], 2);
    // The stored rank is the new one.
    EXPECT_FALSE(set->covers(ranked(5, 1)));
    EXPECT_TRUE(set->covers(ranked(4, 2)));
    // A smaller zone with a better rank is not covered; a larger one with a
    // worse rank does not dominate.
    EXPECT_EQ(add(ranked(4, 1)), 1);
    EXPECT_EQ(add(ranked(9, 7)), 1);
    EXPECT_EQ(set->size(), 3);
    set->unlock(waiting);
}

TEST_P(ExactSetTest, ClearKeepsLockedEntriesAndTheirKeys) {
    add(state(0, 1, 5), true);
    const Key waiting = key;
    add(state(0, 2, 5));
    add(state(1, 1, 5));
    set->clear();
    EXPECT_EQ(set->size(), 1);
    EXPECT_EQ(set->liveEntries(), 1u);
    EXPECT_TRUE(set->isStored(waiting));
    EXPECT_TRUE(decoded(*set, waiting)->equals(*state(0, 1, 5)));
    EXPECT_EQ(add(state(0, 2, 5)), 1);
    set->unlock(waiting);
    set->clear();
    EXPECT_EQ(set->size(), 0);
    EXPECT_EQ(set->liveEntries(), 0u);
    EXPECT_EQ(add(state(0, 1, 5)), 1);
}

TEST_P(ExactSetTest, EnumerateVisitsEveryEntryOnce) {
    for (int v = 0; v < 50; ++v) add(state(v % 2, v, 5));
    add(state(0, 0, 9, 3));  // shares a bucket with (0, 0, 5)
    std::multiset<int> seen;
    auto it = set->enumerate();
    Key k;
    int count = 0;
    bool sharedNeighbours = false;
    int previous = -1;
    while (it->next(&k)) {
        const int v = decoded(*set, k)->getIntegers()[0];
        sharedNeighbours |= v == 0 && previous == 0;
        previous = v;
        seen.insert(v);
        ++count;
    }
    EXPECT_EQ(count, set->size());
    EXPECT_EQ(seen.size(), 51u);
    EXPECT_EQ(seen.count(0), 2u);
    EXPECT_TRUE(sharedNeighbours);
    // An enumerated entry is not locked: removing it releases it.
    it = set->enumerate();
    ASSERT_TRUE(it->next(&k));
    set->remove(k);
    EXPECT_EQ(set->size(), 50);
    EXPECT_EQ(set->liveEntries(), 50u);
}

// Dozens of zones of one discrete part are kept apart from the chains; the
// same answers, locks, forwarding, removal and clearing must hold there.
TEST_P(ExactSetTest, ManyZonesOfOneDiscretePartKeepEveryRule) {
    const int n = 40;
    std::vector<Key> keys;
    for (int i = 0; i < n; ++i) {  // pairwise incomparable: x1 <= i + 1, x2 <= n - i
        ASSERT_EQ(add(state(0, 1, i + 1, n - i), true), 3) << i;
        keys.push_back(key);
    }
    add(state(1, 1, 5));
    ASSERT_EQ(set->size(), n + 1);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(add(state(0, 1, i + 1, n - i)), 0) << i;
        EXPECT_TRUE(set->covers(state(0, 1, i, n - i))) << i;
    }
    EXPECT_FALSE(set->covers(state(0, 1, n + 1, n + 1)));
    // Dominates i = 10 ... 19; the newest of them hands over its waiting key.
    EXPECT_EQ(add(state(0, 1, 20, 30), true), 1);
    EXPECT_EQ(set->size(), n + 1 - 10 + 1);
    EXPECT_TRUE(set->isStored(keys[19]));
    EXPECT_TRUE(decoded(*set, keys[19])->equals(*state(0, 1, 20, 30)));
    for (int i = 10; i < 19; ++i) EXPECT_FALSE(set->isStored(keys[i])) << i;
    EXPECT_TRUE(set->covers(state(0, 1, 15, 28)));
    set->remove(keys[5]);
    EXPECT_FALSE(set->covers(state(0, 1, 6, 35)));
    EXPECT_EQ(set->size(), n + 1 - 10);
    Key k;
    int count = 0;
    for (auto it = set->enumerate(); it->next(&k);) ++count;
    EXPECT_EQ(count, set->size());
    // Clearing drops the unlocked entries only.
    for (int i = 0; i < 5; ++i) set->unlock(keys[i]);
    set->clear();
    EXPECT_EQ(set->size(), n - 10 - 5);
    EXPECT_FALSE(set->covers(state(0, 1, 1, n)));
    EXPECT_TRUE(set->covers(state(0, 1, 30, 10)));
    for (int i = 5; i < n; ++i) set->unlock(keys[i]);
    set->clear();
    EXPECT_EQ(set->size(), 0);
    EXPECT_EQ(set->liveEntries(), 0u);
    EXPECT_EQ(add(state(0, 1, 3, 3)), 1);
}

TEST_P(ExactSetTest, CloneEmptyKeepsTheKindAndConfiguration) {
    add(state(0, 1, 5));
    auto clone = set->cloneEmpty();
    EXPECT_EQ(clone->size(), 0);
    Key k = nullptr;
    EXPECT_EQ(clone->add(state(0, 1, 3), true, &k), 3);
    EXPECT_EQ(clone->add(state(0, 1, 2), false, &k), 0);
    EXPECT_EQ(clone->size(), 1);
    EXPECT_EQ(set->size(), 1);
    GlobalState* out = system->newState();
    clone->decode(k, out);
    EXPECT_TRUE(out->equals(*state(0, 1, 3)));
    out->release();
    const auto& made = *clone;
    EXPECT_EQ(typeid(made), typeid(*set.get()));
    clone->unlock(k);
}

TEST_P(ExactSetTest, TableGrowsAndKeepsFindingEveryEntry) {
    const int n = 9000;  // beyond twice the 4096 first buckets
    for (int v = 0; v < n; ++v) add(state(v % 2, v, 5));
    EXPECT_EQ(set->size(), n);
    EXPECT_EQ(set->bucketCount(), 8192u);
    for (int v = 0; v < n; v += 7) ASSERT_TRUE(set->covers(state(v % 2, v, 5))) << v;
    EXPECT_FALSE(set->covers(state(1, 0, 5)));
}

TEST_P(ExactSetTest, StatesOfAnotherLayoutAreRefused) {
    add(state(0, 1, 5));
    VariableInfo::resetAll();
    build(3, 2, 2, 3);
    GlobalState* other = system->initialState();
    EXPECT_THROW(set->add(other, false, &key), Bug);
    EXPECT_THROW(set->covers(other), Bug);
    other->release();
}

std::string kindName(const ::testing::TestParamInfo<Kind>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Copied, ExactSetTest, ::testing::ValuesIn(COPIED_KINDS), kindName);
INSTANTIATE_TEST_SUITE_P(Reduced, ExactSetTest, ::testing::ValuesIn(REDUCED_KINDS), kindName);
INSTANTIATE_TEST_SUITE_P(Copied, DominatingSetTest, ::testing::ValuesIn(COPIED_KINDS), kindName);
INSTANTIATE_TEST_SUITE_P(Reduced, DominatingSetTest, ::testing::ValuesIn(REDUCED_KINDS), kindName);

TEST_F(StateSetTest, StorageSetRebuildsItsStoragesWhenReduceChanges) {
    StorageStateSet set;
    configure(set, false);
    Key k;
    set.add(state(0, 1, 5), false, &k);
    bool reduce = true;
    set.set(pipeline::keys::REDUCE, &reduce);
    EXPECT_EQ(set.size(), 0);
    set.init();
    EXPECT_EQ(set.add(state(0, 1, 5), false, &k), 1);
    EXPECT_EQ(set.add(state(0, 1, 4), false, &k), 0);
}

TEST_F(StateSetTest, SharedSetStoresEqualComponentsOnce) {
    SharedStateSet set;
    configure(set, false);
    // Bytes of the shared copies, apart from entries and the table.
    const auto shared = [&] { return set.memoryBytes() - set.AbstractStateSet::memoryBytes(); };
    Key k;
    set.add(state(0, 1, 5), false, &k);
    const size_t first = shared();
    set.add(state(0, 1, 9, 3), false, &k);  // a new zone only
    const size_t newZone = shared() - first;
    set.add(state(0, 2, 5), false, &k);  // a new integer vector only
    const size_t newIntegers = shared() - first - newZone;
    EXPECT_GT(newZone, 0u);
    EXPECT_GT(newIntegers, 0u);
    EXPECT_LT(newIntegers, newZone);
    set.add(state(0, 2, 9, 3), false, &k);  // nothing new but the entry
    EXPECT_EQ(shared(), first + newZone + newIntegers);
}

class HullSetTest : public StateSetTest {
public:
    void SetUp() override {
        StateSetTest::SetUp();
        hull = std::make_unique<ConvexHullStateSet>();  // once the tables are filled
        configure(*hull, false);
    }
    void TearDown() override {
        hull.reset();
        StateSetTest::TearDown();
    }
    std::unique_ptr<ConvexHullStateSet> hull;
    ConvexHullStateSet& set() { return *hull; }
    Key key = nullptr;
};

TEST_F(HullSetTest, DisjointZoneIsNewAndEnlargesTheHull) {
    GlobalState* low = state(0, 1, 2);
    bound(low, 0, 1, 0);  // x1 in [0, 2]
    GlobalState* high = state(0, 1, 9);
    bound(high, 0, 1, -7);  // x1 in [7, 9]
    ASSERT_EQ(set().add(low, true, &key), 3);
    const Key waiting = key;
    key = nullptr;
    // The hull of both comes back in the state; the entry is already waiting.
    EXPECT_EQ(set().add(high, true, &key), 1);
    EXPECT_EQ(key, nullptr);
    GlobalState* hull = state(0, 1, 9);
    bound(hull, 0, 1, 0);
    EXPECT_TRUE(high->equals(*hull));
    EXPECT_TRUE(decoded(set(), waiting)->equals(*hull));
    GlobalState* middle = state(0, 1, 5);
    bound(middle, 0, 1, -4);
    EXPECT_TRUE(set().covers(middle));
    EXPECT_EQ(set().add(middle, true, &key), 0);
    EXPECT_EQ(set().size(), 1);
}

TEST_F(HullSetTest, SupersetReplacesTheZoneAndUnwaitedEntriesGetAKey) {
    ASSERT_EQ(set().add(state(0, 1, 3), false, &key), 1);
    EXPECT_EQ(set().add(state(0, 1, 3), false, &key), 0);
    EXPECT_EQ(set().add(state(0, 1, 6), true, &key), 3);
    EXPECT_TRUE(decoded(set(), key)->equals(*state(0, 1, 6)));
    EXPECT_EQ(set().add(state(1, 1, 6), false, &key), 1);
    EXPECT_EQ(set().size(), 2);
    EXPECT_TRUE(set().covers(state(0, 1, 4)));
    EXPECT_FALSE(set().covers(state(0, 1, 7)));
}

TEST_F(HullSetTest, CloneAndClearKeepTheLayout) {
    GlobalState* s = state(1, 3, 4);
    s->traceIndex = 5;
    s->getMetaVariables()[1] = -9;
    auto clone = set().cloneEmpty();
    ASSERT_EQ(clone->add(s, true, &key), 3);
    GlobalState* out = system->newState();
    clone->decode(key, out);
    EXPECT_TRUE(out->equals(*s));
    EXPECT_EQ(out->traceIndex, 5);
    EXPECT_EQ(out->getMetaVariables()[1], -9);
    out->release();
    clone->clear();
    EXPECT_EQ(clone->size(), 1);  // locked
    clone->unlock(key);
    EXPECT_EQ(clone->size(), 1);  // unlocked but stored
    clone->clear();
    EXPECT_EQ(clone->size(), 0);
}

// The table alone: buckets by the top hash bits, split by the next bit.
struct Item {
    Item* next;
    uint32_t hash;
};

TEST(HashTableTest, BucketsByTopBitsAndSplitsWhenDoubling) {
    HashTable<Item> table;
    std::vector<Item> items(8193);
    for (size_t i = 0; i < items.size(); ++i) items[i].hash = uint32_t(i) << 19;  // 13 top bits vary
    items[1].hash = 0x00100000;  // top 12 bits 001, next bit 0
    items[2].hash = 0x00180000;  // top 12 bits 001, next bit 1
    table.insert(&items[1]);
    table.insert(&items[2]);
    EXPECT_EQ(table.first(0x00100000), &items[2]);  // pushed on the front
    EXPECT_EQ(items[2].next, &items[1]);
    for (size_t i = 3; i < items.size(); ++i) table.insert(&items[i]);
    table.insert(&items[0]);
    EXPECT_EQ(table.size(), 8193u);
    EXPECT_EQ(table.bucketCount(), 8192u);
    EXPECT_EQ(table.first(0x00100000), &items[1]);
    EXPECT_EQ(items[1].next, nullptr);
    EXPECT_EQ(table.first(0x00180000), &items[2]);
    EXPECT_TRUE(table.unlink(&items[2]));
    EXPECT_FALSE(table.unlink(&items[2]));
    EXPECT_EQ(table.first(0x00180000), &items[3]);  // 3 << 19 shares its bucket
    size_t found = 0;
    for (uint32_t b = 0; b < table.bucketCount(); ++b)
        for (Item* e = table.bucket(b); e != nullptr; e = e->next) ++found;
    EXPECT_EQ(found, 8192u);
}

}  // namespace
