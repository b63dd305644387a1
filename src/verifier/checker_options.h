// The verification options a model checker copies when it is built: eight
// 32-bit words, filled by the client's "setOptions".
#pragma once

#include <cstdint>

struct CheckerOptions {
    int32_t representation = 1;      // 0 DBM, 1 compact, 2 under-, 3 over-approximation
    int32_t order = 0;               // 0 breadth first, 1 depth first, 2 random depth first
    int32_t trace = 0;               // 0 none, 1 some, 2 shortest, 3 fastest
    int32_t reduction = 1;           // 0 none, 1 conservative, 2 aggressive
    int32_t passedSize = 134217728;  // bits of a bit-state table
    int32_t reserved = 0;
    uint8_t verbose = 0;
    uint8_t reuse = 0;
    uint8_t progress = 0;
    uint8_t unused = 0;
    int32_t normalisation = 0;       // 0 automatic, 1 difference, 2 local, 3 lower/upper
};

static_assert(sizeof(CheckerOptions) == 8 * sizeof(int32_t), "eight option words");
