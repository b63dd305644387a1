// The copying and the compressing storages of value arrays.
#include "storage/discrete_storage.h"

#include <algorithm>
#include <new>

#include "base/exceptions.h"
#include "base/words.h"

namespace storage {

namespace {

// Copy header: a count above this goes to a count word of its own.
constexpr uint32_t COPY_MAX_INLINE = 0x7FFF;
constexpr uint32_t COPY_LONG = 0x8000;
// Compressed header: count in bits 5 to 15 up to this, else a count word.
constexpr uint32_t PACKED_MAX_INLINE = 0x7FF;
constexpr uint32_t PACKED_LONG = 8;
constexpr uint32_t PACKED_WIDTH_CODE = 7;
// Arrays of at least this many values are never immediate.
constexpr uint32_t IMMEDIATE_LIMIT = 24;

inline const uint32_t* asWords(const int32_t* values) {
    return reinterpret_cast<const uint32_t*>(values);
}

inline DiscreteHandle handleOf(const uint32_t* header) {
    return DiscreteHandle(reinterpret_cast<uintptr_t>(header));
}

inline const uint32_t* headerOf(DiscreteHandle handle) {
    return reinterpret_cast<const uint32_t*>(uintptr_t(handle));
}

inline bool isImmediate(DiscreteHandle handle) { return (handle & 3) != 0; }

// Entries larger than a pool cannot exist; the sizes are checked before they
// are cut to the allocator's word count.
uint32_t* allocateEntry(DataAllocator& allocator, uint64_t words) {
    if (words > DataAllocator::POOL_WORDS) throw std::bad_alloc();
    return allocator.allocate(uint32_t(words));
}

// The low w bits of a field, sign-extended.
inline int32_t signExtend(uint32_t field, uint32_t w) {
    return int32_t(field << (32 - w)) >> (32 - w);
}

// Packs up to 32 / w values into w-bit fields from bit `from` upwards.
inline uint32_t packFields(const int32_t* values, uint32_t n, uint32_t w, uint32_t from) {
    const uint32_t mask = (1u << w) - 1;
    uint32_t word = 0;
    for (uint32_t i = 0; i < n; ++i) word |= (uint32_t(values[i]) & mask) << (from + i * w);
    return word;
}

// Layout of an immediate word: n values of w bits from bit `from`.
struct Immediate {
    uint32_t n;
    uint32_t w;
    uint32_t from;
    bool allZero;
};

Immediate readImmediate(uint32_t word) {
    if ((word & 3) == 1) return {word >> 2, 0, 0, true};
    switch (word & 0xF) {
    case 0x6: return {(word >> 4) & 0xF, 2, 8, false};
    case 0xA: return {(word >> 4) & 7, 4, 7, false};
    case 0xE: {
        const uint32_t n = (word >> 4) & 3;
        // Count 0: a single value of 22 bits (the word shifted, sign included).
        return n == 0 ? Immediate{1, 26, 6, false} : Immediate{n, 8, 6, false};
    }
    default: return {0, 0, 0, true};  // not an encoding this storage makes
    }
}

inline int32_t immediateValue(uint32_t word, const Immediate& form, uint32_t i) {
    return signExtend(word >> (form.from + i * form.w), form.w);
}

// A compressed entry: count, width code c (fields of 2^c bits) and data.
struct Packed {
    uint32_t n;
    uint32_t c;
    const uint32_t* data;

    explicit Packed(const uint32_t* header) {
        c = header[0] & PACKED_WIDTH_CODE;
        if (header[0] & PACKED_LONG) {
            n = header[1];
            data = header + 2;
        } else {
            n = (header[0] >> 5) & PACKED_MAX_INLINE;
            data = header + 1;
        }
    }
    // Calls visit(index, value) in order until it answers false; answers
    // whether every value was visited. Fields are narrower than a word.
    template <class Visit>
    bool forEachField(Visit visit) const {
        const uint32_t w = 1u << c, perWord = 32 >> c;
        uint32_t i = 0;
        for (const uint32_t* word = data; i < n; ++word) {
            uint32_t bits = *word;
            for (uint32_t f = 0; f < perWord && i < n; ++f, ++i, bits >>= w)
                if (!visit(i, signExtend(bits, w))) return false;
        }
        return true;
    }
};

// The width code of the fields that hold values needing m bits besides the sign.
inline uint32_t widthCode(uint32_t m) {
    return m <= 1 ? 1 : m <= 7 ? 2 : m <= 0x7F ? 3 : m <= 0x7FFF ? 4 : 5;
}

inline uint64_t packedWords(uint32_t n, uint32_t c) { return ((uint64_t(n) << c) + 31) / 32; }

// Word k of the packed data of n values, as packFields fills it.
inline uint32_t packedWord(const int32_t* values, uint32_t n, uint32_t c, uint64_t k) {
    const uint32_t perWord = 32 >> c;
    const uint64_t start = k * perWord;
    return packFields(values + start, uint32_t(std::min<uint64_t>(perWord, n - start)), 1u << c, 0);
}

}  // namespace

CopyIntStorage::CopyIntStorage(DataAllocator& allocator, uint32_t shift)
    : DiscreteStorage(allocator), table_(shift, LINK_WORDS, false) {}

DiscreteHandle CopyIntStorage::store(const int32_t* values, uint32_t n, uint32_t hash) {
    if (n == 0) return 0;
    const bool counted = n > COPY_MAX_INLINE;
    const uint32_t head = (hash & TAG_MASK) | (counted ? COPY_LONG : n);
    const uint32_t dataAt = counted ? 2 : 1;
    for (uint32_t* entry = table_.first(hash); entry != nullptr; entry = EntryTable::next(entry)) {
        const uint32_t* header = entry + LINK_WORDS;
        if (header[0] == head && (!counted || header[1] == n) &&
            equalWords(header + dataAt, asWords(values), n))
            return handleOf(header);
    }
    uint32_t* entry = allocateEntry(allocator_, uint64_t(LINK_WORDS) + dataAt + n);
    uint32_t* header = entry + LINK_WORDS;
    header[0] = head;
    if (counted) header[1] = n;
    copyWords(header + dataAt, asWords(values), n);
    table_.insert(entry, hash);
    return handleOf(header);
}

uint32_t CopyIntStorage::decode(int32_t* out, DiscreteHandle handle) const {
    if (handle == 0) return 0;
    const uint32_t* header = headerOf(handle);
    const bool counted = (header[0] & COPY_LONG) != 0;
    const uint32_t n = counted ? header[1] : header[0] & COPY_MAX_INLINE;
    copyWords(reinterpret_cast<uint32_t*>(out), header + (counted ? 2 : 1), n);
    return n;
}

bool CopyIntStorage::equals(const int32_t* values, uint32_t n, DiscreteHandle handle) const {
    if (handle == 0) return n == 0;
    const uint32_t* header = headerOf(handle);
    const bool counted = (header[0] & COPY_LONG) != 0;
    if (n != (counted ? header[1] : header[0] & COPY_MAX_INLINE)) return false;
    return equalWords(header + (counted ? 2 : 1), asWords(values), n);
}

DiscreteHandle CompressIntStorage::store(const int32_t* values, uint32_t n, uint32_t hash) {
    if (n == 0) return 0;
    uint32_t m = 0, any = 0;
    for (uint32_t i = 0; i < n; ++i) {
        m |= uint32_t(values[i] ^ (values[i] >> 31));
        any |= uint32_t(values[i]);
    }
    if (n < IMMEDIATE_LIMIT) {
        if (n == 1 && m <= 0x1FFFFF) return (uint32_t(values[0]) << 6) | 0xE;
        if (any == 0) return (n << 2) | 1;
        if (m <= 0x7F) {
            if (n <= 12 && m <= 1) return 0x6 | (n << 4) | packFields(values, n, 2, 8);
            if (n <= 6 && m <= 7) return 0xA | (n << 4) | packFields(values, n, 4, 7);
            if (n <= 3) return 0xE | (n << 4) | packFields(values, n, 8, 6);
        }
    }
    const uint32_t c = widthCode(m);
    const bool counted = n > PACKED_MAX_INLINE;
    const uint32_t head = (hash & TAG_MASK) | c | (counted ? PACKED_LONG : n << 5);
    const uint32_t dataAt = counted ? 2 : 1;
    const uint64_t words = packedWords(n, c);
    for (uint32_t* entry = table_.first(hash); entry != nullptr; entry = EntryTable::next(entry)) {
        const uint32_t* header = entry + LINK_WORDS;
        if (header[0] != head || (counted && header[1] != n)) continue;
        // Equal headers mean equal widths: the packed words can be compared.
        const uint32_t* data = header + dataAt;
        bool same;
        if (c == 5) {
            same = equalWords(data, asWords(values), n);
        } else {
            uint64_t k = 0;
            while (k < words && data[k] == packedWord(values, n, c, k)) ++k;
            same = k == words;
        }
        if (same) return handleOf(header);
    }
    uint32_t* entry = allocateEntry(allocator_, LINK_WORDS + dataAt + words);
    uint32_t* header = entry + LINK_WORDS;
    header[0] = head;
    if (counted) header[1] = n;
    uint32_t* data = header + dataAt;
    if (c == 5) {
        copyWords(data, asWords(values), n);
    } else {
        for (uint64_t k = 0; k < words; ++k) data[k] = packedWord(values, n, c, k);
    }
    table_.insert(entry, hash);
    return handleOf(header);
}

uint32_t CompressIntStorage::decode(int32_t* out, DiscreteHandle handle) const {
    if (handle == 0) return 0;
    if (isImmediate(handle)) {
        const uint32_t word = uint32_t(handle);
        const Immediate form = readImmediate(word);
        if (form.allZero) {
            fillWords(out, form.n, 0);
        } else {
            for (uint32_t i = 0; i < form.n; ++i) out[i] = immediateValue(word, form, i);
        }
        return form.n;
    }
    const Packed packed(headerOf(handle));
    if (packed.c == 5) {
        copyWords(reinterpret_cast<uint32_t*>(out), packed.data, packed.n);
    } else {
        packed.forEachField([out](uint32_t i, int32_t v) {
            out[i] = v;
            return true;
        });
    }
    return packed.n;
}

bool CompressIntStorage::equals(const int32_t* values, uint32_t n, DiscreteHandle handle) const {
    if (handle == 0) return n == 0;
    if (isImmediate(handle)) {
        const uint32_t word = uint32_t(handle);
        const Immediate form = readImmediate(word);
        if (form.n != n) return false;
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t expected = form.allZero ? 0 : immediateValue(word, form, i);
            if (values[i] != expected) return false;
        }
        return true;
    }
    const Packed packed(headerOf(handle));
    if (packed.n != n) return false;
    if (packed.c == 5) return equalWords(packed.data, asWords(values), n);
    return packed.forEachField([values](uint32_t i, int32_t v) { return values[i] == v; });
}

std::unique_ptr<DiscreteStorage> makeDiscreteStorage(DataAllocator& allocator, uint32_t shift,
                                                     int kind) {
    switch (kind) {
    case 0: return std::make_unique<CopyIntStorage>(allocator, shift);
    case 1: return std::make_unique<CompressIntStorage>(allocator, shift);
    default: throw Bug("unknown discrete storage kind %d", kind);
    }
}

}  // namespace storage
