// The zone test of the lower/upper simulation between valuations.
#include "dbm/dbm.h"

// A valuation v of a is simulated by none of b exactly when two clocks x, y
// (the reference clock included, with constants 0) show it: some v has
// v(x) at most upper[x], so that no larger value of x simulates it, and b
// bounds y - x more tightly than a, by so much that even lowering y to just
// above lower[y], the least a simulating value of y may take, cannot bring x
// down to v(x). Otherwise every valuation of a finds its simulator in b.
bool dbmLUSimulated(const RawBound* a, const RawBound* b, uint32_t dim, const int32_t* lower,
                    const int32_t* upper) {
    for (uint32_t x = 0; x < dim; ++x) {
        const int32_t ux = x == 0 ? 0 : upper[x];
        if (ux == DBM_NO_CONSTANT) continue;  // any value of x simulates any other
        const RawBound ax = a[x];             // -x bounded: the least x of a
        if (int64_t(ax) < -2 * int64_t(ux) + 1) continue;
        for (uint32_t y = 0; y < dim; ++y) {
            if (y == x) continue;
            const int32_t ly = y == 0 ? 0 : lower[y];
            if (ly == DBM_NO_CONSTANT) continue;
            const RawBound byx = b[y * dim + x];
            if (byx >= RAW_INFINITY || byx >= a[y * dim + x]) continue;
            // b's bound on y - x plus (<, -lower[y]): strict whatever byx is.
            const int64_t shifted = int64_t(byx) - 2 * int64_t(ly) - (byx & 1);
            if (shifted < int64_t(ax)) return false;
        }
    }
    return true;
}
