// Set operations on unions of disjoint zones. Subtraction splits a zone along
// the generating constraints of the zone taken away, so every result is again
// a list of disjoint, closed, non-empty zones and nothing is ever subsumed.
#include <algorithm>

#include "cdd/cdd_internal.h"

namespace cdd_detail {

namespace {

// One generating constraint x_i - x_j bounded by bound.
struct Cut {
    uint32_t i, j;
    RawBound bound;
};

// The edges of the zone's minimal graph, less the lower bounds 0 that every
// non-negative valuation meets.
std::vector<Cut> cutsOf(const RawBound* zone, uint32_t dim) {
    std::vector<uint32_t> bits((size_t(dim) * dim + 31) / 32);
    const uint32_t count = dbmMinimalGraph(zone, dim, bits.data());
    dbmDropZeroLowerBounds(zone, dim, bits.data(), count);
    std::vector<Cut> cuts;
    for (uint32_t i = 0; i < dim; ++i)
        for (uint32_t j = 0; j < dim; ++j) {
            const uint32_t k = i * dim + j;
            if (i != j && ((bits[k >> 5] >> (k & 31)) & 1u) && zone[k] < RAW_INFINITY)
                cuts.push_back({i, j, zone[k]});
        }
    return cuts;
}

// The bound of the negated constraint, kept finite.
RawBound negated(RawBound c) {
    return RawBound(std::min<int64_t>(1 - int64_t(c), RAW_INFINITY - 1));
}

// A cheap proof of disjointness of two closed zones: a negative cycle of two
// edges. When it finds none, the split below still decides exactly.
bool provablyDisjoint(const RawBound* a, const RawBound* b, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i)
        for (uint32_t j = 0; j < dim; ++j) {
            const RawBound x = a[i * dim + j], y = b[j * dim + i];
            if (i == j || x >= RAW_INFINITY || y >= RAW_INFINITY) continue;
            if (int64_t(x) + int64_t(y) - ((x | y) & 1) < RAW_LE_ZERO) return true;
        }
    return false;
}

// Appends p minus v to out: the part of p violating the first cut, then the
// part meeting it and violating the second, and so on.
void subtractZone(const RawBound* p, const RawBound* v, const std::vector<Cut>& cuts,
                  std::vector<RawBound>& cur, std::vector<RawBound>& piece, ZoneList& out) {
    const uint32_t dim = out.dim();
    if (provablyDisjoint(p, v, dim)) {
        out.append(p);
        return;
    }
    const uint32_t mark = out.size();
    cur.assign(p, p + size_t(dim) * dim);
    for (const Cut& c : cuts) {
        if (c.bound >= cur[c.i * dim + c.j]) continue;
        piece = cur;
        if (dbmTighten(piece.data(), dim, c.j, c.i, negated(c.bound))) out.append(piece.data());
        if (!dbmTighten(cur.data(), dim, c.i, c.j, c.bound)) {
            // p and v are disjoint after all: keep p whole, not in pieces.
            out.truncate(mark);
            out.append(p);
            return;
        }
    }
}

}  // namespace

ZoneList ZoneList::withoutFirst() const {
    ZoneList rest(dim_);
    if (!words_.empty()) rest.words_.assign(words_.begin() + area_, words_.end());
    return rest;
}

ZoneList universe(uint32_t dim) {
    ZoneList all(dim);
    std::vector<RawBound> z(size_t(dim) * dim);
    dbmInitUnconstrained(z.data(), dim);
    all.append(z.data());
    return all;
}

bool isUniverse(const RawBound* zone, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i)
        for (uint32_t j = 0; j < dim; ++j) {
            const RawBound expected = (i == 0 || i == j) ? RAW_LE_ZERO : RAW_INFINITY;
            if (zone[i * dim + j] != expected) return false;
        }
    return true;
}

ZoneList intersect(const ZoneList& a, const ZoneList& b) {
    const uint32_t dim = a.dim();
    ZoneList out(dim);
    std::vector<RawBound> z(size_t(dim) * dim);
    for (uint32_t k = 0; k < a.size(); ++k)
        for (uint32_t l = 0; l < b.size(); ++l) {
            if (provablyDisjoint(a.zone(k), b.zone(l), dim)) continue;
            std::copy_n(a.zone(k), z.size(), z.begin());
            if (dbmIntersect(z.data(), dim, b.zone(l))) out.append(z.data());
        }
    return out;
}

ZoneList subtract(const ZoneList& a, const ZoneList& b) {
    if (b.empty()) return a;
    const uint32_t dim = a.dim();
    std::vector<std::vector<Cut>> cuts;
    cuts.reserve(b.size());
    for (uint32_t l = 0; l < b.size(); ++l) cuts.push_back(cutsOf(b.zone(l), dim));
    ZoneList out(dim), current(dim), next(dim);
    std::vector<RawBound> cur, piece;
    for (uint32_t k = 0; k < a.size(); ++k) {
        current.clear();
        current.append(a.zone(k));
        for (uint32_t l = 0; l < b.size() && !current.empty(); ++l) {
            next.clear();
            for (uint32_t p = 0; p < current.size(); ++p)
                subtractZone(current.zone(p), b.zone(l), cuts[l], cur, piece, next);
            std::swap(current, next);
        }
        out.appendAll(current);
    }
    return out;
}

ZoneList unite(const ZoneList& a, const ZoneList& b) {
    ZoneList out = a;
    out.appendAll(subtract(b, a));
    return out;
}

ZoneList symmetricDifference(const ZoneList& a, const ZoneList& b) {
    ZoneList out = subtract(a, b);
    out.appendAll(subtract(b, a));
    return out;
}

ZoneList complement(const ZoneList& a) { return subtract(universe(a.dim()), a); }

void embed(const RawBound* zone, uint32_t from, RawBound* out, uint32_t to) {
    if (from == 0) {
        dbmInitUnconstrained(out, to);
        return;
    }
    for (uint32_t i = 0; i < to; ++i)
        for (uint32_t j = 0; j < to; ++j) {
            RawBound& e = out[i * to + j];
            if (i < from && j < from) e = zone[i * from + j];
            else if (i == j) e = RAW_LE_ZERO;
            else if (i >= from) e = RAW_INFINITY;
            else e = zone[i * from];  // x_i - x_j <= x_i since x_j >= 0
        }
}

}  // namespace cdd_detail
