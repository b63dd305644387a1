// The set algebra behind the package: unions of pairwise disjoint, closed,
// non-empty zones of one dimension, within the non-negative valuations.
#pragma once

#include <cstdint>
#include <vector>

#include "dbm/dbm.h"

namespace cdd_detail {

class ZoneList {
public:
    explicit ZoneList(uint32_t dim) : dim_(dim), area_(dim * dim) {}

    uint32_t dim() const { return dim_; }
    uint32_t size() const { return area_ == 0 ? 0 : uint32_t(words_.size() / area_); }
    bool empty() const { return words_.empty(); }
    const RawBound* zone(uint32_t k) const { return words_.data() + size_t(k) * area_; }
    // The caller vouches that z is closed, non-empty and disjoint from the rest.
    void append(const RawBound* z) { words_.insert(words_.end(), z, z + area_); }
    void appendAll(const ZoneList& other) {
        words_.insert(words_.end(), other.words_.begin(), other.words_.end());
    }
    void truncate(uint32_t count) { words_.resize(size_t(count) * area_); }
    void clear() { words_.clear(); }
    ZoneList withoutFirst() const;

private:
    uint32_t dim_;
    uint32_t area_;
    std::vector<RawBound> words_;
};

// Every non-negative valuation, as one zone.
ZoneList universe(uint32_t dim);
bool isUniverse(const RawBound* zone, uint32_t dim);

ZoneList intersect(const ZoneList& a, const ZoneList& b);
ZoneList subtract(const ZoneList& a, const ZoneList& b);
ZoneList unite(const ZoneList& a, const ZoneList& b);
ZoneList symmetricDifference(const ZoneList& a, const ZoneList& b);
ZoneList complement(const ZoneList& a);

// Copies a closed zone of dimension from into one of dimension to >= from,
// the new clocks unconstrained but non-negative; the result stays closed.
void embed(const RawBound* zone, uint32_t from, RawBound* out, uint32_t to);

// Nodes currently alive, the terminal excluded: lets tests see leaks.
uint32_t liveNodes();

}  // namespace cdd_detail
