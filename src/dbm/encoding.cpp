// The stored form of a zone: a full copy without the diagonal or the minimal
// constraint graph, with 32- or 16-bit values, and the tests of equality,
// inclusion and union made directly against it. Also the word hash.
#include <algorithm>

#include "dbm/dbm.h"
#include "dbm/dbm_internal.h"
#include "base/words.h"

using namespace dbm_detail;

namespace {

// Header word of a zone of dimension 2 or more: bits 0-15 hold the dimension, bits 16-18 the kind,
// bits 19-20 the index width code of couples, bit 21 tells that the count has a word of its own,
// and bits 22-31 hold the count otherwise.
constexpr uint32_t VALUES_16 = 0x10000;
constexpr uint32_t COUPLES = 0x20000;
constexpr uint32_t GRAPH = 0x40000;
constexpr uint32_t KIND_MASK = 0x70000;
constexpr uint32_t COUNT_WORD = 0x200000;
// Reserved half word for "no bound". The 16-bit forms are chosen when the magnitudes OR to less
// than this, so a finite value cannot be read back as infinity.
constexpr uint32_t INFINITY_16 = 0x7FFE;
// Largest count that fits the ten bits above bit 21.
constexpr uint32_t MAX_INLINE_COUNT = 1023;

const char* const READ_ERROR = "invalid encoded DBM to read";
const char* const COMPARE_ERROR = "invalid encoded DBM to compare with";
const char* const RELATION_ERROR = "invalid encoded DBM to compute relation with";

// Negative bounds keep their low 16 bits and from16 extends the sign: "< -3" is raw -6, stored as
// 0xFFFA and read back as -6. Infinity does not fit 16 bits and is swapped for its reserved half.
inline uint32_t to16(RawBound b) { return b == RAW_INFINITY ? INFINITY_16 : uint32_t(b) & 0xFFFF; }
inline RawBound from16(uint32_t half) {
    half &= 0xFFFF;
    return half == INFINITY_16 ? RAW_INFINITY : RawBound(int16_t(half));
}

// Index width code of the couples for a dimension.
inline uint32_t coupleWidthCode(uint32_t dim) { return dim < 17 ? 0 : dim < 257 ? 1 : 2; }

// Words taken by n couples, rounded up. A couple is two indices of 4, 8 or 16 bits, so a word
// holds four, two or one of them: 5 couples of code 0 take (40 + 31) / 32 = 2 words.
inline uint64_t coupleWords(uint32_t widthCode, uint64_t n) {
    return widthCode == 0 ? (8 * n + 31) / 32 : widthCode == 1 ? (16 * n + 31) / 32 : n;
}

// The fields of an encoded zone of dimension >= 2, read from its header.
struct Layout {
    uint32_t dim;
    uint32_t kind;  // header & KIND_MASK
    bool wide;      // 32-bit values
    // For a copy this is dim * (dim - 1), derived from the dimension; for a graph it is the number
    // of edges left once the zero lower bounds are dropped.
    uint32_t n;     // stored values
    const uint32_t* values;
    // Null for a copy, whose entry positions follow from the order of the values alone.
    const uint32_t* tail;  // bit matrix or couples
    uint32_t indexBits;    // couples only

    bool isCopy() const { return (kind & GRAPH) == 0; }
    bool isCouples() const { return (kind & COUPLES) != 0; }
    // A graph without edges stands for the unconstrained zone. It is a header alone, so neither
    // values nor tail may be read.
    bool isEmptyGraph() const { return !isCopy() && n == 0; }
    RawBound value(uint32_t idx) const {
        // Two values share a word in the 16-bit forms, the even index in the low half and the odd
        // one in the high half.
        return wide ? RawBound(values[idx]) : from16(values[idx >> 1] >> ((idx & 1) * 16));
    }
};

// Reads the header of an encoded zone whose header word is >= 2; kinds that
// do not exist end the process with the caller's message.
Layout readLayout(EncodedDbm e, const char* error) {
    const uint32_t head = e[0];
    Layout l;
    l.dim = head & 0xFFFF;
    l.kind = head & KIND_MASK;
    l.wide = (head & VALUES_16) == 0;
    const uint32_t widthCode = (head >> 19) & 3;
    // Couples exist only as a graph form, so the couples bit without the graph bit is rejected, as
    // is width code 3, which no dimension produces. The kind has to be set before this test
    // because isCouples() reads it.
    if (l.kind == COUPLES || l.kind == (COUPLES | VALUES_16) || (l.isCouples() && widthCode == 3))
        dbmFatal(error);
    l.indexBits = 4u << widthCode;
    if (l.isCopy()) {
        l.n = l.dim * (l.dim - 1);
        l.values = e + 1;
        l.tail = nullptr;
        return l;
    }
    // The count word pushes the values one word further, so both pointers must be derived from the
    // same bit.
    if (head & COUNT_WORD) {
        l.n = e[1];
        l.values = e + 2;
    } else {
        l.n = head >> 22;
        l.values = e + 1;
    }
    // The tail starts on a word boundary: an odd count of 16-bit values leaves half a word of
    // padding before it.
    l.tail = l.values + (l.wide ? l.n : (l.n + 1) / 2);
    return l;
}

// Calls visit(entry index, value) for every stored entry of a graph form in
// order, until it answers false. Answers false when stopped early.
template <class Visit>
bool forEachStored(const Layout& l, const char* error, Visit visit) {
    // In the matrix form the k-th set bit, counted from the lowest bit of the first word, owns the
    // k-th value. encodeGraph writes the values in that same order.
    if (!l.isCouples()) {
        const uint32_t words = setWords(l.dim * l.dim);
        uint32_t idx = 0;
        for (uint32_t w = 0; w < words; ++w) {
            for (uint32_t bits = l.tail[w]; bits != 0; bits &= bits - 1) {
                const uint32_t entry = w * 32 + uint32_t(__builtin_ctz(bits));
                // More set bits than values, or a bit in the padding past the last entry, would
                // read or write outside the arrays, so either ends the process.
                if (idx >= l.n || entry >= l.dim * l.dim) dbmFatal(error);
                if (!visit(entry, l.value(idx++))) return false;
            }
        }
        return true;
    }
    const uint32_t fieldBits = l.indexBits;
    // Four, two or one couples per word. With 4-bit indices, couple 5 sits in word 1 at shift 8:
    // its row in bits 8-11 and its column in bits 12-15.
    const uint32_t perWord = 32 / (2 * fieldBits);
    const uint32_t mask = fieldBits == 32 ? ~0u : (1u << fieldBits) - 1;
    for (uint32_t idx = 0; idx < l.n; ++idx) {
        const uint32_t word = l.tail[idx / perWord];
        const uint32_t shift = (idx % perWord) * 2 * fieldBits;
        const uint32_t row = (word >> shift) & mask;
        const uint32_t col = (word >> (shift + fieldBits)) & mask;
        // An index field can hold more than the dimension allows, such as 15 in a zone of
        // dimension 5, and the visitors index the matrix with the result.
        if (row >= l.dim || col >= l.dim) dbmFatal(error);
        if (!visit(row * l.dim + col, l.value(idx))) return false;
    }
    return true;
}

// Returns the start of the block, prefix included; the encoders write from block + prefix on and
// hand the same start to their caller.
uint32_t* allocateEncoding(const DbmAllocator& allocator, uint32_t prefix, uint64_t size) {
    return allocator.allocate(uint32_t(prefix + size), allocator.context);
}

// Dimensions 0 to 2 have forms of their own.
uint32_t* encodeSmall(const RawBound* dbm, uint32_t dim, const DbmAllocator& allocator,
                      uint32_t prefix) {
    // The header is the bare dimension, with no value stored. Readers must therefore test for a
    // header below 2 before they call readLayout.
    if (dim < 2) {
        uint32_t* block = allocateEncoding(allocator, prefix, 1);
        block[prefix] = dim;
        return block;
    }
    // Entry (0, 1) bounds -x and entry (1, 0) bounds x, so these two hold the whole zone of a
    // single clock.
    const RawBound lower = dbm[1], upper = dbm[2];
    // A clock with no constraint but x >= 0 gets the same lone header as an empty graph, and
    // readers treat it as one.
    if (lower == RAW_LE_ZERO && upper == RAW_INFINITY) {
        uint32_t* block = allocateEncoding(allocator, prefix, 1);
        block[prefix] = 2 | GRAPH | COUPLES;
        return block;
    }
    // The complement measures negatives by the bits they need: -1 gives 0 and -32768 gives 32767.
    auto magnitude = [](RawBound b) { return uint32_t(b >= 0 ? b : ~b); };
    const uint32_t bits = magnitude(lower) | (isFinite(upper) ? magnitude(upper) : 0);
    // The OR can exceed both operands: 16384 and 16382 give 32766, which selects the wide form
    // although each would fit. That costs a word but cannot alter a value.
    if (bits > 32765) {
        uint32_t* block = allocateEncoding(allocator, prefix, 3);
        block[prefix] = 2;
        block[prefix + 1] = uint32_t(lower);
        block[prefix + 2] = uint32_t(upper);
        return block;
    }
    uint32_t* block = allocateEncoding(allocator, prefix, 2);
    // Same order as a full copy, entry (0, 1) then (1, 0), so the readers handle dimension 2
    // through their copy branch.
    block[prefix] = 2 | VALUES_16;
    block[prefix + 1] = to16(lower) | (to16(upper) << 16);
    return block;
}

uint32_t* encodeCopy(const RawBound* dbm, uint32_t dim, bool use16, const DbmAllocator& allocator,
                     uint32_t prefix) {
    // The diagonal is left out; dbmDecode writes it back as <= 0.
    const uint32_t n = dim * (dim - 1);
    uint32_t* block = allocateEncoding(allocator, prefix, 1 + (use16 ? n / 2 : n));
    uint32_t* out = block + prefix;
    *out++ = dim | (use16 ? VALUES_16 : 0);
    if (!use16) {
        for (uint32_t i = 0; i < dim; ++i) {
            const RawBound* row = dbm + size_t(i) * dim;
            // Row i is copied in two pieces around its diagonal entry: i entries before it and dim
            // - 1 - i after it. In dimension 4, row 1 gives 1 and then 2.
            copyWords(out, reinterpret_cast<const uint32_t*>(row), i);
            copyWords(out + i, reinterpret_cast<const uint32_t*>(row + i + 1), dim - 1 - i);
            out += dim - 1;
        }
        return block;
    }
    // n is even: the halves pair up exactly.
    uint32_t pending = 0;
    // True while a low half waits in pending for its partner; the pairing runs on across row ends.
    bool half = false;
    for (uint32_t i = 0; i < dim; ++i) {
        const RawBound* row = dbm + size_t(i) * dim;
        for (uint32_t j = 0; j < dim; ++j) {
            if (j == i) continue;
            if (half) *out++ = pending | (to16(row[j]) << 16);
            else pending = to16(row[j]);
            half = !half;
        }
    }
    return block;
}

// A graph form of the n >= 1 edges of bits, or a full copy when smaller.
uint32_t* encodeGraph(const RawBound* dbm, uint32_t dim, const uint32_t* bits, uint32_t n,
                      bool allow16, const DbmAllocator& allocator, uint32_t prefix) {
    // Reached when the zero lower bounds were the graph's only edges. Without this exit the zone
    // would carry a matrix or couples for nothing.
    if (n == 0) {
        uint32_t* block = allocateEncoding(allocator, prefix, 1);
        block[prefix] = dim | GRAPH | COUPLES;
        return block;
    }
    const bool use16 = allow16 && dbmMaxMagnitude(dbm, dim) < 32766;
    const uint64_t d = dim;
    const uint64_t header = n > MAX_INLINE_COUNT ? 2 : 1;
    const uint64_t valueWords = use16 ? (uint64_t(n) + 1) / 2 : n;
    const uint64_t matrixWords = setWords(dim * dim);
    const uint32_t widthCode = coupleWidthCode(dim);
    // Sizes in words of the three candidate forms, all with the same value width. For dimension 10
    // with 10 edges in 16 bits: the copy takes 1 + 45 = 46, the matrix 1 + 5 + 4 = 10 and the
    // couples 1 + 5 + 3 = 9, so couples are written.
    const uint64_t sizeCopy = 1 + (use16 ? d * (d - 1) / 2 : d * (d - 1));
    const uint64_t sizeMatrix = header + valueWords + matrixWords;
    const uint64_t sizeCouples = header + valueWords + coupleWords(widthCode, n);
    bool couples;
    // Ties go to the form that is simpler to read: couples must be strictly smaller than the
    // matrix, and a graph form strictly smaller than the copy.
    if (sizeMatrix < sizeCopy) {
        couples = sizeCouples < sizeMatrix;
    } else {
        if (sizeCouples >= sizeCopy) return encodeCopy(dbm, dim, use16, allocator, prefix);
        couples = true;
    }

    uint32_t* block = allocateEncoding(allocator, prefix, couples ? sizeCouples : sizeMatrix);
    uint32_t* out = block + prefix;
    uint32_t head = dim | GRAPH | (use16 ? VALUES_16 : 0);
    if (couples) head |= COUPLES | (widthCode << 19);
    if (n > MAX_INLINE_COUNT) {
        out[0] = head | COUNT_WORD;
        out[1] = n;
    } else {
        out[0] = head | (n << 22);
    }
    uint32_t* values = out + header;
    uint32_t* tail = values + valueWords;
    if (use16) values[valueWords - 1] = 0;  // the padding half of an odd count

    const uint32_t fieldBits = 4u << widthCode;
    const uint32_t perWord = 32 / (2 * fieldBits);
    // Couples are ORed into the tail below, so it has to start at zero. The bit matrix is stored
    // word for word, which lets equalsGraph compare it as a block.
    if (couples) fillWords(tail, uint32_t(coupleWords(widthCode, n)), 0);
    else copyWords(tail, bits, uint32_t(matrixWords));

    const uint32_t words = uint32_t(matrixWords);
    uint32_t idx = 0;
    for (uint32_t w = 0; w < words; ++w) {
        for (uint32_t set = bits[w]; set != 0; set &= set - 1) {
            const uint32_t entry = w * 32 + uint32_t(__builtin_ctz(set));
            const RawBound v = dbm[entry];
            // The even index assigns the whole word and the odd one ORs its half in, so values
            // must be written in increasing index order.
            if (use16) {
                if (idx & 1) values[idx >> 1] |= to16(v) << 16;
                else values[idx >> 1] = to16(v);
            } else {
                values[idx] = uint32_t(v);
            }
            if (couples) {
                const uint32_t row = entry / dim, col = entry % dim;
                const uint32_t shift = (idx % perWord) * 2 * fieldBits;
                // In dimension 10, entry 37 is row 3, column 7, giving the couple 0x73. As edge
                // number 5 it has shift 8 and adds 0x7300 to tail word 1.
                const uint64_t couple = uint64_t(row) | (uint64_t(col) << fieldBits);
                tail[idx / perWord] |= uint32_t(couple << shift);
            }
            ++idx;
        }
    }
    return block;
}

// Compares with the matrix that an empty graph stands for: row 0 and the diagonal at <= 0, no
// bound elsewhere. This spares computing a minimal graph for that case.
bool isExactlyUnconstrained(const RawBound* dbm, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i) {
        const RawBound* row = dbm + size_t(i) * dim;
        for (uint32_t j = 0; j < dim; ++j) {
            const RawBound expected = (i == 0 || i == j) ? RAW_LE_ZERO : RAW_INFINITY;
            if (row[j] != expected) return false;
        }
    }
    return true;
}

// Calls visit(entry index, stored value) over the off-diagonal entries of a
// full copy in row-major order, until it answers false.
template <class Visit>
bool forEachCopied(const Layout& l, Visit visit) {
    const uint32_t dim = l.dim;
    // Counts stored values while the entry index counts matrix positions; the two drift apart by
    // one at each diagonal entry skipped.
    uint32_t idx = 0;
    for (uint32_t i = 0; i < dim; ++i) {
        const uint32_t row = i * dim;
        for (uint32_t j = 0; j < dim; ++j) {
            if (j == i) continue;
            if (!visit(row + j, l.value(idx++))) return false;
        }
    }
    return true;
}

// Clears bits in the given graph, so callers pass one they own. It relies on equal zones having
// the same minimal graph: the edges are compared as they stand, not what they imply.
bool equalsGraph(const RawBound* dbm, const Layout& l, uint32_t* bits, uint32_t count) {
    const uint32_t dim = l.dim;
    if (l.isEmptyGraph()) return isExactlyUnconstrained(dbm, dim);
    // The stored count was taken after the same drop, so this has to come before the counts are
    // compared.
    count = dbmDropZeroLowerBounds(dbm, dim, bits, count);
    if (count != l.n) return false;
    if (!l.isCouples()) {
        // Once the edge sets match, walking the bits in ascending order pairs each edge with its
        // stored value. Values are widened on reading, so 16- and 32-bit forms compare alike.
        if (!equalWords(l.tail, bits, setWords(dim * dim))) return false;
        uint32_t idx = 0;
        for (uint32_t w = 0; w < setWords(dim * dim); ++w)
            for (uint32_t set = bits[w]; set != 0; set &= set - 1)
                if (dbm[w * 32 + uint32_t(__builtin_ctz(set))] != l.value(idx++)) return false;
        return true;
    }
    // The encoder writes distinct couples and the counts are equal here, so finding each stored
    // couple in the graph is enough to make the two edge sets equal.
    return forEachStored(l, COMPARE_ERROR, [&](uint32_t entry, RawBound v) {
        return testBit(bits, entry) && dbm[entry] == v;
    });
}

}  // namespace

// The caller's graph stays as it was: the zero lower bounds are dropped from
// a copy on the stack of the calling frame, hence a macro. The stack space is
// taken in a statement of its own, never inside a call's argument list.
#define DECLARE_GRAPH_COPY(name, bits, dim)                                                   \
    uint32_t* const name = static_cast<uint32_t*>(                                          \
        __builtin_alloca(size_t(setWords((dim) * (dim))) * sizeof(uint32_t)));               \
    copyWords(name, (bits), setWords((dim) * (dim)))

uint32_t* dbmEncode(const RawBound* dbm, uint32_t dim, bool reduce, bool allow16,
                    const DbmAllocator& allocator, uint32_t prefix) {
    // Small dimensions ignore both reduce and allow16: encodeSmall picks the shortest form by
    // itself.
    if (dim < 3) return encodeSmall(dbm, dim, allocator, prefix);
    if (!reduce)
        return encodeCopy(dbm, dim, allow16 && dbmMaxMagnitude(dbm, dim) < 32766, allocator, prefix);
    uint32_t* bits =
        static_cast<uint32_t*>(__builtin_alloca(size_t(setWords(dim * dim)) * sizeof(uint32_t)));
    uint32_t n = dbmMinimalGraph(dbm, dim, bits);
    // Zero lower bounds need no storage because dbmDecode starts from the unconstrained zone,
    // which already has them.
    n = dbmDropZeroLowerBounds(dbm, dim, bits, n);
    return encodeGraph(dbm, dim, bits, n, allow16, allocator, prefix);
}

// The graph and its count must belong to this matrix and be taken before any drop of zero lower
// bounds. Below dimension 3 the graph is not read.
uint32_t* dbmEncodeWithGraph(const RawBound* dbm, uint32_t dim, uint32_t* bits, uint32_t count,
                             bool allow16, const DbmAllocator& allocator, uint32_t prefix) {
    if (dim < 3) return encodeSmall(dbm, dim, allocator, prefix);
    DECLARE_GRAPH_COPY(own, bits, dim);
    count = dbmDropZeroLowerBounds(dbm, dim, own, count);
    return encodeGraph(dbm, dim, own, count, allow16, allocator, prefix);
}

// The caller provides room for dim * dim entries and gets the dimension back.
uint32_t dbmDecode(RawBound* dbm, EncodedDbm encoded) {
    if (encoded[0] < 2) {
        if (encoded[0] == 1) dbm[0] = RAW_LE_ZERO;  // dimension 0 has no entry
        return encoded[0];
    }
    const Layout l = readLayout(encoded, READ_ERROR);
    const uint32_t dim = l.dim;
    if (l.isCopy()) {
        forEachCopied(l, [&](uint32_t entry, RawBound v) {
            dbm[entry] = v;
            return true;
        });
        // A copy holds all the other entries explicitly, so no closure follows.
        for (uint32_t i = 0; i < dim; ++i) dbm[i * dim + i] = RAW_LE_ZERO;
        return dim;
    }
    // Must come before the stored edges are written: it supplies the dropped zero lower bounds,
    // the diagonal and infinity for each entry that closure has yet to derive.
    dbmInitUnconstrained(dbm, dim);
    if (l.n == 0) return dim;
    // Sized for the largest dimension a header can hold, 16 bits; only the words in use are
    // cleared.
    uint32_t pivots[MAX_SET_WORDS];
    fillWords(pivots, setWords(dim), 0);
    forEachStored(l, READ_ERROR, [&](uint32_t entry, RawBound v) {
        dbm[entry] = v;
        const uint32_t row = entry / dim;
        // Paths through a stored lower bound also pass a marked clock.
        if (row != 0) {
            // Marks both ends of each edge outside row 0. From x1 - x2 <= 3 and x2 <= 5, raw 7 and
            // 11, clocks 0, 1 and 2 become pivots and closure through 2 derives x1 <= 8, raw 7 +
            // 11 - 1 = 17. A lone x1 >= 2 marks nothing, as no path can extend it.
            setBit(pivots, row);
            setBit(pivots, entry % dim);
        }
        return true;
    });
    dbmCloseViaSet(dbm, dim, pivots);
    return dim;
}

// Counts words from the header on; the prefix reserved at encoding is not included.
uint32_t dbmEncodedSize(EncodedDbm encoded) {
    if (encoded[0] < 2) return 1;
    const Layout l = readLayout(encoded, READ_ERROR);
    if (l.isCopy()) return 1 + (l.wide ? l.n : l.n / 2);
    // Header, optional count word and values all lie before the tail, so its offset is their total
    // size.
    const uint32_t before = uint32_t(l.tail - encoded);
    if (l.isCouples()) return before + uint32_t(coupleWords((encoded[0] >> 19) & 3, l.n));
    return before + setWords(l.dim * l.dim);
}

bool dbmEqualsEncoded(const RawBound* dbm, uint32_t dim, EncodedDbm encoded) {
    const uint32_t head = encoded[0];
    // The one-entry form stores no value and stands for a non-empty zone, so the matrix must hold
    // <= 0 to match it.
    if (head < 2) return dim == head && (dim == 0 || dbm[0] == RAW_LE_ZERO);
    const Layout l = readLayout(encoded, COMPARE_ERROR);
    if (l.dim != dim) return false;
    if (l.isCopy())
        return forEachCopied(l, [&](uint32_t entry, RawBound v) { return dbm[entry] == v; });
    if (l.isEmptyGraph()) return isExactlyUnconstrained(dbm, dim);
    uint32_t* bits =
        static_cast<uint32_t*>(__builtin_alloca(size_t(setWords(dim * dim)) * sizeof(uint32_t)));
    // The costly step, left until the dimension and the cheaper forms have been ruled out.
    const uint32_t count = dbmMinimalGraph(dbm, dim, bits);
    return equalsGraph(dbm, l, bits, count);
}

bool dbmEqualsEncodedWithGraph(const RawBound* dbm, uint32_t dim, uint32_t* bits, uint32_t count,
                               EncodedDbm encoded) {
    const uint32_t head = encoded[0];
    if (head < 2) return dim == head && (dim == 0 || dbm[0] == RAW_LE_ZERO);
    const Layout l = readLayout(encoded, COMPARE_ERROR);
    if (l.dim != dim) return false;
    if (l.isCopy())
        return forEachCopied(l, [&](uint32_t entry, RawBound v) { return dbm[entry] == v; });
    if (l.isEmptyGraph()) return isExactlyUnconstrained(dbm, dim);
    // equalsGraph drops edges from the graph it is given, and the caller's must stay intact.
    DECLARE_GRAPH_COPY(own, bits, dim);
    return equalsGraph(dbm, l, own, count);
}

ZoneRelation dbmCompareEncoded(const RawBound* dbm, uint32_t dim, EncodedDbm encoded,
                               RawBound* scratch) {
    const uint32_t head = encoded[0];
    if (head < 2 || (head & 0xFFFF) != dim) {
        // Without scratch the answer Subset means "included, perhaps equal", so equality is
        // reported that way here too.
        if (head == 1 && dim == 1 && dbm[0] == RAW_LE_ZERO) return scratch ? Equal : Subset;
        if (head >= 2) readLayout(encoded, RELATION_ERROR);  // a bad kind is still fatal
        return Different;
    }
    if (!scratch) {
        const Layout l = readLayout(encoded, RELATION_ERROR);
        if (l.isCopy()) {
            // Raw bounds order by tightness: "< 5" is 10 and "<= 5" is 11. A stored value at least
            // as large as the matrix entry is therefore a constraint the matrix meets.
            return forEachCopied(l, [&](uint32_t entry, RawBound v) { return v >= dbm[entry]; })
                       ? Subset
                       : Different;
        }
        // The stored constraints generate the zone: dbm lies inside when it
        // meets them all.
        bool inside = true;
        forEachStored(l, RELATION_ERROR, [&](uint32_t entry, RawBound v) {
            inside = v >= dbm[entry];
            return inside;
        });
        return inside ? Subset : Different;
    }
    // Decoding and the full comparison are paid for only when the stored form leaves the relation
    // open.
    const uint32_t relation = dbmCompareEncodedCheap(dbm, dim, encoded);
    if (relation != ENCODED_UNDECIDED) return ZoneRelation(relation);
    dbmDecode(scratch, encoded);
    return dbmCompare(dbm, dim, scratch);
}

uint32_t dbmCompareEncodedCheap(const RawBound* dbm, uint32_t dim, EncodedDbm encoded) {
    const uint32_t head = encoded[0];
    if (head < 2 || (head & 0xFFFF) != dim) {
        if (head == 1 && dim == 1 && dbm[0] == RAW_LE_ZERO) return Equal;
        if (head >= 2) readLayout(encoded, RELATION_ERROR);  // a bad kind is still fatal
        return Different;
    }
    const Layout l = readLayout(encoded, RELATION_ERROR);
    if (l.isCopy()) {
        // Entrywise as between two matrices; relation starts undecided.
        uint32_t relation = Equal;
        // Each differing entry removes one bit of the relation. A tighter entry turns Equal (3)
        // into Subset (2); a looser one after it leaves 2 & 1 = 0, Different, and the walk stops.
        forEachCopied(l, [&](uint32_t entry, RawBound v) {
            if (dbm[entry] < v) relation &= Subset;
            else if (dbm[entry] > v) relation &= Superset;
            return relation != Different;
        });
        return relation;
    }
    // dbm lies inside when it meets every stored constraint. It can only
    // contain the zone when it is nowhere tighter than them; only then is the
    // decoded zone worth a look. Answering Superset lets a set drop the
    // dominated entry instead of keeping both.
    bool strictlyInside = false;
    bool inside = true;
    bool mayContain = true;
    forEachStored(l, RELATION_ERROR, [&](uint32_t entry, RawBound v) {
        if (v < dbm[entry]) {
            inside = false;
        } else if (dbm[entry] < v) {
            strictlyInside = true;
            mayContain = false;
        }
        // Goes on while either direction is still possible; once both are ruled out the zones are
        // incomparable.
        return inside || mayContain;
    });
    // Equal stored entries do not prove equal zones. If x1 - x2 <= 3 and x2 <= 5 are stored, a
    // matrix with both and x1 <= 7 matches them but is smaller than the zone, which reaches x1 <=
    // 8. An empty graph ends here as well, having no entry to compare.
    if (inside) return strictlyInside ? Subset : ENCODED_UNDECIDED;
    // Looser on some stored entry and tighter on none still leaves two outcomes, since an entry
    // derived by closure may be tighter in the matrix. That makes the zones Different rather than
    // Superset.
    return mayContain ? ENCODED_UNDECIDED : Different;
}

void dbmConvexUnionEncoded(RawBound* dbm, uint32_t dim, EncodedDbm encoded, RawBound* scratch) {
    if (dim < 2 || encoded[0] < 2) return;
    const Layout l = readLayout(encoded, READ_ERROR);
    // A copy has all its bounds at hand, so the entrywise maximum is taken in place and scratch is
    // not touched.
    if (l.isCopy()) {
        forEachCopied(l, [&](uint32_t entry, RawBound v) {
            dbm[entry] = std::max(dbm[entry], v);
            return true;
        });
        return;
    }
    // The unconstrained zone contains any other, so the union is that zone itself.
    if (l.isEmptyGraph()) {
        dbmInitUnconstrained(dbm, dim);
        return;
    }
    // A graph omits bounds that follow from others; taking the maximum needs them, so the zone is
    // decoded first. This is the one path that requires scratch.
    dbmDecode(scratch, encoded);
    dbmConvexUnion(dbm, dim, scratch);
}

uint32_t hashWords(const uint32_t* words, uint32_t count, uint32_t initial) {
    // The count enters the starting state, so {5} and {5, 0} begin from different values although
    // the padding word adds nothing.
    uint32_t a = 0x9E3779B9u, b = 0x9E3779B9u + count, c = initial;
    // Each step changes one word by the other two and can be undone, so a round maps distinct
    // states to distinct states. The order of steps and the shifts determine the hash value.
    auto mix = [&] {
        a -= b; a -= c; a ^= (c >> 13);
        b -= c; b -= a; b ^= (a << 8);
        c -= a; c -= b; c ^= (b >> 13);
        a -= b; a -= c; a ^= (c >> 12);
        b -= c; b -= a; b ^= (a << 16);
        c -= a; c -= b; c ^= (b >> 5);
        a -= b; a -= c; a ^= (c >> 3);
        b -= c; b -= a; b ^= (a << 10);
        c -= a; c -= b; c ^= (b >> 15);
    };
    for (; count >= 3; count -= 3, words += 3) {
        a += words[0];
        b += words[1];
        c += words[2];
        mix();
    }
    // One or two words remain and get a round of their own; a count divisible by three needs none.
    // With count 0 no round runs at all and the initial value comes back unchanged, so an empty
    // piece does not disturb a chain.
    if (count > 0) {
        a += words[0];
        if (count == 2) b += words[1];
        mix();
    }
    return c;
}
