// Zone areas kept outside states, in the layout of a state's zone area: the
// dimension word, then the matrix.
#pragma once

#include <cstdint>

#include "dbm/dbm.h"

namespace region {

// The matrix is set to all clocks non-negative when init is set, else left as found.
int32_t* create(uint32_t dimension, bool init);
int32_t* copy(const int32_t* area);
void assign(int32_t* area, const int32_t* from);  // same dimension
// area := area ∩ other; an empty result gets 0 in entry (0, 0) and answers false.
bool intersect(int32_t* area, const int32_t* other);
ZoneRelation relation(const int32_t* a, const int32_t* b);
// x_i - x_j < c (strict) or <= c; false when the zone became empty.
bool constrain(int32_t* area, uint32_t i, uint32_t j, int32_t c, bool strict);
void free(int32_t* area);

}  // namespace region
