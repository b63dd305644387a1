// The package's contract: terminal cases, the worked examples, counts owned
// by the caller, set-up and tear-down, growing the clocks, and its errors.
#include <gtest/gtest.h>

#include <array>

#include "base/exceptions.h"
#include "grid.h"

using grid::le;
using grid::lt;
using grid::Matrix;
using grid::Points;

namespace {

// A zone of the given dimension from (i, j, raw bound) constraints.
Matrix zoneOf(uint32_t dim, std::initializer_list<std::array<int32_t, 3>> constraints) {
    Matrix z = grid::unconstrained(dim);
    for (const auto& c : constraints)
        EXPECT_TRUE(dbmTighten(z.data(), dim, uint32_t(c[0]), uint32_t(c[1]), c[2]));
    return z;
}

class Package : public grid::PackageFixture {
protected:
    void SetUp() override { setUpPackage(4); }
};

}  // namespace

TEST_F(Package, TerminalsAndComplementaryOperands) {
    const Matrix z = zoneOf(4, {{1, 0, le(5)}, {2, 1, lt(2)}});
    const Cdd a = Cdd::fromZone(z.data(), 4);
    const CddRef r = a.ref();
    // Answers that follow from the operands alone.
    const struct {
        CddRef left, right;
        int op;
        CddRef expected;
    } cases[] = {
        {r, r ^ 1, cddOpAnd, cddFalse},   {r ^ 1, r, cddOpAnd, cddFalse},
        {r, r, cddOpXor, cddFalse},       {r, r ^ 1, cddOpXor, cddTrue},
        {r, cddFalse, cddOpAnd, cddFalse}, {cddTrue, cddTrue, cddOpAnd, cddTrue},
        {r, r, cddOpAnd, r},              {r, cddTrue, cddOpAnd, r},
        {cddFalse, r, cddOpXor, r},       {cddTrue, r, cddOpXor, r ^ 1},
        {cddTrue, cddFalse, cddOpXor, cddTrue},
    };
    for (const auto& c : cases) {
        const Cdd result = Cdd::adopt(cddApply(c.left, c.right, c.op));
        EXPECT_EQ(result.ref(), c.expected) << c.left << " op " << c.op << " " << c.right;
    }
}

TEST_F(Package, ZonesWithoutConstraintsAreTheTerminals) {
    const Matrix one = {RAW_LE_ZERO};
    EXPECT_EQ(Cdd::fromZone(one.data(), 1).ref(), cddTrue);
    const Matrix all = grid::unconstrained(4);
    EXPECT_EQ(Cdd::fromZone(all.data(), 4).ref(), cddTrue);
    Matrix empty = zoneOf(4, {{1, 0, le(2)}});
    empty[0 * 4 + 1] = le(-3);  // x1 >= 3, not closed
    EXPECT_EQ(Cdd::fromZone(empty.data(), 4).ref(), cddFalse);
}

TEST_F(Package, SingleBoundedClock) {
    // 0 <= x1 <= 5 in dimension 2: x1 = 5 is in, 5.5 and everything above out.
    cddDone();
    setUpPackage(2);
    const Matrix z = zoneOf(2, {{1, 0, le(5)}});
    const Cdd set = Cdd::fromZone(z.data(), 2);
    Matrix out(4);
    EXPECT_EQ(set.extractZone(out.data(), 2), Cdd());
    EXPECT_EQ(out, z);
    const Cdd above = (!set).reduce();
    const Cdd rest = above.extractZone(out.data(), 2);
    EXPECT_EQ(out, (Matrix{RAW_LE_ZERO, lt(-5), RAW_INFINITY, RAW_LE_ZERO}));
    EXPECT_EQ(rest.reduce(), Cdd());
}

TEST_F(Package, ZoneMinusInnerZoneGivesBothSidesThenFalse) {
    cddDone();
    setUpPackage(2);
    const Matrix outer = zoneOf(2, {{0, 1, le(-1)}, {1, 0, le(5)}});
    const Matrix inner = zoneOf(2, {{0, 1, le(-2)}, {1, 0, le(3)}});
    Cdd rest = (Cdd::fromZone(outer.data(), 2) - Cdd::fromZone(inner.data(), 2)).reduce();
    Matrix z(4);
    rest = rest.extractZone(z.data(), 2).reduce();
    EXPECT_EQ(z, (Matrix{RAW_LE_ZERO, le(-1), lt(2), RAW_LE_ZERO}));  // 1 <= x < 2
    rest = rest.extractZone(z.data(), 2).reduce();
    EXPECT_EQ(z, (Matrix{RAW_LE_ZERO, lt(-3), le(5), RAW_LE_ZERO}));  // 3 < x <= 5
    EXPECT_EQ(rest.ref(), cddFalse);
}

TEST_F(Package, ContradictoryCycleReducesToFalse) {
    // x1 - x2 <= 1, x2 - x3 <= 1 and x3 - x1 <= -3, each satisfiable alone.
    const Matrix a = zoneOf(4, {{1, 2, le(1)}});
    const Matrix b = zoneOf(4, {{2, 3, le(1)}});
    const Matrix c = zoneOf(4, {{3, 1, le(-3)}});
    const Cdd za = Cdd::fromZone(a.data(), 4), zb = Cdd::fromZone(b.data(), 4),
              zc = Cdd::fromZone(c.data(), 4);
    EXPECT_EQ(((za & zb) & zc).reduce().ref(), cddFalse);
    // The same through complements only: not (not a or not b or not c).
    const Cdd viaComplements = !(((!za) | (!zb)) | (!zc));
    EXPECT_TRUE(viaComplements.isEmpty());
    EXPECT_FALSE((za & zb).isEmpty());
}

TEST_F(Package, ExtractingFromTheEmptySetWritesAnEmptyZone) {
    Matrix z(16);
    EXPECT_EQ(Cdd().extractZone(z.data(), 4), Cdd());
    EXPECT_TRUE(dbmIsEmpty(z.data(), 4));
    // cddTrue is every non-negative valuation: one zone, nothing left.
    EXPECT_EQ(Cdd::adopt(cddExtractZone(cddTrue, z.data(), 4)), Cdd());
    EXPECT_EQ(z, grid::unconstrained(4));
}

TEST_F(Package, EveryResultIsOwnedByItsCaller) {
    const Matrix z = zoneOf(4, {{1, 0, le(3)}});
    const CddRef a = cddFromDbm(z.data(), 4);
    const CddRef same = cddApply(a, a, cddOpAnd);  // the operand, with a new count
    EXPECT_EQ(same, a);
    EXPECT_EQ(cdd_detail::liveNodes(), 1u);
    EXPECT_EQ(cddDeref(a), 0);
    EXPECT_EQ(cdd_detail::liveNodes(), 1u);
    EXPECT_EQ(cddRef(same), 0);
    EXPECT_EQ(cddDeref(same), 0);
    EXPECT_EQ(cddDeref(same), 0);
    EXPECT_EQ(cdd_detail::liveNodes(), 0u);
    // A freed reference is never mistaken for a later node in its slot.
    const CddRef b = cddFromDbm(z.data(), 4);
    EXPECT_NE(b, a);
    EXPECT_THROW(cddApply(a, b, cddOpAnd), Bug);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cddDeref(a), CDD_COUNT_BELOW_ZERO);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "CDD Error: -4\n");
    EXPECT_EQ(cddDeref(b), 0);
    // The terminals carry no count.
    EXPECT_EQ(cddDeref(cddTrue), 0);
    EXPECT_EQ(cddRef(cddFalse), 0);
}

TEST_F(Package, ErrorsAnswerTheirCodes) {
    const Matrix z = grid::unconstrained(4);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cddInit(64, 10000, 10000), CDD_ALREADY_SET_UP);
    EXPECT_EQ(cddApply(0, cddTrue, cddOpAnd), 0u);
    EXPECT_EQ(cddFromDbm(nullptr, 4), 0u);
    EXPECT_EQ(cddExtractZone(cddTrue, nullptr, 4), 0u);
    EXPECT_EQ(cddReduce(0), 0u);
    EXPECT_EQ(cddRef(0), CDD_ABSENT_ARGUMENT);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "CDD Error: -5\nCDD Error: -18\nCDD Error: -18\nCDD Error: -18\nCDD Error: -18\n"
              "CDD Error: -18\n");
    // Misuse with no code of its own is an internal error.
    EXPECT_THROW(cddApply(cddTrue, cddFalse, 2), Bug);
    EXPECT_THROW(cddFromDbm(grid::unconstrained(5).data(), 5), Bug);
    EXPECT_THROW(cddAddClocks(-1), Bug);
    EXPECT_THROW(Cdd::adopt(0), Bug);
}

TEST(PackageLifecycle, UseBeforeSetUpAndAfterTearDown) {
    const Matrix z = grid::unconstrained(2);
    EXPECT_THROW(cddFromDbm(z.data(), 2), Bug);
    EXPECT_THROW(cddAddClocks(2), Bug);
    ASSERT_EQ(cddInit(64, 10000, 10000), 0);
    ASSERT_EQ(cddAddClocks(2), 2);
    Matrix bounded = z;
    ASSERT_TRUE(dbmTighten(bounded.data(), 2, 1, 0, le(1)));
    const CddRef old = cddFromDbm(bounded.data(), 2);
    cddDone();
    cddDone();  // nothing left to free
    ASSERT_EQ(cddInit(64, 10000, 10000), 0);
    ASSERT_EQ(cddAddClocks(2), 2);
    const CddRef fresh = cddFromDbm(bounded.data(), 2);
    EXPECT_NE(fresh, old);
    EXPECT_THROW(cddReduce(old), Bug);
    EXPECT_EQ(cddDeref(fresh), 0);
    EXPECT_EQ(cdd_detail::liveNodes(), 0u);
    cddDone();
}

TEST_F(Package, SmallerZonesLeaveTheOtherClocksFree) {
    // Clocks 1 and 2 bounded; clock 3 free and non-negative.
    const Matrix small = zoneOf(3, {{1, 0, le(2)}, {2, 1, le(1)}});
    const Cdd set = Cdd::fromZone(small.data(), 3);
    Matrix full(16);
    EXPECT_EQ(set.extractZone(full.data(), 4), Cdd());
    Matrix expected(16);
    cdd_detail::embed(small.data(), 3, expected.data(), 4);
    EXPECT_EQ(full, expected);
    EXPECT_EQ(full[3 * 4 + 0], RAW_INFINITY);
    EXPECT_EQ(full[1 * 4 + 3], le(2));  // x1 - x3 <= x1 <= 2
    // Extracting into fewer clocks writes the projection.
    Matrix projected(9);
    EXPECT_EQ(set.extractZone(projected.data(), 3), Cdd());
    EXPECT_EQ(projected, small);
}

TEST_F(Package, AddingClocksKeepsEverySet) {
    cddDone();
    setUpPackage(2);
    const Matrix z = zoneOf(2, {{0, 1, lt(-1)}, {1, 0, le(2)}});
    const Cdd set = !Cdd::fromZone(z.data(), 2);
    EXPECT_EQ(cddAddClocks(2), 4);
    // In four clocks the set is x1 <= 1 or x1 > 2, the others unconstrained.
    grid::Grid g(4, 2);
    const Points expected = [&] {
        Points in(g.size());
        const Matrix inside = zoneOf(4, {{0, 1, lt(-1)}, {1, 0, le(2)}});
        const Points p = g.of(inside);
        for (size_t k = 0; k < p.size(); ++k) in[k] = !p[k];
        return in;
    }();
    EXPECT_EQ(g.of(set), expected);
}
