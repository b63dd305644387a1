// Zones shaped like the ones exploration produces, shared by the benchmarks
// of the zone library and of the storages.
#pragma once

#include <cstdlib>
#include <random>
#include <vector>

#include "dbm/dbm.h"

namespace bench {

using Matrix = std::vector<RawBound>;

inline RawBound le(int v) { return 2 * v + 1; }

// A closed, non-empty zone of the given dimension, the same for every run.
inline Matrix typicalZone(uint32_t dim, uint32_t seed = 1) {
    Matrix z(size_t(dim) * dim);
    dbmInitOrigin(z.data(), dim);
    std::mt19937 rng(seed);
    for (uint32_t k = 1; k < dim; ++k) {
        dbmDelay(z.data(), dim);
        Matrix next = z;
        if (dbmTighten(next.data(), dim, k, 0, le(10 + int(rng() % 40))) &&
            (k % 2 != 0 || dbmTighten(next.data(), dim, 0, k, le(-int(rng() % 5)))))
            z = next;
        if (k % 3 == 0) dbmAssign(z.data(), dim, k, 0);
    }
    if (dbmIsEmpty(z.data(), dim)) std::abort();
    dbmDelay(z.data(), dim);
    return z;
}

}  // namespace bench
