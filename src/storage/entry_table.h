// The hash table shared by the state storages: intrusive chains of entries
// that live in a DataAllocator, keyed by a caller-computed 32-bit hash.
// Links are native pointers (two words on this platform) stored unaligned in
// the word arrays, so they are read and written through memcpy.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

namespace storage {

// Words taken by one link (a pointer) inside an entry.
constexpr uint32_t LINK_WORDS = uint32_t(sizeof(void*) / sizeof(uint32_t));
// The upper half of a hash, kept in every entry to reject most other entries
// of a bucket before their data is compared.
constexpr uint32_t TAG_MASK = 0xFFFF0000;

inline uint32_t* loadLink(const uint32_t* at) {
    uint32_t* p;
    std::memcpy(&p, at, sizeof p);
    return p;
}

inline void storeLink(uint32_t* at, uint32_t* p) { std::memcpy(at, &p, sizeof p); }

// Every entry starts with its link to the next entry of the bucket. With
// backLinked set, the link is followed by the address of the link that
// points to the entry (a bucket slot or the previous entry), so that an entry
// leaves its chain in constant time.
class EntryTable {
public:
    static constexpr uint32_t INITIAL_BUCKETS = 0x10000;
    static constexpr uint32_t LAST_MASK = 0x3FFFFFF;  // growth stops at 2^26 buckets

    // shift (0 or 1) delays growth: the table doubles once the entries
    // outnumber mask >> shift. tagWord is the entry word holding the hash tag.
    EntryTable(uint32_t shift, uint32_t tagWord, bool backLinked);

    uint32_t* first(uint32_t hash) const { return loadLink(slot(hash)); }
    static uint32_t* next(const uint32_t* entry) { return loadLink(entry); }

    // Pushes the entry onto the front of its bucket, counts it, and doubles
    // the table when it got too full.
    void insert(uint32_t* entry, uint32_t hash) {
        pushFront(slot(hash), entry);
        ++count_;
        if (growing_ && (mask_ >> shift_) < count_) grow();
    }

    // Takes a back-linked entry out of its chain and uncounts it.
    void unlink(uint32_t* entry);

    uint32_t size() const { return count_; }
    uint32_t bucketCount() const { return mask_ + 1; }

private:
    uint32_t* slot(uint32_t hash) const { return buckets_.get() + size_t(hash & mask_) * LINK_WORDS; }
    void pushFront(uint32_t* slot, uint32_t* entry);
    void grow();

    // Bucket slots are links too, so that a back link can name either kind.
    std::unique_ptr<uint32_t[]> buckets_;
    uint32_t mask_ = INITIAL_BUCKETS - 1;
    uint32_t count_ = 0;
    uint32_t shift_;
    uint32_t tagWord_;
    bool backLinked_;
    bool growing_ = true;
};

}  // namespace storage
