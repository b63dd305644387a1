// Storages of arrays of 32-bit values (control vectors, integer and meta
// values): each distinct array is kept once and named by a handle.
//
// A handle is 64 bits wide so that it can hold an entry address: 0 for the
// empty array, the address of an entry's header word (low bits 00, entries
// are word-aligned), or, in the compressed storage, an immediate 32-bit
// encoding zero-extended (low bits 01, 10 or 11), which is never stored.
// Entries: link (a pointer, LINK_WORDS words), header word, [count word], data.
#pragma once

#include <cstdint>
#include <memory>

#include "storage/data_allocator.h"
#include "storage/entry_table.h"

namespace storage {

using DiscreteHandle = uint64_t;

class DiscreteStorage {
public:
    explicit DiscreteStorage(DataAllocator& allocator) : allocator_(allocator) {}
    virtual ~DiscreteStorage() = default;
    DiscreteStorage(const DiscreteStorage&) = delete;
    DiscreteStorage& operator=(const DiscreteStorage&) = delete;

    // The handle of an equal stored array, or of a new entry.
    virtual DiscreteHandle store(const int32_t* values, uint32_t n, uint32_t hash) = 0;
    // Writes the values of the handle into out and answers their number.
    virtual uint32_t decode(int32_t* out, DiscreteHandle handle) const = 0;
    virtual bool equals(const int32_t* values, uint32_t n, DiscreteHandle handle) const = 0;
    virtual const char* name() const = 0;

protected:
    DataAllocator& allocator_;
};

// Kind 0: the values copied.
class CopyIntStorage : public DiscreteStorage {
public:
    CopyIntStorage(DataAllocator& allocator, uint32_t shift);

    DiscreteHandle store(const int32_t* values, uint32_t n, uint32_t hash) override;
    uint32_t decode(int32_t* out, DiscreteHandle handle) const override;
    bool equals(const int32_t* values, uint32_t n, DiscreteHandle handle) const override;
    const char* name() const override { return "Copy integers"; }

    // Entries stored and buckets of the table.
    uint32_t size() const { return table_.size(); }
    uint32_t bucketCount() const { return table_.bucketCount(); }

protected:
    EntryTable table_;
};

// Kind 1: small arrays inside the handle, others packed in fields just wide
// enough for their values.
class CompressIntStorage : public CopyIntStorage {
public:
    using CopyIntStorage::CopyIntStorage;

    DiscreteHandle store(const int32_t* values, uint32_t n, uint32_t hash) override;
    uint32_t decode(int32_t* out, DiscreteHandle handle) const override;
    bool equals(const int32_t* values, uint32_t n, DiscreteHandle handle) const override;
    const char* name() const override { return "Compress integers"; }
};

// Kind 0 copies, kind 1 compresses; other kinds are a Bug.
std::unique_ptr<DiscreteStorage> makeDiscreteStorage(DataAllocator& allocator, uint32_t shift,
                                                     int kind);

}  // namespace storage
