// The random sorting filter: it holds successors until the expansion ends,
// then emits a permutation drawn from the 48-bit generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/sorting_filter.h"

namespace {

using Filter = RandomSortingFilter<int>;
using Item = Filter::Item;

struct Collector : pipeline::Sink<Item> {
    bool put(Item* item) override {
        seen.push_back(item->second);
        return false;  // refusals must not change the filter's answer
    }
    std::vector<int> seen;
};

// Feeds 0 … n-1, ends the expansion and answers what came out.
std::vector<int> run(int n, bool* answer = nullptr) {
    Filter filter;
    Collector out;
    filter.connect(&out);
    for (int i = 0; i < n; ++i) {
        Item item{nullptr, i};
        EXPECT_TRUE(filter.put(&item));
    }
    EXPECT_TRUE(out.seen.empty());  // nothing before the expansion ends
    const bool a = filter.after(false);
    if (answer) *answer = a;
    return out.seen;
}

TEST(RandomSortingFilter, SmallCases) {
    bool answer = false;
    EXPECT_TRUE(run(0, &answer).empty());
    EXPECT_TRUE(answer);
    EXPECT_EQ(run(1), std::vector<int>{0});
    EXPECT_EQ(run(2), (std::vector<int>{1, 0}));
}

TEST(RandomSortingFilter, FollowsTheGeneratorAndMovesEveryElement) {
    srand48(17);
    const std::vector<int> got = run(6);
    // The same draws by hand.
    srand48(17);
    std::vector<int> expected{0, 1, 2, 3, 4, 5};
    for (size_t i = 1; i < expected.size(); ++i)
        std::swap(expected[i], expected[size_t(static_cast<unsigned long>(lrand48()) % i)]);
    EXPECT_EQ(got, expected);
    for (int i = 0; i < 6; ++i) EXPECT_NE(got[size_t(i)], i);
    // The vector is emptied: a second expansion starts afresh.
    Filter filter;
    Collector out;
    filter.connect(&out);
    Item a{nullptr, 7};
    filter.put(&a);
    filter.after(true);
    filter.after(true);
    EXPECT_EQ(out.seen, std::vector<int>{7});
}

}  // namespace
