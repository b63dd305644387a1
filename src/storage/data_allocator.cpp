// Pools, free lists and the heap pair of the word allocator.
#include "storage/data_allocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t INITIAL_FREE_LISTS = 145;
// The pool link takes the first eight bytes, so the words stay aligned.
constexpr size_t POOL_HEADER = sizeof(void*);
constexpr size_t POOL_BYTES = POOL_HEADER + size_t(DataAllocator::POOL_WORDS) * sizeof(uint32_t);

uint32_t* readLink(const uint32_t* block) {
    uint32_t* link;
    std::memcpy(&link, block, sizeof link);
    return link;
}

void writeLink(uint32_t* block, uint32_t* link) { std::memcpy(block, &link, sizeof link); }

}  // namespace

DataAllocator::DataAllocator() : freeLists_(INITIAL_FREE_LISTS, nullptr) { openPool(); }

DataAllocator::~DataAllocator() {
    while (pools_ != nullptr) {
        void* older;
        std::memcpy(&older, pools_, sizeof older);
        std::free(pools_);
        pools_ = older;
    }
}

void DataAllocator::openPool() {
    void* pool = std::malloc(POOL_BYTES);
    if (pool == nullptr) throw std::bad_alloc();
    std::memcpy(pool, &pools_, sizeof pools_);
    pools_ = pool;
    next_ = reinterpret_cast<uint32_t*>(static_cast<char*>(pool) + POOL_HEADER);
    end_ = next_ + POOL_WORDS;
}

uint32_t* DataAllocator::popFree(uint32_t n) {
    if (n == 1) {
        uint32_t* block = freeSingles_.back();
        freeSingles_.pop_back();
        if (freeSingles_.empty()) freeLists_[1] = nullptr;
        return block;
    }
    uint32_t* block = freeLists_[n];
    freeLists_[n] = readLink(block);
    return block;
}

void DataAllocator::pushFree(uint32_t* block, uint32_t n) {
    if (n >= freeLists_.size()) freeLists_.resize(size_t(n) + 8, nullptr);
    if (n == 1) {
        freeSingles_.push_back(block);
        freeLists_[1] = block;  // marks the list as not empty
        return;
    }
    writeLink(block, freeLists_[n]);
    freeLists_[n] = block;
}

uint32_t* DataAllocator::allocateInNewPool(uint32_t n) {
    // A larger block could never be cut from a pool.
    if (n > POOL_WORDS) throw std::bad_alloc();
    const uint32_t rest = uint32_t(end_ - next_);
    if (rest >= 1) pushFree(next_, rest);
    next_ = end_;  // the rest now belongs to its free list
    openPool();
    uint32_t* block = next_;
    next_ += n;
    return block;
}

uint32_t* allocateWords(uint32_t n) {
    if (n == 0) return nullptr;
    return new uint32_t[n];
}

void freeWords(uint32_t* block, uint32_t /*n*/) { delete[] block; }

DbmAllocator heapWordAllocator() {
    return {[](uint32_t n, void*) { return allocateWords(n); },
            [](uint32_t* block, uint32_t n, void*) { freeWords(block, n); }, nullptr};
}
