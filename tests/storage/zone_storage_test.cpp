// The zone storages of every kind: round trips, equality and relation on the
// stored form against the plain matrices, reference counts and unlinking,
// the hash tag, and table growth.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "base/exceptions.h"
#include "dbm/dbm.h"
#include "storage/zone_storage.h"

using storage::AbstractZoneStorage;
using storage::ZoneHandle;
using storage::ZoneStorage;
using Matrix = std::vector<RawBound>;

namespace {

// The factory accepts kinds 0 to 4. The loops below run over this count, so a new kind must raise
// it, along with the name table and the kind that must throw.
constexpr int KINDS = 5;

// A raw bound is twice the constant, with the low bit set when the bound itself is allowed: x <= 7
// is 15 and x < 7 is 14. A smaller raw number is thus a tighter bound.
RawBound le(int32_t v) { return 2 * v + 1; }
RawBound lt(int32_t v) { return 2 * v; }

// Finds the side of a square matrix by counting up: for 9 bounds it stops at 3. Integer steps
// avoid the rounding of a square root.
uint32_t dimOf(const Matrix& z) {
    uint32_t dim = 1;
    while (dim * dim < z.size()) ++dim;
    return dim;
}

// Covers the whole matrix, so equal zones hash alike. store() relies on that to share one entry
// between them.
uint32_t hashOf(const Matrix& z) {
    return hashWords(reinterpret_cast<const uint32_t*>(z.data()), uint32_t(z.size()), 0);
}

// Applies a tightening only when the zone stays non-empty.
void tryTighten(Matrix& z, uint32_t dim, uint32_t i, uint32_t j, RawBound c) {
    // The tightening runs on a copy, so z keeps its old contents when dbmTighten reports an empty
    // zone.
    Matrix t = z;
    if (dbmTighten(t.data(), dim, i, j, c)) z = t;
}

// A closed zone reached the way exploration reaches them: resets, delays and
// guards over differences, with constants up to `range`.
Matrix randomZone(std::mt19937& rng, uint32_t dim, int32_t range) {
    Matrix z(size_t(dim) * dim);
    dbmInitOrigin(z.data(), dim);
    // Dimension 1 has no clock besides the reference, and clock() below would take a remainder by
    // 0.
    if (dim == 1) return z;
    auto value = [&] { return int32_t(rng() % uint32_t(range + 1)); };
    // Yields 1 to dim - 1, since index 0 is the reference and is never reset or guarded as a
    // clock.
    auto clock = [&] { return 1 + rng() % (dim - 1); };
    for (uint32_t step = 0; step < 3 * dim; ++step) {
        switch (rng() % 4) {
        case 0: dbmDelay(z.data(), dim); break;
        case 1: dbmAssign(z.data(), dim, clock(), value() / 4); break;
        case 2: {
            const uint32_t k = clock();
            const int32_t v = value();
            // An upper guard, x <= v or x < v + 1. The strict one uses v + 1 so that v = 0 does
            // not ask for x < 0, which no zone can meet.
            tryTighten(z, dim, k, 0, rng() % 2 ? le(v) : lt(v + 1));
            break;
        }
        default: {
            const uint32_t i = rng() % dim, j = clock();
            // The diagonal is left alone. The break leaves the switch, so this step is spent
            // without a change.
            if (i == j) break;
            // Centres the constant on 0: range 60 gives -30 to 30. With i = 0 a negative constant
            // is a lower bound, for example -30 means clock j is at least 30.
            const int32_t v = value() - range / 2;
            tryTighten(z, dim, i, j, rng() % 2 ? le(v) : lt(v));
            break;
        }
        }
    }
    // About half of the zones end with a delay, which drops the upper bounds of the clocks, so
    // unbounded entries are well represented.
    if (rng() % 2) dbmDelay(z.data(), dim);
    return z;
}

// Zones around `base`: itself, tighter, looser and unrelated ones, so that
// every relation occurs between members.
std::vector<Matrix> family(std::mt19937& rng, const Matrix& base, int32_t range) {
    // The dimension must be at least 2, because clocks are drawn with a remainder by dim - 1.
    const uint32_t dim = dimOf(base);
    std::vector<Matrix> zones{base};
    // Takes up to three upper guards, skipping those that would empty the zone. If none of them
    // cuts anything off, this member equals the base.
    Matrix tighter = base;
    for (int k = 0; k < 3; ++k)
        tryTighten(tighter, dim, 1 + rng() % (dim - 1), 0, le(int32_t(rng() % uint32_t(range + 1))));
    zones.push_back(tighter);
    // Delaying or releasing a clock only adds points, so these two members contain the base.
    Matrix delayed = base;
    dbmDelay(delayed.data(), dim);
    zones.push_back(delayed);
    Matrix released = base;
    dbmReleaseClock(released.data(), dim, 1 + rng() % (dim - 1));
    zones.push_back(released);
    zones.push_back(randomZone(rng, dim, range));
    return zones;
}

class ZoneStorageTest : public ::testing::Test {
protected:
    // The storage borrows the fixture's allocator and is destroyed at the end of the test body,
    // before that allocator.
    std::unique_ptr<ZoneStorage> make(int kind, uint32_t shift = 0) {
        return storage::makeZoneStorage(allocator, shift, kind);
    }
    // Gives access to size() and bucketCount(). The cast is unchecked, so each kind the factory
    // makes must derive from AbstractZoneStorage.
    static AbstractZoneStorage& table(ZoneStorage& s) { return static_cast<AbstractZoneStorage&>(s); }

    Matrix decoded(const ZoneStorage& s, ZoneHandle h, uint32_t dim) {
        // The matrix starts out filled with a pattern, so a cell that decode() fails to write,
        // such as a diagonal the kind does not store, makes the comparison fail.
        Matrix out(size_t(dim) * dim, 0x5A5A5A5A);
        const uint32_t got = s.decode(out.data(), h);
        EXPECT_EQ(got, dim);
        return out;
    }

    DataAllocator allocator;
};

// Random zones of many dimensions and magnitudes (some beyond 16 bits) in
// every kind: decoding gives the matrix back, and equality and relation on
// the stored form answer what they answer on the plain matrices.
TEST_F(ZoneStorageTest, StoredFormAgreesWithThePlainMatrix) {
    const uint32_t dims[] = {2, 3, 4, 5, 7, 11, 14, 17, 24};
    // A constant of 20000 has the raw bound 40001, beyond the signed 16-bit range, so kinds that
    // use 16-bit values must also cope with zones that do not fit.
    const int32_t ranges[] = {3, 60, 20000};
    for (int kind = 0; kind < KINDS; ++kind) {
        auto s = make(kind);
        std::mt19937 rng(kind + 1);
        std::map<ZoneRelation, int> seen;
        for (uint32_t dim : dims) {
            for (int32_t range : ranges) {
                for (int round = 0; round < 6; ++round) {
                    SCOPED_TRACE(testing::Message() << s->name() << " dim " << dim << " range "
                                                    << range << " round " << round);
                    const auto zones = family(rng, randomZone(rng, dim, range), range);
                    std::vector<ZoneHandle> handles;
                    for (const auto& z : zones) {
                        // Members that happen to be equal get the same handle and add a reference
                        // to it.
                        handles.push_back(s->store(z.data(), dim, hashOf(z)));
                        ASSERT_EQ(decoded(*s, handles.back(), dim), z);
                    }
                    for (const auto& a : zones) {
                        for (size_t b = 0; b < zones.size(); ++b) {
                            // The argument order matters: both calls relate a to member b, and
                            // swapping one of them would exchange the two inclusion answers.
                            const ZoneRelation expected = dbmCompare(a.data(), dim, zones[b].data());
                            ASSERT_EQ(s->relation(a.data(), dim, handles[b]),
                                      expected)
                                << "between members " << (&a - zones.data()) << " and " << b;
                            EXPECT_EQ(s->equals(a.data(), dim, handles[b]), expected == Equal);
                            ++seen[expected];
                        }
                    }
                    // One release for each store, also for handles that occur twice, brings the
                    // counts to 0 and lets the size check below hold.
                    for (ZoneHandle h : handles) s->release(h);
                }
            }
        }
        // The families exercised every answer.
        EXPECT_EQ(seen.size(), 4u) << s->name();
        EXPECT_EQ(table(*s).size(), 0u) << s->name();
    }
}

// Graph zones keep their decoded matrices for later relations. A released
// entry's words come back for the next zone of that size: the relation must
// then be that of the new zone, never of the one decoded before.
TEST_F(ZoneStorageTest, RelationsFollowAZoneStoredWhereAReleasedOneWas) {
    for (int kind = 3; kind < KINDS; ++kind) {
        auto s = make(kind);
        std::mt19937 rng(kind + 40);
        int reused = 0;
        for (int round = 0; round < 400; ++round) {
            const uint32_t dim = 3 + rng() % 4;
            const auto zones = family(rng, randomZone(rng, dim, 12), 12);
            const ZoneHandle first = s->store(zones[0].data(), dim, hashOf(zones[0]));
            // The answers are ignored. The calls make the storage decode this zone, so there is a
            // matrix that could go stale after the release.
            for (const auto& a : zones) s->relation(a.data(), dim, first);
            s->release(first);
            for (size_t k = 1; k < zones.size(); ++k) {
                const ZoneHandle h = s->store(zones[k].data(), dim, hashOf(zones[k]));
                // Counts the stores that got the released entry's address again, which happens
                // only if the new entry takes the same number of words.
                reused += h == first;
                for (const auto& a : zones)
                    ASSERT_EQ(s->relation(a.data(), dim, h), dbmCompare(a.data(), dim, zones[k].data()))
                        << s->name() << " round " << round;
                s->release(h);
            }
        }
        // Without address reuse the comparisons above would prove nothing, so a minimum is
        // required: more than 100 of the 1600 stores.
        EXPECT_GT(reused, 100) << s->name();
        EXPECT_EQ(table(*s).size(), 0u);
    }
}

TEST_F(ZoneStorageTest, DimensionOneIsNeverStored) {
    // The only zone of dimension 1 is this single bound, so a null handle is enough to stand for
    // it and no entry is needed.
    const RawBound origin[] = {RAW_LE_ZERO};
    for (int kind = 0; kind < KINDS; ++kind) {
        auto s = make(kind);
        EXPECT_EQ(s->store(origin, 1, 99), nullptr);
        EXPECT_EQ(table(*s).size(), 0u);
        EXPECT_EQ(decoded(*s, nullptr, 1), Matrix{RAW_LE_ZERO});
        EXPECT_EQ(s->relation(origin, 1, nullptr), Equal);
        EXPECT_TRUE(s->equals(origin, 1, nullptr));
        // Releasing the null handle must be accepted, so callers need no special case for
        // dimension 1.
        s->release(nullptr);
    }
}

TEST_F(ZoneStorageTest, ZonesOfOtherDimensionsAreDifferent) {
    std::mt19937 rng(5);
    const Matrix small = randomZone(rng, 3, 10), large = randomZone(rng, 4, 10);
    for (int kind = 0; kind < KINDS; ++kind) {
        auto s = make(kind);
        // The small matrix has 9 bounds and the stored zone has dimension 4, so the dimensions
        // must be compared before the bounds.
        const ZoneHandle h = s->store(large.data(), 4, 1);
        EXPECT_EQ(s->relation(small.data(), 3, h), Different) << s->name();
        EXPECT_FALSE(s->equals(small.data(), 3, h)) << s->name();
    }
}

TEST_F(ZoneStorageTest, EqualZonesShareOneCountedEntry) {
    std::mt19937 rng(9);
    const Matrix z = randomZone(rng, 6, 30);
    for (int kind = 0; kind < KINDS; ++kind) {
        SCOPED_TRACE(kind);
        auto s = make(kind);
        const ZoneHandle h = s->store(z.data(), 6, hashOf(z));
        EXPECT_EQ(AbstractZoneStorage::references(h), 1u);
        Matrix copy = z;  // equal contents at another address
        EXPECT_EQ(s->store(copy.data(), 6, hashOf(z)), h);
        EXPECT_EQ(AbstractZoneStorage::references(h), 2u);
        EXPECT_EQ(table(*s).size(), 1u);
        // With two references the first release only lowers the count; the entry leaves the table
        // when the count reaches 0.
        s->release(h);
        EXPECT_EQ(AbstractZoneStorage::references(h), 1u);
        EXPECT_EQ(s->store(z.data(), 6, hashOf(z)), h);
        s->release(h);
        s->release(h);
        EXPECT_EQ(table(*s).size(), 0u);
        // The entry went back to the allocator with its exact size: storing
        // it again takes the same words.
        EXPECT_EQ(s->store(z.data(), 6, hashOf(z)), h);
        // The count starts again at 1 and keeps nothing from the entry's earlier life.
        EXPECT_EQ(AbstractZoneStorage::references(h), 1u);
    }
}

TEST_F(ZoneStorageTest, CountStaysAtItsLimit) {
    std::mt19937 rng(3);
    const Matrix z = randomZone(rng, 3, 10);
    for (int kind = 0; kind < KINDS; ++kind) {
        auto s = make(kind);
        ZoneHandle h = nullptr;
        // The first store makes the entry with count 1 and the others find it, so 0xFFFF stores
        // bring the count exactly to its limit.
        for (uint32_t k = 0; k < 0xFFFF; ++k) h = s->store(z.data(), 3, 17);
        EXPECT_EQ(AbstractZoneStorage::references(h), 0xFFFFu);
        EXPECT_EQ(s->store(z.data(), 3, 17), h);
        EXPECT_EQ(AbstractZoneStorage::references(h), 0xFFFFu);
        // At the limit the real number of references is no longer known, so a release must not
        // lower the count. The entry then stays in the table although its holders let go.
        s->release(h);
        EXPECT_EQ(AbstractZoneStorage::references(h), 0xFFFFu);
        EXPECT_EQ(table(*s).size(), 1u);
    }
}

// Three zones in one chain, released in every order: the others stay
// findable whether the leaving one was first, in the middle or last.
TEST_F(ZoneStorageTest, ReleaseUnlinksFromAnyChainPosition) {
    std::mt19937 rng(11);
    std::vector<Matrix> zones;
    // The three zones must differ, since equal ones would share an entry and the chain would be
    // shorter.
    while (zones.size() < 3) {
        Matrix z = randomZone(rng, 4, 20);
        if (std::find(zones.begin(), zones.end(), z) == zones.end()) zones.push_back(z);
    }
    const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int kind = 0; kind < KINDS; ++kind) {
        for (const auto& order : orders) {
            auto s = make(kind);
            std::vector<ZoneHandle> handles;
            // One hash for the three zones puts them in the same bucket with the same tag, so only
            // their contents tell them apart.
            for (const auto& z : zones) handles.push_back(s->store(z.data(), 4, 0x7777));
            std::vector<bool> live(3, true);
            for (int leaving : order) {
                s->release(handles[leaving]);
                live[leaving] = false;
                for (int k = 0; k < 3; ++k) {
                    if (!live[k]) continue;
                    // Storing a live zone again must find its entry, which raises the count to 2;
                    // the release after it restores 1, so the zone's own turn still removes it.
                    ASSERT_EQ(s->store(zones[k].data(), 4, 0x7777), handles[k]) << kind;
                    s->release(handles[k]);
                }
            }
            EXPECT_EQ(table(*s).size(), 0u);
        }
    }
}

TEST_F(ZoneStorageTest, HashTagRejectsEntriesOfTheSameBucket) {
    std::mt19937 rng(21);
    const Matrix z = randomZone(rng, 5, 40);
    for (int kind = 0; kind < KINDS; ++kind) {
        auto s = make(kind);
        // The low 16 bits, 0x42, pick the bucket among 0x10000, and the upper bits give the tag.
        const ZoneHandle a = s->store(z.data(), 5, 0x00010042);
        const ZoneHandle b = s->store(z.data(), 5, 0x00020042);  // same bucket, other tag
        EXPECT_NE(a, b);
        // The count of b rises although a holds the same zone in the same chain, so both store()
        // calls for a zone must bring the same hash.
        EXPECT_EQ(s->store(z.data(), 5, 0x00020042), b);
        EXPECT_EQ(AbstractZoneStorage::references(a), 1u);
        EXPECT_EQ(AbstractZoneStorage::references(b), 2u);
        EXPECT_EQ(table(*s).size(), 2u);
    }
}

// Growth moves every entry to a new bucket; the back links must follow, or
// releasing after growth would corrupt the chains.
TEST_F(ZoneStorageTest, TableGrowsAndEntriesStayFindableAndUnlinkable) {
    // Each i gives its own pair of upper bounds, so no two zones are equal: i = 1000 gives x1 <=
    // 488 and x2 <= 1.
    auto zone = [](uint32_t i) {
        Matrix z(9);
        dbmInitUnconstrained(z.data(), 3);
        // EXPECT is used because ASSERT returns without a value and cannot stand in a lambda that
        // returns a matrix.
        EXPECT_TRUE(dbmTighten(z.data(), 3, 1, 0, le(int32_t(i % 512))));
        EXPECT_TRUE(dbmTighten(z.data(), 3, 2, 0, le(int32_t(i / 512))));
        return z;
    };
    for (int kind = 0; kind < KINDS; ++kind) {
        for (uint32_t shift : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " shift " << shift);
            auto s = make(kind, shift);
            const uint32_t trigger = 0x10000 >> shift;
            // Stays below the second doubling at 0x20000 >> shift, so the table grows exactly
            // once. It is also even, which the halving below relies on.
            const uint32_t total = trigger + 3000;
            std::vector<ZoneHandle> handles(total);
            for (uint32_t i = 0; i < total; ++i) {
                const Matrix z = zone(i);
                handles[i] = s->store(z.data(), 3, hashOf(z));
                ASSERT_EQ(table(*s).bucketCount(), i + 1 < trigger ? 0x10000u : 0x20000u) << i;
            }
            // These releases come after the growth, so they unlink entries through the links it
            // rewrote.
            for (uint32_t i = 0; i < total; i += 2) s->release(handles[i]);
            EXPECT_EQ(table(*s).size(), total / 2);
            for (uint32_t i = 0; i < total; ++i) {
                const Matrix z = zone(i);
                const ZoneHandle h = s->store(z.data(), 3, hashOf(z));
                // Odd zones were kept, so the old handle returns with a second reference. Even
                // zones are new entries with count 1; their address is not checked, as freed words
                // may be handed out in another order.
                if (i % 2 == 1) {
                    ASSERT_EQ(h, handles[i]) << i;
                    ASSERT_EQ(AbstractZoneStorage::references(h), 2u) << i;
                } else {
                    ASSERT_EQ(AbstractZoneStorage::references(h), 1u) << i;
                }
                ASSERT_EQ(decoded(*s, h, 3), z);
            }
            EXPECT_EQ(table(*s).size(), total);
        }
    }
}

TEST_F(ZoneStorageTest, FactoryKindsAndNames) {
    const char* names[KINDS] = {"Simple DBM copy", "DBM copy without diagonal",
                                "DBM copy on int16 without diagonal", "DBM minimal graph reduction",
                                "DBM minimal graph reduction on int16"};
    // Each temporary storage lives until its name has been compared.
    for (int kind = 0; kind < KINDS; ++kind) EXPECT_STREQ(make(kind)->name(), names[kind]);
    EXPECT_THROW(make(5), Bug);
    EXPECT_THROW(make(-1), Bug);
}

// What the stored form is made of, seen through the encoded header: copies
// for kinds 1 and 2, 16-bit values only where allowed and possible, minimal
// graphs for kinds 3 and 4.
TEST_F(ZoneStorageTest, KindsChooseTheirEncoding) {
    // The clocks stay equal after a delay from the origin, so the one guard x1 <= 7 bounds all
    // three of them.
    Matrix z(16);
    dbmInitOrigin(z.data(), 4);
    dbmDelay(z.data(), 4);
    ASSERT_TRUE(dbmTighten(z.data(), 4, 1, 0, le(7)));  // clocks equal, x1 <= 7
    Matrix big(16);  // the same with a bound beyond 16 bits
    dbmInitOrigin(big.data(), 4);
    dbmDelay(big.data(), 4);
    // The raw bound is 2 * 40000 + 1 = 80001, above the signed 16-bit limit of 32767.
    ASSERT_TRUE(dbmTighten(big.data(), 4, 1, 0, le(40000)));
    struct Case {
        int kind;
        const Matrix* zone;
        uint32_t headKind;  // header bits 16 to 18
    };
    // In the header kind, 4 marks a minimal graph and 1 marks 16-bit values, so kind 4 gives 5 for
    // the small zone but falls back to 4 for the big one. Kind 2 likewise falls back from 1 to 0.
    const Case cases[] = {{1, &z, 0}, {2, &z, 1}, {1, &big, 0}, {2, &big, 0},
                          {3, &z, 4}, {4, &z, 5}, {3, &big, 4}, {4, &big, 4}};
    for (const auto& c : cases) {
        auto s = make(c.kind);
        const ZoneHandle h = s->store(c.zone->data(), 4, 0);
        EXPECT_EQ((h[0] >> 16) & 7, c.headKind) << c.kind;
        // The low half of the header word holds the dimension.
        EXPECT_EQ(h[0] & 0xFFFF, 4u);
        EXPECT_EQ(decoded(*s, h, 4), *c.zone);
    }
    auto simple = make(0);
    const ZoneHandle h = simple->store(z.data(), 4, 0);
    EXPECT_EQ(h[0], 4u);
    // The dimension takes the place of the first diagonal bound, and the other 15 bounds follow
    // unchanged.
    EXPECT_EQ(std::vector<uint32_t>(h + 1, h + 16), std::vector<uint32_t>(z.begin() + 1, z.end()));
}

}  // namespace
