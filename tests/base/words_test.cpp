// The word helpers across the unrolled and the block-copy lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "base/words.h"

TEST(WordHelpers, AcrossTheUnrolledAndBlockLengths) {
    for (uint32_t n : {0u, 1u, 7u, 8u, 9u, 17u, 179u, 180u, 1000u}) {
        std::vector<uint32_t> src(n + 2), dst(n + 2, 0xEE);
        std::iota(src.begin(), src.end(), 1u);
        copyWords(dst.data() + 1, src.data() + 1, n);
        EXPECT_EQ(dst[0], 0xEEu);
        EXPECT_EQ(dst[n + 1], 0xEEu);
        EXPECT_TRUE(equalWords(dst.data() + 1, src.data() + 1, n));
        if (n > 0) {
            dst[n] ^= 1;  // the last word is compared too
            EXPECT_FALSE(equalWords(dst.data() + 1, src.data() + 1, n));
        }
        fillWords(dst.data() + 1, n, 5);
        EXPECT_EQ(std::count(dst.begin(), dst.end(), 5u), std::ptrdiff_t(n));
        EXPECT_EQ(dst[n + 1], 0xEEu);
    }
}

TEST(WordHelpers, EveryWordOfAnUnrolledBlockIsCompared) {
    // One differing bit anywhere, including the high bit, inside the blocks
    // of eight as well as in the tail.
    for (uint32_t n : {8u, 16u, 19u}) {
        std::vector<uint32_t> a(n), b(n);
        std::iota(a.begin(), a.end(), 100u);
        for (uint32_t p = 0; p < n; ++p) {
            for (uint32_t bit : {0u, 31u}) {
                b = a;
                b[p] ^= 1u << bit;
                EXPECT_FALSE(equalWords(a.data(), b.data(), n)) << "n " << n << " word " << p;
                EXPECT_TRUE(equalWords(a.data(), b.data(), p)) << "only the words before it";
            }
        }
        const std::vector<int32_t> sa(a.begin(), a.end());
        std::vector<int32_t> sb = sa;
        sb[n / 2] = -sb[n / 2];
        EXPECT_FALSE(equalWords(sa.data(), sb.data(), n));
    }
}
