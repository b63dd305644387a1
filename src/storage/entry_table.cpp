// Chain maintenance and doubling of the storages' hash table.
#include "storage/entry_table.h"

#include "base/exceptions.h"

namespace storage {

EntryTable::EntryTable(uint32_t shift, uint32_t tagWord, bool backLinked)
    : buckets_(std::make_unique<uint32_t[]>(size_t(INITIAL_BUCKETS) * LINK_WORDS)),
      shift_(shift),
      tagWord_(tagWord),
      backLinked_(backLinked) {
    if (shift > 1) throw Bug("storage growth shift %u is not 0 or 1", shift);
}

void EntryTable::pushFront(uint32_t* slot, uint32_t* entry) {
    uint32_t* old = loadLink(slot);
    storeLink(entry, old);
    if (backLinked_) {
        storeLink(entry + LINK_WORDS, slot);
        if (old != nullptr) storeLink(old + LINK_WORDS, entry);  // its link is the entry's first field
    }
    storeLink(slot, entry);
}

void EntryTable::unlink(uint32_t* entry) {
    uint32_t* back = loadLink(entry + LINK_WORDS);
    uint32_t* after = loadLink(entry);
    storeLink(back, after);
    if (after != nullptr) storeLink(after + LINK_WORDS, back);
    --count_;
}

void EntryTable::grow() {
    const uint32_t oldSize = mask_ + 1;
    // Value-initialised: every new slot is an empty chain.
    auto fresh = std::make_unique<uint32_t[]>(size_t(oldSize) * 2 * LINK_WORDS);
    for (uint32_t i = 0; i < oldSize; ++i) {
        uint32_t* entry = loadLink(buckets_.get() + size_t(i) * LINK_WORDS);
        while (entry != nullptr) {
            uint32_t* following = next(entry);
            // The next hash bit is among the tag bits up to 2^26 buckets.
            const uint32_t target = (entry[tagWord_] & oldSize) != 0 ? i + oldSize : i;
            pushFront(fresh.get() + size_t(target) * LINK_WORDS, entry);
            entry = following;
        }
    }
    buckets_ = std::move(fresh);
    mask_ = 2 * oldSize - 1;
    growing_ = mask_ < LAST_MASK;
}

}  // namespace storage
