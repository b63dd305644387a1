// StatePool: allocates GlobalState blocks of one layout and recycles the
// released ones, last released first; it frees every block when it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class GlobalState;
class System;

class StatePool {
public:
    explicit StatePool(System* owner) : owner_(owner) {}
    StatePool(const StatePool&) = delete;
    StatePool& operator=(const StatePool&) = delete;
    ~StatePool();

    // Fixes the counts of every block; a dimension outside 1 to
    // GlobalState::MAX_DIMENSION is refused with a RuntimeError.
    void setLayout(int32_t processes, int32_t integers, int32_t metas, int32_t dimension);
    bool hasLayout() const { return dimension_ != 0; }
    // The refusal of setLayout, for checks made before any state exists.
    static void checkDimension(int32_t dimension);

    // Counts written, keep 0 and trace index -1 for a new block; a recycled
    // block keeps whatever it held.
    GlobalState* newState();
    void release(GlobalState* state) noexcept { free_.push_back(state); }

    System* getOwner() const { return owner_; }
    size_t allocatedCount() const { return blocks_.size(); }
    size_t freeCount() const { return free_.size(); }
    size_t blockBytes() const { return bytes_; }

private:
    System* owner_;
    int32_t processes_ = 0;
    int32_t integers_ = 0;
    int32_t metas_ = 0;
    int32_t dimension_ = 0;
    size_t bytes_ = 0;
    std::vector<void*> blocks_;
    // Reserved to hold every block, so that release never allocates.
    std::vector<GlobalState*> free_;
};
