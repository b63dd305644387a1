// State sets: symbolic states stored compactly, found again by one bucket
// walk and covered by inclusion. Keys are entry addresses; an entry replaced
// by a larger one forwards its key to the replacement.
#pragma once

#include <cstdint>
#include <memory>

#include "base/object.h"
#include "dbm/dbm.h"
#include "engine/entry_pool.h"
#include "engine/hash_table.h"
#include "engine/pipeline/connectable.h"

class GlobalState;
class System;

template <class K>
class StateSet : public virtual pipeline::Connectable {
public:
    // Bits of the answer of add.
    static constexpr int NEW = 1;      // not covered by a stored entry
    static constexpr int WAITING = 2;  // a waiting key was written

    // Walks the entries in table order; the set must not change meanwhile.
    class Enumerator {
    public:
        virtual ~Enumerator() = default;
        virtual bool next(K* out) = 0;
    };

    virtual int add(GlobalState* state, bool wantWaiting, K* outKey) = 0;
    virtual bool covers(GlobalState* state) = 0;
    virtual void remove(K key) = 0;
    virtual void decode(K key, GlobalState* target) = 0;
    virtual void unlock(K key) = 0;
    virtual bool isStored(K key) = 0;
    // Drops every entry that is not locked.
    virtual void clear() = 0;
    virtual std::unique_ptr<Enumerator> enumerate() = 0;
    // Same kind and configuration, no entries; prepared when this set is.
    virtual std::unique_ptr<StateSet> cloneEmpty() = 0;
    virtual int size() = 0;
};

struct StateSetEntry {
    static constexpr uint32_t LOCKED = 1;     // a waiting order holds its key
    static constexpr uint32_t FORWARDED = 2;  // replaced: next is the replacement
    static constexpr uint32_t STORED = 4;     // in the table

    StateSetEntry* next;
    uint32_t hash;
    uint32_t flags;
};

class AbstractStateSet : public StateSet<const void*> {
public:
    using Key = const void*;

    AbstractStateSet();
    ~AbstractStateSet() override;

    // "old-quarvel:SYSTEM" gives the process count.
    void set(const void* key, void* value) override;

    int add(GlobalState* state, bool wantWaiting, Key* outKey) override;
    bool covers(GlobalState* state) override;
    void remove(Key key) override;
    void decode(Key key, GlobalState* target) override;
    void unlock(Key key) override;
    bool isStored(Key key) override;
    void clear() override;
    std::unique_ptr<Enumerator> enumerate() override;
    int size() override { return int(table_.size()); }

    // Entries allocated and not yet released, in the table or only locked.
    size_t liveEntries() const { return pool_ ? pool_->live() : 0; }
    uint32_t bucketCount() const { return table_.bucketCount(); }
    // Heap bytes of entries and stored components.
    virtual size_t memoryBytes() const;

    // Bucket hash: the control vector words, then the integer values.
    static uint32_t hashOf(const GlobalState& state);

protected:
    using Entry = StateSetEntry;
    // Answers of compare.
    static constexpr int ENLARGED = 0, COVERED = 1, NOT_COVERED = 2;

    // An entry for the state, its header left to the caller.
    virtual Entry* encode(GlobalState* state) = 0;
    virtual void releaseEntry(Entry* entry);
    virtual void releaseAll();
    virtual int compare(Entry* entry, GlobalState* state) = 0;
    virtual bool coveredBy(Entry* entry, GlobalState* state) = 0;
    virtual void decodeEntry(Entry* entry, GlobalState* target) = 0;
    // Words of the entry behind its header.
    virtual size_t payloadBytes() const = 0;

    // For compare: takes a dominated entry out of the table; a locked one
    // waits as the pending replacement, any other is released.
    void unlinkDominated(Entry* entry);
    // The answer of compare for an entry of the state's discrete part whose
    // zone has relation r to the state's, by the ranks of both.
    int judge(Entry* entry, ZoneRelation r, int rank, int storedRank);
    // Creates the entry pool on first use, once the layout is known.
    Entry* newEntry();
    // The state's counts must be those the set was configured with.
    void checkLayout(const GlobalState& state) const;
    // Copies the configuration of this set into a new one.
    void copyConfiguration(AbstractStateSet& to) const;
    // dbmOrderSignature of the zone add or covers is looking up, for the
    // kinds that keep one per entry to skip incomparable zones cheaply.
    uint64_t signature_ = 0;
    // Counts those lookups, so that a kind can tell a new one from the last.
    uint64_t lookups_ = 0;
    // Whether zones with these signatures may be related.
    static bool mayContain(uint64_t outer, uint64_t inner) { return (outer & ~inner) == 0; }

    static Entry* current(Key key) {
        auto* e = static_cast<Entry*>(const_cast<void*>(key));
        while ((e->flags & Entry::FORWARDED) != 0) e = e->next;
        return e;
    }

    base::Ref<System> system_;
    int32_t processes_ = -1;  // unknown until a system comes
    int32_t integers_;
    int32_t metas_;
    int32_t dimension_;
    bool reduce_ = false;

private:
    HashTable<Entry> table_;
    std::unique_ptr<EntryPool> pool_;
    Entry* pending_ = nullptr;  // locked entry dominated during this add
    Entry** cursor_ = nullptr;  // link to the entry add is comparing
};
