// Micro-benchmarks of the byte-code interpreter on the shapes compiled models
// run most: a guard of three comparisons joined by "and", an update of two
// assignments and an array write, and a user function with a 10-step loop.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "state/public_state.h"
#include "runtime/program.h"
#include "runtime/variable_info.h"

namespace {

class BenchState : public PublicState {
public:
    std::vector<int32_t> integers{2, 3, 2, 0, 0, 0, 1};
    int32_t* getIntegers() override { return integers.data(); }
    int32_t* getMetaVariables() override { return nullptr; }
    bool constrain(const int32_t*, int) override { return true; }
    void resetClock(int, int) override {}
    ControlState* getLocation(int) override { return nullptr; }
    GlobalState* getGlobalState() override { return nullptr; }
};

// Integers a, b, c, arr[0..2], i in the state; sum and k are function locals.
struct Model {
    base::Ref<VariableTable> table{new VariableTable};
    base::Ref<Program> program{new Program(table)};
    int32_t a, b, c, arr, i, sum, k;

    Model() {
        VariableInfo::resetAll();
        const char* names[] = {"a", "b", "c", "arr[0]", "arr[1]", "arr[2]", "i"};
        for (const char* n : names) VariableInfo::integers().add(n, 0, 100, 0);
        a = table->addRegular(nullptr, {}, 0)->getId();
        b = table->addRegular(nullptr, {}, 1)->getId();
        c = table->addRegular(nullptr, {}, 2)->getId();
        Variable* node = table->addConstant(nullptr, {}, 0);
        arr = node->getId();
        for (int e = 0; e < 3; ++e) table->addRegular(node, {}, 3 + e);
        i = table->addRegular(nullptr, {}, 6)->getId();
        Variable* function = table->addConstant(nullptr, {}, 0);
        sum = table->addStatic(function, {}, "sum", -1000, 1000)->getId();
        k = table->addStatic(function, {}, "k", 0, 10)->getId();
    }
    void value(int32_t id) {
        program->emit(1, Op::Push, id);
        program->emit(1, Op::Loadvar);
    }
    void patch(int32_t jump) { program->word(jump + 1) = program->label(); }
};

void run(benchmark::State& bench, Model& m, int32_t start, int64_t instructions, int32_t expected) {
    BenchState state;
    ProgramExpression expression(m.program, start);
    if (expression.evaluate(state) != expected) std::abort();
    for (auto _ : bench) benchmark::DoNotOptimize(expression.evaluate(state));
    bench.SetItemsProcessed(bench.iterations());
    bench.counters["instructions"] = benchmark::Counter(double(instructions * bench.iterations()),
                                                        benchmark::Counter::kIsRate);
}

// a < 5 && b <= 3 && c == 2, all true: 16 instructions.
void BM_Guard(benchmark::State& bench) {
    Model m;
    Program& p = *m.program;
    const int32_t start = p.label();
    m.value(m.a);
    p.emit(1, Op::Push, 5);
    p.emit(1, Op::Lt);
    p.emit(1, Op::Copy);
    const int32_t j1 = p.emit(1, Op::Jmpz, 0);
    m.value(m.b);
    p.emit(1, Op::Push, 3);
    p.emit(1, Op::Le);
    p.emit(1, Op::And);
    m.patch(j1);
    p.emit(1, Op::Copy);
    const int32_t j2 = p.emit(1, Op::Jmpz, 0);
    m.value(m.c);
    p.emit(1, Op::Push, 2);
    p.emit(1, Op::Eq);
    p.emit(1, Op::And);
    m.patch(j2);
    p.emit(1, Op::Halt);
    run(bench, m, start, 16, 1);
}
BENCHMARK(BM_Guard);

// a = b + 1, c = a * 2, arr[i] = 7: 18 instructions.
void BM_Update(benchmark::State& bench) {
    Model m;
    Program& p = *m.program;
    const int32_t start = p.label();
    p.emit(1, Op::Push, m.a);
    m.value(m.b);
    p.emit(1, Op::Push, 1);
    p.emit(1, Op::Plus);
    p.emit(1, Op::Assign);
    p.emit(1, Op::Pop);
    p.emit(1, Op::Push, m.c);
    m.value(m.a);
    p.emit(1, Op::Push, 2);
    p.emit(1, Op::Mult);
    p.emit(1, Op::Assign);
    p.emit(1, Op::Pop);
    p.emit(1, Op::Push, m.arr);
    m.value(m.i);
    p.emit(1, Op::Array);
    p.emit(1, Op::Push, 7);
    p.emit(1, Op::Assign);
    p.emit(1, Op::Halt);
    run(bench, m, start, 18, m.arr + 2);
}
BENCHMARK(BM_Update);

// f() { int sum = 0; for (k = 0; k < 10; k += 1) sum += k; return sum; }
// called as f(): 3 instructions in the caller, 144 in the function.
void BM_FunctionLoop(benchmark::State& bench) {
    Model m;
    Program& p = *m.program;
    const int32_t entry = p.label();
    for (int32_t local : {m.sum, m.k}) {
        p.emit(2, Op::Push, local);
        p.emit(2, Op::Push, 0);
        p.emit(2, Op::Assign);
        p.emit(2, Op::Pop);
    }
    const int32_t loop = p.label();
    m.value(m.k);
    p.emit(3, Op::Push, 10);
    p.emit(3, Op::Lt);
    const int32_t exit = p.emit(3, Op::Jmpz, 0);
    p.emit(4, Op::Push, m.sum);
    m.value(m.k);
    p.emit(4, Op::Increment);
    p.emit(4, Op::Pop);
    p.emit(3, Op::Push, m.k);
    p.emit(3, Op::Push, 1);
    p.emit(3, Op::Increment);
    p.emit(3, Op::Pop);
    p.emit(3, Op::Jmp, loop);
    m.patch(exit);
    m.value(m.sum);
    p.emit(5, Op::Return);

    // The function variable holds the entry, as compiled calls load it.
    Variable* function = m.table->addConstant(nullptr, {}, entry);
    const int32_t start = p.label();
    m.value(function->getId());
    p.emit(6, Op::Call);
    p.emit(6, Op::Halt);
    run(bench, m, start, 147, 45);
}
BENCHMARK(BM_FunctionLoop);

}  // namespace
