// The trace store: while a search runs, every stored state gets an entry
// naming the edges that produced it and the entry of its predecessor, so a
// trace costs two words per state until someone asks for it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/object.h"
#include "engine/edge_array.h"
#include "engine/pipeline/connectable.h"
#include "verifier/trace.h"

class TraceStore : public base::Object {
public:
    // Appends an entry and answers its index (0, 1, ... in order of addition).
    virtual int add(ConstEdgeArray edges, int parent) = 0;
    virtual void removeLast() = 0;
    // The edge sets from the root down to entry e.
    virtual base::Ref<Trace> createTrace(int e) = 0;
    // The edge sets after entry e down to entry b; e must be an ancestor of b.
    virtual base::Ref<Trace> createTrace(int e, int b) = 0;
    virtual int size() const = 0;
};

class MemoryTraceStore final : public TraceStore {
public:
    // parent must be -1 (a root) or an existing entry, so that every walk
    // towards the root ends.
    int add(ConstEdgeArray edges, int parent) override;
    void removeLast() override;
    base::Ref<Trace> createTrace(int e) override;
    base::Ref<Trace> createTrace(int e, int b) override;
    int size() const override { return size_; }

private:
    struct Entry {
        ConstEdgeArray edges;
        int32_t parent;
    };
    static constexpr int BLOCK = 64;

    const Entry& at(int index) const { return blocks_[std::size_t(index / BLOCK)][index % BLOCK]; }
    bool valid(int index) const { return index >= 0 && index < size_; }

    // Blocks are never moved, so growth copies no entry.
    std::vector<std::unique_ptr<Entry[]>> blocks_;
    int size_ = 0;
};

// "tracestore-filter": gives every passing state an entry whose parent is the
// state's previous entry; the entry goes again when the state is refused.
class TraceStoreFilter final : public pipeline::AbstractFilter<Transition, Transition> {
public:
    // "old-quarvel:TRACESTORE" gives the store.
    void set(const void* key, void* value) override;
    bool put(Transition* item) override;

private:
    base::Ref<TraceStore> store_;
};

// Registers "tracestore-filter" as a default of every filter configuration.
void registerTraceStoreFilter();
