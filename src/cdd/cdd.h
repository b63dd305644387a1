// Sets of clock valuations that need not be convex (finite unions of zones),
// for the deadlock analysis: a process-wide package of counted references
// whose bit 0 marks the complement, and a counted value class over them.
// Valuations are non-negative: the complement of a set is taken within them.
#pragma once

#include <cstdint>

#include "dbm/dbm.h"

// A reference; 0 is the answer of a failed operation.
using CddRef = uint64_t;

constexpr CddRef cddFalse = 2;  // the empty set
constexpr CddRef cddTrue = 3;   // every valuation: cddFalse complemented

constexpr int cddOpAnd = 0;  // intersection
constexpr int cddOpXor = 1;  // symmetric difference

// Failures write "CDD Error: <code>" on standard error and answer the code
// (0 where a reference is expected). Misuse that no code covers raises Bug.
constexpr int CDD_NO_MEMORY = -1;
constexpr int CDD_COUNT_BELOW_ZERO = -4;
constexpr int CDD_ALREADY_SET_UP = -5;
constexpr int CDD_ABSENT_ARGUMENT = -18;

// The limits are accepted for compatibility; a union of zones needs none.
int cddInit(int maxSize, int cacheSize, int stackSize);
// Appends n clocks (the reference clock counts as one); answers the count.
int cddAddClocks(int n);
void cddDone();

int cddRef(CddRef a);
int cddDeref(CddRef a) noexcept;

// Every result carries one count that the caller gives back with cddDeref.
CddRef cddApply(CddRef a, CddRef b, int op);
CddRef cddFromDbm(const RawBound* zone, uint32_t dim);
// Writes one closed zone of a into zone (an empty one when a is empty) and
// answers a minus that zone; repeated, it lists disjoint zones whose union is a.
CddRef cddExtractZone(CddRef a, RawBound* zone, uint32_t dim);
// The same set, empty exactly when the answer is cddFalse.
CddRef cddReduce(CddRef a);

// A set as a value: copies share one count, the last one gives it back.
class Cdd {
public:
    Cdd() = default;
    // Takes over the count of a fresh result; Bug on a failed one.
    static Cdd adopt(CddRef fresh);
    static Cdd fromZone(const RawBound* zone, uint32_t dim);
    Cdd(const Cdd& other) : ref_(other.ref_) { cddRef(ref_); }
    Cdd(Cdd&& other) noexcept : ref_(other.ref_) { other.ref_ = cddFalse; }
    Cdd& operator=(Cdd other) noexcept;
    ~Cdd() { cddDeref(ref_); }

    CddRef ref() const { return ref_; }
    bool operator==(const Cdd& other) const { return ref_ == other.ref_; }

    Cdd operator!() const;
    Cdd operator&(const Cdd& other) const;
    Cdd operator-(const Cdd& other) const;
    Cdd operator|(const Cdd& other) const;
    Cdd reduce() const;
    bool isEmpty() const { return reduce().ref_ == cddFalse; }
    // Writes one zone of the set and answers the rest.
    Cdd extractZone(RawBound* zone, uint32_t dim) const;

private:
    CddRef ref_ = cddFalse;
};
