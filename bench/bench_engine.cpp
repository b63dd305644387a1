// Global states: copy, comparison, hash and pool traffic for a state of 10
// processes, 10 integers and 11 clocks (the reference clock and 10 more);
// items pushed through a short pipeline; adding such states to state sets;
// one state through each normalisation filter.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "engine/normalisation.h"
#include "engine/pipeline/filters.h"
#include "engine/pipeline/keys.h"
#include "state/global_state.h"
#include "engine/state_sets.h"
#include "runtime/expressions.h"
#include "runtime/system.h"
#include "runtime/tctl_expressions.h"
#include "runtime/variable_info.h"

namespace {

// Names are plain numbers: concatenating strings trips a false -Wrestrict
// alarm of g++ 12 at -O3.
struct Model {
    Model() {
        VariableInfo::resetAll();
        for (int i = 0; i < 10; ++i) VariableInfo::integers().add(std::to_string(i), 0, 100, i);
        for (int c = 0; c < 11; ++c) ClockInfo::addClock(std::to_string(c));
        system = new System(10, 20);
        for (int p = 0; p < 10; ++p) {
            base::Ref<Process> process(new Process(p, "P"));
            for (int l = 0; l < 2; ++l) process->addLocation(system->registerLocation(p, l, "L", false, false));
            process->setInitial(process->getLocations()[0]);
            system->setProcess(p, process);
        }
        system->prepare();
        state = system->initialState();
        state->delay();
        for (int c = 1; c < 11; ++c) {
            const int32_t upper[] = {c, 0, 2 * (5 * c) + 1};
            state->constrain(upper, 1);
        }
    }
    ~Model() {
        system.reset();
        VariableInfo::resetAll();
    }
    base::Ref<System> system;
    GlobalState* state = nullptr;
};

void BM_StateCopy(benchmark::State& run) {
    Model model;
    GlobalState* target = model.system->newState();
    for (auto _ : run) {
        target->copyFrom(*model.state);
        benchmark::DoNotOptimize(target);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StateCopy);

void BM_StateEquals(benchmark::State& run) {
    Model model;
    GlobalState* other = model.state->clone();  // equal: every word is compared
    for (auto _ : run) {
        benchmark::DoNotOptimize(model.state->equals(*other));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StateEquals);

void BM_StateRelation(benchmark::State& run) {
    Model model;
    GlobalState* other = model.state->clone();
    for (auto _ : run) {
        benchmark::DoNotOptimize(model.state->relation(*other));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StateRelation);

void BM_StateHash(benchmark::State& run) {
    Model model;
    for (auto _ : run) {
        benchmark::DoNotOptimize(model.state->hash());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StateHash);

void BM_PoolNewRelease(benchmark::State& run) {
    Model model;
    for (auto _ : run) {
        GlobalState* s = model.system->newState();
        benchmark::DoNotOptimize(s);
        s->release();
    }
}
BENCHMARK(BM_PoolNewRelease);

void BM_StateCloneRelease(benchmark::State& run) {
    Model model;
    for (auto _ : run) {
        GlobalState* s = model.state->clone();
        benchmark::DoNotOptimize(s);
        s->release();
    }
}
BENCHMARK(BM_StateCloneRelease);

// Three pass-through filters into a counting sink: the cost of the framework
// alone, one virtual put per stage.
class PassOn : public pipeline::AbstractFilter<GlobalState, GlobalState> {
public:
    bool put(GlobalState* s) override { return output->put(s); }
};

void BM_PipelineChain(benchmark::State& run) {
    Model model;
    long count = 0;
    pipeline::ConnectableCollection collection;
    auto* first = collection.adopt(new PassOn);
    auto* second = collection.adopt(new PassOn);
    auto* third = collection.adopt(new PassOn);
    auto* sink = collection.adopt(pipeline::makeFunctionSink<GlobalState>([&count](GlobalState* s) {
        benchmark::DoNotOptimize(s);
        ++count;
        return true;
    }));
    first->connect(second);
    second->connect(third);
    third->connect(sink);
    collection.init();
    for (auto _ : run) benchmark::DoNotOptimize(first->put(model.state));
    collection.finish();
    run.SetItemsProcessed(count);
}
BENCHMARK(BM_PipelineChain);

// State sets. Argument 0: the kind (0 storage, 1 shared, 2 plain DBM, 3
// convex hull); argument 1: the reduce flag.
std::unique_ptr<AbstractStateSet> makeSet(const Model& model, int64_t kind, bool reduce) {
    std::unique_ptr<AbstractStateSet> set;
    switch (kind) {
        case 0: set = std::make_unique<StorageStateSet>(); break;
        case 1: set = std::make_unique<SharedStateSet>(); break;
        case 2: set = std::make_unique<DBMStateSet>(); break;
        default: set = std::make_unique<ConvexHullStateSet>(); break;
    }
    set->set(pipeline::keys::SYSTEM, model.system.get());
    set->set(pipeline::keys::REDUCE, &reduce);
    set->init();
    return set;
}

// Distinct states: number i gets its own integer values and locations, and
// one of five zones, so zones are shared as in a real state space.
struct StateMaker {
    explicit StateMaker(Model& model) {
        for (int z = 0; z < 5; ++z) {
            zones[z] = model.state->clone();
            const int32_t lower[] = {0, z + 1, 2 * -(z + 1) + 1};  // x_(z+1) >= z + 1
            zones[z]->constrain(lower, 1);
        }
        locations[0] = model.state->getControl()[0];
        locations[1] = model.system->getProcess(0)->getLocations()[1];
    }
    GlobalState* operator()(uint32_t i) {
        GlobalState* s = zones[i % 5];
        int32_t* values = s->getIntegers();
        values[0] = int32_t(i % 100);
        values[1] = int32_t(i / 100 % 100);
        values[2] = int32_t(i / 10000 % 100);
        for (int p = 0; p < 4; ++p) s->getControl()[p] = locations[(i >> (p + 3)) & 1];
        return s;
    }
    GlobalState* zones[5];
    ControlState* locations[2];
};

size_t heapBytes() {
    const auto info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

constexpr int NEW_STATES = 1000000;  // pools of 16 MiB weigh little in the average

void BM_StateSetAddNew(benchmark::State& run) {
    Model model;
    StateMaker make(model);
    const size_t before = heapBytes();
    auto set = makeSet(model, run.range(0), run.range(1) != 0);
    AbstractStateSet::Key key;
    uint32_t i = 0;
    for (auto _ : run) benchmark::DoNotOptimize(set->add(make(i++), false, &key));
    if (set->size() != int(i)) run.SkipWithError("a new state was covered");
    run.counters["bytes/state"] = double(heapBytes() - before) / double(set->size());
}
BENCHMARK(BM_StateSetAddNew)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Args({3, 0})
    ->Iterations(NEW_STATES);

void BM_StateSetAddCovered(benchmark::State& run) {
    Model model;
    StateMaker make(model);
    auto set = makeSet(model, run.range(0), run.range(1) != 0);
    AbstractStateSet::Key key;
    constexpr uint32_t stored = 10000;
    for (uint32_t i = 0; i < stored; ++i) set->add(make(i), false, &key);
    uint32_t i = 0;
    for (auto _ : run) {
        benchmark::DoNotOptimize(set->add(make(i), false, &key));
        i = i + 1 == stored ? 0 : i + 1;
    }
    if (set->size() != int(stored)) run.SkipWithError("a stored state was not covered");
}
BENCHMARK(BM_StateSetAddCovered)->ArgsProduct({{0, 1, 2}, {0, 1}})->Args({3, 0});

ClockConstraint clockBound(int32_t i, int32_t j, int32_t c) {
    ClockConstraint k;
    k.first = sharedConstant(i);
    k.second = sharedConstant(j);
    k.bound = sharedConstant(c);
    if (i != 0) k.firstClocks = {i};
    if (j != 0) k.secondClocks = {j};
    k.boundRange = {c, c};
    return k;
}

// Process p leaves L0 when x_p+1 <= 3 and x_p+1 - x_p+2 <= 1 and comes back
// resetting x_p+1: every clock has a constant below the zone's bounds (so the
// extrapolation changes the zone and closes it again), and there are nine
// difference constraints the zone does not straddle. Each iteration copies
// the state (see BM_StateCopy) and puts it through the filter.
template <class F>
void normalise(benchmark::State& run) {
    Model model;
    for (int32_t p = 0; p < 10; ++p) {
        base::Ref<Process> process = model.system->getProcess(p);
        std::vector<ClockConstraint> guard{clockBound(p + 1, 0, 3)};
        if (p < 9) guard.push_back(clockBound(p + 1, p + 2, 1));
        base::Ref<Edge> out(new Edge), back(new Edge);
        out->source = back->target = process->getLocations()[0];
        out->target = back->source = process->getLocations()[1];
        out->clockGuard = base::Ref<TCTLExpression>(new ClockExpr(std::move(guard)));
        back->resetClocks = {p + 1};
        process->addEdge(out);
        process->addEdge(back);
    }
    GlobalState* work = model.system->newState();
    long count = 0;
    auto* sink = pipeline::makeFunctionSink<GlobalState>([&count, work](GlobalState* s) {
        if (s != work) s->release();
        ++count;
        return true;
    });
    F filter;
    filter.connect(sink);
    filter.set(pipeline::keys::SYSTEM, model.system.get());
    filter.init();
    for (auto _ : run) {
        work->copyFrom(*model.state);
        benchmark::DoNotOptimize(filter.put(work));
        benchmark::ClobberMemory();
    }
    filter.finish();
    delete sink;
    run.SetItemsProcessed(count);
}
BENCHMARK(normalise<NormalisationFilter>)->Name("BM_NormalisationFilter");
BENCHMARK(normalise<LocalNormalisationFilter>)->Name("BM_LocalNormalisationFilter");
BENCHMARK(normalise<LULocalNormalisationFilter>)->Name("BM_LULocalNormalisationFilter");
BENCHMARK(normalise<ActiveClockReductionFilter>)->Name("BM_ActiveClockReductionFilter");

}  // namespace
