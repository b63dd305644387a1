// An intrusive hash table of caller-owned entries, bucketed by the top bits of
// their 32-bit hash and doubled when the entries outnumber twice the buckets.
// Entry needs the members `Entry* next` and `uint32_t hash`.
#pragma once

#include <cstdint>
#include <memory>

template <class Entry>
class HashTable {
public:
    static constexpr uint32_t INITIAL_BITS = 12;
    // 2^28 buckets are plenty; beyond that chains simply grow longer.
    static constexpr uint32_t MAX_BITS = 28;

    HashTable() : buckets_(std::make_unique<Entry*[]>(size_t(1) << INITIAL_BITS)) {}
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    // The link heading the bucket of hash: walking from it lets a caller
    // unlink in place.
    Entry** slot(uint32_t hash) const { return &buckets_[hash >> (32 - bits_)]; }
    Entry* first(uint32_t hash) const { return *slot(hash); }

    // Pushes the entry (its hash set) onto the front of its bucket.
    void insert(Entry* entry) {
        Entry** head = slot(entry->hash);
        entry->next = *head;
        *head = entry;
        if (++count_ > 2 * bucketCount() && bits_ < MAX_BITS) grow();
    }

    // Takes the entry that *link points to out of its chain.
    void unlinkAt(Entry** link) {
        *link = (*link)->next;
        --count_;
    }

    // Takes the entry out by walking its bucket; false when it is not there.
    bool unlink(Entry* entry) {
        for (Entry** link = slot(entry->hash); *link != nullptr; link = &(*link)->next) {
            if (*link == entry) {
                unlinkAt(link);
                return true;
            }
        }
        return false;
    }

    // Unlinks every entry for which drop(entry) answers true, then hands it
    // to drop's caller through dispose(entry); chain order is kept.
    template <class Drop, class Dispose>
    void removeIf(Drop drop, Dispose dispose) {
        for (uint32_t b = 0; b < bucketCount(); ++b) {
            Entry** link = &buckets_[b];
            while (Entry* entry = *link) {
                if (drop(entry)) {
                    unlinkAt(link);
                    dispose(entry);
                } else {
                    link = &entry->next;
                }
            }
        }
    }

    uint32_t size() const { return count_; }
    uint32_t bucketCount() const { return uint32_t(1) << bits_; }
    Entry* bucket(uint32_t index) const { return buckets_[index]; }

private:
    // Every bucket splits by the next hash bit into buckets 2i and 2i + 1.
    void grow() {
        const uint32_t oldCount = bucketCount();
        auto fresh = std::make_unique<Entry*[]>(size_t(oldCount) * 2);
        ++bits_;
        for (uint32_t b = 0; b < oldCount; ++b) {
            for (Entry* entry = buckets_[b]; entry != nullptr;) {
                Entry* following = entry->next;
                Entry*& head = fresh[entry->hash >> (32 - bits_)];
                entry->next = head;
                head = entry;
                entry = following;
            }
        }
        buckets_ = std::move(fresh);
    }

    std::unique_ptr<Entry*[]> buckets_;  // value-initialised: empty chains
    uint32_t bits_ = INITIAL_BITS;
    uint32_t count_ = 0;
};
