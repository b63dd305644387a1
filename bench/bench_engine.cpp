// Global states: copy, comparison, hash and pool traffic for a state of 10
// processes, 10 integers and 11 clocks (the reference clock and 10 more);
// items pushed through a short pipeline.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/pipeline/filters.h"
#include "engine/state/global_state.h"
#include "runtime/system.h"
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

}  // namespace
