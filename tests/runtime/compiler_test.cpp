// Byte code of compiled models: the values that expressions, updates and
// functions give on states, the shape of the code for the peephole rules,
// and the model faults that become compile or run-time errors.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "compiled_model.h"

namespace {

// Takes small textual models through loading, type checking and code building, runs the code of an
// edge on the initial state, and compares integers, guard results and error texts. The fixture
// wraps code fragments into a model with one process and keeps just one compiled model, so a
// reference from an earlier compile() must not be used after the next. Other tests read the words
// of the built program, or drive the compiler directly with a hand-made symbol frame and variable
// table, to reach faults that come as compile errors. A refused model has no system, so it may be
// asked for its errors but not run.
struct ValueCase {
    const char* name;
    std::string globals;
    std::string update;  // run on the initial state
    // Names are looked up in the table of integers, where elements and fields have entries of
    // their own, such as "v[1]" and "q.x". Values are compared after the whole update has run, so
    // a variable written twice shows its last value.
    std::vector<std::pair<std::string, int32_t>> expected;
};

TEST_F(CompilerTest, UpdatesGiveTheirValues) {
    // r, s and f have no initialiser and start at 0; "conditional as target" relies on this when
    // it expects the branch not chosen, s, to be 0.
    const std::string ints = "int a = 2, b = 7, r, s; bool f;";
    // With a = 2 and b = 7, "arithmetic" gives 14 - 3 + 1 = 12. In "bit operations" ^ binds
    // tighter than |, so r is 16 | (1 ^ 3) = 18. "and skips its right side" proves the skipping by
    // a and b keeping 2 and 7.
    const ValueCase cases[] = {
        {"arithmetic", ints, "r = a * b - b / a + b % a, s = -a", {{"r", 12}, {"s", -2}}},
        {"bit operations", ints, "r = (a << 3) | 1 ^ (b & 3), s = b >> 1", {{"r", 18}, {"s", 3}}},
        {"min and max", ints, "r = a <? b, s = a >? b", {{"r", 2}, {"s", 7}}},
        {"comparisons", ints, "r = (a < b) + (a <= 2) + (a == 2) + (a != b) + (a >= 3) + (b > a)",
         {{"r", 5}}},
        {"integer 5 into a boolean stores 1", ints, "f = 5", {{"f", 1}}},
        {"post-increment yields the old value", ints, "r = a++", {{"r", 2}, {"a", 3}}},
        {"pre-increment yields the new value", ints, "r = ++a", {{"r", 3}, {"a", 3}}},
        {"decrements", ints, "r = a--, s = --b", {{"r", 2}, {"a", 1}, {"s", 6}}},
        {"compound assignments", ints, "a += 3, b -= 2, r = 7, r *= 3, r /= 2, s = 13, s %= 5",
         {{"a", 5}, {"b", 5}, {"r", 10}, {"s", 3}}},
        {"bit compound assignments", ints, "a &= 3, b |= 8, r = 6, r ^= 3, s = 1, s <<= 4, s >>= 2",
         {{"a", 2}, {"b", 15}, {"r", 5}, {"s", 4}}},
        {"compound into a boolean stays 0 or 1", ints, "f = true, f *= 4", {{"f", 1}}},
        {"conditional with a variable and a constant", ints, "r = a > 1 ? b : 3, s = a > 5 ? b : 3",
         {{"r", 7}, {"s", 3}}},
        {"conditional with a constant and a variable", ints, "r = a > 1 ? 3 : b, s = a > 5 ? 3 : b",
         {{"r", 3}, {"s", 7}}},
        {"conditional as target", ints, "(a > 1 ? r : s) = 4", {{"r", 4}, {"s", 0}}},
        {"and and or yield 0 or 1", ints, "r = a && b, s = 0 || b, f = !a", {{"r", 1}, {"s", 1}, {"f", 0}}},
        {"and skips its right side", ints, "r = 0 && a++, s = 1 || b++", {{"r", 0}, {"a", 2}, {"s", 1}, {"b", 7}}},
        {"arrays", "int v[3] = {4, 5, 6}; int r;", "v[1] = v[0] + v[2], r = v[1]", {{"r", 10}, {"v[1]", 10}}},
        {"records", "struct { int x; bool y; } p = {3, true}, q; int r;", "q = p, q.x += 1, r = q.x + q.y",
         {{"r", 5}, {"q.x", 4}, {"q.y", 1}}},
        {"typedefs", "typedef int[0, 9] digit; typedef struct { digit d[2]; } pair; pair p = {{1, 2}}; int r;",
         "p.d[1] = 9, r = p.d[0] + p.d[1]", {{"r", 10}, {"p.d[1]", 9}}},
        {"constants", "const int N = 3; const int M[2] = {5, 6}; int r;", "r = N * M[1]", {{"r", 18}}},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The update becomes the assign label of the only edge. The closing semicolon is added
        // here, so a case must not end with one.
        CompiledModel& m = compile(oneEdge(c.globals, std::string("assign ").append(c.update).append(";")));
        m.update(0);
        for (const auto& [name, value] : c.expected) EXPECT_EQ(m.integer(name), value) << name;
    }
}

TEST_F(CompilerTest, FunctionsWithLoopsAndParameters) {
    // The assignments in the list run from left to right: w reads u, which setTo(u, 7) has to
    // write first.
    CompiledModel& m = compile(oneEdge(
        "int r, s, t, u, w, g;\n"
        "int sum(int n) { int acc = 0; for (i : int[1, 4]) { if (i <= n) acc += i; } return acc; }\n"
        "int count(int n) { int k = 0; while (n > 0) { n = n / 2; k++; } return k; }\n"
        "int twice(int n) { int k = 0; do { k++; } while (k < n); return k; }\n"
        "int loop(int n) { int k = 0; int i; for (i = 0; i < n; i++) k += 2; return k; }\n"
        "void setTo(int &p, int v) { p = v; }\n"
        "int deref(const int &p) { return p + 1; }\n"
        "int once() { for (i : int[1, 1]) { return 9; } return 1; }\n"
        "void nothing() { }\n",
        "assign r = sum(3), s = count(9), t = twice(0) + loop(3), setTo(u, 7), w = deref(4) + deref(u),"
        " nothing(), g = once();"));
    m.update(0);
    // The loop runs i from 1 to 4, but i = 4 is above n = 3, so the sum is 1 + 2 + 3.
    EXPECT_EQ(m.integer("r"), 6);
    // Halving 9 gives 4, 2, 1 and 0, which makes four rounds.
    EXPECT_EQ(m.integer("s"), 4);
    EXPECT_EQ(m.integer("t"), 7);  // a do-while body runs at least once
    EXPECT_EQ(m.integer("u"), 7);
    // deref(4) gives 5 and deref(u) gives 8, as u is already 7.
    EXPECT_EQ(m.integer("w"), 13);
    // The return inside the loop leaves the whole function, so the return 1 after it is not
    // reached.
    EXPECT_EQ(m.integer("g"), 9);
}

TEST_F(CompilerTest, ReferenceArgumentsPassIdsOrTemporaries) {
    // bump() needs the element itself to write to, while the 3 given to get() is no variable and
    // is passed through a temporary.
    CompiledModel& m = compile(oneEdge("int a[2]; int r; int get(const int &p) { return p; }\n"
                                       "void bump(int &p) { p++; }",
                                       "assign bump(a[1]), bump(a[1]), r = get(3) + get(a[1]);"));
    m.update(0);
    // Both calls write through to the same element, 0 to 1 to 2, and so r becomes 3 + 2 = 5.
    EXPECT_EQ(m.integer("a[1]"), 2);
    EXPECT_EQ(m.integer("r"), 5);
}

// Array parameters are references in the language; records are copied.
TEST_F(CompilerTest, RecordParametersAreCopiedArraysShared) {
    CompiledModel& m = compile(oneEdge(
        "typedef struct { int x; int y; } Pt; Pt p = {1, 2}; int v[2] = {3, 4}; int r;\n"
        "int f(Pt q, int w[2]) { q.x = 10; w[0] = 10; return q.x + q.y + w[0] + w[1]; }",
        "assign r = f(p, v);"));
    m.update(0);
    // The sum is taken inside f after its writes: 10 + 2 + 10 + 4.
    EXPECT_EQ(m.integer("r"), 26);
    EXPECT_EQ(m.integer("p.x"), 1);
    EXPECT_EQ(m.integer("v[0]"), 10);
}

TEST_F(CompilerTest, FunctionEndingWithoutReturnIsARuntimeError) {
    CompiledModel& m = compile(oneEdge("int r;\nint f(int n) {\n  if (n > 0) return 1;\n}\n",
                                       "assign r = f(1), r = r + f(0);"));
    try {
        m.update(0);
        // FAIL() returns from the test, so the check of r below is reached only after the expected
        // exception.
        FAIL() << "no error";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "Function f ends without a return value at line 3");
    }
    // The first assignment had finished with r = 1. f(0) fails while the second value is still
    // being computed, so r is not written again.
    EXPECT_EQ(m.integer("r"), 1);
}

TEST_F(CompilerTest, RuntimeErrorsNameTheLineOfTheLabel) {
    CompiledModel& m = compile("int[0, 3] a;\nint z;\nprocess P() {\nstate A;\ninit A;\ntrans A -> A {\n"
                               "guard 10 / z > 0;\nassign\n a = 4;\n};\n}\nsystem P;\n");
    // z starts at 0, so the division in the guard fails.
    EXPECT_THROW(m.guard(0), CannotEvaluateExpression);
    try {
        m.update(0);
        FAIL() << "no error";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "Assignment to variable a at line 9 is out of range");
    }
}

// Clock comparisons inside byte code become "cexpr" on variable ids.
TEST_F(CompilerTest, ClockComparisonsCompileToClockTests) {
    CompiledModel& m = compile(oneEdge("clock x, y;", "guard x - y < 5 && x >= 3 && x == 2;"));
    const auto& code = m.edge(0).guard;
    auto* program = dynamic_cast<ProgramExpression*>(code.get());
    ASSERT_NE(program, nullptr);
    const Program& p = *program->getProgram();
    std::vector<int32_t> words;
    for (int32_t k = program->getStart(); k < p.size(); ++k) words.push_back(const_cast<Program&>(p).word(k));
    // x is the first symbol the text declares, so index 6 means that six entries stand before it
    // in the frame of globals. The index has to follow if that number changes.
    const int32_t x = Compiler::find(m.builder->getRoot(), m.model.getGlobals().frame[6])->getId();
    // Variables declared one after the other get consecutive ids.
    const int32_t y = x + 1;
    const int32_t P = int32_t(Op::Push), C = int32_t(Op::Cexpr);
    // x - y < 5 pushes both ids and the bound; the operand 1 of cexpr marks the strict comparison.
    const std::vector<int32_t> first{P, x, P, y, P, 5, C, 1};
    // x >= 3 is turned round into 0 - x <= -3, with id 0 on the zero side and operand 0 for a
    // comparison that is not strict.
    const std::vector<int32_t> second{P, 0, P, x, P, -3, C, 0};
    ASSERT_GE(words.size(), 8u);
    EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 8), first);
    // The three words at 8 to 10 lie between the two clock tests and are not compared.
    EXPECT_EQ(std::vector<int32_t>(words.begin() + 11, words.begin() + 19), second);
    // Without a zone every clock test may hold.
    EXPECT_EQ(m.guard(0), 1);
}

TEST_F(CompilerTest, VariablesAreReadWithFusedInstructions) {
    CompiledModel& m = compile(oneEdge("int a, b;", "guard a < b;"));
    auto* program = dynamic_cast<ProgramExpression*>(m.edge(0).guard.get());
    ASSERT_NE(program, nullptr);
    Program& p = *program->getProgram();
    // Positions are taken relative to the start, as one program can hold the code of several
    // expressions.
    const int32_t s = program->getStart();
    EXPECT_EQ(p.word(s), int32_t(Op::Lid));
    // Each lid is followed by its operand, so the next instruction is two words on; lt has none
    // and halt follows directly.
    EXPECT_EQ(p.word(s + 2), int32_t(Op::Lid));
    EXPECT_EQ(p.word(s + 4), int32_t(Op::Lt));
    EXPECT_EQ(p.word(s + 5), int32_t(Op::Halt));
}

// The front end refuses most of these; the compiler refuses the rest as the
// user's fault, never as an internal error that would end the server.
TEST_F(CompilerTest, CodeItCannotBuildIsARecoverableCompileError) {
    using namespace TRELVO;
    // A default position has no real line, which is why the message for the deep expression says
    // line -1.
    const position_t at;
    frame_t frame = frame_t::createFrame();
    symbol_t x = frame.addSymbol("x", CLOCK);
    symbol_t a = frame.addSymbol("a", type_t::createArray(INT, expression_t::makeConstant(at, 2)));
    symbol_t flag = frame.addSymbol("flag", BOOL);
    symbol_t n = frame.addSymbol("n", type_t::createInteger(expression_t::makeConstant(at, 0),
                                                            expression_t::makeConstant(at, 3)));
    base::Ref<VariableTable> table(new VariableTable);
    Variable* root = table->addConstant(nullptr, {}, 0);
    table->addClockVariable(root, x, 1);
    Variable* array = table->addConstant(root, a, 0);
    table->addStatic(array, {}, "a[0]", 0, 9);
    table->addStatic(array, {}, "a[1]", 0, 9);
    table->addStatic(root, n, "n", 0, 3);
    base::Ref<Program> program(new Program(table));
    const Interpreter interpreter{Interpreter::valuation_t{}};
    Compiler compiler(program, table, interpreter, root);

    auto id = [&](const symbol_t& s) { return expression_t::makeIdentifier(at, s); };
    auto three = expression_t::makeConstant(at, 3);
    // 1 + (1 + (... + n)) deeper than the machine's stack.
    expression_t deep = id(n);
    // Each level leaves its 1 on the stack while the right side is computed, so 1100 levels need
    // more than a thousand words at once.
    for (int i = 0; i < 1100; ++i)
        deep = expression_t::makeBinary(at, PLUS, expression_t::makeConstant(at, 1), deep, INT);

    struct Case {
        const char* name;
        // The lambdas capture the local compiler and statements by reference and run only in the
        // loop below, so those objects must live until then.
        std::function<void()> compile;
        const char* message;
    };
    IterationStatement overBool(frame, flag, std::make_unique<EmptyStatement>());
    BreakStatement breakStatement;
    SwitchStatement switchStatement(frame, id(n));
    const Case cases[] = {
        {"clock inequality", [&] { compiler.makeProgram(expression_t::makeBinary(at, NEQ, id(x), three, GUARD)); },
         "Cannot normalise x != 3"},
        {"array assignment", [&] { compiler.makeProgram(expression_t::makeBinary(at, ASSIGN, id(a), id(a), INT)); },
         "Not supported"},
        {"property kind", [&] { compiler.makeProgram(expression_t::makeDeadlock(at)); }, "Cannot build expression"},
        {"iteration over a boolean", [&] { overBool.accept(compiler); },
         "Compiler::visitIterationStatement(): Iterations only supported for INTs at this moment!"},
        {"break", [&] { breakStatement.accept(compiler); }, "Not implemented"},
        {"switch", [&] { switchStatement.accept(compiler); }, "Not implemented"},
        {"too deep for the stack", [&] { compiler.makeProgram(deep); },
         "Expression at line -1 is nested too deeply to be evaluated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same compiler serves each case in turn and must still work after the last failure,
        // as the compile at the end of the test shows.
        try {
            c.compile();
            ADD_FAILURE() << "compiled";
        } catch (const base::RecoverableError& e) {
            // The base class is caught first to show that the fault is recoverable; the cast then
            // pins the exact kind.
            EXPECT_NE(dynamic_cast<const CompileError*>(&e), nullptr);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A stretch just within the stack compiles and runs.
    expression_t within = id(n);
    for (int i = 0; i < 1000; ++i)
        within = expression_t::makeBinary(at, PLUS, expression_t::makeConstant(at, 1), within, INT);
    TestState state;
    // n starts at 0 and 1 is added 1000 times. The range 0 to 3 of n does not limit the sum,
    // because nothing is stored back.
    EXPECT_EQ(compiler.makeProgram(within)->evaluate(state), 1000);
}

// A second definition of a name cannot make functions call each other: the
// front end refuses the model, so it is never compiled.
TEST_F(CompilerTest, RecursionThroughARedefinitionIsRefusedBeforeCompiling) {
    // The model is built directly, because compile() throws on errors and would leave nothing to
    // look at.
    CompiledModel m(oneEdge("void f() {} void g() { f(); } void f() { g(); }", "assign g();"));
    ASSERT_TRUE(m.errors.hasErrors());
    EXPECT_EQ(m.errors.getErrors().front().message, "Duplicate definition");
    EXPECT_FALSE(m.system);
}

}  // namespace
