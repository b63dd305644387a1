#include "engine/edge_array.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Edges are only compared by address here.
const Edge* fake(std::uintptr_t n) { return reinterpret_cast<const Edge*>(n * 64); }

TEST(EdgeArray, EqualArraysInternToOnePersistentPointer) {
    const Edge* a[] = {fake(1), fake(2), nullptr};
    const Edge* b[] = {fake(1), fake(2), nullptr};
    const Edge* c[] = {fake(2), fake(1), nullptr};
    const Edge* prefix[] = {fake(1), nullptr};
    ConstEdgeArray ia = internEdges(a);
    a[0] = fake(9);  // the interned copy does not follow the caller's buffer
    EXPECT_EQ(ia, internEdges(b));
    EXPECT_NE(ia, internEdges(c));
    EXPECT_NE(ia, internEdges(prefix));
    EXPECT_EQ(ia[0], fake(1));
    EXPECT_EQ(edgeCount(ia), 2u);
    EXPECT_EQ(ia[2], nullptr);
    const Edge* empty[] = {nullptr};
    EXPECT_EQ(internEdges(empty), emptyEdgeArray());
    EXPECT_EQ(edgeCount(emptyEdgeArray()), 0u);
}

}  // namespace
