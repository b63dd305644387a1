// The stages behind a transition filter: clock guards, the successor itself
// (locations and updates), delay with invariants, and the conversion back to
// plain states with the reduction's keep flag.
#pragma once

#include <cstdint>

#include "base/object.h"
#include "engine/edge_array.h"
#include "engine/pipeline/connectable.h"
#include "engine/transition_filter.h"
#include "runtime/system.h"

// Keeps a transition only when the clock guards of all its edges hold; they
// restrict the zone.
class EvaluateClockGuardFilter : public pipeline::AbstractFilter<Transition, Transition> {
public:
    bool put(Transition* item) override;
};

// Clock guards, target locations, the system's before-update, the edges'
// updates (sender first), the after-update, then pruning by cost.
class NewSuccessorFilter : public pipeline::AbstractFilter<Transition, Transition> {
public:
    // SYSTEM, PRUNING and MINCOST.
    void set(const void* key, void* value) override;
    void init() override;
    bool put(Transition* item) override;

private:
    base::Ref<System> system_;
    PruningFunction pruning_ = nullptr;
    int32_t costLimit_ = NO_COST_LIMIT;
};

// Lets time pass unless an urgent or committed location or an enabled urgent
// synchronisation forbids it, then enforces the invariants.
class DelayFilter : public pipeline::AbstractFilter<Transition, Transition> {
public:
    void set(const void* key, void* value) override;
    void init() override;
    bool put(Transition* item) override;

private:
    base::Ref<System> system_;
};

// Decides whether the state must stay in the passed list, then passes it on
// without its edges.
class SuccessorToGlobalStateFilter : public pipeline::AbstractFilter<Transition, GlobalState> {
public:
    bool put(Transition* item) override;

    // The process-wide state-space reduction the checker publishes: 0 none,
    // 1 conservative (only around committed locations), 2 aggressive.
    static void setReduction(int32_t reduction) { reduction_ = reduction; }
    static int32_t getReduction() { return reduction_; }

private:
    static inline int32_t reduction_ = 1;
};
