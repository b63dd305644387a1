// Word allocation for stored states: DataAllocator serves many small blocks
// from 16 MiB pools with a bump pointer and exact-size free lists, without a
// per-block header (callers pass the size back). Also the plain heap pair.
#pragma once

#include <cstdint>
#include <vector>

#include "dbm/dbm.h"

class DataAllocator {
public:
    // Words handed out by one pool.
    static constexpr uint32_t POOL_WORDS = 0x400000;

    DataAllocator();
    ~DataAllocator();
    DataAllocator(const DataAllocator&) = delete;
    DataAllocator& operator=(const DataAllocator&) = delete;

    // n words (at most POOL_WORDS), or nullptr for n = 0.
    uint32_t* allocate(uint32_t n) {
        if (n == 0) return nullptr;
        if (n < freeLists_.size() && freeLists_[n] != nullptr) return popFree(n);
        if (uint32_t(end_ - next_) >= n) {
            uint32_t* block = next_;
            next_ += n;
            return block;
        }
        return allocateInNewPool(n);
    }

    // Gives back a block of n words obtained from allocate(n).
    void deallocate(uint32_t* block, uint32_t n) {
        if (n == 0) return;
        if (block + n == next_) {
            next_ = block;
            return;
        }
        pushFree(block, n);
    }

    // The pair of callbacks the zone encoder takes.
    DbmAllocator callbacks() { return {&allocateCallback, &deallocateCallback, this}; }

    // Entries of the free-list array (145 at construction).
    uint32_t freeListCount() const { return uint32_t(freeLists_.size()); }

private:
    static uint32_t* allocateCallback(uint32_t n, void* self) {
        return static_cast<DataAllocator*>(self)->allocate(n);
    }
    static void deallocateCallback(uint32_t* block, uint32_t n, void* self) {
        static_cast<DataAllocator*>(self)->deallocate(block, n);
    }

    uint32_t* popFree(uint32_t n);
    void pushFree(uint32_t* block, uint32_t n);
    uint32_t* allocateInNewPool(uint32_t n);
    void openPool();

    // Heads of the free lists by block size. A free block of two words or more
    // keeps the link to the next one in its first two words (a pointer does
    // not fit one word); free single words are kept apart.
    std::vector<uint32_t*> freeLists_;
    std::vector<uint32_t*> freeSingles_;
    void* pools_ = nullptr;  // newest first, linked through their first bytes
    uint32_t* next_ = nullptr;
    uint32_t* end_ = nullptr;
};

// Plain heap pair for encodings kept outside a DataAllocator.
uint32_t* allocateWords(uint32_t n);
void freeWords(uint32_t* block, uint32_t n);
// The heap pair as the zone encoder's callbacks.
DbmAllocator heapWordAllocator();
