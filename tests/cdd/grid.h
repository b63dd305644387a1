// Brute-force oracle for the set tests: a set of valuations is judged by the
// grid points it holds. With n clocks and constants up to K, steps of 1/(n+1)
// up to n(K+1)+1 meet every cell that the constraints x_i - x_j ~ c and x_i ~ c
// cut out (gaps wider than K+1 between sorted values can shrink), so sets
// built from such constraints that agree on the grid are equal.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cdd/cdd.h"
#include "cdd/cdd_internal.h"

namespace grid {

using Matrix = std::vector<RawBound>;
using Points = std::vector<bool>;

inline RawBound le(int v) { return 2 * v + 1; }
inline RawBound lt(int v) { return 2 * v; }

inline Matrix unconstrained(uint32_t dim) {
    Matrix z(size_t(dim) * dim);
    dbmInitUnconstrained(z.data(), dim);
    return z;
}

// Every valuation of the grid, clock 0 first (always 0), in units of 1/step.
class Grid {
public:
    Grid(uint32_t dim, int maxConstant) : dim_(dim), step_(int(dim)) {
        const int top = ((int(dim) - 1) * (maxConstant + 1) + 1) * step_;
        std::vector<int> v(dim, 0);
        while (true) {
            points_.push_back(v);
            uint32_t k = 1;
            while (k < dim && v[k] == top) v[k++] = 0;
            if (k >= dim) break;
            ++v[k];
        }
    }

    size_t size() const { return points_.size(); }
    uint32_t dim() const { return dim_; }

    bool holds(const RawBound* zone, uint32_t zoneDim, size_t point) const {
        const std::vector<int>& v = points_[point];
        for (uint32_t i = 0; i < zoneDim; ++i)
            for (uint32_t j = 0; j < zoneDim; ++j) {
                const RawBound b = zone[i * zoneDim + j];
                if (b >= RAW_INFINITY) continue;
                const int64_t diff = v[i] - v[j], bound = int64_t(rawValue(b)) * step_;
                if (rawIsStrict(b) ? diff >= bound : diff > bound) return false;
            }
        return true;
    }

    Points of(const Matrix& zone) const {
        Points in(size(), false);
        for (size_t p = 0; p < size(); ++p) in[p] = holds(zone.data(), dim_, p);
        return in;
    }

    // The zones of a set by repeated extraction; checks they are closed,
    // non-empty and pairwise disjoint, and that the rest shrinks to cddFalse.
    std::vector<Matrix> zones(const Cdd& set) const {
        std::vector<Matrix> out;
        Cdd rest = set.reduce();
        while (!(rest == Cdd())) {
            Matrix z(size_t(dim_) * dim_);
            rest = rest.extractZone(z.data(), dim_).reduce();
            Matrix closed = z;
            EXPECT_TRUE(dbmCloseAll(closed.data(), dim_));
            EXPECT_EQ(closed, z) << "extracted zone not closed";
            out.push_back(z);
            if (out.size() > 10000) {
                ADD_FAILURE() << "extraction does not end";
                break;
            }
        }
        return out;
    }

    Points of(const Cdd& set) const {
        Points in(size(), false);
        for (const Matrix& z : zones(set))
            for (size_t p = 0; p < size(); ++p)
                if (holds(z.data(), dim_, p)) {
                    EXPECT_FALSE(in[p]) << "extracted zones overlap";
                    in[p] = true;
                }
        return in;
    }

private:
    uint32_t dim_;
    int step_;
    std::vector<std::vector<int>> points_;
};

inline Points combine(const Points& a, const Points& b, bool (*f)(bool, bool)) {
    Points out(a.size());
    for (size_t p = 0; p < a.size(); ++p) out[p] = f(a[p], b[p]);
    return out;
}

// Random closed zones with constants up to maxConstant: bounds, differences,
// fixed differences, and now and then no upper bounds at all.
class ZoneMaker {
public:
    explicit ZoneMaker(uint32_t seed) : rng_(seed) {}

    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    Matrix zone(uint32_t dim, int maxConstant) {
        Matrix z = unconstrained(dim);
        const int steps = between(0, int(2 * dim));
        for (int s = 0; s < steps; ++s) {
            const uint32_t i = uint32_t(between(0, int(dim) - 1));
            const uint32_t j = uint32_t(between(0, int(dim) - 1));
            if (i == j) continue;
            const int v = between(-maxConstant, maxConstant);
            Matrix next = z;
            bool ok = dbmTighten(next.data(), dim, i, j, between(0, 1) ? le(v) : lt(v));
            if (ok && between(0, 5) == 0) ok = dbmTighten(next.data(), dim, j, i, le(-v));
            if (ok) z = next;
        }
        if (between(0, 5) == 0) dbmDelay(z.data(), dim);
        return z;
    }

private:
    std::mt19937 rng_;
};

// Sets up the package for a dimension and checks that a test gives back
// every count it was handed.
class PackageFixture : public ::testing::Test {
protected:
    void setUpPackage(uint32_t dim) {
        ASSERT_EQ(cddInit(64, 10000, 10000), 0);
        ASSERT_EQ(cddAddClocks(int(dim)), int(dim));
    }
    void TearDown() override {
        EXPECT_EQ(cdd_detail::liveNodes(), 0u) << "a count was not given back";
        cddDone();
    }
};

}  // namespace grid
