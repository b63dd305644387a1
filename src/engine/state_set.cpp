// The walk shared by every state set: covering, dominated-entry removal,
// waiting locks and forwarding of keys to replacements.
#include "engine/state_set.h"

#include <algorithm>
#include <vector>

#include "base/exceptions.h"
#include "dbm/dbm.h"
#include "engine/pipeline/keys.h"
#include "state/global_state.h"
#include "runtime/system.h"
#include "runtime/variable_info.h"

namespace {

// Decides whether a state is new, drops the stored entries it dominates, and keeps the keys held
// by waiting lists usable meanwhile. add() hashes the discrete part and walks the entries of that
// hash, either in a table chain or, once there are many, in a group with zone signatures; entries
// of one hash are never split between the two. The kind's compare() calls judge(), which may
// unlink the entry under the cursor. Locked entries outlive their removal until unlock(), and a
// replaced one forwards its key to its successor.
constexpr uint32_t CONTROL_WORDS = sizeof(ControlState*) / sizeof(uint32_t);

// The chains in bucket order, then the grouped entries.
class TableEnumerator final : public AbstractStateSet::Enumerator {
public:
    TableEnumerator(const HashTable<StateSetEntry>& table, std::vector<AbstractStateSet::Key> grouped)
        : table_(table), grouped_(std::move(grouped)) {}

    bool next(AbstractStateSet::Key* out) override {
        while (entry_ == nullptr) {
            // Once the buckets are used up entry_ stays null, so each further call comes straight
            // here and takes the next grouped key.
            if (bucket_ == table_.bucketCount()) {
                if (groupedAt_ == grouped_.size()) return false;
                *out = grouped_[groupedAt_++];
                return true;
            }
            entry_ = table_.bucket(bucket_++);
        }
        *out = entry_;
        // The link is read before the key is handed out, so the walk does not touch the returned
        // entry again.
        entry_ = entry_->next;
        return true;
    }

private:
    const HashTable<StateSetEntry>& table_;
    uint32_t bucket_ = 0;
    StateSetEntry* entry_ = nullptr;
    std::vector<AbstractStateSet::Key> grouped_;
    size_t groupedAt_ = 0;
};

}  // namespace

// Without clocks the dimension is still 1, which gives a zone matrix of one element.
AbstractStateSet::AbstractStateSet()
    : integers_(VariableInfo::integers().size()),
      metas_(VariableInfo::meta().size()),
      dimension_(ClockInfo::size() < 1 ? 1 : ClockInfo::size()) {}

// Kinds release their own storage in their destructors, after releaseAll.
AbstractStateSet::~AbstractStateSet() = default;

void AbstractStateSet::set(const void* key, void* value) {
    if (key == pipeline::keys::SYSTEM && value != nullptr) {
        system_ = static_cast<System*>(value);
        // The pool appears with the first entry; from then on the process count is fixed, because
        // stored control vectors have that length.
        if (pool_ == nullptr) processes_ = system_->getProcessCount();
    }
}

// The control hash seeds the hash of the integers. Zone and meta values stay out, so states that
// differ only in those meet in one chain or group and get compared.
uint32_t AbstractStateSet::hashOf(const GlobalState& state) {
    const uint32_t h = hashWords(reinterpret_cast<const uint32_t*>(state.getControl()),
                                 uint32_t(state.getProcessCount()) * CONTROL_WORDS, 0);
    return hashWords(reinterpret_cast<const uint32_t*>(state.getIntegers()),
                     uint32_t(state.getIntegerCount()), h);
}

// A negative process count means none is known yet, and any count passes; add() then adopts that
// of its first state.
void AbstractStateSet::checkLayout(const GlobalState& state) const {
    if (state.getProcessCount() != processes_ && processes_ >= 0)
        throw Bug("state with %d processes in a set of %d", state.getProcessCount(), processes_);
    if (state.getIntegerCount() != integers_ || state.getMetaCount() != metas_ ||
        int32_t(state.getDimension()) != dimension_)
        throw Bug("state layout does not match its state set");
}

// The pool is made on first use because the slot size depends on payloadBytes(), which the derived
// kind supplies and the base constructor could not ask for.
StateSetEntry* AbstractStateSet::newEntry() {
    if (pool_ == nullptr) pool_ = std::make_unique<EntryPool>(sizeof(Entry) + payloadBytes());
    return static_cast<Entry*>(pool_->allocate());
}

void AbstractStateSet::releaseEntry(Entry* entry) { pool_->deallocate(entry); }

// Ignores locks, unlike clear(), so keys to stored entries are dead afterwards.
void AbstractStateSet::releaseAll() {
    table_.removeIf([](Entry*) { return true; }, [this](Entry* e) { releaseEntry(e); });
    for (auto& [hash, group] : groups_)
        for (const Slot& slot : group) releaseEntry(slot.entry);
    groups_.clear();
    grouped_ = 0;
}

// Returns 0 when the state is covered, otherwise NEW, with WAITING added only when outKey was set
// and the caller has to queue that key.
int AbstractStateSet::add(GlobalState* state, bool wantWaiting, Key* outKey) {
    if (processes_ < 0) processes_ = state->getProcessCount();
    checkLayout(*state);
    const uint32_t h = hashOf(*state);
    signature_ = dbmOrderSignature(state->getZoneMatrix(), state->getDimension());
    ++lookups_;
    // A walk that ended in ENLARGED can leave an entry here; it must not be forwarded to this
    // state's entry.
    pending_ = nullptr;
    Group* group = nullptr;
    if (!groups_.empty()) {
        auto found = groups_.find(h);
        if (found != groups_.end()) group = &found->second;
    }
    if (group != nullptr) {
        const int answer = walkGroup(*group, state, wantWaiting, outKey);
        if (answer >= 0) return answer;
    } else {
        uint32_t same = 0;  // entries of this hash left in the chain
        for (Entry** link = table_.slot(h); Entry* e = *link;) {
            if (e->hash != h) {
                link = &e->next;
                continue;
            }
            // Lets unlinkDominated() take the entry out at this link without searching the chain
            // for it.
            cursor_ = link;
            const int c = compare(e, state);
            cursor_ = nullptr;
            if (c == COVERED) {
                // A locked entry dominated earlier in this walk keeps its key,
                // which finds it unstored and lets it go.
                pending_ = nullptr;
                return 0;
            }
            if (c == ENLARGED) return lockEnlarged(e, wantWaiting, outKey);
            // After an unlinking, *link already names the successor, so advancing would skip one
            // entry. Only the pointer is compared, as e may have been released.
            if (*link == e) {  // else e was unlinked in place
                link = &e->next;
                ++same;
            }
        }
        // Counts the new entry as well: with GROUP_AT - 1 entries left in the chain, this one
        // brings the hash to the limit.
        if (same + 1 >= GROUP_AT) group = &makeGroup(h);
    }
    Entry* e = encode(state);
    e->flags = Entry::STORED;
    e->hash = h;
    if (group != nullptr) {
        e->flags |= Entry::GROUPED;
        group->push_back({signature_, e});
        ++grouped_;
    } else {
        table_.insert(e);
    }
    // A waiting list still holds the key of the replaced entry. If locked A is dominated by the
    // new B, A.next becomes B and B takes over the lock, so the queued key A now leads to B.
    // WAITING is not returned, since queuing B as well would have it explored twice. The next
    // field is free for this because A has left its chain or group.
    if (Entry* replaced = pending_) {
        pending_ = nullptr;
        e->flags |= Entry::LOCKED;
        replaced->flags = Entry::FORWARDED;
        replaced->next = e;
        return NEW;
    }
    if (!wantWaiting) return NEW;
    e->flags |= Entry::LOCKED;
    *outKey = e;
    return NEW | WAITING;
}

// An entry that is already locked has a key in circulation, and decoding that key yields the
// enlarged zone, so no second key is given out.
int AbstractStateSet::lockEnlarged(Entry* entry, bool wantWaiting, Key* outKey) {
    if ((entry->flags & Entry::LOCKED) != 0 || !wantWaiting) return NEW;
    entry->flags |= Entry::LOCKED;
    *outKey = entry;
    return NEW | WAITING;
}

// Returns -1 when the walk reached the end without an answer, which tells add() to store the
// state; the other results are final.
int AbstractStateSet::walkGroup(Group& group, GlobalState* state, bool wantWaiting, Key* outKey) {
    const bool skip = skipsUnrelated();
    // Newest first, as in a chain; erasing slot i leaves slot i - 1 in place.
    for (size_t i = group.size(); i-- > 0;) {
        const uint64_t stored = group[i].signature;
        // An entry is passed over only if neither zone can contain the other. Both directions
        // count, because the walk looks for entries to drop as well as for one that covers.
        if (skip && !mayContain(signature_, stored) && !mayContain(stored, signature_)) continue;
        Entry* e = group[i].entry;
        cursorGroup_ = &group;
        cursorIndex_ = i;
        const int c = compare(e, state);
        // Cleared so that a later remove() does not take this position for a current one.
        cursorGroup_ = nullptr;
        if (c == COVERED) {
            pending_ = nullptr;
            return 0;
        }
        if (c == ENLARGED) {
            group[i].signature = 0;  // the zone changed
            return lockEnlarged(e, wantWaiting, outKey);
        }
    }
    return -1;
}

// Moves every chain entry of this hash into a new group, so that add() and covers() need not look
// at the chain once a group exists. Signatures are computed here because chained entries carry
// none.
AbstractStateSet::Group& AbstractStateSet::makeGroup(uint32_t h) {
    Group& group = groups_[h];
    for (Entry** link = table_.slot(h); Entry* e = *link;) {
        if (e->hash != h) {
            link = &e->next;
            continue;
        }
        table_.unlinkAt(link);
        e->flags |= Entry::GROUPED;
        group.push_back({zoneSignature(e), e});
    }
    std::reverse(group.begin(), group.end());  // chains hold the newest first
    grouped_ += uint32_t(group.size());
    return group;
}

// Only takes the slot out; clearing STORED and releasing the entry are left to the callers. Slots
// are erased in order, not swapped with the last, because walkGroup() counts on the lower slots
// staying put.
void AbstractStateSet::eraseGrouped(Entry* entry) {
    entry->flags &= ~Entry::GROUPED;
    --grouped_;
    if (cursorGroup_ != nullptr && (*cursorGroup_)[cursorIndex_].entry == entry) {
        cursorGroup_->erase(cursorGroup_->begin() + std::ptrdiff_t(cursorIndex_));
        return;
    }
    Group& group = groups_.at(entry->hash);
    for (size_t i = group.size(); i-- > 0;) {
        if (group[i].entry == entry) {
            group.erase(group.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

// An unlocked entry is released on the spot, so callers must not read it afterwards. Of several
// locked entries dominated in one walk only the first becomes pending_ and is forwarded; the
// others stay unstored until their own unlock() releases them.
void AbstractStateSet::unlinkDominated(Entry* entry) {
    entry->flags &= ~Entry::STORED;
    if ((entry->flags & Entry::GROUPED) != 0)
        eraseGrouped(entry);
    else if (cursor_ != nullptr && *cursor_ == entry)
        table_.unlinkAt(cursor_);
    else
        table_.unlink(entry);
    if ((entry->flags & Entry::LOCKED) == 0)
        releaseEntry(entry);
    else if (pending_ == nullptr)
        pending_ = entry;
}

// A zone covers only if its rank is no higher than that of the covered one. A state of rank 3 with
// a larger zone drops a stored entry of rank 5 but leaves one of rank 2, and both are then kept.
// For equal zones a tie counts as covered, so the stored entry remains.
int AbstractStateSet::judge(Entry* entry, ZoneRelation r, int rank, int storedRank) {
    switch (r) {
        case Superset:
            if (storedRank >= rank) unlinkDominated(entry);
            return NOT_COVERED;
        case Subset: return rank >= storedRank ? COVERED : NOT_COVERED;
        case Equal:
            if (rank >= storedRank) return COVERED;
            unlinkDominated(entry);
            return NOT_COVERED;
        case Different: break;
    }
    return NOT_COVERED;
}

bool AbstractStateSet::covers(GlobalState* state) {
    if (size() == 0) return false;
    checkLayout(*state);
    const uint32_t h = hashOf(*state);
    signature_ = dbmOrderSignature(state->getZoneMatrix(), state->getDimension());
    ++lookups_;
    if (!groups_.empty()) {
        auto found = groups_.find(h);
        if (found != groups_.end()) {
            const bool skip = skipsUnrelated();
            const Group& group = found->second;
            for (size_t i = group.size(); i-- > 0;) {
                // One direction is enough here, unlike in walkGroup(): an entry that lies inside
                // the state cannot cover it unless the zones are equal.
                if (skip && !mayContain(group[i].signature, signature_)) continue;
                if (coveredBy(group[i].entry, state)) return true;
            }
            return false;
        }
    }
    for (Entry* e = table_.first(h); e != nullptr; e = e->next)
        if (e->hash == h && coveredBy(e, state)) return true;
    return false;
}

// Follows forwarding first, so an old key removes the replacement. If the entry is locked it is
// only unlinked, and the memory, with that of the forwarding entries, is left to unlock().
void AbstractStateSet::remove(Key key) {
    Entry* e = current(key);
    if ((e->flags & Entry::STORED) == 0) return;
    e->flags &= ~Entry::STORED;
    if ((e->flags & Entry::GROUPED) != 0)
        eraseGrouped(e);
    else
        table_.unlink(e);
    if ((e->flags & Entry::LOCKED) != 0) return;
    for (auto* f = static_cast<Entry*>(const_cast<void*>(key)); f != e;) {
        Entry* following = f->next;
        releaseEntry(f);
        f = following;
    }
    releaseEntry(e);
}

// Frees the forwarding entries on the way, so a key that was forwarded is dead afterwards. An
// entry dominated while it was locked is released here too, so its state has to be decoded before
// the unlock.
void AbstractStateSet::unlock(Key key) {
    auto* e = static_cast<Entry*>(const_cast<void*>(key));
    while ((e->flags & Entry::FORWARDED) != 0) {
        Entry* following = e->next;
        releaseEntry(e);
        e = following;
    }
    e->flags &= ~Entry::LOCKED;
    if ((e->flags & Entry::STORED) == 0) releaseEntry(e);
}

bool AbstractStateSet::isStored(Key key) { return (current(key)->flags & Entry::STORED) != 0; }

// A forwarded key decodes the entry that replaced it, so the holder gets the larger zone.
void AbstractStateSet::decode(Key key, GlobalState* target) {
    checkLayout(*target);
    decodeEntry(current(key), target);
}

// Locked entries stay stored and go on covering states, which is why the set may not be empty
// afterwards.
void AbstractStateSet::clear() {
    table_.removeIf([](Entry* e) { return (e->flags & Entry::LOCKED) == 0; },
                    [this](Entry* e) { releaseEntry(e); });
    for (auto g = groups_.begin(); g != groups_.end();) {
        Group& group = g->second;
        size_t kept = 0;
        for (const Slot& slot : group) {
            if ((slot.entry->flags & Entry::LOCKED) != 0) {
                // Compacts in place: kept never passes the slot being read, and the order is
                // preserved. From a, b, c with only b locked, b moves to slot 0 and the group
                // shrinks to 1.
                group[kept++] = slot;
            } else {
                releaseEntry(slot.entry);
                --grouped_;
            }
        }
        group.resize(kept);
        // Dropping an empty group sends later states of this hash back to the table chains.
        g = kept == 0 ? groups_.erase(g) : std::next(g);
    }
}

// The grouped keys are a snapshot while the chains are read live through a reference, so the
// enumerator must not outlive the set.
std::unique_ptr<AbstractStateSet::Enumerator> AbstractStateSet::enumerate() {
    std::vector<Key> grouped;
    grouped.reserve(grouped_);
    for (const auto& [hash, group] : groups_)
        for (size_t i = group.size(); i-- > 0;) grouped.push_back(group[i].entry);
    return std::make_unique<TableEnumerator>(table_, std::move(grouped));
}

size_t AbstractStateSet::memoryBytes() const {
    // A map node holds its pair and a link.
    constexpr size_t NODE_BYTES = sizeof(decltype(groups_)::value_type) + sizeof(void*);
    size_t groupBytes = groups_.bucket_count() * sizeof(void*);
    for (const auto& [hash, group] : groups_) groupBytes += NODE_BYTES + group.capacity() * sizeof(Slot);
    return (pool_ ? pool_->reservedBytes() : 0) + size_t(table_.bucketCount()) * sizeof(Entry*) + groupBytes;
}

// Copies the layout and settings but no entries and no pool, so the target can still take its
// process count from a SYSTEM key.
void AbstractStateSet::copyConfiguration(AbstractStateSet& to) const {
    to.system_ = system_;
    to.processes_ = processes_;
    to.integers_ = integers_;
    to.metas_ = metas_;
    to.dimension_ = dimension_;
    to.reduce_ = reduce_;
}
