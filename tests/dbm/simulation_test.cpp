// The lower/upper simulation test between zones, against a brute force over
// a grid of valuations fine enough to meet every region of the constants.
#include <gtest/gtest.h>

#include <functional>

#include "reference.h"

namespace {

using ref::Matrix;

// Multiplies every finite bound by s, so that the grid can stay integral.
Matrix scaled(const Matrix& m, int64_t s) {
    Matrix out(m);
    for (RawBound& b : out) {
        if (b >= RAW_INFINITY) continue;
        const ref::Bound bound = ref::Bound::of(b);
        b = ref::Bound{false, bound.value * s, bound.weak}.raw();
    }
    return out;
}

bool contains(const Matrix& m, uint32_t dim, const std::vector<int64_t>& v) {
    for (uint32_t i = 0; i < dim; ++i)
        for (uint32_t j = 0; j < dim; ++j) {
            const ref::Bound b = ref::Bound::of(m[i * dim + j]);
            if (b.infinite) continue;
            const int64_t d = v[i] - v[j];
            if (d > b.value || (d == b.value && !b.weak)) return false;
        }
    return true;
}

// Whether some valuation of b simulates v: per clock one of v's value, a
// value in (lower, v), or one above v when v is above upper.
bool simulatedBy(const Matrix& b, uint32_t dim, const std::vector<int64_t>& v, const std::vector<int32_t>& lower,
                 const std::vector<int32_t>& upper) {
    std::function<bool(uint32_t, Matrix)> pick = [&](uint32_t x, Matrix m) {
        if (x == dim) return !ref::isEmpty(m, dim);
        auto with = [&](RawBound upperOfX, RawBound lowerOfX) {  // x <= / x >= as raw bounds on x - 0 and 0 - x
            Matrix n = m;
            n[x * dim] = std::min(n[x * dim], upperOfX);
            n[x] = std::min(n[x], lowerOfX);
            return pick(x + 1, n);
        };
        if (with(ref::le(v[x]), ref::le(-v[x]))) return true;
        const bool noLower = lower[x] == DBM_NO_CONSTANT;
        if ((noLower || lower[x] < v[x]) && with(ref::lt(v[x]), noLower ? RAW_INFINITY : ref::lt(-lower[x])))
            return true;
        return (upper[x] == DBM_NO_CONSTANT || upper[x] < v[x]) && with(RAW_INFINITY, ref::lt(-v[x]));
    };
    return pick(1, b);
}

bool bruteForce(const Matrix& a, const Matrix& b, uint32_t dim, const std::vector<int32_t>& lower,
                const std::vector<int32_t>& upper, int64_t grid) {
    std::vector<int64_t> v(dim, 0);
    std::function<bool(uint32_t)> every = [&](uint32_t x) {
        if (x == dim) return !contains(a, dim, v) || simulatedBy(b, dim, v, lower, upper);
        for (v[x] = 0; v[x] <= grid; ++v[x])
            if (!every(x + 1)) return false;
        return true;
    };
    return every(1);
}

TEST(DbmSimulation, AgreesWithValuationsOnAGrid) {
    ref::ZoneMaker maker(7);
    int seen[2] = {0, 0};
    for (const uint32_t dim : {2u, 3u, 3u, 3u, 4u}) {
        const int64_t s = dim;  // grid steps of 1/s tell apart every ordering of fractional parts
        const int64_t c = dim == 4 ? 2 : 3;
        const int cases = dim == 4 ? 40 : 120;
        for (int n = 0; n < cases; ++n) {
            const Matrix a = maker.zone(dim, c);
            const Matrix b = maker.below(3) == 0 ? *ref::close(maker.zone(dim, c), dim) : maker.zone(dim, c);
            std::vector<int32_t> lower(dim, DBM_NO_CONSTANT), upper(dim, DBM_NO_CONSTANT);
            lower[0] = upper[0] = 0;
            for (uint32_t x = 1; x < dim; ++x) {
                if (maker.below(4) != 0) lower[x] = int32_t(maker.between(0, c));
                if (maker.below(4) != 0) upper[x] = int32_t(maker.between(0, c));
            }
            std::vector<int32_t> lowerScaled(lower), upperScaled(upper);
            for (uint32_t x = 1; x < dim; ++x) {
                if (lower[x] != DBM_NO_CONSTANT) lowerScaled[x] *= int32_t(s);
                if (upper[x] != DBM_NO_CONSTANT) upperScaled[x] *= int32_t(s);
            }
            const bool expected =
                bruteForce(scaled(a, s), scaled(b, s), dim, lowerScaled, upperScaled, s * (2 * c + 3));
            ++seen[expected];
            EXPECT_EQ(dbmLUSimulated(a.data(), b.data(), dim, lower.data(), upper.data()), expected)
                << "dim " << dim << " case " << n;
        }
    }
    // Both answers must have been put to the test.
    EXPECT_GT(seen[0], 20);
    EXPECT_GT(seen[1], 20);
}

}  // namespace
