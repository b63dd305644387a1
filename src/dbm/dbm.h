// Zones as difference bound matrices: plain functions over caller-owned
// arrays of raw bounds, the encoded (stored) form of a zone, and the word hash.
// Every function takes the matrix first and its dimension (clocks + 1)
// second; entry (i, j), at index i * dim + j, bounds x_i - x_j. Nothing here
// allocates on the heap: scratch lives on the stack and the encoder asks the
// caller's allocator.
#pragma once

#include <cstdint>

// A bound packed in one word: twice its value, plus 1 when non-strict (<=).
using RawBound = int32_t;

constexpr RawBound RAW_INFINITY = 0x7FFFFFFE;  // no bound
constexpr RawBound RAW_LE_ZERO = 1;            // <= 0
constexpr RawBound RAW_LT_ZERO = 0;            // < 0

// Largest magnitude of a bound or clock value: one more and "< c" would read
// as "no bound", or its complement would overflow a word.
constexpr int32_t DBM_MAX_CONSTANT = (RAW_INFINITY >> 1) - 1;  // 2^30 - 2

// Extrapolation constant of a clock that is compared with no constant.
constexpr int32_t DBM_NO_CONSTANT = -0x3FFFFFFF;

// Relation of zone A to zone B. Bit 2 set: A is included in B; bit 1 set: A
// includes B.
enum ZoneRelation : uint32_t { Different = 0, Superset = 1, Subset = 2, Equal = 3 };

// "Different", "Superset", "Subset" or "Equal".
const char* zoneRelationName(ZoneRelation relation);

inline int32_t rawValue(RawBound b) { return b >> 1; }
inline bool rawIsStrict(RawBound b) { return (b & 1) == 0; }

// Where the encoder takes its memory from. Sizes count 32-bit words.
struct DbmAllocator {
    uint32_t* (*allocate)(uint32_t words, void* context);
    void (*release)(uint32_t* memory, uint32_t words, void* context);
    void* context;
};

// The stored form of a zone: a header word and its fields.
using EncodedDbm = const uint32_t*;

void dbmInitUnconstrained(RawBound* dbm, uint32_t dim);
void dbmInitOrigin(RawBound* dbm, uint32_t dim);

// Closures. Those returning bool answer false when the zone is empty.
bool dbmCloseAll(RawBound* dbm, uint32_t dim);
void dbmClosePair(RawBound* dbm, uint32_t dim, uint32_t i, uint32_t j);
bool dbmCloseVia(RawBound* dbm, uint32_t dim, uint32_t k);
bool dbmCloseViaSet(RawBound* dbm, uint32_t dim, const uint32_t* pivots);

// Constraints. A triple array holds (i, j, raw bound) for each constraint.
bool dbmTighten(RawBound* dbm, uint32_t dim, uint32_t i, uint32_t j, RawBound c);
bool dbmTightenAll(RawBound* dbm, uint32_t dim, const int32_t* triples, uint32_t count);
bool dbmTightenMarked(RawBound* dbm, uint32_t dim, uint32_t i, uint32_t j, RawBound c,
                      uint32_t* touched);
bool dbmPinClock(RawBound* dbm, uint32_t dim, uint32_t k, int32_t value);

// Time and resets.
void dbmDelay(RawBound* dbm, uint32_t dim);
void dbmPast(RawBound* dbm, uint32_t dim, uint32_t firstClock);
void dbmReleaseClock(RawBound* dbm, uint32_t dim, uint32_t k);
void dbmAssign(RawBound* dbm, uint32_t dim, uint32_t k, int32_t value);
void dbmWeakenColumn(RawBound* dbm, uint32_t dim, uint32_t k);

// Tests and set operations.
bool dbmIsEmpty(const RawBound* dbm, uint32_t dim);
bool dbmHasNoUpperBounds(const RawBound* dbm, uint32_t dim);
ZoneRelation dbmCompare(const RawBound* a, uint32_t dim, const RawBound* b);
bool dbmIntersect(RawBound* a, uint32_t dim, const RawBound* b);
void dbmConvexUnion(RawBound* a, uint32_t dim, const RawBound* b);

// Whether every valuation of closed non-empty zone a is simulated by one of
// closed non-empty zone b, where w simulates v when each clock x has
// w(x) = v(x), or lower[x] < w(x) < v(x), or upper[x] < v(x) < w(x).
// Constants as for the extrapolations below.
bool dbmLUSimulated(const RawBound* a, const RawBound* b, uint32_t dim, const int32_t* lower,
                    const int32_t* upper);

// Extrapolations; constants are indexed by clock, entry 0 being the
// reference clock, DBM_NO_CONSTANT for a clock compared with no constant.
void dbmExtrapolateMax(RawBound* dbm, uint32_t dim, const int32_t* max);
void dbmExtrapolateMaxDiagonal(RawBound* dbm, uint32_t dim, const int32_t* max);
void dbmExtrapolateLUDiagonal(RawBound* dbm, uint32_t dim, const int32_t* lower,
                              const int32_t* upper);

// OR of the magnitudes of the finite entries; below 32766 every finite entry
// fits a 16-bit encoding.
uint32_t dbmMaxMagnitude(const RawBound* dbm, uint32_t dim);
// The orderings of clocks a closed zone implies, as bits folded into a word: a
// bit is set when x_i - x_j <= 0 holds for some entry (i, j), i > 0, mapped to
// it. A zone inside another has every bit of the other, so two signatures
// that each miss a bit of the other belong to incomparable zones.
uint64_t dbmOrderSignature(const RawBound* dbm, uint32_t dim);

// Minimal constraint graph as a bit matrix of (dim * dim + 31) / 32 words
// (bit i * dim + j for entry (i, j)); answers the number of edges.
uint32_t dbmMinimalGraph(const RawBound* dbm, uint32_t dim, uint32_t* bits);
uint32_t dbmDropZeroLowerBounds(const RawBound* dbm, uint32_t dim, uint32_t* bits,
                                uint32_t count);

// Encoding. Both answer the start of an allocation of prefix + size words
// whose first prefix words are left to the caller. The graph variants drop
// the zero lower bounds from a copy and leave the caller's bit matrix as it was.
uint32_t* dbmEncode(const RawBound* dbm, uint32_t dim, bool reduce, bool allow16,
                    const DbmAllocator& allocator, uint32_t prefix);
uint32_t* dbmEncodeWithGraph(const RawBound* dbm, uint32_t dim, uint32_t* bits, uint32_t count,
                             bool allow16, const DbmAllocator& allocator, uint32_t prefix);
uint32_t dbmDecode(RawBound* dbm, EncodedDbm encoded);
uint32_t dbmEncodedSize(EncodedDbm encoded);
bool dbmEqualsEncoded(const RawBound* dbm, uint32_t dim, EncodedDbm encoded);
bool dbmEqualsEncodedWithGraph(const RawBound* dbm, uint32_t dim, uint32_t* bits, uint32_t count,
                               EncodedDbm encoded);
// Exact with a scratch matrix of dim * dim words; without one (nullptr) only
// Subset or Different.
ZoneRelation dbmCompareEncoded(const RawBound* dbm, uint32_t dim, EncodedDbm encoded,
                               RawBound* scratch);
// What the encoded form alone tells of the exact relation: a ZoneRelation, or
// ENCODED_UNDECIDED when only the decoded zone can (dbmCompare against it).
constexpr uint32_t ENCODED_UNDECIDED = 4;
uint32_t dbmCompareEncodedCheap(const RawBound* dbm, uint32_t dim, EncodedDbm encoded);
void dbmConvexUnionEncoded(RawBound* dbm, uint32_t dim, EncodedDbm encoded, RawBound* scratch);

// Word hash; chain calls by passing one hash as the next initial value.
uint32_t hashWords(const uint32_t* words, uint32_t count, uint32_t initial);

// Writes the fatal message in bold red on standard error and exits with status 2.
[[noreturn]] void dbmFatal(const char* reason);
