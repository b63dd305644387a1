// The value-array storages: immediate words and packed entries of the
// compressed encoding, round trips, the hash tag, and table growth.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/exceptions.h"
#include "dbm/dbm.h"
#include "storage/discrete_storage.h"

using storage::CompressIntStorage;
using storage::CopyIntStorage;
using storage::DiscreteHandle;
using storage::DiscreteStorage;
using storage::LINK_WORDS;
using Values = std::vector<int32_t>;

namespace {

// Hashes the raw words of the array, so equal arrays get equal hashes, which store() needs to find
// an entry again.
uint32_t hashOf(const Values& v) {
    return hashWords(reinterpret_cast<const uint32_t*>(v.data()), uint32_t(v.size()), 0);
}

// An entry's handle is non-zero with its two low bits clear. The immediate words listed below end
// in binary 01 or 10, and 0 is the handle of the empty array.
bool isEntry(DiscreteHandle h) { return h != 0 && (h & 3) == 0; }

class DiscreteStorageTest : public ::testing::Test {
protected:
    // Words the allocator handed out while `action` ran; nothing is freed.
    template <class Action>
    uint64_t wordsTakenBy(Action action) {
        // One-word markers bracket what the action takes: if it takes 5 words, the markers lie 6
        // apart, less 1 for the first marker itself. This holds only while both markers are bumped
        // from one pool and no freed single word is waiting for reuse.
        uint32_t* before = allocator.allocate(1);
        action();
        return uint64_t(allocator.allocate(1) - before) - 1;
    }

    // The buffer is one value longer than needed, so there is an address to write to even for
    // capacity 0. The result is cut to the count decode() returns, so a wrong count shows up as a
    // wrong length.
    Values decoded(const DiscreteStorage& s, DiscreteHandle h, size_t capacity) {
        Values out(capacity + 1, 0x5A5A5A5A);
        out.resize(s.decode(out.data(), h));
        return out;
    }

    // As a fixture member it outlives the storages built on it, which are locals of the test
    // bodies.
    DataAllocator allocator;
};

// A word of 0 can mean "entry" because the empty array, whose handle really is 0, is not among the
// cases.
struct ImmediateCase {
    Values values;
    uint32_t word;  // 0: stored in an entry
};

TEST_F(DiscreteStorageTest, CompressedFormsOfSmallArrays) {
    // A single value sits at bit 6 as 22 signed bits: 5 gives 5 << 6 | 0xE = 0x14E. Zeros keep
    // only their count: 3 << 2 | 1 = 0xD. With 2-bit fields the count starts at bit 4 and the
    // fields at bit 8, first value lowest: {1, 0, -2} gives 0x21 << 8 | 3 << 4 | 6 = 0x2136. With
    // 4-bit fields the values start at bit 7, so six of them take bits 7 to 30 and a seventh no
    // longer fits.
    const ImmediateCase cases[] = {
        {{5}, 0x14E},
        {{-1}, 0xFFFFFFCE},
        {{0}, 0xE},
        {{0x1FFFFF}, 0x07FFFFCE},    // largest single value
        {{-0x200000}, 0xF800000E},   // smallest single value
        {{0x200000}, 0},
        {{0, 0, 0}, 0xD},
        {Values(23, 0), 0x5D},
        {Values(24, 0), 0},
        {{1, 0, -2}, 0x2136},        // 2-bit fields, count 3
        {{0, -1}, 0xC26},            // not all zero
        {Values(12, -1), 0xFFFFFFC6},
        {Values(13, -1), 0},
        {{1, 2, 3, 4}, 0x2190CA},    // 4-bit fields
        {{7, -8, 0, 0, 0, 1}, 0x080043EA},
        {{7, 0, 0, 0, 0, 0, 0}, 0},
        {{127, -128, 5}, 0x01601FFE},  // 8-bit fields
        {{127, 128}, 0},
        {{0, 0, 0, 1}, 0x4046},
    };
    CompressIntStorage s(allocator, 0);
    uint32_t entries = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        const DiscreteHandle h = s.store(c.values.data(), uint32_t(c.values.size()), hashOf(c.values));
        if (c.word == 0) {
            EXPECT_TRUE(isEntry(h));
            ++entries;
        } else {
            EXPECT_EQ(h, DiscreteHandle(c.word));
        }
        // Immediate words live in the handle alone, so only the cases with word 0 raise the size.
        EXPECT_EQ(s.size(), entries);
        EXPECT_EQ(decoded(s, h, c.values.size()), c.values);
        EXPECT_TRUE(s.equals(c.values.data(), uint32_t(c.values.size()), h));
        Values other = c.values;
        // Flipping the lowest bit of the last value leaves the rest equal, so equals() must
        // compare up to the end. The check after it passes the same data with a shorter count.
        other.back() ^= 1;
        EXPECT_FALSE(s.equals(other.data(), uint32_t(other.size()), h));
        EXPECT_FALSE(s.equals(c.values.data(), uint32_t(c.values.size()) - 1, h));
        // Storing again finds it and stores nothing new.
        EXPECT_EQ(s.store(c.values.data(), uint32_t(c.values.size()), hashOf(c.values)), h);
        EXPECT_EQ(s.size(), entries);
    }
}

TEST_F(DiscreteStorageTest, EmptyArrayIsHandleZeroInBothKinds) {
    for (int kind : {0, 1}) {
        auto s = storage::makeDiscreteStorage(allocator, 0, kind);
        // Supplies an address to go with length 0. Its value matters in the last check, where a
        // single 0 must not equal the empty array.
        const int32_t none = 0;
        const uint64_t words = wordsTakenBy([&] { EXPECT_EQ(s->store(&none, 0, 42), 0u); });
        EXPECT_EQ(words, 0u);
        EXPECT_EQ(decoded(*s, 0, 0), Values{});
        EXPECT_TRUE(s->equals(&none, 0, 0));
        EXPECT_FALSE(s->equals(&none, 1, 0));
    }
}

// Entry sizes show the field width each range of values gets.
TEST_F(DiscreteStorageTest, EntrySizesFollowTheFieldWidth) {
    struct Case {
        int32_t low, high;  // values alternate between the two
        uint32_t n;
        uint64_t dataWords;  // packed words plus the count word when long
    };
    // Fields are signed and take the narrowest width that holds both values. 24 values in 0..1
    // need 2 bits each, 48 bits or 2 words; 0x8000 is past the signed 16-bit range, so 24 values
    // take 24 words. 0x7FF fields of 2 bits round up to 128 words, and at 0x800 values the count
    // moves to a word of its own. The arrays are too long for an immediate word.
    const Case cases[] = {
        {0, 1, 24, 2},        {-2, 1, 40, 3},     {-8, 7, 24, 3},      {-128, 127, 24, 6},
        {-0x8000, 0x7FFF, 24, 12}, {0, 0x8000, 24, 24},  {-1, 0, 0x7FF, 128},
        {-1, 0, 0x800, 1 + 128},   {0, 0x7FFFFFFF, 30, 30},
    };
    CompressIntStorage s(allocator, 0);
    for (const auto& c : cases) {
        Values v(c.n);
        for (uint32_t i = 0; i < c.n; ++i) v[i] = i % 2 == 0 ? c.high : c.low;
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " x" << c.n);
        DiscreteHandle h = 0;
        // Each case must be an array not stored before, since finding an existing entry would take
        // no words.
        const uint64_t words = wordsTakenBy([&] { h = s.store(v.data(), c.n, hashOf(v)); });
        EXPECT_EQ(words, LINK_WORDS + 1 + c.dataWords);
        EXPECT_EQ(decoded(s, h, c.n), v);
    }
}

TEST_F(DiscreteStorageTest, CopiedEntriesHoldTheValues) {
    CopyIntStorage s(allocator, 0);
    // 0x7FFF is the largest count kept without an extra word; 0x8000 takes one more.
    for (uint32_t n : {1u, 5u, 0x7FFFu, 0x8000u}) {
        Values v(n);
        // The unsigned product wraps modulo 2^32. The multiplier is odd, so the values of one
        // array all differ, and many need the full 32 bits.
        for (uint32_t i = 0; i < n; ++i) v[i] = int32_t(i * 2654435761u);
        DiscreteHandle h = 0;
        const uint64_t words = wordsTakenBy([&] { h = s.store(v.data(), n, hashOf(v)); });
        EXPECT_EQ(words, LINK_WORDS + 1 + (n > 0x7FFF ? 1 : 0) + n) << n;
        EXPECT_TRUE(isEntry(h));
        EXPECT_EQ(decoded(s, h, n), v) << n;
    }
    const int32_t five = 5;
    EXPECT_TRUE(isEntry(s.store(&five, 1, 7)));  // no immediates when copying
}

// Random arrays of every size class and magnitude, all hashed alike so that
// every lookup walks one long chain where only the data tell them apart.
TEST_F(DiscreteStorageTest, RandomArraysRoundTripInBothKinds) {
    // Each mask bounds the magnitude of one array, so the set covers the zero-only form and fields
    // from 2 to 32 bits.
    const uint32_t masks[] = {0, 1, 3, 7, 0x7F, 0xFF, 0x7FFF, 0xFFFF, 0x1FFFFF, 0xFFFFFFFF};
    for (int kind : {0, 1}) {
        for (uint32_t hash : {0u, 0x9E370000u}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " hash " << hash);
            auto s = storage::makeDiscreteStorage(allocator, 0, kind);
            std::mt19937 rng(kind * 7 + hash);
            std::vector<Values> arrays;
            for (int k = 0; k < 600; ++k) {
                // Every 50th array has 0x801 to 0x804 values, enough to need the separate count
                // word; the others have 0 to 39, so empty arrays occur too.
                const uint32_t n = k % 50 == 0 ? 0x801 + rng() % 4 : rng() % 40;
                const uint32_t mask = masks[rng() % std::size(masks)];
                Values v(n);
                // Half of the values are shifted down by mask >> 1 to get negatives: mask 7 gives
                // 0..7 or -3..4.
                for (auto& x : v) x = int32_t((rng() & mask) - (rng() % 2 != 0 ? mask >> 1 : 0));
                arrays.push_back(v);
            }
            std::vector<DiscreteHandle> handles;
            for (const auto& v : arrays) {
                const DiscreteHandle h = s->store(v.data(), uint32_t(v.size()), hash);
                ASSERT_EQ(decoded(*s, h, v.size()), v);
                handles.push_back(h);
            }
            for (size_t k = 0; k < arrays.size(); ++k) {
                const Values& v = arrays[k];
                const uint32_t n = uint32_t(v.size());
                // By now the chain holds the other arrays as well, and the lookup must still
                // return the handle of the first store.
                ASSERT_EQ(s->store(v.data(), n, hash), handles[k]);
                EXPECT_TRUE(s->equals(v.data(), n, handles[k]));
                // A later array that differs answers false against this handle.
                const Values& w = arrays[(k + 1) % arrays.size()];
                // Neighbours can coincide, for example when both are empty, and must then compare
                // equal.
                if (w != v) {
                    EXPECT_FALSE(s->equals(w.data(), uint32_t(w.size()), handles[k]));
                }
                if (n > 0) {
                    Values changed = v;
                    int32_t& x = changed[rng() % n];
                    // The step is 1 to 1000, never 0 modulo 2^32, so the value is certain to
                    // change even if the sum wraps.
                    x = int32_t(uint32_t(x) + 1 + rng() % 1000);
                    EXPECT_FALSE(s->equals(changed.data(), n, handles[k]));
                }
            }
        }
    }
}

TEST_F(DiscreteStorageTest, HashTagRejectsEntriesOfTheSameBucket) {
    // 1000 needs 16-bit fields and 30 of them fit no immediate word, so both kinds have to make an
    // entry.
    const Values v(30, 1000);
    for (int kind : {0, 1}) {
        auto owned = storage::makeDiscreteStorage(allocator, 0, kind);
        // size() is reached through CopyIntStorage for both kinds. The cast is not checked at run
        // time, so a kind added to this loop must derive from that class.
        auto& s = static_cast<CopyIntStorage&>(*owned);
        // With 0x10000 buckets the low 16 bits of the hash pick the bucket, here 7, and the upper
        // bits supply the tag, here 1.
        const DiscreteHandle a = s.store(v.data(), 30, 0x00010007);
        // Same bucket, other tag: the equal data are never looked at.
        const DiscreteHandle b = s.store(v.data(), 30, 0x00020007);
        // Same tag, other bucket: not in the chain walked.
        const DiscreteHandle c = s.store(v.data(), 30, 0x00010008);
        EXPECT_NE(a, b);
        EXPECT_NE(a, c);
        EXPECT_EQ(s.size(), 3u);
        // Entry a holds the same data in the same chain, yet b is returned. A caller must
        // therefore pass the same hash for the same array, or it gets a second entry.
        EXPECT_EQ(s.store(v.data(), 30, 0x00020007), b);
        EXPECT_EQ(s.size(), 3u);
    }
}

// The table doubles when its entries outnumber its buckets >> shift, and
// every entry stays findable across the redistribution.
TEST_F(DiscreteStorageTest, TableGrowsAndKeepsEveryEntry) {
    for (int kind : {0, 1}) {
        for (uint32_t shift : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " shift " << shift);
            auto owned = storage::makeDiscreteStorage(allocator, shift, kind);
            auto& s = static_cast<CopyIntStorage&>(*owned);
            // 0x10000 entries for shift 0, 0x8000 for shift 1. The total stays below the next
            // doubling, so the bucket count changes once.
            const uint32_t trigger = 0x10000 >> shift;  // the entry that doubles the table
            const uint32_t total = trigger + 5000;
            std::vector<DiscreteHandle> handles(total);
            // The first value makes each array distinct; the second needs 32 bits, which keeps the
            // pair out of an immediate word.
            auto values = [](uint32_t i) { return Values{int32_t(i), 0x12345678}; };
            for (uint32_t i = 0; i < total; ++i) {
                const Values v = values(i);
                handles[i] = s.store(v.data(), 2, hashOf(v));
                ASSERT_EQ(s.bucketCount(), i + 1 < trigger ? 0x10000u : 0x20000u) << i;
            }
            EXPECT_EQ(s.size(), total);
            for (uint32_t i = 0; i < total; ++i) {
                const Values v = values(i);
                // The handles are those from before the doubling, so growth may relink entries but
                // must not move them.
                ASSERT_EQ(s.store(v.data(), 2, hashOf(v)), handles[i]) << i;
                ASSERT_EQ(decoded(s, handles[i], 2), v) << i;
            }
            EXPECT_EQ(s.size(), total);
        }
    }
}

TEST_F(DiscreteStorageTest, FactoryKindsAndNames) {
    // The temporary storage lives until the end of the full expression, so it still exists while
    // its name is compared.
    EXPECT_STREQ(storage::makeDiscreteStorage(allocator, 0, 0)->name(), "Copy integers");
    auto compressing = storage::makeDiscreteStorage(allocator, 0, 1);
    EXPECT_STREQ(compressing->name(), "Compress integers");
    EXPECT_NE(dynamic_cast<CompressIntStorage*>(compressing.get()), nullptr);
    // Kinds other than 0 and 1 are refused, and so is a shift of 2.
    EXPECT_THROW(storage::makeDiscreteStorage(allocator, 0, 2), Bug);
    EXPECT_THROW(storage::makeDiscreteStorage(allocator, 0, -1), Bug);
    EXPECT_THROW(storage::makeDiscreteStorage(allocator, 2, 0), Bug);
}

}  // namespace
