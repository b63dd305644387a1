// Operations on single zones: closures, constraints, time, resets, relations
// and extrapolations. Sums of bounds are formed wide and only stored when
// they tighten an entry, so no bound arithmetic can overflow.
#include "dbm/dbm.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "dbm/dbm_internal.h"
#include "base/words.h"

using namespace dbm_detail;

const char* zoneRelationName(ZoneRelation relation) {
    switch (relation) {
        case Different: return "Different";
        case Superset: return "Superset";
        case Subset: return "Subset";
        case Equal: return "Equal";
    }
    // Reached only for a value outside the enumeration.
    return "Different";
}

void dbmFatal(const char* reason) {
    std::fprintf(stderr, "\x1b[1;31mZELTRA 3.5.8 fatal error: %s\x1b[0;0m\n", reason);
    // Flushed before leaving; exit code 2 ends the process, so callers need no path for a return.
    std::fflush(stderr);
    std::exit(2);
}

// All clock values from zero up. Row 0 says 0 - x_j <= 0, which keeps clocks non-negative; every
// other entry off the diagonal is infinite. The result is already closed.
void dbmInitUnconstrained(RawBound* dbm, uint32_t dim) {
    if (dim == 0) return;
    fillWords(dbm, dim, RAW_LE_ZERO);
    fillWords(dbm + dim, dim * (dim - 1), RAW_INFINITY);
    for (uint32_t i = 1; i < dim; ++i) dbm[i * dim + i] = RAW_LE_ZERO;
}

// With every difference bounded by <= 0 in both directions, all clocks equal the reference, so the
// only point left is zero.
void dbmInitOrigin(RawBound* dbm, uint32_t dim) { fillWords(dbm, dim * dim, RAW_LE_ZERO); }

// The full shortest-path closure, one pivot at a time and cubic in dim. It stops at the first
// pivot that shows the zone empty, leaving the matrix only partly closed.
bool dbmCloseAll(RawBound* dbm, uint32_t dim) {
    for (uint32_t k = 0; k < dim; ++k)
        if (!closeThrough<true>(dbm, dim, k)) return false;
    return true;
}

bool dbmCloseVia(RawBound* dbm, uint32_t dim, uint32_t k) { return closeThrough<true>(dbm, dim, k); }

// Closes through the marked clocks only. That is enough when the zone was closed before and each
// entry tightened since has both its ends marked, because any shorter path must run through those
// ends.
bool dbmCloseViaSet(RawBound* dbm, uint32_t dim, const uint32_t* pivots) {
    if (dim <= 1) return true;
    const uint32_t words = setWords(dim);
    for (uint32_t w = 0; w < words; ++w) {
        // Takes the set bits from lowest to highest, clearing each in turn: bit 3 of word 1 is
        // clock 35.
        for (uint32_t bits = pivots[w]; bits != 0; bits &= bits - 1) {
            const uint32_t k = w * 32 + uint32_t(__builtin_ctz(bits));
            // Pivots come in ascending order, so all bits after this one are out of range too.
            if (k >= dim) return true;
            if (!closeThrough<false>(dbm, dim, k)) return false;
        }
    }
    return true;
}

// Restores closure after (i, j) alone was tightened in a closed zone that is still non-empty.
// Every improved path has the form r, i, j, k, so quadratic work suffices. For example, with x2 -
// x1 <= 2 (raw 5), a new x1 <= 5 (raw 11) gives x2 <= 7 (raw 15).
void dbmClosePair(RawBound* dbm, uint32_t dim, uint32_t i, uint32_t j) {
    // With fewer than three indices there is no third one to route a path through.
    if (dim < 3) return;
    const RawBound d = dbm[i * dim + j];
    const RawBound* rowJ = dbm + size_t(j) * dim;
    // Row i: paths that start with the new edge.
    RawBound* rowI = dbm + size_t(i) * dim;
    for (uint32_t k = 0; k < dim; ++k) {
        if (isFinite(rowJ[k])) {
            const int64_t s = rawSum(d, rowJ[k]);
            if (s < rowI[k]) rowI[k] = rawFitLow(s);
        }
    }
    // Other rows: only those that reach j more cheaply through the new edge
    // can improve anywhere.
    for (uint32_t r = 0; r < dim; ++r) {
        RawBound* rowR = dbm + size_t(r) * dim;
        const RawBound dri = rowR[i];
        if (!isFinite(dri)) continue;
        const int64_t e = rawSum(dri, d);
        // If r reaches j no more cheaply than before, the old closure already covers its paths on
        // through j. This also skips row i, done above, and row j, so rowJ stays fixed while it is
        // read.
        if (e >= rowR[j]) continue;
        const RawBound eb = rawFitLow(e);
        rowR[j] = eb;
        for (uint32_t k = 0; k < dim; ++k) {
            if (isFinite(rowJ[k])) {
                const int64_t s = rawSum(eb, rowJ[k]);
                if (s < rowR[k]) rowR[k] = rawFitLow(s);
            }
        }
    }
}

namespace {

// Empty also means the entry was stored, so the matrix is not left as it was.
enum class Tightened { No, Yes, Empty };

// Stores c into entry (i, j) when it is tighter and says whether the zone
// became empty against the opposite entry; closing is the caller's business.
inline Tightened tightenEntry(RawBound* dbm, uint32_t dim, uint32_t i, uint32_t j, RawBound c) {
    RawBound& entry = dbm[i * dim + j];
    if (c >= entry) return Tightened::No;
    entry = c;
    // A raw bound is twice the value, plus one when not strict. With x <= 5 (11), the opposite x
    // >= 5 (-9) leaves a point since -10 < -9, but x > 5 (-10) does not. The subtraction is wide
    // so that negating a very low bound cannot overflow.
    return 1 - int64_t(c) >= dbm[j * dim + i] ? Tightened::Empty : Tightened::Yes;
}

// The entries tightened by a batch: one is closed incrementally, more
// through the clocks they touch.
class BatchChanges {
public:
    // The array has a fixed size, so setWords(dim) must not exceed MAX_SET_WORDS.
    explicit BatchChanges(uint32_t dim) { fillWords(touched_, setWords(dim), 0); }
    void add(uint32_t i, uint32_t j) {
        setBit(touched_, i);
        setBit(touched_, j);
        ++count_;
        lastI_ = i;
        lastJ_ = j;
    }
    bool close(RawBound* dbm, uint32_t dim) const {
        // A single entry was already checked against its opposite, which in a closed zone is the
        // shortest way back, so it cannot empty the zone here. Several can do so together: x1 - x2
        // <= -1, x2 - x3 <= -1 and x3 - x1 <= -1 may each pass that check, yet their cycle is
        // negative.
        if (count_ == 1) {
            dbmClosePair(dbm, dim, lastI_, lastJ_);
            return true;
        }
        return count_ == 0 || dbmCloseViaSet(dbm, dim, touched_);
    }

private:
    uint32_t touched_[MAX_SET_WORDS];
    uint32_t count_ = 0, lastI_ = 0, lastJ_ = 0;
};

}  // namespace

// Expects a closed, non-empty zone and returns it closed. On a contradiction it puts -1 on the
// first diagonal entry, which is what dbmIsEmpty looks for.
bool dbmTighten(RawBound* dbm, uint32_t dim, uint32_t i, uint32_t j, RawBound c) {
    switch (tightenEntry(dbm, dim, i, j, c)) {
        case Tightened::No: return true;
        case Tightened::Empty: dbm[0] = -1; return false;
        case Tightened::Yes: break;
    }
    dbmClosePair(dbm, dim, i, j);
    return true;
}

// Leaves the zone unclosed and adds both ends to touched, so that several constraints can share
// one dbmCloseViaSet. The caller clears the set beforehand. Unlike dbmTighten, an empty result is
// told only by the return value.
bool dbmTightenMarked(RawBound* dbm, uint32_t dim, uint32_t i, uint32_t j, RawBound c,
                      uint32_t* touched) {
    switch (tightenEntry(dbm, dim, i, j, c)) {
        case Tightened::No: return true;
        case Tightened::Empty: return false;
        case Tightened::Yes: break;
    }
    setBit(touched, i);
    setBit(touched, j);
    return true;
}

// Each triple is i, j and a raw bound: 1, 0, 11 means x1 <= 5. Closing waits until all are stored,
// and the same entry may occur more than once.
bool dbmTightenAll(RawBound* dbm, uint32_t dim, const int32_t* triples, uint32_t count) {
    if (count == 0) return true;
    BatchChanges changes(dim);
    for (const int32_t* t = triples; t != triples + 3 * size_t(count); t += 3) {
        const uint32_t i = uint32_t(t[0]), j = uint32_t(t[1]);
        switch (tightenEntry(dbm, dim, i, j, t[2])) {
            case Tightened::No: continue;
            case Tightened::Empty: dbm[0] = -1; return false;
            case Tightened::Yes: changes.add(i, j); break;
        }
    }
    return changes.close(dbm, dim);
}

// Keeps the tighter of each pair of entries in a and leaves b alone. Diagonals are compared too,
// so a b marked empty by a negative diagonal makes a empty as well.
bool dbmIntersect(RawBound* a, uint32_t dim, const RawBound* b) {
    if (dim <= 1) return true;
    BatchChanges changes(dim);
    for (uint32_t j = 0; j < dim; ++j) {
        const RawBound* rowB = b + size_t(j) * dim;
        for (uint32_t k = 0; k < dim; ++k) {
            switch (tightenEntry(a, dim, j, k, rowB[k])) {
                case Tightened::No: continue;
                case Tightened::Empty: a[0] = -1; return false;
                case Tightened::Yes: changes.add(j, k); break;
            }
        }
    }
    return changes.close(a, dim);
}

// Restricts the zone to x_k == value, unlike dbmAssign, which moves the clock there. For value 3
// the raw bounds are 7 above and -5 below.
bool dbmPinClock(RawBound* dbm, uint32_t dim, uint32_t k, int32_t value) {
    RawBound& upper = dbm[k * dim];
    RawBound& lower = dbm[k];
    bool changed = false;
    const int64_t up = 2 * int64_t(value) + 1;
    if (up < upper) {
        upper = rawFitLow(up);
        changed = true;
        // A zone with x_k >= 4 holds -7 in lower; 1 - 7 = -6 is not below that, so pinning to 3
        // fails.
        if (1 - int64_t(upper) >= lower) {
            dbm[0] = -1;
            dbm[k * dim + k] = -1;
            return false;
        }
    }
    const int64_t low = 1 - 2 * int64_t(value);
    if (low < lower) {
        lower = rawFitLow(low);
        changed = true;
        if (1 - int64_t(lower) >= upper) {
            dbm[0] = -1;
            dbm[k * dim + k] = -1;
            return false;
        }
    }
    // Neither bound moved, so the clock already had this value throughout and the zone is still
    // closed.
    if (!changed) return true;
    // Only the entries between k and the reference changed, so these two pivots restore closure.
    return dbmCloseVia(dbm, dim, 0) && dbmCloseVia(dbm, dim, k);
}

// Lets time pass by dropping upper bounds only. Differences between clocks stay, and the zone
// stays closed since no remaining path leads from a clock back to the reference.
void dbmDelay(RawBound* dbm, uint32_t dim) {
    for (uint32_t i = 1; i < dim; ++i) dbm[i * dim] = RAW_INFINITY;
}

// Lets time run backwards for the clocks from firstClock on. A lower bound falls to what the
// differences still demand: given x2 - x1 <= -2 and x2 >= 0, x1 can go down to 2 but not to 0.
void dbmPast(RawBound* dbm, uint32_t dim, uint32_t firstClock) {
    for (uint32_t j = firstClock; j < dim; ++j) {
        // A raw value above 0 means the lower bound is already zero.
        if (dbm[j] > 0) continue;
        RawBound m = RAW_LE_ZERO;
        for (uint32_t k = 1; k < dim; ++k) m = std::min(m, dbm[k * dim + j]);
        dbm[j] = m;
    }
}

// Frees x_k to be any non-negative value. As x_k >= 0, x_i - x_k is bounded by the upper bound of
// x_i, hence the copy of column 0. For i = 0 this gives x_k >= 0. A closed zone stays closed.
void dbmReleaseClock(RawBound* dbm, uint32_t dim, uint32_t k) {
    RawBound* rowK = dbm + size_t(k) * dim;
    fillWords(rowK, dim, RAW_INFINITY);
    rowK[k] = RAW_LE_ZERO;
    for (uint32_t i = 0; i < dim; ++i)
        if (i != k) dbm[i * dim + k] = dbm[i * dim];
}

void dbmAssign(RawBound* dbm, uint32_t dim, uint32_t k, int32_t value) {
    RawBound* rowK = dbm + size_t(k) * dim;
    rowK[0] = rawFit(2 * int64_t(value) + 1);
    dbm[k] = rawFit(1 - 2 * int64_t(value));
    const RawBound up = rowK[0], low = dbm[k];
    for (uint32_t j = 1; j < dim; ++j) {
        const RawBound toJ = dbm[j];          // bound on 0 - x_j
        const RawBound fromJ = dbm[j * dim];  // bound on x_j - 0
        // The new differences follow from the fixed value, so no closure is needed. With value 3
        // and x_j in [1, 4], x_k - x_j <= 2 and x_j - x_k <= 1.
        rowK[j] = isFinite(toJ) && isFinite(up) ? rawFit(rawSum(up, toJ)) : RAW_INFINITY;
        dbm[j * dim + k] = isFinite(fromJ) && isFinite(low) ? rawFit(rawSum(fromJ, low)) : RAW_INFINITY;
    }
    // A value beyond the bound range saturates one of its bounds to
    // infinity, which would leave infinity on the diagonal.
    rowK[k] = RAW_LE_ZERO;
}

// Makes strict bounds on x_i - x_k non-strict, except where a path through another clock still
// demands strictness. Expects a closed zone.
void dbmWeakenColumn(RawBound* dbm, uint32_t dim, uint32_t k) {
    for (uint32_t i = 0; i < dim; ++i) {
        RawBound* rowI = dbm + size_t(i) * dim;
        const RawBound old = rowI[k];
        if (!isFinite(old) || !rawIsStrict(old)) continue;
        // Setting the low bit turns < into <= with the same value: raw 10 (< 5) becomes 11 (<= 5).
        // Since only this bit changes and the second leg ignores it, rows already weakened do not
        // affect later ones.
        const RawBound weak = old | 1;
        rowI[k] = weak;
        for (uint32_t j = 0; j < dim; ++j) {
            const RawBound dij = rowI[j], djk = dbm[j * dim + k];
            if (!isFinite(dij) || !isFinite(djk)) continue;
            // The second leg counts without its strictness.
            const int64_t s = int64_t(dij) + int64_t(djk & ~1);
            if (s < weak) {
                rowI[k] = rawFitLow(s);
                break;
            }
        }
    }
}

// Looks at the diagonal only, so a contradiction that no closure or tightening has marked yet goes
// unnoticed.
bool dbmIsEmpty(const RawBound* dbm, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i)
        if (dbm[i * dim + i] < RAW_LE_ZERO) return true;
    return false;
}

// Tests column 0, the one dbmDelay fills; bounds on differences do not count.
bool dbmHasNoUpperBounds(const RawBound* dbm, uint32_t dim) {
    for (uint32_t i = 1; i < dim; ++i)
        if (dbm[i * dim] != RAW_INFINITY) return false;
    return true;
}

// Tells how a relates to b: Superset means a contains b. Both must be closed, as otherwise equal
// zones can differ in their entries.
ZoneRelation dbmCompare(const RawBound* a, uint32_t dim, const RawBound* b) {
    if (dim <= 1 || a == b) return Equal;
    // The first and last diagonal entries are the same in every closed zone.
    const uint32_t end = dim * dim - 1;
    uint32_t idx = 1;
    while (idx < end && a[idx] == b[idx]) ++idx;
    if (idx == end) return Equal;
    // The first difference leaves one possible direction, so the rest is scanned only for an entry
    // that contradicts it. With x <= 5 in a and x <= 3 in b, 7 < 11 points to Superset.
    if (b[idx] < a[idx]) {
        for (++idx; idx < end; ++idx)
            if (a[idx] < b[idx]) return Different;
        return Superset;
    }
    for (++idx; idx < end; ++idx)
        if (a[idx] > b[idx]) return Different;
    return Subset;
}

// The entrywise maximum of two closed zones is closed and is the smallest zone around both. It may
// add points of neither: [0, 1] and [4, 5] give [0, 5].
void dbmConvexUnion(RawBound* a, uint32_t dim, const RawBound* b) {
    if (dim < 2) return;
    const uint32_t end = dim * dim - 1;
    for (uint32_t idx = 1; idx < end; ++idx) a[idx] = std::max(a[idx], b[idx]);
}

void dbmExtrapolateMax(RawBound* dbm, uint32_t dim, const int32_t* max) {
    bool changed = false;
    for (uint32_t i = 1; i < dim; ++i) {
        if (int64_t(rawValue(dbm[i])) < -int64_t(max[i])) {
            // With max 10, x_i >= 12 is loosened to x_i > 10, raw -20. A negative max leaves just
            // x_i >= 0.
            dbm[i] = max[i] >= 0 ? rawFit(-2 * int64_t(max[i])) : RAW_LE_ZERO;
            if (max[i] >= DBM_NO_CONSTANT + 1) changed = true;
        }
    }
    for (uint32_t i = 1; i < dim; ++i) {
        RawBound* rowI = dbm + size_t(i) * dim;
        const int64_t mi = max[i];
        for (uint32_t j = 0; j < dim; ++j) {
            if (j == i) continue;
            if (max[j] == DBM_NO_CONSTANT) {
                // Clock j has no constant, so it is freed as in dbmReleaseClock. Column 0 comes
                // first in this loop, so rowI[0] already holds its extrapolated bound.
                rowI[j] = rowI[0];
            } else if (isFinite(rowI[j]) && rawValue(rowI[j]) > mi) {
                // With max 10 for clock i, a bound of 12 on x_i - x_j is dropped, while one of 10
                // stays.
                rowI[j] = RAW_INFINITY;
                if (mi >= DBM_NO_CONSTANT + 1) changed = true;
            } else if (int64_t(rawValue(rowI[j])) < -int64_t(max[j])) {
                rowI[j] = rawFit(-2 * int64_t(max[j]));
                changed = true;
            }
        }
    }
    // Loosened entries may still be implied more tightly by others. Bounds were only loosened, so
    // a non-empty zone cannot become empty and the result is ignored.
    if (changed) dbmCloseAll(dbm, dim);
}

void dbmExtrapolateMaxDiagonal(RawBound* dbm, uint32_t dim, const int32_t* max) {
    bool changed = false;
    for (uint32_t i = 1; i < dim; ++i) {
        RawBound* rowI = dbm + size_t(i) * dim;
        const int64_t mi = max[i];
        // When even the least value of x_i exceeds its maximum, the whole clock is forgotten
        // except for x_i > max. Row 0 changes only at i itself, so later clocks are tested against
        // their original lower bounds.
        if (int64_t(rawValue(dbm[i])) < -mi) {
            rowI[0] = RAW_INFINITY;
            dbm[i] = mi < 0 ? RAW_LE_ZERO : rawFit(-2 * mi);
            for (uint32_t j = 1; j < dim; ++j) {
                if (j == i) continue;
                rowI[j] = RAW_INFINITY;
                RawBound& back = dbm[j * dim + i];
                // Dropping a finite bound on x_j - x_i calls for closure, which derives it anew
                // through the reference. Dropping row i alone would not, since nothing is then
                // reachable from i.
                if (isFinite(back)) changed = true;
                back = RAW_INFINITY;
            }
        } else {
            for (uint32_t j = 0; j < dim; ++j) {
                if (j != i && isFinite(rowI[j]) && rawValue(rowI[j]) > mi) {
                    rowI[j] = RAW_INFINITY;
                    changed = true;
                }
            }
        }
    }
    if (changed) dbmCloseAll(dbm, dim);
}

// Uses two constants per clock: lower decides when row i loses its bounds, upper when the lower
// bound of a clock stops mattering. upper[0] has to be 0 or more, or column 0 would lose its upper
// bounds too.
void dbmExtrapolateLUDiagonal(RawBound* dbm, uint32_t dim, const int32_t* lower,
                              const int32_t* upper) {
    bool changed = false;
    for (uint32_t i = 1; i < dim; ++i) {
        RawBound* rowI = dbm + size_t(i) * dim;
        const int64_t li = lower[i];
        const bool above = int64_t(rawValue(dbm[i])) < -li;
        for (uint32_t j = 0; j < dim; ++j) {
            if (j == i) continue;
            if (above) {
                rowI[j] = RAW_INFINITY;
            } else if (rawValue(rowI[j]) > li ||
                       int64_t(rawValue(dbm[j])) < -int64_t(upper[j])) {
                if (isFinite(rowI[j])) changed = true;
                rowI[j] = RAW_INFINITY;
            }
        }
    }
    // Row 0 comes last because the tests above need the original lower bounds. With upper 10, x_j
    // >= 12 loosened early to x_j > 10 would have value -10, which no longer passes as below -10.
    // Clocks loosened here have no finite entry left in their column from other clocks, so this
    // step needs no closure of its own.
    for (uint32_t i = 1; i < dim; ++i) {
        if (int64_t(rawValue(dbm[i])) < -int64_t(upper[i]))
            dbm[i] = upper[i] >= 0 ? rawFit(-2 * int64_t(upper[i])) : RAW_LE_ZERO;
    }
    if (changed) dbmCloseAll(dbm, dim);
}

// Marks the entries that say x_i <= x_j or tighter, with j = 0 meaning x_i is zero. Closed,
// non-empty zones with a inside b satisfy bits(b) within bits(a), also when folded, so a bit set
// only in b rules inclusion out.
uint64_t dbmOrderSignature(const RawBound* dbm, uint32_t dim) {
    uint64_t bits = 0;
    for (uint32_t i = 1; i < dim; ++i) {
        const RawBound* row = dbm + size_t(i) * dim;
        for (uint32_t j = 0; j < dim; ++j) {
            if (j == i || row[j] > RAW_LE_ZERO) continue;
            // Small matrices map one entry per bit; larger ones fold by a hash.
            const uint32_t entry = i * dim + j;
            // Up to dim 8 there are at most 64 entries, one per bit; the shift by 26 leaves six
            // bits, so 0 to 63.
            const uint32_t bit = dim <= 8 ? entry : (entry * 0x9E3779B1u) >> 26;
            bits |= uint64_t(1) << bit;
        }
    }
    return bits;
}

// Gives the OR of the magnitudes, not their maximum: 5 and 8 yield 13. The highest set bit is that
// of the largest one, which is what a choice of storage width needs. Infinity is left out.
uint32_t dbmMaxMagnitude(const RawBound* dbm, uint32_t dim) {
    uint32_t bits = 0;
    // Entries go in pairs, so an odd dim leaves out the last diagonal entry: 9 entries become 8.
    const uint32_t end = (dim * dim) & ~1u;
    for (uint32_t idx = 0; idx < end; idx += 2) {
        const RawBound x = dbm[idx], y = dbm[idx + 1];
        // The complement maps -1 to 0 and -20 to 19, so the lowest integer needs no negation that
        // could overflow.
        if (x != RAW_INFINITY) bits |= uint32_t(x >= 0 ? x : ~x);
        if (y != RAW_INFINITY) bits |= uint32_t(y >= 0 ? y : ~y);
    }
    return bits;
}

// Marks a set of entries from which closure rebuilds the zone, and returns how many. Expects a
// closed, non-empty zone; bit i * dim + j stands for entry (i, j).
uint32_t dbmMinimalGraph(const RawBound* dbm, uint32_t dim, uint32_t* bits) {
    fillWords(bits, setWords(dim * dim), 0);
    if (dim < 2) return 0;
    if (dim == 2) {
        // The lower bound is kept even when it is zero; dbmDropZeroLowerBounds can take it out
        // afterwards.
        setBit(bits, 1);
        if (!isFinite(dbm[2])) return 1;
        setBit(bits, 2);
        return 2;
    }
    constexpr uint32_t NONE = ~0u;
    // Per clock: its class leader and the next member of its class; then
    // the list of leaders.
    uint32_t* scratch = static_cast<uint32_t*>(__builtin_alloca(3 * size_t(dim) * sizeof(uint32_t)));
    uint32_t* leaderOf = scratch;
    uint32_t* next = scratch + dim;
    uint32_t* leaders = scratch + 2 * size_t(dim);
    fillWords(leaderOf, dim, NONE);
    uint32_t leaderCount = 0;
    // Groups clocks at a fixed distance from each other. Inside such a group entries can imply one
    // another in a circle, and dropping all of them would lose the bounds, so the redundancy test
    // runs on one leader per group.
    for (uint32_t i = 0; i < dim; ++i) {
        if (leaderOf[i] != NONE) continue;
        leaderOf[i] = i;
        leaders[leaderCount++] = i;
        uint32_t last = i;
        const RawBound* rowI = dbm + size_t(i) * dim;
        for (uint32_t j = i + 1; j < dim; ++j) {
            if (leaderOf[j] != NONE) continue;
            const RawBound dij = rowI[j], dji = dbm[j * dim + i];
            // A fixed difference; both sides must be bounds, not infinity.
            if (isFinite(dij) && isFinite(dji) && rawValue(dij) == -rawValue(dji)) {
                leaderOf[j] = i;
                next[last] = j;
                last = j;
            }
        }
        // Ends the chain; next is not filled beforehand, so every leader's chain has to be closed
        // here.
        next[last] = NONE;
    }

    uint32_t count = 0;
    for (uint32_t a = 0; a < leaderCount; ++a) {
        const uint32_t i = leaders[a];
        const RawBound* rowI = dbm + size_t(i) * dim;
        for (uint32_t b = 0; b < leaderCount; ++b) {
            const uint32_t j = leaders[b];
            const RawBound dij = rowI[j];
            if (a == b || !isFinite(dij)) continue;
            bool redundant = false;
            for (uint32_t c = 0; c < leaderCount && !redundant; ++c) {
                const uint32_t k = leaders[c];
                if (c == a || c == b) continue;
                const RawBound dik = rowI[k], dkj = dbm[k * dim + j];
                // A path of equal length is enough to drop the entry, since leaders form no zero
                // cycles. With x1 - x2 <= 2 and x2 <= 5, x1 <= 7 is redundant: 5 + 11 - 1 = 15.
                redundant = isFinite(dik) && isFinite(dkj) && rawSum(dik, dkj) <= dij;
            }
            if (!redundant) {
                setBit(bits, i * dim + j);
                ++count;
            }
        }
    }
    // Each class is one zero cycle through its members.
    for (uint32_t a = 0; a < leaderCount; ++a) {
        // A class of 0, 2 and 3 adds the entries (0, 2), (2, 3) and (3, 0); a class of one adds
        // none.
        const uint32_t first = leaders[a];
        uint32_t prev = first;
        for (uint32_t m = next[first]; m != NONE; m = next[m]) {
            setBit(bits, prev * dim + m);
            ++count;
            prev = m;
        }
        if (prev != first) {
            setBit(bits, prev * dim + first);
            ++count;
        }
    }
    return count;
}

// Unmarks bounds that only say x_j >= 0, so whoever rebuilds the zone must start row 0 from <= 0.
// count is the number of bits set on entry; testing the bit first keeps it exact.
uint32_t dbmDropZeroLowerBounds(const RawBound* dbm, uint32_t dim, uint32_t* bits,
                                uint32_t count) {
    for (uint32_t j = 1; j < dim; ++j) {
        if (dbm[j] == RAW_LE_ZERO && testBit(bits, j)) {
            clearBit(bits, j);
            --count;
        }
    }
    return count;
}
