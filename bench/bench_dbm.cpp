// Micro-benchmarks of the zone operations on the search's hot path, over
// zones shaped like the ones exploration produces: a few bounded clocks,
// some fixed differences, the rest after a delay.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "dbm/dbm.h"
#include "zones.h"

namespace {

using bench::Matrix;
using bench::le;
using bench::typicalZone;

// Matrices before closure: the closed zone with every difference forgotten.
Matrix openZone(uint32_t dim) {
    Matrix z = typicalZone(dim);
    // Differences between two real clocks are dropped unless i + j is a multiple of 3, while row
    // 0, column 0 and the diagonal keep their bounds. With dim 8, entry (1,3) becomes infinite and
    // (1,2) stays; with dim 3 the only pairs are (1,2) and (2,1), so the matrix stays as it was.
    // Bounds are only loosened, so closing the result cannot find it empty.
    for (uint32_t i = 1; i < dim; ++i)
        for (uint32_t j = 1; j < dim; ++j)
            if (i != j && (i + j) % 3 != 0) z[i * dim + j] = RAW_INFINITY;
    return z;
}

// One extrapolation constant per clock, indexed like the matrix rows. Entry 0 belongs to the
// reference clock, whose value is always 0, so dim must be at least 1.
std::vector<int32_t> constants(uint32_t dim, int value) {
    std::vector<int32_t> m(dim, value);
    m[0] = 0;
    return m;
}

// Bump allocator handed to the encoder, so that the figures leave out the cost of a general heap.
// The callbacks carry a pointer to this object, which therefore has to stay in place while they
// are in use.
struct Arena {
    std::vector<uint32_t> words = std::vector<uint32_t>(1 << 20);
    size_t used = 0;
    DbmAllocator callbacks() {
        return {[](uint32_t n, void* self) {
                    auto* a = static_cast<Arena*>(self);
                    // When a request no longer fits, allocation starts again at word 0 and
                    // overwrites older encodings. That suits BM_Encode, which drops each result;
                    // the benchmarks that keep an encoding make it once, before their loop.
                    if (a->used + n > a->words.size()) a->used = 0;
                    uint32_t* p = a->words.data() + a->used;
                    a->used += n;
                    return p;
                },
                [](uint32_t*, uint32_t, void*) {}, this};
    }
};

void BM_CloseAll(benchmark::State& state) {
    const uint32_t dim = uint32_t(state.range(0));
    const Matrix open = openZone(dim);
    Matrix z(open.size());
    for (auto _ : state) {
        // Closing works in place, so each pass needs the open matrix back. The sizes match, so the
        // assignment reuses the storage of z, but the copy is part of the time measured.
        z = open;
        benchmark::DoNotOptimize(dbmCloseAll(z.data(), dim));
    }
}
BENCHMARK(BM_CloseAll)->Arg(3)->Arg(8)->Arg(16)->Arg(32);

void BM_CloseViaSetTwoClocks(benchmark::State& state) {
    const uint32_t dim = uint32_t(state.range(0));
    const Matrix base = typicalZone(dim);
    Matrix z(base.size());
    // One bit per clock, rounded up to whole words: dim 32 takes one word, dim 33 would take two.
    std::vector<uint32_t> set((dim + 31) / 32);
    for (auto _ : state) {
        z = base;
        // The set carries the touched clocks from the two tightenings to the closure, so it is
        // emptied before each pass.
        std::fill(set.begin(), set.end(), 0);
        // Bounds x_1 from above by 5 and the last clock from below by 1. From dim 3 upwards these
        // are different clocks.
        dbmTightenMarked(z.data(), dim, 1, 0, le(5), set.data());
        dbmTightenMarked(z.data(), dim, 0, dim - 1, le(-1), set.data());
        benchmark::DoNotOptimize(dbmCloseViaSet(z.data(), dim, set.data()));
    }
}
BENCHMARK(BM_CloseViaSetTwoClocks)->Arg(3)->Arg(8)->Arg(16)->Arg(32);

void BM_Tighten(benchmark::State& state) {
    const uint32_t dim = uint32_t(state.range(0));
    const Matrix base = typicalZone(dim);
    Matrix z(base.size());
    for (auto _ : state) {
        z = base;
        benchmark::DoNotOptimize(dbmTighten(z.data(), dim, dim - 1, 0, le(7)));
    }
}
BENCHMARK(BM_Tighten)->Arg(3)->Arg(8)->Arg(16)->Arg(32);

void BM_TightenAllThree(benchmark::State& state) {
    const uint32_t dim = uint32_t(state.range(0));
    const Matrix base = typicalZone(dim);
    // Each triple is row, column, bound: x_1 <= 8, x_2 >= 1 and x_2 - x_1 <= 3. Index 2 requires a
    // dim of at least 3, the smallest size registered.
    const int32_t triples[] = {1, 0, le(8), 0, 2, le(-1), 2, 1, le(3)};
    Matrix z(base.size());
    for (auto _ : state) {
        z = base;
        benchmark::DoNotOptimize(dbmTightenAll(z.data(), dim, triples, 3));
    }
}
BENCHMARK(BM_TightenAllThree)->Arg(3)->Arg(8)->Arg(16);

void BM_Delay(benchmark::State& state) {
    const uint32_t dim = uint32_t(state.range(0));
    // The zone is not restored between passes: delaying an already delayed zone leaves it
    // unchanged, so each pass sees the same input.
    Matrix z = typicalZone(dim);
    for (auto _ : state) {
        dbmDelay(z.data(), dim);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Delay)->Arg(3)->Arg(8)->Arg(16);

// Kind picks the operation at compile time, so the three tests in the loop can be folded away. The
// two Max variants read only u; the LU variant takes l as lower and u as upper constants.
template <int Kind>
void BM_Extrapolate(benchmark::State& state) {
    const uint32_t dim = uint32_t(state.range(0));
    const Matrix base = typicalZone(dim);
    const std::vector<int32_t> l = constants(dim, 12), u = constants(dim, 20);
    Matrix z(base.size());
    for (auto _ : state) {
        z = base;
        if (Kind == 0) dbmExtrapolateMax(z.data(), dim, u.data());
        if (Kind == 1) dbmExtrapolateMaxDiagonal(z.data(), dim, u.data());
        if (Kind == 2) dbmExtrapolateLUDiagonal(z.data(), dim, l.data(), u.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Extrapolate<0>)->Name("BM_ExtrapolateMax")->Arg(3)->Arg(8)->Arg(16);
BENCHMARK(BM_Extrapolate<1>)->Name("BM_ExtrapolateMaxDiagonal")->Arg(3)->Arg(8)->Arg(16);
BENCHMARK(BM_Extrapolate<2>)->Name("BM_ExtrapolateLUDiagonal")->Arg(3)->Arg(8)->Arg(16);

void BM_MinimalGraph(benchmark::State& state) {
    const uint32_t dim = uint32_t(state.range(0));
    const Matrix z = typicalZone(dim);
    // One bit per matrix entry: 9 bits in one word for dim 3, 256 bits in eight words for dim 16.
    std::vector<uint32_t> bits((dim * dim + 31) / 32);
    for (auto _ : state) benchmark::DoNotOptimize(dbmMinimalGraph(z.data(), dim, bits.data()));
}
BENCHMARK(BM_MinimalGraph)->Arg(3)->Arg(8)->Arg(16);

void BM_Encode(benchmark::State& state) {
    const uint32_t dim = uint32_t(state.range(0));
    const bool reduce = state.range(1) != 0;
    const Matrix z = typicalZone(dim);
    Arena arena;
    for (auto _ : state)
        benchmark::DoNotOptimize(dbmEncode(z.data(), dim, reduce, true, arena.callbacks(), 3));
}
BENCHMARK(BM_Encode)->ArgsProduct({{3, 8, 16}, {0, 1}})->ArgNames({"dim", "reduce"});

void BM_Decode(benchmark::State& state) {
    const uint32_t dim = uint32_t(state.range(0));
    const Matrix z = typicalZone(dim);
    Arena arena;
    // Encoded once outside the loop, so only decoding is timed. The arena has to outlive e, whose
    // words it holds.
    EncodedDbm e = dbmEncode(z.data(), dim, state.range(1) != 0, true, arena.callbacks(), 0);
    Matrix out(z.size());
    for (auto _ : state) benchmark::DoNotOptimize(dbmDecode(out.data(), e));
}
BENCHMARK(BM_Decode)->ArgsProduct({{3, 8, 16}, {0, 1}})->ArgNames({"dim", "reduce"});

// Relation of a zone to a stored one that includes it: the cheap walk
// answers without decoding when a bound is strictly tighter.
void BM_CompareEncoded(benchmark::State& state) {
    const uint32_t dim = uint32_t(state.range(0));
    const Matrix stored = typicalZone(dim);
    Matrix z = stored;
    dbmTighten(z.data(), dim, 1, 0, le(2));
    Arena arena;
    EncodedDbm e = dbmEncode(stored.data(), dim, state.range(1) != 0, true, arena.callbacks(), 0);
    Matrix scratch(z.size());
    for (auto _ : state) benchmark::DoNotOptimize(dbmCompareEncoded(z.data(), dim, e, scratch.data()));
}
BENCHMARK(BM_CompareEncoded)->ArgsProduct({{3, 8, 16}, {0, 1}})->ArgNames({"dim", "reduce"});

void BM_EqualsEncoded(benchmark::State& state) {
    const uint32_t dim = uint32_t(state.range(0));
    const Matrix z = typicalZone(dim);
    Arena arena;
    EncodedDbm e = dbmEncode(z.data(), dim, state.range(1) != 0, true, arena.callbacks(), 0);
    // The zone is compared with its own encoding, so no difference can end the check early.
    for (auto _ : state) benchmark::DoNotOptimize(dbmEqualsEncoded(z.data(), dim, e));
}
BENCHMARK(BM_EqualsEncoded)->ArgsProduct({{3, 8, 16}, {0, 1}})->ArgNames({"dim", "reduce"});

void BM_Compare(benchmark::State& state) {
    const uint32_t dim = uint32_t(state.range(0));
    const Matrix a = typicalZone(dim);
    Matrix b = a;
    // Tightening x_1 to at most 2 makes b a subset of a, and the larger zone is the first operand
    // here, unlike in BM_CompareEncoded.
    dbmTighten(b.data(), dim, 1, 0, le(2));
    for (auto _ : state) benchmark::DoNotOptimize(dbmCompare(a.data(), dim, b.data()));
}
BENCHMARK(BM_Compare)->Arg(3)->Arg(8)->Arg(16);

void BM_HashWords(benchmark::State& state) {
    const uint32_t dim = uint32_t(state.range(0));
    // The whole square matrix is hashed, diagonal included, so the work grows with dim squared: 9
    // words for dim 3, 256 for dim 16.
    const Matrix z = typicalZone(dim);
    for (auto _ : state)
        benchmark::DoNotOptimize(hashWords(reinterpret_cast<const uint32_t*>(z.data()), dim * dim, 0));
}
BENCHMARK(BM_HashWords)->Arg(3)->Arg(8)->Arg(16);

}  // namespace
