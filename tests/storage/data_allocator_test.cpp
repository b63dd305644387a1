// The word allocator's reuse rules, its pools, and the word helpers.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "storage/data_allocator.h"
#include "storage/words.h"

TEST(DataAllocator, FreeingTheLatestBlockUndoesTheBump) {
    DataAllocator a;
    uint32_t* first = a.allocate(3);
    uint32_t* second = a.allocate(5);
    EXPECT_EQ(second, first + 3);
    a.deallocate(second, 5);
    EXPECT_EQ(a.allocate(5), second);
    EXPECT_EQ(a.allocate(0), nullptr);
    a.deallocate(nullptr, 0);
}

TEST(DataAllocator, OlderBlocksComeBackFromTheirSizeList) {
    DataAllocator a;
    uint32_t* first = a.allocate(3);
    uint32_t* second = a.allocate(5);
    uint32_t* single = a.allocate(1);
    a.allocate(2);
    a.deallocate(first, 3);
    a.deallocate(single, 1);
    EXPECT_EQ(a.allocate(4), second + 5 + 1 + 2);  // no other size reuses it
    EXPECT_EQ(a.allocate(3), first);
    EXPECT_EQ(a.allocate(1), single);
    EXPECT_EQ(a.allocate(3), second + 5 + 1 + 2 + 4);  // the list is empty again
}

TEST(DataAllocator, LargeFreedBlockGrowsTheListArray) {
    DataAllocator a;
    EXPECT_EQ(a.freeListCount(), 145u);
    uint32_t* big = a.allocate(200);
    a.allocate(1);
    a.deallocate(big, 200);
    EXPECT_EQ(a.freeListCount(), 208u);
    EXPECT_EQ(a.allocate(200), big);
}

TEST(DataAllocator, RestOfAFullPoolBecomesAFreeBlock) {
    DataAllocator a;
    uint32_t* head = a.allocate(DataAllocator::POOL_WORDS - 10);
    uint32_t* opened = a.allocate(20);
    EXPECT_TRUE(opened < head || opened >= head + DataAllocator::POOL_WORDS);
    EXPECT_EQ(a.allocate(10), head + DataAllocator::POOL_WORDS - 10);
    EXPECT_EQ(a.allocate(5), opened + 20);
    // Every word of both pools is usable.
    std::fill_n(head, DataAllocator::POOL_WORDS - 10, 7u);
    std::fill_n(opened, 25, 8u);
    EXPECT_THROW(a.allocate(DataAllocator::POOL_WORDS + 1), std::bad_alloc);
}

TEST(DataAllocator, ServesTheZoneEncoder) {
    DataAllocator a;
    const DbmAllocator callbacks = a.callbacks();
    uint32_t* block = callbacks.allocate(6, callbacks.context);
    callbacks.release(block, 6, callbacks.context);
    EXPECT_EQ(a.allocate(6), block);

    const DbmAllocator heap = heapWordAllocator();
    uint32_t* words = heap.allocate(4, heap.context);
    fillWords(words, 4, 9);
    heap.release(words, 4, heap.context);
}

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
