// The process-wide package: a table of counted nodes, each a union of
// disjoint zones of the package's dimension, and the operations on references.
// A complemented reference keeps its node's zones and is worked out only when
// an operation needs it, so negation stays free.
#include "cdd/cdd.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <utility>

#include "base/exceptions.h"
#include "cdd/cdd_internal.h"

using cdd_detail::ZoneList;

namespace {

// A reference is (generation << 32) | (slot << 1) | complement. The terminal
// is slot 1 of generation 0; slot 0 is never used, so 0 is no reference.
constexpr uint32_t MAX_DIM = 65535;

struct Node {
    uint32_t refs = 0;
    uint32_t generation = 0;
    bool live = false;
    ZoneList zones{1};
};

struct Package {
    uint32_t clocks = 0;
    std::vector<Node> nodes;
    std::vector<uint32_t> freeSlots;
    uint32_t liveCount = 0;

    uint32_t dim() const { return clocks == 0 ? 1 : clocks; }
};

std::optional<Package> package;
// Survives cddDone, so a reference of an earlier set-up never matches again.
uint32_t nextGeneration = 1;

int report(int code) {
    std::fprintf(stderr, "CDD Error: %d\n", code);
    return code;
}

CddRef failed(int code) {
    report(code);
    return 0;
}

Package& ready() {
    if (!package) throw Bug("CDD package used before cddInit");
    return *package;
}

uint32_t slotOf(CddRef r) { return uint32_t(r >> 1) & 0x7FFFFFFFu; }
uint32_t generationOf(CddRef r) { return uint32_t(r >> 32); }
bool complemented(CddRef r) { return (r & 1) != 0; }
bool isTerminal(CddRef r) { return (r | 1) == cddTrue; }

// The node a reference names, or null when it names none any more.
Node* find(Package& p, CddRef r) {
    const uint32_t slot = slotOf(r);
    if (slot < 2 || slot >= p.nodes.size()) return nullptr;
    Node& n = p.nodes[slot];
    return n.live && n.generation == generationOf(r) ? &n : nullptr;
}

Node& node(Package& p, CddRef r) {
    Node* n = find(p, r);
    if (n == nullptr)
        throw Bug("CDD reference %llu names no node", static_cast<unsigned long long>(r));
    return *n;
}

// A fresh reference for a set, with one count for the caller.
CddRef make(Package& p, ZoneList&& zones, bool complement) {
    if (zones.empty()) return complement ? cddTrue : cddFalse;
    if (zones.size() == 1 && cdd_detail::isUniverse(zones.zone(0), zones.dim()))
        return complement ? cddFalse : cddTrue;
    uint32_t slot;
    if (!p.freeSlots.empty()) {
        slot = p.freeSlots.back();
        p.freeSlots.pop_back();
    } else {
        slot = uint32_t(p.nodes.size());
        if (slot > 0x7FFFFFFFu) throw std::bad_alloc();
        p.nodes.emplace_back();
        // Freeing a node must not allocate.
        p.freeSlots.reserve(p.nodes.size());
    }
    Node& n = p.nodes[slot];
    n.refs = 1;
    n.generation = nextGeneration++;
    if (nextGeneration == 0) nextGeneration = 1;
    n.live = true;
    n.zones = std::move(zones);
    ++p.liveCount;
    return (CddRef(n.generation) << 32) | (CddRef(slot) << 1) | (complement ? 1 : 0);
}

// Another count on a reference the caller holds.
CddRef share(Package& p, CddRef r) {
    if (!isTerminal(r)) ++node(p, r).refs;
    return r;
}

// The zones of a reference without its complement bit.
const ZoneList& zonesOf(Package& p, CddRef r) { return node(p, r).zones; }

// The set of r as plain zones, its complement worked out.
ZoneList positive(Package& p, CddRef r) {
    if (isTerminal(r)) return complemented(r) ? cdd_detail::universe(p.dim()) : ZoneList(p.dim());
    const ZoneList& zones = zonesOf(p, r);
    return complemented(r) ? cdd_detail::complement(zones) : zones;
}

CddRef intersection(Package& p, CddRef a, CddRef b) {
    if (a == b) return share(p, a);
    if (b == cddTrue) return share(p, a);
    if (a == cddFalse) return a;
    if (b == cddFalse) return b;
    if (a == (b ^ 1)) return cddFalse;
    if (a == cddTrue) return share(p, b);
    const ZoneList& x = zonesOf(p, a);
    const ZoneList& y = zonesOf(p, b);
    switch ((complemented(a) ? 2 : 0) | (complemented(b) ? 1 : 0)) {
        case 0: return make(p, cdd_detail::intersect(x, y), false);
        case 1: return make(p, cdd_detail::subtract(x, y), false);
        case 2: return make(p, cdd_detail::subtract(y, x), false);
        default: return make(p, cdd_detail::unite(x, y), true);  // not x and not y
    }
}

CddRef symmetricDifference(Package& p, CddRef a, CddRef b) {
    if (a == b) return cddFalse;
    if (a == (b ^ 1)) return cddTrue;
    if (a == cddFalse) return share(p, b);
    if (b == cddFalse) return share(p, a);
    if (a == cddTrue) return share(p, b ^ 1);
    if (b == cddTrue) return share(p, a ^ 1);
    // Complementing one side complements the result.
    return make(p, cdd_detail::symmetricDifference(zonesOf(p, a), zonesOf(p, b)),
                complemented(a) != complemented(b));
}

// Runs an operation that answers a reference, turning a failed allocation
// into its error code.
template <class F>
CddRef guarded(F&& operation) {
    try {
        return operation(ready());
    } catch (const std::bad_alloc&) {
        return failed(CDD_NO_MEMORY);
    }
}

}  // namespace

int cddInit(int, int, int) {
    if (package) return report(CDD_ALREADY_SET_UP);
    package.emplace();
    package->nodes.resize(2);  // slot 0 unused, slot 1 the terminal
    return 0;
}

int cddAddClocks(int n) {
    Package& p = ready();
    if (n < 0 || uint32_t(n) > MAX_DIM - p.clocks)
        throw Bug("Cannot add %d clocks to a CDD package of %u", n, p.clocks);
    const uint32_t from = p.dim();
    p.clocks += uint32_t(n);
    const uint32_t to = p.dim();
    if (to == from) return int(p.clocks);
    // Existing sets keep their meaning: they do not constrain the new clocks.
    try {
        std::vector<RawBound> z(size_t(to) * to);
        std::vector<ZoneList> grown;
        grown.reserve(p.nodes.size());
        for (const Node& node : p.nodes) {
            grown.emplace_back(to);
            if (!node.live) continue;
            for (uint32_t k = 0; k < node.zones.size(); ++k) {
                cdd_detail::embed(node.zones.zone(k), from, z.data(), to);
                grown.back().append(z.data());
            }
        }
        for (size_t s = 0; s < p.nodes.size(); ++s) p.nodes[s].zones = std::move(grown[s]);
    } catch (const std::bad_alloc&) {
        p.clocks -= uint32_t(n);
        return report(CDD_NO_MEMORY);
    }
    return int(p.clocks);
}

void cddDone() { package.reset(); }

int cddRef(CddRef a) {
    if (a == 0) return report(CDD_ABSENT_ARGUMENT);
    if (!isTerminal(a)) share(ready(), a);
    return 0;
}

int cddDeref(CddRef a) noexcept {
    if (a == 0) return report(CDD_ABSENT_ARGUMENT);
    if (isTerminal(a)) return 0;
    Node* n = package ? find(*package, a) : nullptr;
    if (n == nullptr) return report(CDD_COUNT_BELOW_ZERO);
    if (--n->refs == 0) {
        n->live = false;
        n->zones = ZoneList(1);
        package->freeSlots.push_back(slotOf(a));
        --package->liveCount;
    }
    return 0;
}

CddRef cddApply(CddRef a, CddRef b, int op) {
    if (a == 0 || b == 0) return failed(CDD_ABSENT_ARGUMENT);
    return guarded([&](Package& p) {
        if (a > b) std::swap(a, b);
        switch (op) {
            case cddOpAnd: return intersection(p, a, b);
            case cddOpXor: return symmetricDifference(p, a, b);
            default: throw Bug("Unknown CDD operation %d", op);
        }
    });
}

CddRef cddFromDbm(const RawBound* zone, uint32_t dim) {
    if (zone == nullptr) return failed(CDD_ABSENT_ARGUMENT);
    return guarded([&](Package& p) {
        const uint32_t full = p.dim();
        if (dim > full) throw Bug("Zone of dimension %u for %u CDD clocks", dim, p.clocks);
        if (dim <= 1) return cddTrue;
        // Closed here, and within the non-negative valuations, whatever the caller passed.
        std::vector<RawBound> z(zone, zone + size_t(dim) * dim);
        for (uint32_t j = 0; j < dim; ++j) {
            z[j] = std::min(z[j], RAW_LE_ZERO);
            z[j * dim + j] = std::min(z[j * dim + j], RAW_LE_ZERO);
        }
        if (!dbmCloseAll(z.data(), dim) || dbmIsEmpty(z.data(), dim)) return cddFalse;
        ZoneList zones(full);
        if (dim == full) {
            zones.append(z.data());
        } else {
            std::vector<RawBound> e(size_t(full) * full);
            cdd_detail::embed(z.data(), dim, e.data(), full);
            zones.append(e.data());
        }
        return make(p, std::move(zones), false);
    });
}

CddRef cddExtractZone(CddRef a, RawBound* zone, uint32_t dim) {
    if (a == 0 || zone == nullptr) return failed(CDD_ABSENT_ARGUMENT);
    return guarded([&](Package& p) {
        const uint32_t full = p.dim();
        if (dim > full) throw Bug("Zone of dimension %u for %u CDD clocks", dim, p.clocks);
        ZoneList zones = positive(p, a);
        if (zones.empty()) {
            if (dim > 0) {
                dbmInitUnconstrained(zone, dim);
                zone[0] = -1;  // the library's empty mark
            }
            return cddFalse;
        }
        // A closed zone restricted to its first clocks is the top-left block.
        const RawBound* first = zones.zone(0);
        for (uint32_t i = 0; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j) zone[i * dim + j] = first[i * full + j];
        if (dim == full) return make(p, zones.withoutFirst(), false);
        ZoneList taken(full);
        std::vector<RawBound> e(size_t(full) * full);
        cdd_detail::embed(zone, dim, e.data(), full);
        taken.append(e.data());
        return make(p, cdd_detail::subtract(zones.withoutFirst(), taken), false);
    });
}

CddRef cddReduce(CddRef a) {
    if (a == 0) return failed(CDD_ABSENT_ARGUMENT);
    return guarded([&](Package& p) {
        if (isTerminal(a) || !complemented(a)) return share(p, a);
        return make(p, positive(p, a), false);
    });
}

uint32_t cdd_detail::liveNodes() { return package ? package->liveCount : 0; }

Cdd Cdd::adopt(CddRef fresh) {
    if (fresh == 0) throw Bug("CDD operation failed");
    Cdd c;
    c.ref_ = fresh;
    return c;
}

Cdd Cdd::fromZone(const RawBound* zone, uint32_t dim) { return adopt(cddFromDbm(zone, dim)); }

Cdd& Cdd::operator=(Cdd other) noexcept {
    std::swap(ref_, other.ref_);
    return *this;
}

Cdd Cdd::operator!() const {
    cddRef(ref_);
    return adopt(ref_ ^ 1);
}

Cdd Cdd::operator&(const Cdd& other) const { return adopt(cddApply(ref_, other.ref_, cddOpAnd)); }

Cdd Cdd::operator-(const Cdd& other) const {
    return adopt(cddApply(ref_, other.ref_ ^ 1, cddOpAnd));
}

Cdd Cdd::operator|(const Cdd& other) const {
    const CddRef neither = cddApply(ref_ ^ 1, other.ref_ ^ 1, cddOpAnd);
    return adopt(neither == 0 ? 0 : neither ^ 1);
}

Cdd Cdd::reduce() const { return adopt(cddReduce(ref_)); }

Cdd Cdd::extractZone(RawBound* zone, uint32_t dim) const {
    return adopt(cddExtractZone(ref_, zone, dim));
}
