// Micro-benchmarks of the word allocator: the bump path, the free-list path
// and the allocate-then-free of a temporary encoding.
#include <benchmark/benchmark.h>

#include <memory>

#include "storage/data_allocator.h"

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

}  // namespace
