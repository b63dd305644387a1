// The plain, encoded and minimal-graph zone storages.
#include "storage/zone_storage.h"

#include <new>

#include "base/exceptions.h"
#include "base/words.h"

namespace storage {

namespace {

inline uint32_t* mutableZone(ZoneHandle handle) { return const_cast<uint32_t*>(handle); }

// With two-word links the prefix is 5 words, so the entry starts 5 words below the handle.
inline uint32_t* entryOf(ZoneHandle handle) {
    return mutableZone(handle) - AbstractZoneStorage::PREFIX_WORDS;
}

inline const uint32_t* asWords(const RawBound* dbm) { return reinterpret_cast<const uint32_t*>(dbm); }

}  // namespace

// The table finds the hash tag in the last prefix word, which it shares with the reference count.
// Back links are on because release has only the handle, not the hash, to unlink an entry with.
AbstractZoneStorage::AbstractZoneStorage(DataAllocator& allocator, uint32_t shift)
    : allocator_(allocator), table_(shift, PREFIX_WORDS - 1, true) {}

ZoneHandle AbstractZoneStorage::insert(uint32_t* entry, uint32_t hash) {
    // Written before the table sees the entry, since growing reads the tag from this word. Hash
    // 0xABCD1234 gives 0xABCD0001: the tag and a count of one.
    entry[PREFIX_WORDS - 1] = (hash & TAG_MASK) | 1;
    table_.insert(entry, hash);
    return entry + PREFIX_WORDS;
}

void AbstractZoneStorage::release(ZoneHandle handle) {
    if (handle == nullptr) return;
    uint32_t* entry = entryOf(handle);
    uint32_t& counted = entry[PREFIX_WORDS - 1];
    // At 0xFFFF the true number of holders is no longer known, so the entry is never freed.
    if ((counted & 0xFFFF) == STUCK_COUNT) return;
    // A live count is at least 1, so the decrement cannot borrow from the tag above it.
    if ((--counted & 0xFFFF) != 0) return;
    table_.unlink(entry);
    // The allocator keeps no block sizes, so the size is read from the zone while its words are
    // still intact. Unlinking comes first because a freed block's first words may be overwritten
    // by a free-list link.
    allocator_.deallocate(entry, PREFIX_WORDS + storedWords(handle));
}

SimpleDBMStorage::SimpleDBMStorage(DataAllocator& allocator, uint32_t shift)
    : AbstractZoneStorage(allocator, shift) {}

ZoneHandle SimpleDBMStorage::store(const RawBound* dbm, uint32_t dim, uint32_t hash) {
    if (dim < 2) return nullptr;
    const uint32_t words = dim * dim;
    // The first and last diagonal entries are always <= 0: not compared.
    ZoneHandle found = find(hash, [&](const uint32_t* zone) {
        // Word 0 holds the dimension here, not a bound. For dim 3 the comparison covers words 1 to
        // 7 of 0 to 8.
        return zone[0] == dim && equalWords(zone + 1, asWords(dbm) + 1, words - 2);
    });
    if (found != nullptr) return found;
    // Computed in 64 bits, as dim * dim wraps in 32 bits from dim 65536 on and could pass the
    // check. The largest dimension that fits a pool is 2047.
    const uint64_t size = uint64_t(PREFIX_WORDS) + uint64_t(dim) * dim;
    if (size > DataAllocator::POOL_WORDS) throw std::bad_alloc();
    uint32_t* entry = allocator_.allocate(uint32_t(size));
    uint32_t* zone = entry + PREFIX_WORDS;
    copyWords(zone, asWords(dbm), words);
    // Must follow the copy, which would overwrite it.
    zone[0] = dim;
    return insert(entry, hash);
}

uint32_t SimpleDBMStorage::decode(RawBound* out, ZoneHandle handle) const {
    if (handle == nullptr) {
        out[0] = RAW_LE_ZERO;
        return 1;
    }
    const uint32_t dim = handle[0];
    copyWords(reinterpret_cast<uint32_t*>(out), handle, dim * dim);
    // Replaces the dimension copied from word 0. The source's own first entry was not kept, so the
    // result is zero here even if that was lower.
    out[0] = RAW_LE_ZERO;
    return dim;
}

bool SimpleDBMStorage::equals(const RawBound* dbm, uint32_t dim, ZoneHandle handle) const {
    if (handle == nullptr) return dim == 1;
    return handle[0] == dim && equalWords(handle + 1, asWords(dbm) + 1, dim * dim - 2);
}

ZoneRelation SimpleDBMStorage::relation(const RawBound* dbm, uint32_t dim, ZoneHandle handle) {
    if (handle == nullptr) return Equal;
    if (handle[0] != dim) return Different;
    // The stored matrix stands in for itself while its first entry is <= 0.
    uint32_t* zone = mutableZone(handle);
    zone[0] = uint32_t(RAW_LE_ZERO);
    const ZoneRelation r = dbmCompare(dbm, dim, reinterpret_cast<const RawBound*>(zone));
    // Other methods take the dimension from this word, storedWords among them, so it must be back
    // before the zone is used again.
    zone[0] = dim;
    return r;
}

uint32_t SimpleDBMStorage::storedWords(ZoneHandle handle) const { return handle[0] * handle[0]; }

// The encoder allocates through the same allocator that release gives blocks back to.
DBMStorage::DBMStorage(DataAllocator& allocator, uint32_t shift, bool allow16)
    : AbstractZoneStorage(allocator, shift),
      allow16_(allow16),
      callbacks_(allocator.callbacks()) {}

const char* DBMStorage::name() const {
    return allow16_ ? "DBM copy on int16 without diagonal" : "DBM copy without diagonal";
}

ZoneHandle DBMStorage::store(const RawBound* dbm, uint32_t dim, uint32_t hash) {
    if (dim < 2) return nullptr;
    ZoneHandle found =
        find(hash, [&](const uint32_t* zone) { return dbmEqualsEncoded(dbm, dim, zone); });
    if (found != nullptr) return found;
    // The encoder leaves PREFIX_WORDS free in front of the zone, which insert then fills with
    // links, tag and count.
    return insert(dbmEncode(dbm, dim, false, allow16_, callbacks_, PREFIX_WORDS), hash);
}

uint32_t DBMStorage::decode(RawBound* out, ZoneHandle handle) const {
    if (handle == nullptr) {
        out[0] = RAW_LE_ZERO;
        return 1;
    }
    return dbmDecode(out, handle);
}

bool DBMStorage::equals(const RawBound* dbm, uint32_t dim, ZoneHandle handle) const {
    if (handle == nullptr) return dim == 1;
    return dbmEqualsEncoded(dbm, dim, handle);
}

// Tries the encoded form first; only an undecided answer pays for the full matrix from the cache.
ZoneRelation DBMStorage::relation(const RawBound* dbm, uint32_t dim, ZoneHandle handle) {
    if (handle == nullptr) return Equal;
    const uint32_t cheap = dbmCompareEncodedCheap(dbm, dim, handle);
    if (cheap != ENCODED_UNDECIDED) return ZoneRelation(cheap);
    return dbmCompare(dbm, dim, decoded_.get(handle, dim, size()));
}

// Scratch is written only for nullptr. Otherwise the result points into the cache, where a later
// get may overwrite or reallocate it.
const RawBound* DBMStorage::closed(ZoneHandle handle, uint32_t dim, RawBound* scratch) {
    if (handle == nullptr) return ZoneStorage::closed(handle, dim, scratch);
    return decoded_.get(handle, dim, size());
}

// The cache is told even if other references remain; the next get then merely decodes again.
void DBMStorage::release(ZoneHandle handle) {
    // A freed entry's words may come back as another zone under the same handle.
    if (handle != nullptr) decoded_.forget(handle);
    AbstractZoneStorage::release(handle);
}

namespace {

// The cache grows with the zones stored up to this many bytes of matrices.
constexpr size_t CACHE_BYTES = size_t(2) << 20;
constexpr uint32_t MIN_CACHE_BITS = 6;

}  // namespace

// Word-aligned handles have two zero low bits, dropped here. The top bits of the product choose
// the slot: 6 bits give 0 to 63. Zero bits need their own case, as a shift by 64 is undefined.
uint32_t DBMStorage::DecodedCache::slotOf(ZoneHandle handle) const {
    if (bits_ == 0) return 0;
    const uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(handle) >> 2) * 0x9E3779B97F4A7C15ull;
    return uint32_t(a >> (64 - bits_));
}

// Sizes the cache, then decodes only if the slot holds another zone. With dim 10 and 100 live
// zones, bits rise from 0 to 7, giving 128 slots. A new dimension starts again from 0.
const RawBound* DBMStorage::DecodedCache::get(ZoneHandle handle, uint32_t dim, uint32_t live) {
    const size_t words = size_t(dim) * dim;
    // Slots follow the live zones (never shrinking), within the byte budget.
    uint32_t want = dim == dim_ ? bits_ : 0;
    // For dim 10 a matrix takes 400 bytes, so 12 bits fit the budget and 13 do not. Only growth is
    // tested, so even a matrix above the budget keeps one slot.
    const auto fits = [&](uint32_t bits) { return (words * sizeof(RawBound) << bits) <= CACHE_BYTES; };
    while (want < 30 && ((uint64_t(1) << want) < live || want < MIN_CACHE_BITS) && fits(want + 1)) ++want;
    // Both the slot choice and the matrix stride change here, so everything cached is dropped.
    if (dim != dim_ || want != bits_ || tags_.empty()) {
        dim_ = dim;
        bits_ = want;
        tags_.assign(size_t(1) << bits_, nullptr);
        matrices_.assign(words << bits_, RAW_LE_ZERO);
    }
    const uint32_t slot = slotOf(handle);
    RawBound* matrix = &matrices_[size_t(slot) * words];
    if (tags_[slot] != handle) {
        dbmDecode(matrix, handle);
        tags_[slot] = handle;
    }
    return matrix;
}

void DBMStorage::DecodedCache::forget(ZoneHandle handle) {
    if (tags_.empty()) return;
    const uint32_t slot = slotOf(handle);
    // The slot may belong to another zone that maps to it, whose matrix stays.
    if (tags_[slot] == handle) tags_[slot] = nullptr;
}

// Together with the prefix this must equal the size the encoder allocated, since free lists go by
// exact size.
uint32_t DBMStorage::storedWords(ZoneHandle handle) const { return dbmEncodedSize(handle); }

const char* MinDBMStorage::name() const {
    return allow16_ ? "DBM minimal graph reduction on int16" : "DBM minimal graph reduction";
}

// The minimal graph is computed once, then serves both the lookup and the encoding. The other
// operations are inherited and work on the encoded form.
ZoneHandle MinDBMStorage::store(const RawBound* dbm, uint32_t dim, uint32_t hash) {
    if (dim < 2) return nullptr;
    // One bit per matrix entry, rounded up: dim 10 needs 100 bits, so 4 words.
    const size_t graphWords = (size_t(dim) * dim + 31) / 32;
    if (graph_.size() < graphWords) graph_.resize(graphWords);
    // Taken after the resize, which may move the buffer.
    uint32_t* bits = graph_.data();
    const uint32_t count = dbmMinimalGraph(dbm, dim, bits);
    ZoneHandle found = find(hash, [&](const uint32_t* zone) {
        return dbmEqualsEncodedWithGraph(dbm, dim, bits, count, zone);
    });
    if (found != nullptr) return found;
    return insert(dbmEncodeWithGraph(dbm, dim, bits, count, allow16_, callbacks_, PREFIX_WORDS),
                  hash);
}

// A shift other than 0 or 1 is also a Bug, thrown by the entry table.
std::unique_ptr<ZoneStorage> makeZoneStorage(DataAllocator& allocator, uint32_t shift, int kind) {
    switch (kind) {
    case 0: return std::make_unique<SimpleDBMStorage>(allocator, shift);
    case 1: return std::make_unique<DBMStorage>(allocator, shift, false);
    case 2: return std::make_unique<DBMStorage>(allocator, shift, true);
    case 3: return std::make_unique<MinDBMStorage>(allocator, shift, false);
    case 4: return std::make_unique<MinDBMStorage>(allocator, shift, true);
    default: throw Bug("unknown zone storage kind %d", kind);
    }
}

}  // namespace storage
