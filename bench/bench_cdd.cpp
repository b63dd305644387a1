// Micro-benchmarks of the deadlock test's use of the package: a state's zone
// minus the past of the enabling zones of a few guarded transitions, then the
// emptiness test and the split of what remains into zones.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "cdd/cdd.h"

namespace {

using Matrix = std::vector<RawBound>;

RawBound le(int v) { return 2 * v + 1; }

// A delayed zone with some bounded clocks and fixed differences, as a
// search produces; the same for every run.
Matrix stateZone(uint32_t dim) {
    Matrix z(size_t(dim) * dim);
    dbmInitOrigin(z.data(), dim);
    std::mt19937 rng(7);
    for (uint32_t k = 1; k < dim; ++k) {
        dbmDelay(z.data(), dim);
        Matrix next = z;
        if (dbmTighten(next.data(), dim, k, 0, le(10 + int(rng() % 20)))) z = next;
        if (k % 2 == 0) dbmAssign(z.data(), dim, k, 0);
    }
    dbmDelay(z.data(), dim);
    if (dbmIsEmpty(z.data(), dim)) std::abort();
    return z;
}

// Enabling zones of guarded transitions: the state's zone under an upper
// bound x_k <= c and now and then a lower bound on another clock, widened to
// their past as for a state where time may pass. Upper bounds leave part of
// the delayed zone uncovered, so the deadlocked part is not empty.
std::vector<Matrix> guardZones(const Matrix& state, uint32_t dim, int count) {
    std::vector<Matrix> guards;
    std::mt19937 rng(11);
    while (int(guards.size()) < count) {
        Matrix g = state;
        const uint32_t k = 1 + rng() % (dim - 1);
        const int c = 5 + int(rng() % 20);
        bool ok = dbmTighten(g.data(), dim, k, 0, le(c));
        if (ok && rng() % 2) {
            const uint32_t other = 1 + rng() % (dim - 1);
            ok = dbmTighten(g.data(), dim, 0, other, le(-(c / 2)));
        }
        if (!ok) continue;
        dbmPast(g.data(), dim, 1);
        guards.push_back(g);
    }
    return guards;
}

void setUp(uint32_t dim) {
    cddInit(64, 10000, 10000);
    cddAddClocks(int(dim));
}

// One deadlock test: stuck := zone minus each guard's past, then empty?
void BM_ZoneMinusGuards(benchmark::State& state) {
    const uint32_t dim = uint32_t(state.range(0));
    setUp(dim);
    const Matrix zone = stateZone(dim);
    const std::vector<Matrix> guards = guardZones(zone, dim, int(state.range(1)));
    size_t left = 0;
    for (auto _ : state) {
        Cdd stuck = Cdd::fromZone(zone.data(), dim);
        for (const Matrix& g : guards) {
            if (stuck.isEmpty()) break;
            stuck = stuck & !Cdd::fromZone(g.data(), dim);
        }
        const bool deadlocked = !stuck.isEmpty();
        benchmark::DoNotOptimize(deadlocked);
        left += deadlocked;
    }
    state.counters["deadlocked"] = double(left) / double(state.iterations());
    cddDone();
}
BENCHMARK(BM_ZoneMinusGuards)->ArgsProduct({{3, 5, 9}, {1, 3, 6}});

// The simulator's split of the deadlocked part into zones.
void BM_SplitIntoZones(benchmark::State& state) {
    const uint32_t dim = uint32_t(state.range(0));
    setUp(dim);
    const Matrix zone = stateZone(dim);
    Cdd stuck = Cdd::fromZone(zone.data(), dim);
    for (const Matrix& g : guardZones(zone, dim, int(state.range(1))))
        stuck = stuck & !Cdd::fromZone(g.data(), dim);
    Matrix out(zone.size());
    size_t pieces = 0;
    for (auto _ : state) {
        Cdd rest = stuck.reduce();
        while (!(rest == Cdd())) {
            rest = rest.extractZone(out.data(), dim).reduce();
            ++pieces;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["zones"] = double(pieces) / double(state.iterations());
    stuck = Cdd();
    cddDone();
}
BENCHMARK(BM_SplitIntoZones)->ArgsProduct({{3, 5, 9}, {1, 3, 6}});

// Complement of a union: the expensive direction, for scale.
void BM_ComplementOfGuards(benchmark::State& state) {
    const uint32_t dim = uint32_t(state.range(0));
    setUp(dim);
    const Matrix zone = stateZone(dim);
    Cdd guards;
    for (const Matrix& g : guardZones(zone, dim, int(state.range(1))))
        guards = guards | Cdd::fromZone(g.data(), dim);
    for (auto _ : state) benchmark::DoNotOptimize((!guards).reduce().ref());
    guards = Cdd();
    cddDone();
}
BENCHMARK(BM_ComplementOfGuards)->ArgsProduct({{3, 5, 9}, {1, 3, 6}});

}  // namespace
