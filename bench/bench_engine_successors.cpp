// Successors per second: one state of the 10-process mutual exclusion model
// of the shared benchmark set through the transition, successor and delay
// stages, as every search step runs them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/pipeline/filters.h"
#include "engine/pipeline/keys.h"
#include "engine/successor_filter.h"
#include "engine/transition_filter.h"
#include "frontend/xml_reader.h"
#include "runtime/channels.h"
#include "runtime/common_builder.h"
#include "runtime/variable_info.h"

namespace {

struct LoadedModel {
    explicit LoadedModel(const char* file) {
        std::string path(ZELTRA_SOURCE_DIR);
        path += "/../shared/benchmarks/";
        path += file;
        TRELVO::ErrorCollector errors;
        if (TRELVO::loadXmlModelFile(path.c_str(), errors, model, true) != 0 || errors.hasErrors()) {
            problem = "cannot load ";
            problem += path;
            return;
        }
        builder = new CommonBuilder(model);
        system = builder->build();
        system->prepare();
    }
    ~LoadedModel() {
        system.reset();
        builder.reset();
        VariableInfo::resetAll();
        ChannelTable::clearChannels();
    }

    TRELVO::TimedAutomataSystem model;
    base::Ref<CommonBuilder> builder;
    base::Ref<System> system;
    std::string problem;
};

// Counts and releases what comes out.
class CountingSink : public pipeline::Sink<Transition> {
public:
    bool put(Transition* item) override {
        ++count;
        item->first->release();
        return true;
    }
    int64_t count = 0;
};

struct Successors {
    explicit Successors(System* system) {
        auto* transitions = stages.adopt(new NewTransitionFilter());
        auto* successors = stages.adopt(new NewSuccessorFilter());
        auto* delay = stages.adopt(new DelayFilter());
        transitions->connect(successors);
        successors->connect(delay);
        delay->connect(&sink);
        first = transitions;
        stages.set(pipeline::keys::SYSTEM, system);
        stages.init();
    }
    pipeline::ConnectableCollection stages;
    CountingSink sink;
    pipeline::Sink<GlobalState>* first;
};

// arg 0: the initial state (every process may request); arg 1: half of the
// processes waiting and half requesting, so that every kind of edge is tried.
void BM_Successors(benchmark::State& run) {
    LoadedModel loaded("fischer-10-ok.xml");
    if (!loaded.problem.empty()) {
        run.SkipWithError(loaded.problem.c_str());
        return;
    }
    System& system = *loaded.system;
    GlobalState* state = system.initialState();
    if (run.range(0) == 1) {
        for (int32_t p = 0; p < system.getProcessCount(); ++p)
            state->getControl()[p] = system.getProcess(p)->getLocations()[size_t(p % 2 == 0 ? 2 : 1)];
    }
    state->delay();
    system.checkInvariants(*state);
    Successors pipeline(&system);
    for (auto _ : run) pipeline.first->put(state->clone());
    if (pipeline.sink.count == 0) run.SkipWithError("the state has no successor");
    run.SetItemsProcessed(pipeline.sink.count);
    run.counters["successors/state"] = double(pipeline.sink.count) / double(run.iterations());
    state->release();
}
BENCHMARK(BM_Successors)->Arg(0)->Arg(1);

}  // namespace
