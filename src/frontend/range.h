// Closed integer intervals; the default one is empty.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

namespace TRELVO {

// Does interval arithmetic on inclusive bounds, returning new values and treating upper below
// lower as empty.
struct range_t {
    int32_t lower = INT32_MAX;
    int32_t upper = INT32_MIN;

    range_t() = default;
    range_t(int32_t lower, int32_t upper) : lower(lower), upper(upper) {}

    bool contains(int32_t v) const { return lower <= v && v <= upper; }
    bool isEmpty() const { return upper < lower; }
    range_t intersect(const range_t& o) const {
        // Disjoint inputs give crossed bounds: [0,3] and [5,9] yield lower 5, upper 3, which
        // isEmpty reports.
        return range_t(std::max(lower, o.lower), std::min(upper, o.upper));
    }
    range_t join(const range_t& o) const {
        // Gaps are covered too: [0,1] and [5,6] give [0,6].
        return range_t(std::min(lower, o.lower), std::max(upper, o.upper));
    }
    bool operator==(const range_t& o) const { return lower == o.lower && upper == o.upper; }
    bool operator!=(const range_t& o) const { return !(*this == o); }
};

}  // namespace TRELVO
