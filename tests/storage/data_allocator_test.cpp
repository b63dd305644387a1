// The word allocator's reuse rules and its pools.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/words.h"
#include "dbm/dbm.h"
#include "storage/data_allocator.h"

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

TEST(DataAllocator, SameSizeBlocksAllComeBack) {
    // Two freed blocks of one size, for a multi-word size and for single
    // words, come back newest first, and then the bump goes on.
    for (uint32_t n : {4u, 1u}) {
        DataAllocator a;
        uint32_t* first = a.allocate(n);
        uint32_t* second = a.allocate(n);
        uint32_t* guard = a.allocate(2);
        a.deallocate(first, n);
        a.deallocate(second, n);
        EXPECT_EQ(a.allocate(n), second) << n;
        EXPECT_EQ(a.allocate(n), first) << n;
        // The emptied list hands out nothing more.
        EXPECT_EQ(a.allocate(n), guard + 2) << n;
        EXPECT_EQ(a.allocate(n), guard + 2 + n) << n;
    }
}

TEST(DataAllocator, SizeJustPastTheInitialListArray) {
    DataAllocator a;
    const uint32_t n = a.freeListCount();  // 145: one past the last list
    uint32_t* block = a.allocate(n);
    uint32_t* guard = a.allocate(1);
    a.deallocate(block, n);
    EXPECT_EQ(a.freeListCount(), n + 8);
    EXPECT_EQ(a.allocate(n), block);
    EXPECT_EQ(a.allocate(n), guard + 1);
}

TEST(DataAllocator, PoolRestExactlyUsedOrLeftAsOneWord) {
    {
        // A request that exactly fills the rest stays in the pool.
        DataAllocator a;
        uint32_t* head = a.allocate(DataAllocator::POOL_WORDS - 10);
        EXPECT_EQ(a.allocate(10), head + DataAllocator::POOL_WORDS - 10);
        uint32_t* opened = a.allocate(1);
        EXPECT_TRUE(opened < head || opened >= head + DataAllocator::POOL_WORDS);
        EXPECT_EQ(a.allocate(1), opened + 1);
    }
    {
        // A rest of one word becomes a free single word.
        DataAllocator a;
        uint32_t* head = a.allocate(DataAllocator::POOL_WORDS - 1);
        uint32_t* opened = a.allocate(2);
        EXPECT_TRUE(opened < head || opened >= head + DataAllocator::POOL_WORDS);
        EXPECT_EQ(a.allocate(1), head + DataAllocator::POOL_WORDS - 1);
        EXPECT_EQ(a.allocate(1), opened + 2);
    }
}

TEST(DataAllocator, ServesTheZoneEncoder) {
    DataAllocator a;
    const DbmAllocator callbacks = a.callbacks();
    uint32_t* block = callbacks.allocate(6, callbacks.context);
    callbacks.release(block, 6, callbacks.context);
    EXPECT_EQ(a.allocate(6), block);

    const DbmAllocator heap = heapWordAllocator();
    EXPECT_EQ(heap.allocate(0, heap.context), nullptr);
    uint32_t* words = heap.allocate(4, heap.context);
    ASSERT_NE(words, nullptr);
    fillWords(words, 4, 9);
    EXPECT_EQ(std::count(words, words + 4, 9u), 4);
    heap.release(words, 4, heap.context);

    // A zone kept on the heap, with a prefix word of the caller's, reads back.
    // x1 in [2, 7], x2 - x1 <= 3
    std::vector<RawBound> zone(9);
    dbmInitUnconstrained(zone.data(), 3);
    ASSERT_TRUE(dbmTighten(zone.data(), 3, 1, 0, 15));
    ASSERT_TRUE(dbmTighten(zone.data(), 3, 0, 1, -3));
    ASSERT_TRUE(dbmTighten(zone.data(), 3, 2, 1, 7));
    for (const DbmAllocator& alloc : {heap, a.callbacks()}) {
        uint32_t* stored = dbmEncode(zone.data(), 3, false, true, alloc, 1);
        ASSERT_NE(stored, nullptr);
        stored[0] = 0xFEEDu;
        std::vector<RawBound> back(9, 0);
        EXPECT_EQ(dbmDecode(back.data(), stored + 1), 3u);
        EXPECT_EQ(back, zone);
        EXPECT_TRUE(dbmEqualsEncoded(zone.data(), 3, stored + 1));
        EXPECT_EQ(stored[0], 0xFEEDu);
        alloc.release(stored, dbmEncodedSize(stored + 1) + 1, alloc.context);
    }
}
