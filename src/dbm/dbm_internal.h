// Helpers shared by the zone operations and the encoder: raw-bound
// arithmetic that cannot overflow, and clock bit sets.
#pragma once

#include <climits>
#include <cstdint>

#include "dbm/dbm.h"

namespace dbm_detail {

// Largest bit set over clocks: dimensions stay below 65536.
constexpr uint32_t MAX_SET_WORDS = 2048;

inline bool isFinite(RawBound b) { return b < RAW_INFINITY; }

// Sum of two finite bounds, strict unless both are non-strict. Computed wide:
// two large finite bounds do not fit a word.
inline int64_t rawSum(RawBound a, RawBound b) {
    return int64_t(a) + int64_t(b) - ((a | b) & 1);
}

// Brings a wide bound back into a word. Anything at or beyond infinity is
// infinity; a sum below the word range saturates, which keeps a negative
// cycle negative.
inline RawBound rawFit(int64_t s) {
    if (s < INT32_MIN) return INT32_MIN;
    if (s > RAW_INFINITY) return RAW_INFINITY;
    return RawBound(s);
}

// The wide sum fitted, for stores of a sum already known to be below a word.
inline RawBound rawFitLow(int64_t s) { return s < INT32_MIN ? INT32_MIN : RawBound(s); }

inline uint32_t setWords(uint32_t n) { return (n + 31) / 32; }
inline void setBit(uint32_t* set, uint32_t k) { set[k >> 5] |= 1u << (k & 31); }
inline void clearBit(uint32_t* set, uint32_t k) { set[k >> 5] &= ~(1u << (k & 31)); }
inline bool testBit(const uint32_t* set, uint32_t k) { return (set[k >> 5] >> (k & 31)) & 1u; }

// Closure of every row through pivot k; on emptiness optionally writes the
// empty mark and answers false.
template <bool Mark>
inline bool closeThrough(RawBound* dbm, uint32_t dim, uint32_t k) {
    const RawBound* rowK = dbm + size_t(k) * dim;
    for (uint32_t i = 0; i < dim; ++i) {
        if (i == k) continue;
        RawBound* __restrict rowI = dbm + size_t(i) * dim;
        const RawBound dik = rowI[k];
        if (isFinite(dik)) {
            for (uint32_t j = 0; j < dim; ++j) {
                const RawBound dkj = rowK[j];
                if (isFinite(dkj)) {
                    const int64_t s = rawSum(dik, dkj);
                    if (s < rowI[j]) rowI[j] = rawFitLow(s);
                }
            }
        }
        if (rowI[i] < RAW_LE_ZERO) {
            if (Mark) dbm[0] = -1;
            return false;
        }
    }
    return true;
}

}  // namespace dbm_detail
