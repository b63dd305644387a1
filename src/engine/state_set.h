// State sets: symbolic states stored compactly, found again by one bucket
// walk and covered by inclusion. Keys are entry addresses; an entry replaced
// by a larger one forwards its key to the replacement. A discrete part with
// many zones leaves the bucket chain for a group: a contiguous array of
// (order signature, entry) slots, scanned without touching the entries whose
// zones cannot be related to the new one.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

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
    static constexpr uint32_t GROUPED = 8;    // stored in its hash's group, not the chain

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
    int size() override { return int(table_.size() + grouped_); }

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
    // Whether compare may skip entries whose zones are unrelated to the
    // state's; false for kinds whose compare enlarges unrelated entries.
    virtual bool skipsUnrelated() const { return true; }
    // dbmOrderSignature of the entry's zone when the kind keeps one, else 0,
    // which any zone may contain or be contained in.
    virtual uint64_t zoneSignature(Entry*) const { return 0; }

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
    // A chain holding this many entries of one hash moves them to a group.
    static constexpr uint32_t GROUP_AT = 16;

    struct Slot {
        uint64_t signature;
        Entry* entry;
    };
    using Group = std::vector<Slot>;  // oldest first; walks go newest first

    // Compares the state with the group's entries; the answer of add when
    // one covers it or was enlarged, -1 to go on inserting.
    int walkGroup(Group& group, GlobalState* state, bool wantWaiting, Key* outKey);
    // Moves the chain's entries of hash h to a new group.
    Group& makeGroup(uint32_t h);
    // The answer of add for an entry that compare enlarged to the state.
    static int lockEnlarged(Entry* entry, bool wantWaiting, Key* outKey);
    void eraseGrouped(Entry* entry);

    HashTable<Entry> table_;
    std::unordered_map<uint32_t, Group> groups_;  // by hash
    uint32_t grouped_ = 0;                        // entries in groups
    std::unique_ptr<EntryPool> pool_;
    Entry* pending_ = nullptr;  // locked entry dominated during this add
    Entry** cursor_ = nullptr;  // link to the entry add is comparing
    Group* cursorGroup_ = nullptr;  // or the group and slot it is comparing
    size_t cursorIndex_ = 0;
};
