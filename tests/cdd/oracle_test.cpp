// Set operations on random zones of dimension 2 to 4, judged point by point
// against a brute-force grid of valuations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "grid.h"

using grid::Matrix;
using grid::Points;

namespace {

// Carries out random set operations twice, on Cdd values and on plain vectors of grid points, and
// expects both to agree. Each test seeds a ZoneMaker and sizes a Grid from its case, derives a set
// and its expected points side by side, and compares them through Grid::of, which extracts the
// set's zones and checks them on the way. The loops return at the first failure, as EXPECT alone
// does not end a test.
struct Case {
    uint32_t dim;
    int maxConstant;
    uint32_t seed;
};

// Case{2, 3, 1} becomes "dim2_seed1". The constant is left out, so no two cases may share both
// dimension and seed, since test names must be unique.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return "dim" + std::to_string(info.param.dim) + "_seed" + std::to_string(info.param.seed);
}

// The package is set up before a test body makes its first set, and the body's sets are gone
// before the inherited TearDown counts live nodes.
class RandomSets : public grid::PackageFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override { setUpPackage(GetParam().dim); }
};

// A set with the grid points it should hold.
struct Known {
    Cdd set;
    Points points;
};

}  // namespace

TEST_P(RandomSets, ZonesRoundTripExactly) {
    const auto [dim, k, seed] = GetParam();
    grid::ZoneMaker maker(seed);
    grid::Grid g(dim, k);
    for (int round = 0; round < 20; ++round) {
        const Matrix z = maker.zone(dim, k);
        const Cdd set = Cdd::fromZone(z.data(), dim);
        Matrix out(z.size());
        // A single zone must come out whole in one extraction: the matrix equals the input and the
        // rest reduces to the empty set.
        const Cdd rest = set.extractZone(out.data(), dim);
        EXPECT_EQ(dbmCompare(out.data(), dim, z.data()), Equal);
        EXPECT_EQ(rest.reduce(), Cdd());
        EXPECT_EQ(g.of(set), g.of(z));
        EXPECT_EQ(g.of(!set), grid::combine(g.of(z), g.of(z), [](bool a, bool) { return !a; }));
        if (HasFailure()) return;
    }
}

TEST_P(RandomSets, OperationsMatchTheOracle) {
    const auto [dim, k, seed] = GetParam();
    grid::ZoneMaker maker(seed);
    grid::Grid g(dim, k);
    std::vector<Known> pool;
    for (int leaf = 0; leaf < 6; ++leaf) {
        const Matrix z = maker.zone(dim, k);
        pool.push_back({Cdd::fromZone(z.data(), dim), g.of(z)});
    }
    // Every result joins the pool, which grows from 6 to at most 30 entries, so later steps work
    // on nested combinations.
    for (int step = 0; step < 24; ++step) {
        // Both picks may be the same entry, which also covers a set minus itself. The references
        // hold only until the push_back below, which may move the pool's entries.
        const Known& a = pool[size_t(maker.between(0, int(pool.size()) - 1))];
        const Known& b = pool[size_t(maker.between(0, int(pool.size()) - 1))];
        Known next;
        std::string what;
        const auto both = [](bool x, bool y) { return x && y; };
        const auto either = [](bool x, bool y) { return x || y; };
        const auto onlyFirst = [](bool x, bool y) { return x && !y; };
        switch (maker.between(0, 4)) {
            case 0:
                what = "and";
                next = {a.set & b.set, grid::combine(a.points, b.points, both)};
                break;
            case 1:
                what = "xor";
                next = {Cdd::adopt(cddApply(a.set.ref(), b.set.ref(), cddOpXor)),
                        grid::combine(a.points, b.points, [](bool x, bool y) { return x != y; })};
                break;
            case 2:
                what = "or";
                next = {a.set | b.set, grid::combine(a.points, b.points, either)};
                break;
            case 3:
                what = "minus";
                next = {a.set - b.set, grid::combine(a.points, b.points, onlyFirst)};
                break;
            default:
                what = "not";
                next = {!a.set, grid::combine(a.points, a.points, [](bool x, bool) { return !x; })};
                break;
        }
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
        EXPECT_EQ(g.of(next.set), next.points);
        // Emptiness is decided by the reduced reference alone.
        const bool none = std::count(next.points.begin(), next.points.end(), true) == 0;
        EXPECT_EQ(next.set.isEmpty(), none);
        // A wrong set must not enter the pool, or later steps would fail because of it and hide
        // the operation at fault.
        if (HasFailure()) return;
        pool.push_back(std::move(next));
    }
}

TEST_P(RandomSets, BothOperationsUnderEveryComplementOfTheOperands) {
    const auto [dim, k, seed] = GetParam();
    // The offset gives this test other random zones than the tests seeded with the bare number.
    grid::ZoneMaker maker(seed + 50);
    grid::Grid g(dim, k);
    for (int round = 0; round < 3; ++round) {
        // Unions of two zones, so that neither operand is a single zone.
        Known sets[2];
        for (Known& s : sets) {
            const Matrix z1 = maker.zone(dim, k), z2 = maker.zone(dim, k);
            s = {Cdd::fromZone(z1.data(), dim) | Cdd::fromZone(z2.data(), dim),
                 grid::combine(g.of(z1), g.of(z2), [](bool x, bool y) { return x || y; })};
        }
        for (int op : {cddOpAnd, cddOpXor})
            for (int flips = 0; flips < 4; ++flips) {
                // Conversion to bool turns the 2 of flips & 2 into 1, so the XOR below changes
                // only the lowest bit of a reference, which complements the set.
                const bool fa = flips & 1, fb = flips & 2;
                const CddRef a = sets[0].set.ref() ^ fa, b = sets[1].set.ref() ^ fb;
                const Cdd result = Cdd::adopt(cddApply(a, b, op));
                Points expected(g.size());
                for (size_t p = 0; p < g.size(); ++p) {
                    // Comparing with the flag complements the expected membership in the same way.
                    // With flips 2, a point in both sets gives x true and y false, so it is
                    // outside the "and" and inside the "xor".
                    const bool x = sets[0].points[p] != fa, y = sets[1].points[p] != fb;
                    expected[p] = op == cddOpAnd ? (x && y) : (x != y);
                }
                SCOPED_TRACE("op " + std::to_string(op) + " flips " + std::to_string(flips));
                EXPECT_EQ(g.of(result), expected);
                if (HasFailure()) return;
            }
    }
}

TEST_P(RandomSets, ZoneMinusGuardsLeavesExactlyTheUncoveredPart) {
    // The deadlock computation's shape: one zone minus the past of a few guards.
    const auto [dim, k, seed] = GetParam();
    grid::ZoneMaker maker(seed + 100);
    grid::Grid g(dim, k);
    for (int round = 0; round < 6; ++round) {
        const Matrix z = maker.zone(dim, k);
        Cdd stuck = Cdd::fromZone(z.data(), dim);
        Points expected = g.of(z);
        for (int guard = maker.between(1, 5); guard > 0; --guard) {
            Matrix gz = maker.zone(dim, k);
            if (maker.between(0, 1)) dbmPast(gz.data(), dim, 1);
            const Cdd guardSet = Cdd::fromZone(gz.data(), dim);
            // Subtraction written as "and" with the complement. The flipped reference is only
            // borrowed from guardSet, while the result is adopted by stuck.
            stuck = Cdd::adopt(cddApply(stuck.ref(), guardSet.ref() ^ 1, cddOpAnd));
            expected = grid::combine(expected, g.of(gz), [](bool x, bool y) { return x && !y; });
        }
        EXPECT_EQ(g.of(stuck), expected);
        if (HasFailure()) return;
    }
}

// The grid grows with the power dim - 1, which is why the constant is smaller for dimension 4:
// Case{2, 3, 1} has 11 points, Case{4, 2, 6} has 41 values for each of three clocks, 68921 points.
INSTANTIATE_TEST_SUITE_P(Grids, RandomSets,
                         ::testing::Values(Case{2, 3, 1}, Case{2, 3, 2}, Case{3, 3, 3},
                                           Case{3, 3, 4}, Case{3, 2, 5}, Case{4, 2, 6},
                                           Case{4, 2, 7}),
                         caseName);
