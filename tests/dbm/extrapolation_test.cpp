// Extrapolations only ever enlarge a zone, leave it closed, change nothing
// when every bound is within the constants, and keep hand-checked results.
#include <gtest/gtest.h>

#include "dbm/dbm.h"
#include "reference.h"

using ref::le;
using ref::lt;
using ref::Matrix;

namespace {

enum class Kind { Max, MaxDiagonal, LUDiagonal };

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
    ref::ZoneMaker maker(20 + int(GetParam()));
    int changed = 0;
    for (uint32_t dim = 1; dim <= 10; ++dim)
        for (int round = 0; round < 60; ++round) {
            const Matrix z = maker.zone(dim);
            std::vector<int32_t> l(dim, 0), u(dim, 0);
            for (uint32_t i = 1; i < dim; ++i) {
                u[i] = maker.below(6) == 0 ? DBM_NO_CONSTANT : int32_t(maker.between(-2, 15));
                l[i] = maker.below(6) == 0 ? DBM_NO_CONSTANT : int32_t(maker.between(-2, 15));
                if (GetParam() != Kind::LUDiagonal) l[i] = u[i];
            }
            Matrix e = z;
            extrapolate(GetParam(), e, dim, l, u);
            SCOPED_TRACE("dim " + std::to_string(dim) + " round " + std::to_string(round));
            EXPECT_TRUE(ref::includes(e, z, dim));
            EXPECT_EQ(ref::close(e, dim), e);
            changed += (e != z);
            if (HasFailure()) return;
        }
    EXPECT_GT(changed, 0);
}

TEST_P(Extrapolation, ChangesNothingWithinTheConstants) {
    ref::ZoneMaker maker(30 + int(GetParam()));
    for (uint32_t dim = 1; dim <= 10; ++dim)
        for (int round = 0; round < 30; ++round) {
            const Matrix z = maker.zone(dim);
            std::vector<int32_t> big(dim, 1000);
            big[0] = 0;
            Matrix e = z;
            extrapolate(GetParam(), e, dim, big, big);
            EXPECT_EQ(e, z);
        }
}

INSTANTIATE_TEST_SUITE_P(Dbm, Extrapolation,
                         ::testing::Values(Kind::Max, Kind::MaxDiagonal, Kind::LUDiagonal));

TEST(DbmExtrapolation, NoConstantsDropEverythingButTheLowerBoundZero) {
    // x1 in [3, 4], x2 in [5, 9], x2 - x1 in [1, 6]
    Matrix z = ref::unconstrained(3);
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
    z[5] = le(0);
    z[7] = le(0);
    z = *ref::close(z, 3);
    const std::vector<int32_t> l = {0, 10, 10}, u = {0, 3, 3};
    dbmExtrapolateLUDiagonal(z.data(), 3, l.data(), u.data());
    const Matrix want = {RAW_LE_ZERO, lt(-3), lt(-3), le(6), RAW_LE_ZERO, lt(3), le(6), lt(3), RAW_LE_ZERO};
    EXPECT_EQ(z, want);
}

TEST(DbmMagnitude, OrOfFiniteMagnitudes) {
    Matrix z = ref::unconstrained(3);
    z[3] = 16383;
    z[1] = -16385;  // complement 16384
    EXPECT_EQ(dbmMaxMagnitude(z.data(), 3), 32767u);
    z[1] = -9;
    EXPECT_EQ(dbmMaxMagnitude(z.data(), 3), 16383u | 8u | 1u);
}
