// Storages of zones: each distinct zone is kept once, reference counted, and
// compared for equality and inclusion in its stored form.
//
// An entry is: link (a pointer, LINK_WORDS words), the address of the link
// that points to the entry (LINK_WORDS words), a word with the hash tag in its
// upper and the reference count in its lower half, then the stored zone. The
// handle is the address of the stored zone; zones of dimension 1 are not
// stored and have the handle nullptr.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dbm/dbm.h"
#include "storage/data_allocator.h"
#include "storage/entry_table.h"

namespace storage {

using ZoneHandle = const uint32_t*;

class ZoneStorage {
public:
    ZoneStorage() = default;
    virtual ~ZoneStorage() = default;
    ZoneStorage(const ZoneStorage&) = delete;
    ZoneStorage& operator=(const ZoneStorage&) = delete;

    // The handle of an equal stored zone, its count raised, or of a new one.
    virtual ZoneHandle store(const RawBound* dbm, uint32_t dim, uint32_t hash) = 0;
    // Writes the closed matrix and answers its dimension.
    virtual uint32_t decode(RawBound* out, ZoneHandle handle) const = 0;
    virtual bool equals(const RawBound* dbm, uint32_t dim, ZoneHandle handle) const = 0;
    // Relation of the given zone to the stored one.
    virtual ZoneRelation relation(const RawBound* dbm, uint32_t dim, ZoneHandle handle) = 0;
    // The closed matrix of the stored zone of dimension dim: decoded into
    // scratch (dim * dim words), or a copy the storage keeps, valid until its
    // next call.
    virtual const RawBound* closed(ZoneHandle handle, uint32_t dim, RawBound* scratch) {
        (void)dim;
        decode(scratch, handle);
        return scratch;
    }
    // Lowers the count; the last release gives the entry back.
    virtual void release(ZoneHandle handle) = 0;
    virtual const char* name() const = 0;
};

class AbstractZoneStorage : public ZoneStorage {
public:
    // Words of an entry before its stored zone.
    static constexpr uint32_t PREFIX_WORDS = 2 * LINK_WORDS + 1;
    // A count that reached this stays there.
    static constexpr uint32_t STUCK_COUNT = 0xFFFF;

    void release(ZoneHandle handle) override;

    uint32_t size() const { return table_.size(); }
    uint32_t bucketCount() const { return table_.bucketCount(); }
    static uint32_t references(ZoneHandle handle) { return handle[-1] & 0xFFFF; }

protected:
    AbstractZoneStorage(DataAllocator& allocator, uint32_t shift);

    // The first stored zone of the hash's bucket with the hash's tag that
    // `same` accepts, its count raised; nullptr when there is none.
    template <class Same>
    ZoneHandle find(uint32_t hash, Same same) {
        for (uint32_t* entry = table_.first(hash); entry != nullptr;
             entry = EntryTable::next(entry)) {
            uint32_t& counted = entry[PREFIX_WORDS - 1];
            if (((counted ^ hash) & TAG_MASK) == 0 && same(entry + PREFIX_WORDS)) {
                if ((counted & 0xFFFF) != STUCK_COUNT) ++counted;
                return entry + PREFIX_WORDS;
            }
        }
        return nullptr;
    }
    // Counts a new entry once and links it in; answers its handle.
    ZoneHandle insert(uint32_t* entry, uint32_t hash);
    // Size in words of a stored zone.
    virtual uint32_t storedWords(ZoneHandle handle) const = 0;

    DataAllocator& allocator_;
    EntryTable table_;
};

// Kind 0: the matrix as it is, its first entry replaced by the dimension.
class SimpleDBMStorage : public AbstractZoneStorage {
public:
    SimpleDBMStorage(DataAllocator& allocator, uint32_t shift);

    ZoneHandle store(const RawBound* dbm, uint32_t dim, uint32_t hash) override;
    uint32_t decode(RawBound* out, ZoneHandle handle) const override;
    bool equals(const RawBound* dbm, uint32_t dim, ZoneHandle handle) const override;
    ZoneRelation relation(const RawBound* dbm, uint32_t dim, ZoneHandle handle) override;
    const char* name() const override { return "Simple DBM copy"; }

protected:
    uint32_t storedWords(ZoneHandle handle) const override;
};

// Kinds 1 and 2: encoded copies without the diagonal, 16-bit values allowed
// in kind 2.
class DBMStorage : public AbstractZoneStorage {
public:
    DBMStorage(DataAllocator& allocator, uint32_t shift, bool allow16);

    ZoneHandle store(const RawBound* dbm, uint32_t dim, uint32_t hash) override;
    uint32_t decode(RawBound* out, ZoneHandle handle) const override;
    bool equals(const RawBound* dbm, uint32_t dim, ZoneHandle handle) const override;
    ZoneRelation relation(const RawBound* dbm, uint32_t dim, ZoneHandle handle) override;
    const RawBound* closed(ZoneHandle handle, uint32_t dim, RawBound* scratch) override;
    void release(ZoneHandle handle) override;
    const char* name() const override;

protected:
    uint32_t storedWords(ZoneHandle handle) const override;

    bool allow16_;
    DbmAllocator callbacks_;

private:
    // Closed matrices of recently decoded graph zones, direct-mapped by
    // handle. A set walks the same chains of zones again and again, and a
    // closure per candidate superset would dominate its time.
    class DecodedCache {
    public:
        // The closed matrix of the handle's zone, decoded on a miss.
        const RawBound* get(ZoneHandle handle, uint32_t dim, uint32_t live);
        void forget(ZoneHandle handle);

    private:
        uint32_t slotOf(ZoneHandle handle) const;

        uint32_t dim_ = 0;
        uint32_t bits_ = 0;
        std::vector<ZoneHandle> tags_;
        std::vector<RawBound> matrices_;
    };
    DecodedCache decoded_;
};

// Kinds 3 and 4: zones reduced to their minimal constraint graphs.
class MinDBMStorage : public DBMStorage {
public:
    using DBMStorage::DBMStorage;

    ZoneHandle store(const RawBound* dbm, uint32_t dim, uint32_t hash) override;
    const char* name() const override;

private:
    std::vector<uint32_t> graph_;  // grows with the largest dimension seen
};

// Kinds 0 to 4 as above; other kinds are a Bug.
std::unique_ptr<ZoneStorage> makeZoneStorage(DataAllocator& allocator, uint32_t shift, int kind);

}  // namespace storage
