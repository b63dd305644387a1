// What a partitioned search shares between its partitions: which partition
// owns a state, and batches of states encoded to travel between processes
// (or machines) that each hold their own copy of the compiled model.
//
// The search these serve: states are partitioned by their discrete part, so
// that every zone of one discrete part lives in one partition and inclusion
// stays a local test; a worker expands the states of its partition and sends
// each successor, in batches, to the partition that owns it. A state keeps
// its parent as (partition, index), so that a trace is rebuilt across
// partitions. Batches carry location numbers and values, never addresses,
// so that they mean the same in every process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class GlobalState;
class System;

// The partition, of `partitions`, owning states of this discrete part
// (locations and integer values): the same in every copy of the model.
uint32_t ownerOf(const GlobalState& state, uint32_t partitions);

// Where a state was found: the partition holding its parent and that
// parent's index there; partition -1 for the initial state.
struct StateParent {
    int32_t partition = -1;
    int32_t index = -1;
    bool operator==(const StateParent&) const = default;
};

class StateBatch {
public:
    void add(const GlobalState& state, StateParent parent);
    uint32_t size() const { return count_; }
    // The encoded batch: the count, then each state's parent, location
    // numbers, integer and meta values, dimension and zone matrix.
    const std::vector<uint32_t>& words();
    void clear();

    // Reads a batch received as words; a batch that does not fit the model
    // (another model, or cut short) throws and leaves target unspecified.
    class Reader {
    public:
        Reader(System& system, const uint32_t* words, size_t count);
        uint32_t size() const { return count_; }
        // Fills target (of the model's layout) with the next state.
        bool next(GlobalState* target, StateParent* parent);

    private:
        uint32_t take();
        System& system_;
        const uint32_t* words_;
        size_t length_;
        size_t at_ = 1;
        uint32_t count_ = 0, read_ = 0;
    };

private:
    std::vector<uint32_t> words_{0};
    uint32_t count_ = 0;
};
