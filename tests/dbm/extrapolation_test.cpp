// Extrapolations only ever enlarge a zone, leave it closed, change nothing
// when every bound is within the constants, and keep hand-checked results.
#include <gtest/gtest.h>

#include "dbm/dbm.h"
#include "reference.h"

using ref::le;
using ref::lt;
using ref::Matrix;

namespace {

// Each value picks one library extrapolation in extrapolate() and also offsets the random seeds of
// the two randomised tests, so a new value needs a case in that switch.
enum class Kind { Max, MaxDiagonal, LUDiagonal };

// Works on z in place, so callers keep a copy when they need the original. Max and MaxDiagonal
// read only u, which is why their cases may leave l empty; LUDiagonal reads both vectors, indexed
// by clock.
void extrapolate(Kind kind, Matrix& z, uint32_t dim, const std::vector<int32_t>& l,
                 const std::vector<int32_t>& u) {
    switch (kind) {
        case Kind::Max: dbmExtrapolateMax(z.data(), dim, u.data()); break;
        case Kind::MaxDiagonal: dbmExtrapolateMaxDiagonal(z.data(), dim, u.data()); break;
        case Kind::LUDiagonal: dbmExtrapolateLUDiagonal(z.data(), dim, l.data(), u.data()); break;
    }
}

class Extrapolation : public ::testing::TestWithParam<Kind> {};

}  // namespace

TEST_P(Extrapolation, EnlargesAndStaysClosed) {
    // The kind offsets the seed (20, 21 or 22), so each extrapolation sees its own repeatable
    // series of zones.
    ref::ZoneMaker maker(20 + int(GetParam()));
    int changed = 0;
    for (uint32_t dim = 1; dim <= 10; ++dim)
        for (int round = 0; round < 60; ++round) {
            const Matrix z = maker.zone(dim);
            // Entry 0 belongs to the reference clock and stays 0; the loop below fills the real
            // clocks only.
            std::vector<int32_t> l(dim, 0), u(dim, 0);
            for (uint32_t i = 1; i < dim; ++i) {
                // One clock in six has no constant. The others draw from -2 to 15, while zone()
                // draws constraint values from -20 to 20, so bounds fall on both sides of the
                // constants and negative constants occur too.
                u[i] = maker.below(6) == 0 ? DBM_NO_CONSTANT : int32_t(maker.between(-2, 15));
                l[i] = maker.below(6) == 0 ? DBM_NO_CONSTANT : int32_t(maker.between(-2, 15));
                // These kinds know a single constant per clock, so l follows u. Both are drawn
                // beforehand whatever the kind, which keeps the number of draws the same.
                if (GetParam() != Kind::LUDiagonal) l[i] = u[i];
            }
            Matrix e = z;
            extrapolate(GetParam(), e, dim, l, u);
            SCOPED_TRACE("dim " + std::to_string(dim) + " round " + std::to_string(round));
            // The extrapolated zone must contain the original one: losing even one valuation would
            // make it smaller somewhere.
            EXPECT_TRUE(ref::includes(e, z, dim));
            // close() returns an optional, so this fails both when a bound could still be
            // tightened and when the result has become empty.
            EXPECT_EQ(ref::close(e, dim), e);
            changed += (e != z);
            // Stops at the first zone that fails, so the log holds one trace instead of hundreds
            // of similar ones.
            if (HasFailure()) return;
        }
    // An extrapolation that did nothing would pass the checks above, so at least one zone must
    // really have grown.
    EXPECT_GT(changed, 0);
}

TEST_P(Extrapolation, ChangesNothingWithinTheConstants) {
    ref::ZoneMaker maker(30 + int(GetParam()));
    for (uint32_t dim = 1; dim <= 10; ++dim)
        for (int round = 0; round < 30; ++round) {
            const Matrix z = maker.zone(dim);
            // The zones draw values up to 20 in size, and a shortest path through ten clocks has
            // at most nine steps, so finite bounds stay within 180. A constant of 1000 is
            // therefore beyond all of them.
            std::vector<int32_t> big(dim, 1000);
            big[0] = 0;
            Matrix e = z;
            extrapolate(GetParam(), e, dim, big, big);
            EXPECT_EQ(e, z);
        }
}

INSTANTIATE_TEST_SUITE_P(Dbm, Extrapolation,
                         ::testing::Values(Kind::Max, Kind::MaxDiagonal, Kind::LUDiagonal));

// With no constant on either clock, the uppers and differences become infinite and the lower
// bounds fall back to 0, which is exactly the unconstrained zone.
TEST(DbmExtrapolation, NoConstantsDropEverythingButTheLowerBoundZero) {
    // x1 in [3, 4], x2 in [5, 9], x2 - x1 in [1, 6]
    Matrix z = ref::unconstrained(3);
    // Entry i * 3 + j bounds x_i - x_j, with x0 as zero. So z[3] is the upper bound of x1, while
    // z[1] holds its lower bound negated: x1 >= 3 is le(-3).
    z[3] = le(4);
    z[1] = le(-3);
    z[6] = le(9);
    z[2] = le(-5);
    z[7] = le(6);
    z[5] = le(-1);
    z = *ref::close(z, 3);
    const std::vector<int32_t> none = {0, DBM_NO_CONSTANT, DBM_NO_CONSTANT};
    dbmExtrapolateMax(z.data(), 3, none.data());
    EXPECT_EQ(z, ref::unconstrained(3));
}

TEST(DbmExtrapolation, MaxCutsBoundsAboveTheConstant) {
    // x1 in [7, 9], x2 <= 2 with M = (0, 5, 5): x1 > 5 only, x2 kept.
    Matrix z = ref::unconstrained(3);
    z[3] = le(9);
    z[1] = le(-7);
    z[6] = le(2);
    // Closing derives the differences that are checked below: x1 - x2 <= 9 - 0 = 9 in z[5] and x2
    // - x1 <= 2 - 7 = -5 in z[7].
    z = *ref::close(z, 3);
    const std::vector<int32_t> m = {0, 5, 5};
    dbmExtrapolateMax(z.data(), 3, m.data());
    EXPECT_EQ(z[1], lt(-5));
    EXPECT_EQ(z[3], RAW_INFINITY);
    EXPECT_EQ(z[6], le(2));
    EXPECT_EQ(z[5], RAW_INFINITY);
    EXPECT_EQ(z[7], le(-5));  // x1 - x2 >= 5 is within the constants
}

TEST(DbmExtrapolation, LUKeepsLowerBoundsUpToLAndUpperBoundsUpToU) {
    // x1 in [4, 6], x2 = x1; L = (0, 10, 10), U = (0, 3, 3): the lower bounds
    // are above U and drop to > 3, which loosens the differences; the upper
    // bounds are within L and stay.
    Matrix z = ref::unconstrained(3);
    z[3] = le(6);
    z[1] = le(-4);
    // Only x1 was given bounds. These two zero differences make the clocks equal, and closing then
    // copies 4 and 6 over to x2.
    z[5] = le(0);
    z[7] = le(0);
    z = *ref::close(z, 3);
    const std::vector<int32_t> l = {0, 10, 10}, u = {0, 3, 3};
    dbmExtrapolateLUDiagonal(z.data(), 3, l.data(), u.data());
    // The differences are no longer 0: x1 <= 6 with x2 > 3 leaves x1 - x2 < 3, and the same holds
    // with the clocks swapped.
    const Matrix want = {RAW_LE_ZERO, lt(-3), lt(-3), le(6), RAW_LE_ZERO, lt(3), le(6), lt(3), RAW_LE_ZERO};
    EXPECT_EQ(z, want);
}

// The result is a bitwise or, not a maximum, so it can exceed every entry: 16383 | 16384 = 32767.
// Negative entries count through their complement, and infinite ones are left out.
TEST(DbmMagnitude, OrOfFiniteMagnitudes) {
    Matrix z = ref::unconstrained(3);
    z[3] = 16383;
    z[1] = -16385;  // complement 16384
    EXPECT_EQ(dbmMaxMagnitude(z.data(), 3), 32767u);
    z[1] = -9;
    // -9 contributes its complement 8, and the bounds <= 0 contribute 1. Both bits already lie
    // within 16383, so the or stays at that value.
    EXPECT_EQ(dbmMaxMagnitude(z.data(), 3), 16383u | 8u | 1u);
}

namespace {

struct ExactCase {
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // characters that are valid in an identifier.
    const char* name;
    Kind kind;
    std::vector<int32_t> l, u;  // Max and MaxDiagonal take u
    Matrix want;
};

constexpr RawBound INF = RAW_INFINITY;
constexpr int32_t NC = DBM_NO_CONSTANT;

// x1 in [3, 5], x2 in [0, 2), x1 - x2 in (1, 5].
const Matrix BASE = {le(0), le(-3), le(0),
                     le(5), le(0), le(5),
                     lt(2), lt(-1), le(0)};

class ExtrapolationExact : public ::testing::TestWithParam<ExactCase> {};

}  // namespace

// For example, MaxLowerBelow gives x1 the constant 2: x1 >= 3 relaxes to x1 > 2, the two bounds of
// 5 in x1's row become infinite, and x2 - x1 < -1 stays because -1 is not below -2.
TEST_P(ExtrapolationExact, BoundsAtTheConstants) {
    const ExactCase& c = GetParam();
    // The expected matrices were worked out from a closed start. Here x1 - x2 <= 5 - 0 and x2 - x1
    // < 2 - 3 are already as tight as the clock bounds make them.
    ASSERT_EQ(ref::close(BASE, 3), BASE);
    Matrix z = BASE;
    extrapolate(c.kind, z, 3, c.l, c.u);
    EXPECT_EQ(z, c.want);
}

// Constants equal to a bound keep it, one below drop it, one above keep it;
// negative constants reset lower bounds to 0 and loosen differences.
INSTANTIATE_TEST_SUITE_P(
    Dbm, ExtrapolationExact,
    ::testing::Values(
        ExactCase{"MaxUpperEqual", Kind::Max, {}, {0, 5, 2}, BASE},
        ExactCase{"MaxUpperAbove", Kind::Max, {}, {0, 6, 3}, BASE},
        ExactCase{"MaxUpperBelow", Kind::Max, {}, {0, 4, 1},
                  {le(0), le(-3), le(0), INF, le(0), INF, INF, lt(-1), le(0)}},
        ExactCase{"MaxLowerEqual", Kind::Max, {}, {0, 3, 3},
                  {le(0), le(-3), le(0), INF, le(0), INF, lt(2), lt(-1), le(0)}},
        ExactCase{"MaxLowerBelow", Kind::Max, {}, {0, 2, 3},
                  {le(0), lt(-2), le(0), INF, le(0), INF, lt(2), lt(-1), le(0)}},
        ExactCase{"MaxDifferenceEqual", Kind::Max, {}, {0, 1, 5},
                  {le(0), lt(-1), le(0), INF, le(0), INF, lt(2), lt(-1), le(0)}},
        ExactCase{"MaxDifferenceBelow", Kind::Max, {}, {0, 0, 5},
                  {le(0), lt(0), le(0), INF, le(0), INF, lt(2), lt(0), le(0)}},
        ExactCase{"MaxNegativeOnX1", Kind::Max, {}, {0, -1, 5},
                  {le(0), le(0), le(0), INF, le(0), INF, lt(2), lt(1), le(0)}},
        // Dropping x2 < 2 lets the closure bring back x2 < 4 from x1 <= 5.
        ExactCase{"MaxNegativeOnX2", Kind::Max, {}, {0, 5, -1},
                  {le(0), le(-3), le(0), le(5), le(0), le(5), lt(4), lt(-1), le(0)}},
        ExactCase{"MaxNoConstantOnX1", Kind::Max, {}, {0, NC, 5},
                  {le(0), le(0), le(0), INF, le(0), INF, lt(2), lt(2), le(0)}},

        ExactCase{"DiagonalUpperEqual", Kind::MaxDiagonal, {}, {0, 5, 2}, BASE},
        ExactCase{"DiagonalUpperAbove", Kind::MaxDiagonal, {}, {0, 6, 3}, BASE},
        ExactCase{"DiagonalUpperBelow", Kind::MaxDiagonal, {}, {0, 4, 1},
                  {le(0), le(-3), le(0), INF, le(0), INF, INF, lt(-1), le(0)}},
        ExactCase{"DiagonalLowerEqual", Kind::MaxDiagonal, {}, {0, 3, 3},
                  {le(0), le(-3), le(0), INF, le(0), INF, lt(2), lt(-1), le(0)}},
        // x1 above its constant loses its differences; the closure gives
        // x2 - x1 < 0 back from x2 < 2 and x1 > 2.
        ExactCase{"DiagonalLowerBelow", Kind::MaxDiagonal, {}, {0, 2, 3},
                  {le(0), lt(-2), le(0), INF, le(0), INF, lt(2), lt(0), le(0)}},
        ExactCase{"DiagonalDifferenceEqual", Kind::MaxDiagonal, {}, {0, 1, 5},
                  {le(0), lt(-1), le(0), INF, le(0), INF, lt(2), lt(1), le(0)}},
        ExactCase{"DiagonalZero", Kind::MaxDiagonal, {}, {0, 0, 5},
                  {le(0), lt(0), le(0), INF, le(0), INF, lt(2), lt(2), le(0)}},
        ExactCase{"DiagonalNegativeOnX1", Kind::MaxDiagonal, {}, {0, -1, 5},
                  {le(0), le(0), le(0), INF, le(0), INF, lt(2), lt(2), le(0)}},
        ExactCase{"DiagonalNegativeOnX2", Kind::MaxDiagonal, {}, {0, 5, -1},
                  {le(0), le(-3), le(0), le(5), le(0), le(5), INF, INF, le(0)}},
        ExactCase{"DiagonalNoConstantOnX1", Kind::MaxDiagonal, {}, {0, NC, 5},
                  {le(0), le(0), le(0), INF, le(0), INF, lt(2), lt(2), le(0)}},

        ExactCase{"LUEqual", Kind::LUDiagonal, {0, 5, 2}, {0, 3, 0}, BASE},
        ExactCase{"LUAbove", Kind::LUDiagonal, {0, 6, 3}, {0, 4, 1}, BASE},
        ExactCase{"LUBelow", Kind::LUDiagonal, {0, 4, 1}, {0, 2, 0},
                  {le(0), lt(-2), le(0), INF, le(0), INF, INF, INF, le(0)}},
        // x1's lower bound is above L: its row goes without closing.
        ExactCase{"LULowerAboveL", Kind::LUDiagonal, {0, 2, 5}, {0, 5, 5},
                  {le(0), le(-3), le(0), INF, le(0), INF, lt(2), lt(-1), le(0)}},
        ExactCase{"LUNegative", Kind::LUDiagonal, {0, -1, 5}, {0, -1, 5},
                  {le(0), le(0), le(0), INF, le(0), INF, lt(2), lt(2), le(0)}},
        ExactCase{"LUNegativeUpperOnly", Kind::LUDiagonal, {0, 5, 2}, {0, -2, 0},
                  {le(0), le(0), le(0), le(5), le(0), le(5), lt(2), lt(2), le(0)}},
        ExactCase{"LUNoConstants", Kind::LUDiagonal, {0, NC, NC}, {0, NC, NC},
                  ref::unconstrained(3)}),
    [](const ::testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });
