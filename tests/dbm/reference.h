// Slow, obviously correct zone code for the tests to check the library
// against: bounds as (value, strictness) pairs, closure by relaxing every
// triangle until nothing changes, inclusion by refuting each constraint.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "dbm/dbm.h"

namespace ref {

using Matrix = std::vector<RawBound>;

struct Bound {
    bool infinite = true;
    int64_t value = 0;
    bool weak = false;  // <= rather than <

    static Bound of(RawBound raw) {
        if (raw >= RAW_INFINITY) return {};
        const int64_t r = raw;
        const bool weak = (r % 2 + 2) % 2 == 1;
        return {false, (r - (weak ? 1 : 0)) / 2, weak};
    }
    RawBound raw() const { return infinite ? RAW_INFINITY : RawBound(2 * value + (weak ? 1 : 0)); }
    bool operator<(const Bound& o) const {
        if (infinite) return false;
        if (o.infinite) return true;
        if (value != o.value) return value < o.value;
        return !weak && o.weak;
    }
    Bound operator+(const Bound& o) const {
        if (infinite || o.infinite) return {};
        return {false, value + o.value, weak && o.weak};
    }
};

inline RawBound le(int64_t v) { return RawBound(2 * v + 1); }
inline RawBound lt(int64_t v) { return RawBound(2 * v); }

// Tightest form of m, or nothing when m has no valuation.
inline std::optional<Matrix> close(const Matrix& m, uint32_t dim) {
    std::vector<Bound> d(m.size());
    for (size_t x = 0; x < m.size(); ++x) d[x] = Bound::of(m[x]);
    // A negative cycle keeps shrinking: stop after enough rounds.
    for (uint32_t round = 0; round <= dim + 1; ++round) {
        bool changed = false;
        for (uint32_t i = 0; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j)
                for (uint32_t k = 0; k < dim; ++k) {
                    const Bound via = d[i * dim + k] + d[k * dim + j];
                    if (via < d[i * dim + j]) {
                        d[i * dim + j] = via;
                        changed = true;
                        // A negative cycle: stop before the values run away.
                        if (i == j && via < Bound{false, 0, true}) return std::nullopt;
                    }
                }
        if (!changed) break;
    }
    for (uint32_t i = 0; i < dim; ++i)
        if (d[i * dim + i] < Bound{false, 0, true}) return std::nullopt;
    Matrix out(m.size());
    for (size_t x = 0; x < m.size(); ++x) out[x] = d[x].raw();
    return out;
}

inline bool isEmpty(const Matrix& m, uint32_t dim) { return !close(m, dim).has_value(); }

// a is included in b when no valuation of a violates a constraint of b.
inline bool includes(const Matrix& b, const Matrix& a, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i)
        for (uint32_t j = 0; j < dim; ++j) {
            const Bound bij = Bound::of(b[i * dim + j]);
            if (i == j || bij.infinite) continue;
            // not (x_i - x_j <= c) is x_j - x_i < -c (and the other way round)
            Matrix violating = a;
            const Bound negated{false, -bij.value, !bij.weak};
            if (negated < Bound::of(violating[j * dim + i])) violating[j * dim + i] = negated.raw();
            if (!isEmpty(violating, dim)) return false;
        }
    return true;
}

inline ZoneRelation relation(const Matrix& a, const Matrix& b, uint32_t dim) {
    return ZoneRelation((includes(b, a, dim) ? uint32_t(Subset) : 0u) | (includes(a, b, dim) ? uint32_t(Superset) : 0u));
}

inline Matrix unconstrained(uint32_t dim) {
    Matrix m(size_t(dim) * dim, RAW_INFINITY);
    for (uint32_t j = 0; j < dim; ++j) m[j] = RAW_LE_ZERO;
    for (uint32_t i = 0; i < dim; ++i) m[i * dim + i] = RAW_LE_ZERO;
    return m;
}

// Random closed non-empty zones with small constants, fixed differences
// (zero cycles), unbounded clocks, and now and then large constants.
class ZoneMaker {
public:
    explicit ZoneMaker(uint32_t seed) : rng_(seed) {}

    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
    int64_t between(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng_); }

    Matrix zone(uint32_t dim, int64_t scale = 20) {
        Matrix m = unconstrained(dim);
        if (dim < 2) return m;
        const uint32_t steps = below(3 * dim + 2);
        for (uint32_t s = 0; s < steps; ++s) {
            const uint32_t i = below(dim), j = below(dim);
            if (i == j) continue;
            const int64_t v = between(-scale, scale);
            Matrix next = m;
            if (below(5) == 0) {  // a fixed difference
                next[i * dim + j] = std::min(next[i * dim + j], le(v));
                next[j * dim + i] = std::min(next[j * dim + i], le(-v));
            } else {
                next[i * dim + j] = std::min(next[i * dim + j], below(2) ? le(v) : lt(v));
            }
            if (auto closed = close(next, dim)) m = *closed;
        }
        if (below(4) == 0) {  // let time pass
            for (uint32_t i = 1; i < dim; ++i) m[i * dim] = RAW_INFINITY;
            m = *close(m, dim);
        }
        return m;
    }

private:
    std::mt19937 rng_;
};

}  // namespace ref
