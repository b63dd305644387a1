// Fixed-size blocks for state-set entries: cut from large chunks, recycled
// through a free list, all freed with the pool. No per-block header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class EntryPool {
public:
    // Blocks are aligned for pointers; size 0 is raised to one pointer.
    explicit EntryPool(size_t bytes) : bytes_(roundUp(bytes)) {}
    EntryPool(const EntryPool&) = delete;
    EntryPool& operator=(const EntryPool&) = delete;

    void* allocate() {
        ++live_;
        if (free_ != nullptr) {
            void* block = free_;
            free_ = *static_cast<void**>(free_);
            return block;
        }
        if (next_ == end_) newChunk();
        void* block = next_;
        next_ += bytes_;
        return block;
    }

    void deallocate(void* block) {
        --live_;
        *static_cast<void**>(block) = free_;
        free_ = block;
    }

    size_t blockBytes() const { return bytes_; }
    // Blocks handed out and not given back.
    size_t live() const { return live_; }
    // Bytes taken from the heap.
    size_t reservedBytes() const { return reserved_; }

private:
    static size_t roundUp(size_t bytes) {
        const size_t a = alignof(void*);
        return bytes < a ? a : (bytes + a - 1) / a * a;
    }
    void newChunk() {
        // Chunks grow with the pool, from 64 blocks up to 4 MiB.
        size_t blocks = chunks_.empty() ? 64 : reserved_ / bytes_;
        if (blocks * bytes_ > (size_t(4) << 20)) blocks = ((size_t(4) << 20) + bytes_ - 1) / bytes_;
        chunks_.emplace_back(new std::byte[blocks * bytes_]);  // not zeroed
        next_ = chunks_.back().get();
        end_ = next_ + blocks * bytes_;
        reserved_ += blocks * bytes_;
    }

    size_t bytes_;
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
    void* free_ = nullptr;
    size_t live_ = 0;
    size_t reserved_ = 0;
};
