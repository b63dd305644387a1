// Transitions as the engine passes them around: null-terminated arrays of
// edges, interned so that equal transitions are one pointer, which traces
// keep without copying.
#pragma once

#include <cstddef>
#include <utility>

class Edge;
class GlobalState;

using ConstEdgeArray = const Edge* const*;

// The state reached and the edges that led there.
using Transition = std::pair<GlobalState*, ConstEdgeArray>;

// The persistent array equal to edges (null-terminated); valid for the life
// of the program.
ConstEdgeArray internEdges(const Edge* const* edges);

// The shared empty transition (initial state, delay only).
ConstEdgeArray emptyEdgeArray();

// Number of edges before the terminating null.
inline std::size_t edgeCount(ConstEdgeArray edges) {
    std::size_t n = 0;
    while (edges[n] != nullptr) ++n;
    return n;
}
