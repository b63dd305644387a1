// Micro-benchmarks of the word allocator (the bump path, the free-list path
// and the allocate-then-free of a temporary encoding) and of the state
// storages: store, equality and relation on zones of 11 clocks for every
// zone kind, store and decode of a 10-value vector for both discrete kinds,
// and the bytes an entry takes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "dbm/dbm.h"
#include "storage/data_allocator.h"
#include "storage/discrete_storage.h"
#include "storage/zone_storage.h"
#include "zones.h"

namespace {

void BM_AllocateBump(benchmark::State& state) {
    auto a = std::make_unique<DataAllocator>();
    uint64_t served = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a->allocate(12));
        if (++served == DataAllocator::POOL_WORDS / 12 * 8) {  // bounded memory
            state.PauseTiming();
            a = std::make_unique<DataAllocator>();
            served = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_AllocateBump);

void BM_AllocateFreeLatest(benchmark::State& state) {
    DataAllocator a;
    for (auto _ : state) {
        uint32_t* p = a.allocate(40);
        benchmark::DoNotOptimize(p);
        a.deallocate(p, 40);
    }
}
BENCHMARK(BM_AllocateFreeLatest);

void BM_FreeListReuse(benchmark::State& state) {
    DataAllocator a;
    uint32_t* older = a.allocate(20);
    a.allocate(1);
    a.deallocate(older, 20);
    for (auto _ : state) {
        uint32_t* p = a.allocate(20);
        benchmark::DoNotOptimize(p);
        a.deallocate(p, 20);
    }
}
BENCHMARK(BM_FreeListReuse);

// ---- State storages ----

using bench::Matrix;
using bench::le;

constexpr uint32_t ZONE_DIM = 12;  // 11 clocks and the reference clock
constexpr size_t ZONE_COUNT = 1024;

uint32_t hashOf(const Matrix& z) {
    return hashWords(reinterpret_cast<const uint32_t*>(z.data()), uint32_t(z.size()), 0);
}

Matrix typicalZone(uint32_t seed) { return bench::typicalZone(ZONE_DIM, seed); }

// Distinct zones, the same for every run.
const std::vector<Matrix>& zones() {
    static const std::vector<Matrix> all = [] {
        std::set<Matrix> seen;
        std::vector<Matrix> out;
        for (uint32_t seed = 1; out.size() < 2 * ZONE_COUNT; ++seed)
            if (seen.insert(typicalZone(seed)).second) out.push_back(typicalZone(seed));
        return out;
    }();
    return all;
}

// A storage of one kind holding the first ZONE_COUNT zones; the second half
// of zones() is never stored.
struct ZoneFixture {
    explicit ZoneFixture(int kind) : storage(storage::makeZoneStorage(allocator, 0, kind)) {
        uint32_t* before = allocator.allocate(1);
        for (size_t k = 0; k < ZONE_COUNT; ++k) {
            const Matrix& z = zones()[k];
            handles.push_back(storage->store(z.data(), ZONE_DIM, hashOf(z)));
        }
        const uint64_t words = uint64_t(allocator.allocate(1) - before) - 1;
        bytesPerZone = double(words * sizeof(uint32_t)) / ZONE_COUNT;
        for (const Matrix& z : zones()) hashes.push_back(hashOf(z));
    }

    void report(benchmark::State& state) const {
        state.counters["entry_bytes"] = bytesPerZone;
        state.SetLabel(storage->name());
    }

    DataAllocator allocator;
    std::unique_ptr<storage::ZoneStorage> storage;
    std::vector<storage::ZoneHandle> handles;
    std::vector<uint32_t> hashes;
    double bytesPerZone;
};

void BM_ZoneStoreHit(benchmark::State& state) {
    ZoneFixture f(int(state.range(0)));
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.storage->store(zones()[k].data(), ZONE_DIM, f.hashes[k]));
        k = (k + 1) % ZONE_COUNT;
    }
    f.report(state);
}
BENCHMARK(BM_ZoneStoreHit)->DenseRange(0, 4)->ArgName("kind");

// A zone not yet stored: its entry is made, and released again so that the
// table stays the same size (the release is part of the figure).
void BM_ZoneStoreMissAndRelease(benchmark::State& state) {
    ZoneFixture f(int(state.range(0)));
    size_t k = ZONE_COUNT;
    for (auto _ : state) {
        storage::ZoneHandle h = f.storage->store(zones()[k].data(), ZONE_DIM, f.hashes[k]);
        benchmark::DoNotOptimize(h);
        f.storage->release(h);
        k = k + 1 == zones().size() ? ZONE_COUNT : k + 1;
    }
    f.report(state);
}
BENCHMARK(BM_ZoneStoreMissAndRelease)->DenseRange(0, 4)->ArgName("kind");

void BM_ZoneEquals(benchmark::State& state) {
    ZoneFixture f(int(state.range(0)));
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.storage->equals(zones()[k].data(), ZONE_DIM, f.handles[k]));
        k = (k + 1) % ZONE_COUNT;
    }
    f.report(state);
}
BENCHMARK(BM_ZoneEquals)->DenseRange(0, 4)->ArgName("kind");

// Relation of a zone to a stored one: 0 equal (the exact answer may decode),
// 1 strictly inside (x1 bounded from above), 2 unrelated (another stored zone).
void BM_ZoneRelation(benchmark::State& state) {
    ZoneFixture f(int(state.range(0)));
    const int shape = int(state.range(1));
    std::vector<Matrix> probes;
    for (size_t k = 0; k < ZONE_COUNT; ++k) {
        Matrix z = zones()[shape == 2 ? (k + 1) % ZONE_COUNT : k];
        if (shape == 1 && !dbmTighten(z.data(), ZONE_DIM, 1, 0, le(1000))) std::abort();
        probes.push_back(z);
    }
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.storage->relation(probes[k].data(), ZONE_DIM, f.handles[k]));
        k = (k + 1) % ZONE_COUNT;
    }
    f.report(state);
}
BENCHMARK(BM_ZoneRelation)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}})
    ->ArgNames({"kind", "equal/inside/other"});

constexpr uint32_t VECTOR_SIZE = 10;
constexpr size_t VECTOR_COUNT = 60000;  // below the first doubling of the table

// Distinct vectors of 10 values; small ones fit a compressed handle, the
// others (values up to 100) take an entry in both kinds.
std::vector<std::vector<int32_t>> vectors(bool small) {
    std::mt19937 rng(small ? 3 : 4);
    std::set<std::vector<int32_t>> seen;
    std::vector<std::vector<int32_t>> out;
    while (out.size() < (small ? size_t(1) << VECTOR_SIZE : VECTOR_COUNT)) {
        std::vector<int32_t> v(VECTOR_SIZE);
        for (auto& x : v) x = int32_t(rng() % (small ? 2 : 101));
        if (seen.insert(v).second) out.push_back(v);
    }
    return out;
}

struct DiscreteFixture {
    DiscreteFixture(int kind, bool small, size_t stored) : values(vectors(small)) {
        fill(kind, stored);
    }

    void fill(int kind, size_t stored) {
        storage.reset();
        allocator = std::make_unique<DataAllocator>();
        storage = storage::makeDiscreteStorage(*allocator, 0, kind);
        handles.clear();
        uint32_t* before = allocator->allocate(1);
        for (size_t k = 0; k < stored; ++k) handles.push_back(store(k));
        const uint64_t words = uint64_t(allocator->allocate(1) - before) - 1;
        bytesPerVector = stored == 0 ? 0 : double(words * sizeof(uint32_t)) / double(stored);
    }

    storage::DiscreteHandle store(size_t k) {
        const auto& v = values[k];
        return storage->store(v.data(), VECTOR_SIZE, hashes(k));
    }
    uint32_t hashes(size_t k) const {
        return hashWords(reinterpret_cast<const uint32_t*>(values[k].data()), VECTOR_SIZE, 0);
    }
    void report(benchmark::State& state) const {
        state.counters["entry_bytes"] = bytesPerVector;
        state.SetLabel(storage->name());
    }

    std::vector<std::vector<int32_t>> values;
    std::unique_ptr<DataAllocator> allocator;
    std::unique_ptr<storage::DiscreteStorage> storage;
    std::vector<storage::DiscreteHandle> handles;
    double bytesPerVector = 0;
};

void BM_DiscreteStoreHit(benchmark::State& state) {
    DiscreteFixture f(int(state.range(0)), state.range(1) != 0, 1024);
    std::vector<uint32_t> hashes;
    for (size_t k = 0; k < 1024; ++k) hashes.push_back(f.hashes(k));
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.storage->store(f.values[k].data(), VECTOR_SIZE, hashes[k]));
        k = (k + 1) % 1024;
    }
    f.report(state);
}
BENCHMARK(BM_DiscreteStoreHit)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"kind", "small"});

// New vectors until the prepared ones run out; then a fresh storage.
void BM_DiscreteStoreMiss(benchmark::State& state) {
    const int kind = int(state.range(0));
    DiscreteFixture f(kind, false, 0);
    std::vector<uint32_t> hashes;
    for (size_t k = 0; k < VECTOR_COUNT; ++k) hashes.push_back(f.hashes(k));
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.storage->store(f.values[k].data(), VECTOR_SIZE, hashes[k]));
        if (++k == VECTOR_COUNT) {
            state.PauseTiming();
            f.fill(kind, 0);
            k = 0;
            state.ResumeTiming();
        }
    }
    f.fill(kind, 1024);  // for the size figure
    f.report(state);
}
BENCHMARK(BM_DiscreteStoreMiss)->DenseRange(0, 1)->ArgName("kind");

void BM_DiscreteDecode(benchmark::State& state) {
    DiscreteFixture f(int(state.range(0)), state.range(1) != 0, 1024);
    int32_t out[VECTOR_SIZE];
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.storage->decode(out, f.handles[k]));
        benchmark::ClobberMemory();
        k = (k + 1) % 1024;
    }
    f.report(state);
}
BENCHMARK(BM_DiscreteDecode)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"kind", "small"});

void BM_DiscreteEquals(benchmark::State& state) {
    DiscreteFixture f(int(state.range(0)), state.range(1) != 0, 1024);
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.storage->equals(f.values[k].data(), VECTOR_SIZE, f.handles[k]));
        k = (k + 1) % 1024;
    }
    f.report(state);
}
BENCHMARK(BM_DiscreteEquals)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"kind", "small"});

}  // namespace
