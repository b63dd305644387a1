// Interning table of edge arrays. Arrays are never freed: edges outlive every
// search, and a program uploads few models compared with the transitions it
// explores, so the table stays small.
#include "engine/edge_array.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "dbm/dbm.h"

namespace {

struct Interned {
    uint32_t hash;
    std::size_t count;
    const Edge** edges;  // count + 1 entries, the last null
};

// A borrowed key with the same hash and contents as an Interned, so that a lookup needs no
// allocated copy.
struct View {
    uint32_t hash;
    std::size_t count;
    const Edge* const* edges;
};

// Lookup by View needs is_transparent here and in Equal, and both overloads must return the same
// hash for equal arrays.
struct Hash {
    using is_transparent = void;
    std::size_t operator()(const Interned& i) const { return i.hash; }
    std::size_t operator()(const View& v) const { return v.hash; }
};

struct Equal {
    using is_transparent = void;
    // Compares edge addresses in order, not what the edges contain. The counts are checked first,
    // which keeps memcmp within both arrays.
    static bool same(std::size_t n1, const Edge* const* a, std::size_t n2, const Edge* const* b) {
        return n1 == n2 && std::memcmp(a, b, n1 * sizeof(const Edge*)) == 0;
    }
    bool operator()(const Interned& a, const Interned& b) const {
        return same(a.count, a.edges, b.count, b.edges);
    }
    bool operator()(const View& a, const Interned& b) const {
        return same(a.count, a.edges, b.count, b.edges);
    }
    bool operator()(const Interned& a, const View& b) const {
        return same(a.count, a.edges, b.count, b.edges);
    }
};

struct Table {
    // The entries point into the arrays owned by blocks. Growing that vector moves the owning
    // pointers but not the arrays, so pointers already handed out stay valid.
    std::unordered_set<Interned, Hash, Equal> arrays;
    std::vector<std::unique_ptr<const Edge*[]>> blocks;
};

Table& table() {
    static Table* t = new Table;  // lives as long as the pointers it handed out
    return *t;
}

// The terminating null is left out. With 8-byte pointers, two edges are hashed as 2 * 8 / 4 = 4
// words.
uint32_t hashOf(const Edge* const* edges, std::size_t count) {
    return hashWords(reinterpret_cast<const uint32_t*>(edges),
                     static_cast<uint32_t>(count * sizeof(const Edge*) / sizeof(uint32_t)), 0);
}

}  // namespace

// The input is only borrowed. A new array is copied with count + 1 entries so that the null comes
// along, and later calls with the same edges in the same order return that first copy.
ConstEdgeArray internEdges(const Edge* const* edges) {
    std::size_t count = edgeCount(edges);
    View view{hashOf(edges, count), count, edges};
    Table& t = table();
    auto found = t.arrays.find(view);
    if (found != t.arrays.end()) return found->edges;
    std::unique_ptr<const Edge*[]> copy(new const Edge*[count + 1]);
    std::memcpy(copy.get(), edges, (count + 1) * sizeof(const Edge*));
    const Edge** stored = copy.get();
    t.blocks.push_back(std::move(copy));
    t.arrays.insert(Interned{view.hash, count, stored});
    return stored;
}

// Interned once and then remembered, so it is the same pointer internEdges returns for an array
// holding just the null.
ConstEdgeArray emptyEdgeArray() {
    static const Edge* const empty[1] = {nullptr};
    static ConstEdgeArray interned = internEdges(empty);
    return interned;
}
