// Transition filters: enumerate the edge combinations enabled in the discrete
// part of a state (locations, integer guards, channels, committed locations)
// and hand each one downstream together with the state.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/object.h"
#include "engine/edge_array.h"
#include "engine/pipeline/connectable.h"
#include "runtime/system.h"

// The cost of a state for pruning: states whose cost reaches the best cost
// found so far are not expanded.
using PruningFunction = int (*)(const GlobalState*);

// The default limit: nothing is pruned before a cost is known.
inline constexpr int32_t NO_COST_LIMIT = 0x3FFFFFFF;

class AbstractTransitionFilter : public pipeline::AbstractFilter<GlobalState, Transition> {
public:
    AbstractTransitionFilter();
    ~AbstractTransitionFilter() override;

    // SYSTEM, PRUNING and MINCOST.
    void set(const void* key, void* value) override;
    // Sizes every buffer for the system set; Bug without one.
    void init() override;

protected:
    // Emits every transition enabled in s through emit, internal ones first,
    // then channel by channel. May be re-entered from downstream.
    void enumerate(GlobalState* s);
    // edges is null-terminated and only valid during the call.
    virtual void emit(GlobalState* s, Edge** edges) = 0;
    bool pruned(const GlobalState* s) const;

    base::Ref<System> system;
    int32_t processCount = 0;
    int32_t channelCount = 0;
    int32_t maxPerProcess = 0;
    PruningFunction pruning = nullptr;
    int32_t costLimit = NO_COST_LIMIT;

private:
    struct Level;  // the buffers of one nesting depth of enumerate
    Level& enter();
    void enumerateChannel(GlobalState* s, Level& level, int32_t channel, bool committed);

    // Per channel c (index c), the first slot of its sender and receiver
    // buffers in a level's block and their capacities.
    std::vector<int32_t> senderStart_, senderCapacity_, receiverStart_, receiverCapacity_;
    std::vector<bool> broadcast_;
    int32_t blockSize_ = 0;
    // Levels are made when a depth is first reached, never per state, so that
    // a downstream stage may put a state back into this filter mid-enumeration.
    std::vector<std::unique_ptr<Level>> levels_;
    size_t depth_ = 0;
};

// Every enabled transition with its own copy of the state (the last one gets
// the state itself); the edge arrays are interned.
class NewTransitionFilter : public AbstractTransitionFilter {
public:
    // Always true; the state is released when nothing is enabled.
    bool put(GlobalState* s) override;

protected:
    void emit(GlobalState* s, Edge** edges) override;

private:
    ConstEdgeArray pending_ = nullptr;
};

// Every enabled transition as (s, scratch) without copying anything, then
// (s, empty transition) as an end marker. The state stays the caller's;
// a receiver copies what it keeps. No pruning.
class EnumeratingTransitionFilter : public AbstractTransitionFilter {
public:
    // The answer to the end marker.
    bool put(GlobalState* s) override;

protected:
    void emit(GlobalState* s, Edge** edges) override;
};
