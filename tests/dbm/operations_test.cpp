// Zone operations checked against the reference code over many random zones
// of dimensions 1 to 12, plus the cases where a slip would go unnoticed.
#include <gtest/gtest.h>

#include <set>

#include "dbm/dbm.h"
#include "reference.h"

using ref::le;
using ref::lt;
using ref::Matrix;

namespace {

// Must stay at or below 32 as long as the closure test keeps its set of touched clocks in a single
// 32-bit word.
constexpr uint32_t MAX_DIM = 12;
constexpr int ROUNDS = 60;  // zones per dimension

// Prints the raw encoding, twice the value plus one for a non-strict bound: x <= 3 appears as 7
// and x < 3 as 6.
std::string show(const Matrix& m, uint32_t dim) {
    std::string s;
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j)
            s += (m[i * dim + j] == RAW_INFINITY ? std::string("inf") : std::to_string(m[i * dim + j])) + " ";
        s += "\n";
    }
    return s;
}

// Checks the library's answer (closed or empty) against the reference.
void expectSame(const Matrix& got, bool nonEmpty, const Matrix& unclosed, uint32_t dim,
                bool emptyMark = true) {
    const auto want = ref::close(unclosed, dim);
    // A failed ASSERT leaves only this function, not the calling test. Loops over zones therefore
    // check HasFatalFailure() themselves.
    ASSERT_EQ(nonEmpty, want.has_value()) << show(unclosed, dim);
    if (want) {
        EXPECT_EQ(got, *want) << "from\n" << show(unclosed, dim) << "got\n" << show(got, dim);
    } else {
        EXPECT_TRUE(dbmIsEmpty(got.data(), dim));
        // Callers pass false for operations that may report emptiness without marking the first
        // diagonal entry. The mark -1 reads as x0 - x0 <= -1, which no valuation meets.
        if (emptyMark) {
            EXPECT_EQ(got[0], -1);
        }
    }
}

template <class Test>
void forRandomZones(uint32_t seed, Test test) {
    // The test shares this generator with zone(), so what it draws for itself shifts all later
    // zones. Adding a draw to a test changes its whole series, though it stays repeatable.
    ref::ZoneMaker maker(seed);
    for (uint32_t dim = 1; dim <= MAX_DIM; ++dim)
        for (int round = 0; round < ROUNDS; ++round) {
            SCOPED_TRACE("dim " + std::to_string(dim) + " round " + std::to_string(round));
            test(maker, dim, maker.zone(dim));
            // Only fatal failures end the loop; after a failed EXPECT the remaining zones are
            // still tried.
            if (::testing::Test::HasFatalFailure()) return;
        }
}

}  // namespace

TEST(DbmClosure, CloseAllMatchesReferenceOnArbitraryMatrices) {
    ref::ZoneMaker maker(1);
    int empties = 0;
    for (uint32_t dim = 1; dim <= MAX_DIM; ++dim)
        for (int round = 0; round < ROUNDS; ++round) {
            Matrix m(size_t(dim) * dim);
            // Raw bounds from -10 to 60 mean values from below -5 to below 30. Mostly positive
            // bounds with some negative ones give both empty and non-empty systems.
            for (auto& x : m) x = maker.below(4) == 0 ? RAW_INFINITY : RawBound(maker.between(-10, 60));
            // The random fill also wrote the diagonal, and a negative value there would make the
            // matrix empty by itself.
            for (uint32_t i = 0; i < dim; ++i) m[i * dim + i] = RAW_LE_ZERO;
            Matrix got = m;
            const bool ok = dbmCloseAll(got.data(), dim);
            empties += !ok;
            expectSame(got, ok, m, dim);
            if (HasFatalFailure()) return;
        }
    // Without an empty system the failing path of dbmCloseAll would go untested.
    EXPECT_GT(empties, 0);
}

TEST(DbmClosure, CloseViaSetAfterMarkedTighteningsMatchesReference) {
    forRandomZones(2, [](ref::ZoneMaker& maker, uint32_t dim, Matrix z) {
        if (dim < 2) return;
        // One bit per clock, all clear at the start. The set gathers marks over all tightenings of
        // the round and is then handed to dbmCloseViaSet, so it must not be reset in between.
        uint32_t touched[1] = {0};
        Matrix want = z;
        bool direct = true;
        for (uint32_t c = maker.below(4) + 1; c > 0 && direct; --c) {
            const uint32_t i = maker.below(dim), j = maker.below(dim);
            const RawBound b = RawBound(maker.between(-30, 30));
            // Recorded before the call, so that when dbmTightenMarked returns false the reference
            // already holds the constraint that caused it.
            want[i * dim + j] = std::min(want[i * dim + j], b);
            direct = dbmTightenMarked(z.data(), dim, i, j, b, touched);
        }
        // An early false claims the zone is empty, and the reference must agree. z is not closed
        // or compared after that.
        if (!direct) {
            EXPECT_TRUE(ref::isEmpty(want, dim));
            return;
        }
        const bool ok = dbmCloseViaSet(z.data(), dim, touched);
        expectSame(z, ok, want, dim, /*emptyMark=*/false);
    });
}

TEST(DbmConstraints, TightenMatchesReference) {
    forRandomZones(3, [](ref::ZoneMaker& maker, uint32_t dim, Matrix z) {
        // i and j may coincide. On the diagonal a raw bound of 1 or more changes nothing, while 0,
        // meaning x - x < 0, empties the zone.
        const uint32_t i = maker.below(dim), j = maker.below(dim);
        const RawBound c = RawBound(maker.between(-40, 40));
        Matrix want = z;
        want[i * dim + j] = std::min(want[i * dim + j], c);
        const bool ok = dbmTighten(z.data(), dim, i, j, c);
        expectSame(z, ok, want, dim);
    });
}

TEST(DbmConstraints, TightenAllMatchesReference) {
    forRandomZones(4, [](ref::ZoneMaker& maker, uint32_t dim, Matrix z) {
        std::vector<int32_t> triples;
        Matrix want = z;
        // The count runs from 0 to 4, so an empty list is tried as well, for which data() may be
        // null.
        for (uint32_t c = maker.below(5); c > 0; --c) {
            const uint32_t i = maker.below(dim), j = maker.below(dim);
            const RawBound b = RawBound(maker.between(-30, 30));
            // Constraints are laid out flat as row, column, raw bound, hence the division by 3 for
            // the count.
            triples.insert(triples.end(), {int32_t(i), int32_t(j), b});
            want[i * dim + j] = std::min(want[i * dim + j], b);
        }
        const bool ok = dbmTightenAll(z.data(), dim, triples.data(), uint32_t(triples.size() / 3));
        // An emptiness found only by the closure leaves the diagonal mark.
        expectSame(z, ok, want, dim, /*emptyMark=*/false);
    });
}

TEST(DbmConstraints, IntersectMatchesReference) {
    forRandomZones(5, [](ref::ZoneMaker& maker, uint32_t dim, Matrix a) {
        const Matrix b = maker.zone(dim);
        Matrix want(a.size());
        // The entrywise minimum of two closed zones need not be closed: x1 <= 5 from a and x2 - x1
        // <= 1 from b imply x2 <= 6, which neither may hold.
        for (size_t x = 0; x < a.size(); ++x) want[x] = std::min(a[x], b[x]);
        const bool ok = dbmIntersect(a.data(), dim, b.data());
        expectSame(a, ok, want, dim, /*emptyMark=*/false);
    });
}

TEST(DbmConstraints, PinClockMatchesReference) {
    forRandomZones(6, [](ref::ZoneMaker& maker, uint32_t dim, Matrix z) {
        if (dim < 2) return;
        const uint32_t k = 1 + maker.below(dim - 1);
        const int32_t v = int32_t(maker.between(0, 25));
        Matrix want = z;
        // Pinning is two constraints, x_k <= v and -x_k <= -v. For v = 5 the raw bounds are 11 and
        // -9.
        want[k * dim] = std::min(want[k * dim], le(v));
        want[k] = std::min(want[k], le(-v));
        const bool ok = dbmPinClock(z.data(), dim, k, v);
        expectSame(z, ok, want, dim);
        // A failed pin marks the clock's own diagonal entry besides the first one, which
        // expectSame has already checked.
        if (!ok) {
            EXPECT_EQ(z[k * dim + k], -1);
        }
    });
}

TEST(DbmTime, DelayPastReleaseAssignMatchReference) {
    forRandomZones(7, [](ref::ZoneMaker& maker, uint32_t dim, const Matrix& z) {
        Matrix delayed = z, wantDelayed = z;
        dbmDelay(delayed.data(), dim);
        // Letting time pass removes the upper bounds alone; the differences between clocks are
        // untouched, since all advance together.
        for (uint32_t i = 1; i < dim; ++i) wantDelayed[i * dim] = RAW_INFINITY;
        expectSame(delayed, true, wantDelayed, dim);
        EXPECT_TRUE(dbmHasNoUpperBounds(delayed.data(), dim));

        Matrix past = z, wantPast = z;
        dbmPast(past.data(), dim, 1);
        // Lower bounds drop to 0, but closing can raise them again: with x1 - x2 >= 3, x2 >= 0
        // still forces x1 >= 3.
        for (uint32_t j = 1; j < dim; ++j) wantPast[j] = RAW_LE_ZERO;
        expectSame(past, true, wantPast, dim);

        if (dim < 2) return;
        const uint32_t k = 1 + maker.below(dim - 1);
        Matrix released = z, wantReleased = z;
        dbmReleaseClock(released.data(), dim, k);
        for (uint32_t i = 0; i < dim; ++i)
            if (i != k) wantReleased[i * dim + k] = wantReleased[k * dim + i] = RAW_INFINITY;
        // Has to follow the loop, which at i = 0 set this entry to infinity. A released clock
        // still cannot be negative.
        wantReleased[k] = RAW_LE_ZERO;
        expectSame(released, true, wantReleased, dim);

        const int32_t v = int32_t(maker.between(0, 30));
        Matrix assigned = z;
        dbmAssign(assigned.data(), dim, k, v);
        // Assigning is releasing the clock and then fixing it. No minimum is needed, because the
        // released bounds, infinity and 0, are never tighter than v and -v for v >= 0.
        wantReleased[k * dim] = le(v);
        wantReleased[k] = le(-v);
        expectSame(assigned, true, wantReleased, dim);
    });
}

// Weakening a column equals making its strict entries non-strict and closing
// again: a strict path around the entry makes it strict once more.
TEST(DbmTime, WeakenColumnMatchesReference) {
    int restored = 0;
    forRandomZones(8, [&](ref::ZoneMaker& maker, uint32_t dim, Matrix z) {
        const uint32_t k = maker.below(dim);
        Matrix want = z;
        for (uint32_t i = 0; i < dim; ++i) {
            RawBound& e = want[i * dim + k];
            // Setting the lowest bit turns < c into <= c, for negative bounds too: -6 (< -3)
            // becomes -5 (<= -3). Infinity is a marker and must keep its value.
            if (e < RAW_INFINITY) e |= 1;
        }
        dbmWeakenColumn(z.data(), dim, k);
        expectSame(z, true, want, dim);
        // want is not closed, so a difference here is an entry that closing made strict again.
        for (uint32_t i = 0; i < dim; ++i) restored += (want[i * dim + k] != z[i * dim + k]);
    });
    EXPECT_GT(restored, 0);  // the strict path case did occur
}

TEST(DbmRelations, CompareAndUnionAgreeWithReferenceInclusion) {
    std::set<ZoneRelation> seen;
    forRandomZones(9, [&](ref::ZoneMaker& maker, uint32_t dim, const Matrix& a) {
        Matrix b = a;
        // The cases steer b towards each relation: an equal copy, a part of a, two enlargements of
        // a, and an unrelated zone. Independent zones alone would rarely be nested.
        switch (maker.below(5)) {
            case 0: break;
            case 1: dbmTighten(b.data(), dim, maker.below(dim), maker.below(dim), RawBound(maker.between(-20, 20))); break;
            case 2: dbmDelay(b.data(), dim); break;
            case 3: if (dim > 1) dbmReleaseClock(b.data(), dim, 1 + maker.below(dim - 1)); break;
            default: b = maker.zone(dim);
        }
        // The tightening in case 1 can empty b, and an empty matrix is no closed zone to compare.
        // The return skips just this round.
        if (dbmIsEmpty(b.data(), dim)) return;
        const ZoneRelation r = dbmCompare(a.data(), dim, b.data());
        EXPECT_EQ(r, ref::relation(a, b, dim)) << show(a, dim) << "vs\n" << show(b, dim);
        // Swapping the arguments must swap the Subset and Superset bits. Equal, with both set, and
        // Different, with neither, stay as they are.
        EXPECT_EQ(dbmCompare(b.data(), dim, a.data()),
                  ZoneRelation(((r & Subset) ? uint32_t(Superset) : 0u) | ((r & Superset) ? uint32_t(Subset) : 0u)));
        seen.insert(r);
        // The order signature of a zone is covered by that of any zone inside it.
        const uint64_t sa = dbmOrderSignature(a.data(), dim), sb = dbmOrderSignature(b.data(), dim);
        // Here a lies inside b, so a bit set for b but clear for a would break the rule; such a
        // bit can thus rule inclusion out.
        if ((r & Subset) != 0) {
            EXPECT_EQ(sb & ~sa, 0u) << show(a, dim) << "inside\n" << show(b, dim);
        }
        if ((r & Superset) != 0) {
            EXPECT_EQ(sa & ~sb, 0u) << show(b, dim) << "inside\n" << show(a, dim);
        }

        Matrix hull = a;
        dbmConvexUnion(hull.data(), dim, b.data());
        EXPECT_EQ(ref::close(hull, dim), hull);
        EXPECT_TRUE(ref::includes(hull, a, dim));
        EXPECT_TRUE(ref::includes(hull, b, dim));
    });
    // All four relations, Different included, must have turned up at least once.
    EXPECT_EQ(seen.size(), 4u);
}

TEST(DbmEdgeCases, DimensionOne) {
    // Arbitrary start values show that both initialisers write the single entry, x0 - x0,
    // themselves.
    RawBound a = 12345, b = -7;
    dbmInitUnconstrained(&a, 1);
    dbmInitOrigin(&b, 1);
    EXPECT_EQ(a, RAW_LE_ZERO);
    EXPECT_EQ(b, RAW_LE_ZERO);
    EXPECT_TRUE(dbmCloseAll(&a, 1));
    EXPECT_EQ(dbmCompare(&a, 1, &b), Equal);
    b = 999;  // never looked at
    EXPECT_EQ(dbmCompare(&a, 1, &b), Equal);
}

TEST(DbmEdgeCases, UpperBoundBelowZeroEmptiesAnyZone) {
    ref::ZoneMaker maker(10);
    for (uint32_t dim = 2; dim <= 6; ++dim) {
        Matrix z = maker.zone(dim);
        // Zones from the maker keep every clock at 0 or more, so x1 < 0 contradicts each of them.
        EXPECT_FALSE(dbmTighten(z.data(), dim, 1, 0, RAW_LT_ZERO));
        EXPECT_EQ(z[0], -1);
    }
}

TEST(DbmEdgeCases, TighteningWithAWeakerBoundChangesNothing) {
    Matrix z = {RAW_LE_ZERO, lt(-2), RAW_LE_ZERO, le(5), RAW_LE_ZERO, le(7), RAW_INFINITY, RAW_INFINITY, RAW_LE_ZERO};
    // Closing first matters: x1 <= 5 and x2 >= 0 cut x1 - x2 <= 7 down to 5. Otherwise the
    // snapshot would not be the tightest form.
    z = *ref::close(z, 3);
    const Matrix before = z;
    EXPECT_TRUE(dbmTighten(z.data(), 3, 1, 0, le(5)));
    EXPECT_TRUE(dbmTighten(z.data(), 3, 2, 1, RAW_INFINITY));
    EXPECT_EQ(z, before);
}

TEST(DbmEdgeCases, DelayFromOriginKeepsClocksEqual) {
    Matrix z(16, 0);
    dbmInitOrigin(z.data(), 4);
    dbmDelay(z.data(), 4);
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            EXPECT_EQ(z[i * 4 + j], (j == 0 && i != 0) ? RAW_INFINITY : RAW_LE_ZERO) << i << "," << j;
}

TEST(DbmEdgeCases, CompareSameArrayIsEqualWithoutLooking) {
    Matrix z(9, 77);  // not even a zone
    EXPECT_EQ(dbmCompare(z.data(), 3, z.data()), Equal);
    // Separate storage with the same contents, so here equality cannot come from the pointers
    // being the same.
    Matrix copy = z;
    EXPECT_EQ(dbmCompare(z.data(), 3, copy.data()), Equal);
}

TEST(DbmEdgeCases, PinContradictionMarksBothDiagonalEntries) {
    Matrix z = ref::unconstrained(3);
    ASSERT_TRUE(dbmTighten(z.data(), 3, 1, 0, le(4)));
    // x1 >= 5 against x1 <= 4 makes a negative cycle: 4 - 5 = -1.
    EXPECT_FALSE(dbmPinClock(z.data(), 3, 1, 5));
    EXPECT_EQ(z[0], -1);
    EXPECT_EQ(z[4], -1);
}

TEST(DbmEdgeCases, AssignGivesDiagonalZeroAndFixedDifferences) {
    Matrix z = ref::unconstrained(3);
    dbmAssign(z.data(), 3, 2, 7);
    EXPECT_EQ(z[2 * 3 + 2], RAW_LE_ZERO);
    EXPECT_EQ(z[2 * 3], le(7));
    EXPECT_EQ(z[2], le(-7));
    EXPECT_EQ(z[2 * 3 + 1], le(7));      // x2 - x1 <= 7 since x1 >= 0
    EXPECT_EQ(z[1 * 3 + 2], RAW_INFINITY);  // x1 unbounded
}

TEST(DbmEdgeCases, WeakenUpperBoundsStaysStrictBehindAStrictDifference) {
    // x1 < 3, x2 < 5, x2 - x1 < 2: x2 = 5 needs x1 > 3, which stays excluded
    // only through the strict difference, so x2's bound stays strict.
    Matrix z = ref::unconstrained(3);
    z[1 * 3] = lt(3);
    z[2 * 3] = lt(5);
    z[2 * 3 + 1] = lt(2);
    z = *ref::close(z, 3);
    // Column 0 holds x_i - x0, so weakening it makes the clocks' upper bounds non-strict.
    dbmWeakenColumn(z.data(), 3, 0);
    EXPECT_EQ(z[1 * 3], le(3));
    EXPECT_EQ(z[2 * 3], lt(5));
}

TEST(DbmEdgeCases, NamesOfRelations) {
    EXPECT_STREQ(zoneRelationName(Different), "Different");
    EXPECT_STREQ(zoneRelationName(Superset), "Superset");
    EXPECT_STREQ(zoneRelationName(Subset), "Subset");
    EXPECT_STREQ(zoneRelationName(Equal), "Equal");
}

// Bounds near the ends of the word range must not overflow (the build
// checks for it) and must keep an empty zone empty.
TEST(DbmEdgeCases, HugeBoundsSaturateInsteadOfOverflowing) {
    const RawBound big = RAW_INFINITY - 1;
    // The cycle x0, x2, x1, x0 adds -big, -big and big, so the zone is empty. Its first two steps
    // alone reach about -2 * big, which is where a plain sum could leave the word range.
    Matrix z = {RAW_LE_ZERO, -big, -big, big, RAW_LE_ZERO, big, big, -big, RAW_LE_ZERO};
    EXPECT_FALSE(dbmCloseAll(z.data(), 3));

    Matrix pinned = ref::unconstrained(3);
    EXPECT_TRUE(dbmPinClock(pinned.data(), 3, 1, 1000));
    // A value beyond the bound range cannot be held, but the clock's own
    // difference stays zero.
    dbmAssign(pinned.data(), 3, 2, INT32_MAX);
    EXPECT_EQ(pinned[2 * 3 + 2], RAW_LE_ZERO);
    EXPECT_FALSE(dbmIsEmpty(pinned.data(), 3));
    dbmAssign(pinned.data(), 3, 2, INT32_MIN);
    EXPECT_EQ(pinned[2 * 3 + 2], RAW_LE_ZERO);
    // A lower bound beyond the bound range fails the complement test against
    // the missing upper bound (1 - c is computed wide); one just inside it
    // is kept.
    Matrix low = ref::unconstrained(3);
    // Here 1 - c is 2^31 + 1, which does not fit in 32 bits.
    EXPECT_FALSE(dbmTighten(low.data(), 3, 0, 1, INT32_MIN));
    EXPECT_EQ(low[0], -1);
    // The failed call has marked the matrix as empty, so each attempt starts from a fresh one.
    low = ref::unconstrained(3);
    // Now 1 - c is exactly RAW_INFINITY, no smaller than the missing upper bound, so it fails.
    // With 2 - RAW_INFINITY it is one less and passes.
    EXPECT_FALSE(dbmTighten(low.data(), 3, 0, 1, 1 - RAW_INFINITY));
    low = ref::unconstrained(3);
    EXPECT_TRUE(dbmTighten(low.data(), 3, 0, 1, 2 - RAW_INFINITY));
    Matrix want = ref::unconstrained(3);
    // Nothing else moves, because x1 has no upper bound and no finite difference through which the
    // new lower bound could spread.
    want[1] = 2 - RAW_INFINITY;
    EXPECT_EQ(low, want);
}
