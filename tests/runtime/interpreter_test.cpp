// Every instruction of the interpreter on a small hand-made state: values,
// jumps, calls, array and record access, clock tests, and the runtime errors
// with their messages and lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "runtime/program.h"
#include "runtime_support.h"

namespace {

// Ids of the variables of the test model.
enum : int32_t {
    // The ids are the positions in the order in which SetUp() adds variables to the table, from
    // ROOT = 0 to FULL = 18. A variable added there without a name at the same place here shifts
    // the ids after it, and the cases would then work on the wrong variables.
    ROOT, A, B, M, X, Y, ARR, ARR0, ARR1, ARR2, IDLE, REC, REC_F, REC_G, SRC, SRC_F, SRC_G, N, FULL
};

// Holds one variable table, one program over that table and one state. Code names variables by id,
// the table maps an id to its variable, and the variable reads or writes the state.
class InterpreterTest : public RuntimeTest {
protected:
    // Besides running before each test it is called again for every entry of the instruction
    // table, so it has to replace the table, the program and the values that instructions change.
    void SetUp() override {
        RuntimeTest::SetUp();
        // The order of these entries fixes the indexes 0 and 1 that addRegular() uses below, and
        // the ranges 0 to 5 and -10 to 10 are the ones that assignments are checked against.
        VariableInfo::integers().add("a", 0, 5, 3);
        VariableInfo::integers().add("b", -10, 10, 0);
        VariableInfo::meta().add("m", 0, 100, 0);
        // The first clock takes index 0, so x has index 1 and y has index 2, the numbers given to
        // addClockVariable() below.
        ClockInfo::addClock("t(0)");
        ClockInfo::addClock("x");
        ClockInfo::addClock("y");
        idle.name = "Idle";

        table = new VariableTable;
        // The root has no parent and must come first, as the other variables hang below it
        // directly or through an array or record.
        Variable* root = table->addConstant(nullptr, {}, 0);
        table->addRegular(root, {}, 0);
        table->addRegular(root, {}, 1);
        table->addMeta(root, {}, 0);
        table->addClockVariable(root, {}, 1);
        table->addClockVariable(root, {}, 2);
        Variable* arr = table->addConstant(root, {}, 0);
        // The elements are added straight after their array, in index order, so element k has id
        // ARR0 + k.
        for (int k = 0; k < 3; ++k) table->addStatic(arr, {}, "arr[" + std::to_string(k) + "]", 0, 9);
        // This variable is bound to one location of process 0: it reads 1 while the process is in
        // `idle` and 0 otherwise.
        table->addLocation(root, {}, 0, &idle);
        Variable* rec = table->addStatic(root, {}, "r", 0, 0);
        // The fields of r end at 5 while those of s go up to 100. A copy from s to r can therefore
        // fail part of the way through.
        table->addStatic(rec, {}, "r.f", 0, 5);
        table->addStatic(rec, {}, "r.g", 0, 5);
        Variable* src = table->addStatic(root, {}, "s", 0, 0);
        table->addStatic(src, {}, "s.f", 0, 100);
        table->addStatic(src, {}, "s.g", 0, 100);
        table->addStatic(root, {}, "n", 0, 1000);
        table->addStatic(root, {}, "full", INT32_MIN, INT32_MAX);
        // The array holds 4, 5 and 6, so the value read also tells which element was reached.
        for (int k = 0; k < 3; ++k) set(ARR0 + k, 4 + k);
        set(SRC_F, 2);
        set(SRC_G, 3);

        // These are the values the cases start from: a is 3 and b is -4, not the 0 that was
        // registered for b.
        state.integers = {3, -4};
        state.metas = {7};
        state.locations = {&idle};
        // A new program is empty, so the next code starts at index 0. The jump and call targets in
        // the cases are absolute and depend on that.
        program = new Program(table);
    }

    // setValue() answers false for a value it refuses. ASSERT_TRUE then marks the test as failed,
    // but it returns only from this helper and the caller goes on.
    void set(int32_t id, int32_t value) { ASSERT_TRUE(table->at(id)->setValue(state, value)); }
    int32_t get(int32_t id) { return table->at(id)->getValue(state); }

    ControlState idle, busy;
    base::Ref<VariableTable> table;
    base::Ref<Program> program;
    TestState state;
};

// One instruction as written in a case; instruction number k gets line 100 + k.
struct I {
    // Not explicit on purpose of the tables: a bare O::Halt converts to an element, while an
    // instruction with an operand is written in braces.
    I(Op op) : op(op) {}
    I(Op op, int32_t operand) : op(op), operand(operand), hasOperand(true) {}
    Op op;
    int32_t operand = 0;
    // Kept apart from the operand because 0 is a valid operand: {O::Push, 0} must still emit its
    // second word.
    bool hasOperand = false;
};

// Emits the instructions unfolded, one label before each, from the current end.
int32_t emitAll(Program& p, const std::vector<I>& code) {
    const int32_t start = p.label();
    int32_t line = 100;
    for (const I& i : code) {
        // The label keeps an instruction from being joined with the one before it, so push and
        // loadvar stay two instructions. Without it the word counts would shrink and the targets
        // written in the cases would point to the wrong places.
        p.label();
        if (i.hasOperand)
            p.emit(line++, i.op, i.operand);
        else
            p.emit(line++, i.op);
    }
    // The entry is returned because later code in the same program does not start at 0.
    return start;
}

// A case ends in one of three ways: with a value, with a run-time error caused by the values, or
// with a Bug caused by code that is itself wrong, such as an unknown variable id or a call to an
// index outside the code.
struct Case {
    const char* name;
    // Targets in jmp, jmpz and in a pushed call address count words, not instructions. In
    // "recursion" f starts at 10, because the seven instructions before it take 2 + 2 + 1 + 1 + 2
    // + 1 + 1 words.
    std::vector<I> code;
    // Compared only if the run ends normally; for a case with an error or a bug it stays 0 and is
    // not looked at.
    int32_t value = 0;
    const char* error = nullptr;  // CannotEvaluateExpression
    // The text of the expected Bug. "call into code that is no function" belongs here: plus needs
    // two words, but a function may not take those below its own entry.
    const char* bug = nullptr;
};

using O = Op;

// Entry points below depend on word counts: push, lid, cexpr, jmp, jmpz and
// data take two words, every other instruction one.
const Case kCases[] = {
    {"push", {{O::Push, 7}, O::Halt}, 7},
    {"loadvar", {{O::Push, A}, O::Loadvar, O::Halt}, 3},
    {"lid integer", {{O::Lid, B}, O::Halt}, -4},
    {"lid meta", {{O::Lid, M}, O::Halt}, 7},
    {"lid clock gives its index", {{O::Lid, Y}, O::Halt}, 2},
    {"lid location", {{O::Lid, IDLE}, O::Halt}, 1},
    {"plus", {{O::Push, 2}, {O::Push, -5}, O::Plus, O::Halt}, -3},
    {"plus wraps", {{O::Push, INT32_MAX}, {O::Push, 1}, O::Plus, O::Halt}, INT32_MIN},
    {"mult", {{O::Push, 6}, {O::Push, -7}, O::Mult, O::Halt}, -42},
    {"mult wraps", {{O::Push, 65536}, {O::Push, 65537}, O::Mult, O::Halt}, 65536},
    {"mult most negative", {{O::Push, INT32_MIN}, {O::Push, -1}, O::Mult, O::Halt}, INT32_MIN},
    {"div truncates", {{O::Push, -7}, {O::Push, 2}, O::Div, O::Halt}, -3},
    {"div negative divisor", {{O::Push, 7}, {O::Push, -2}, O::Div, O::Halt}, -3},
    {"div most negative by -1", {{O::Push, INT32_MIN}, {O::Push, -1}, O::Div, O::Halt}, INT32_MIN},
    {"div by zero", {{O::Push, 7}, {O::Push, 0}, O::Div, O::Halt}, 0, "Division by zero at line 102"},
    {"mod sign of dividend", {{O::Push, -7}, {O::Push, 2}, O::Mod, O::Halt}, -1},
    {"mod negative divisor", {{O::Push, 7}, {O::Push, -2}, O::Mod, O::Halt}, 1},
    {"mod most negative by -1", {{O::Push, INT32_MIN}, {O::Push, -1}, O::Mod, O::Halt}, 0},
    {"mod by zero", {{O::Push, 7}, {O::Push, 0}, O::Mod, O::Halt}, 0, "Division by zero at line 102"},
    {"band", {{O::Push, 12}, {O::Push, 10}, O::Band, O::Halt}, 8},
    {"bor", {{O::Push, 12}, {O::Push, 10}, O::Bor, O::Halt}, 14},
    {"bxor", {{O::Push, 12}, {O::Push, 10}, O::Bxor, O::Halt}, 6},
    {"blsh", {{O::Push, 3}, {O::Push, 4}, O::Blsh, O::Halt}, 48},
    {"blsh count modulo 32", {{O::Push, 1}, {O::Push, 33}, O::Blsh, O::Halt}, 2},
    {"blsh negative value", {{O::Push, -1}, {O::Push, 31}, O::Blsh, O::Halt}, INT32_MIN},
    {"blsh negative count", {{O::Push, 1}, {O::Push, -1}, O::Blsh, O::Halt}, 0,
     "Left shift count is negative at line 102"},
    {"brsh arithmetic", {{O::Push, -16}, {O::Push, 2}, O::Brsh, O::Halt}, -4},
    {"brsh count modulo 32", {{O::Push, 16}, {O::Push, 33}, O::Brsh, O::Halt}, 8},
    {"brsh most negative", {{O::Push, INT32_MIN}, {O::Push, 31}, O::Brsh, O::Halt}, -1},
    {"brsh negative count", {{O::Push, 1}, {O::Push, INT32_MIN}, O::Brsh, O::Halt}, 0,
     "Right shift count is negative at line 102"},
    {"and of 2 and 3", {{O::Push, 2}, {O::Push, 3}, O::And, O::Halt}, 1},
    {"and with 0 right", {{O::Push, 2}, {O::Push, 0}, O::And, O::Halt}, 0},
    {"and with 0 left", {{O::Push, 0}, {O::Push, -1}, O::And, O::Halt}, 0},
    {"lt true", {{O::Push, -3}, {O::Push, 4}, O::Lt, O::Halt}, 1},
    {"lt equal", {{O::Push, 4}, {O::Push, 4}, O::Lt, O::Halt}, 0},
    {"le equal", {{O::Push, 4}, {O::Push, 4}, O::Le, O::Halt}, 1},
    {"le false", {{O::Push, 5}, {O::Push, 4}, O::Le, O::Halt}, 0},
    {"eq true", {{O::Push, -9}, {O::Push, -9}, O::Eq, O::Halt}, 1},
    {"eq false", {{O::Push, 9}, {O::Push, -9}, O::Eq, O::Halt}, 0},
    {"min", {{O::Push, -3}, {O::Push, 2}, O::Min, O::Halt}, -3},
    {"max", {{O::Push, -3}, {O::Push, 2}, O::Max, O::Halt}, 2},
    {"assign leaves the id", {{O::Push, A}, {O::Push, 5}, O::Assign, O::Loadvar, O::Halt}, 5},
    {"assign lower bound", {{O::Push, B}, {O::Push, -10}, O::Assign, O::Loadvar, O::Halt}, -10},
    {"assign above range", {{O::Push, A}, {O::Push, 6}, O::Assign, O::Halt}, 0,
     "Assignment to variable a at line 102 is out of range"},
    {"assign below range", {{O::Push, M}, {O::Push, -1}, O::Assign, O::Halt}, 0,
     "Assignment to variable m at line 102 is out of range"},
    {"assign negative clock", {{O::Push, X}, {O::Push, -1}, O::Assign, O::Halt}, 0,
     "Assignment to variable x at line 102 is out of range"},
    {"assign constant", {{O::Push, ARR}, {O::Push, 1}, O::Assign, O::Halt}, 0, nullptr,
     "Variable::setValue() should never be called."},
    {"assignN leaf", {{O::Push, ARR0}, {O::Push, ARR2}, O::AssignN, O::Loadvar, O::Halt}, 6},
    {"assignN record", {{O::Push, REC}, {O::Push, SRC}, O::AssignN, {O::Push, 1}, O::Array,
                        O::Loadvar, O::Halt}, 3},
    {"increment", {{O::Push, A}, {O::Push, 2}, O::Increment, O::Loadvar, O::Halt}, 5},
    {"increment out of range", {{O::Push, A}, {O::Push, 3}, O::Increment, O::Halt}, 0,
     "Increment on variable a at line 102 is out of range"},
    {"increment wraps, range refuses", {{O::Push, N}, {O::Push, INT32_MIN}, O::Increment, O::Halt}, 0,
     "Increment on variable n at line 102 is out of range"},
    {"uminus", {{O::Push, 5}, O::Uminus, O::Halt}, -5},
    {"uminus most negative", {{O::Push, INT32_MIN}, O::Uminus, O::Halt}, INT32_MIN},
    {"not of 0", {{O::Push, 0}, O::Not, O::Halt}, 1},
    {"not of 7", {{O::Push, 7}, O::Not, O::Halt}, 0},
    {"copy", {{O::Push, 3}, O::Copy, O::Plus, O::Halt}, 6},
    {"pop", {{O::Push, 1}, {O::Push, 2}, O::Pop, O::Halt}, 1},
    {"swap", {{O::Push, 10}, {O::Push, 3}, O::Swap, O::Uminus, O::Plus, O::Halt}, -7},
    {"cexpr without a zone", {{O::Push, X}, {O::Push, ROOT}, {O::Push, INT32_MIN}, {O::Cexpr, 1}, O::Halt}, 1},
    {"array", {{O::Push, ARR}, {O::Push, 2}, O::Array, O::Loadvar, O::Halt}, 6},
    {"array first", {{O::Push, ARR}, {O::Push, 0}, O::Array, O::Halt}, ARR0},
    {"array index = size", {{O::Push, ARR}, {O::Push, 3}, O::Array, O::Halt}, 0,
     "Array index out of range at line 102"},
    {"array huge index", {{O::Push, ARR}, {O::Push, INT32_MAX}, O::Array, O::Halt}, 0,
     "Array index out of range at line 102"},
    {"array of a leaf", {{O::Push, A}, {O::Push, 0}, O::Array, O::Halt}, 0,
     "Array index out of range at line 102"},
    {"array negative index", {{O::Push, ARR}, {O::Push, -1}, O::Array, O::Halt}, 0,
     "Negative array index at line 102"},
    // push 1 @0, jmp 6 @2, push 2 @4, halt @6
    {"jmp", {{O::Push, 1}, {O::Jmp, 6}, {O::Push, 2}, O::Halt}, 1},
    // push k @0, jmpz 7 @2, push 5 @4, halt @6, push 9 @7, halt @9
    {"jmpz taken", {{O::Push, 0}, {O::Jmpz, 7}, {O::Push, 5}, O::Halt, {O::Push, 9}, O::Halt}, 9},
    {"jmpz not taken", {{O::Push, -1}, {O::Jmpz, 7}, {O::Push, 5}, O::Halt, {O::Push, 9}, O::Halt}, 5},
    // Loops that never end run out of steps, backward jumps of both kinds.
    {"endless jmp", {{O::Jmp, 0}, O::Halt}, 0, "Expression exceeds 10000000 steps at line 100"},
    {"endless jmpz", {{O::Push, 0}, {O::Jmpz, 0}, {O::Push, 1}, O::Halt}, 0, "Expression exceeds 10000000 steps at line 101"},
    {"data", {{O::Push, 5}, {O::Data, 3}, {O::Data, -3}, O::Halt}, 5},
    {"halt stops", {{O::Push, 1}, O::Halt, {O::Push, 2}, O::Halt}, 1},
    {"nop", {{O::Push, 1}, O::Nop, O::Halt}, 1},
    // main: push 7 @0, push 7 @2, call @4, plus @5, halt @6; f @7: push 42, return
    {"call leaves one word", {{O::Push, 7}, {O::Push, 7}, O::Call, O::Plus, O::Halt, {O::Push, 42}, O::Return}, 49},
    // main: push 4 @0, call @2, halt @3; f @4: push 9 @4, halt @6
    {"halt inside a function", {{O::Push, 4}, O::Call, O::Halt, {O::Push, 9}, O::Halt}, 9},
    // n := 5; f @10: if n == 0 return 0; n -= 1; return f() + 1
    {"recursion",
     {{O::Push, N}, {O::Push, 5}, O::Assign, O::Pop, {O::Push, 10}, O::Call, O::Halt,
      {O::Lid, N}, {O::Jmpz, 27}, {O::Push, N}, {O::Push, -1}, O::Increment, O::Pop, {O::Push, 10},
      O::Call, {O::Push, 1}, O::Plus, O::Return, {O::Push, 0}, O::Return},
     5},
    // main: push 4 @0, call @2, halt @3; f @4: push 4, call, return
    {"endless recursion", {{O::Push, 4}, O::Call, O::Halt, {O::Push, 4}, O::Call, O::Return}, 0,
     "Stack overflow at line 104"},
    {"deepest stack allowed", {{O::Push, 1}, {O::Data, 1022}, {O::Data, -1022}, O::Halt}, 1},
    {"stack overflow", {{O::Push, 1}, {O::Data, 1023}, O::Halt}, 0, "Stack overflow at line 100"},
    {"call outside the code", {{O::Push, 999}, O::Call, O::Halt}, 0, nullptr, "No code at index 999"},
    {"call before the code", {{O::Push, -5}, O::Call, O::Halt}, 0, nullptr, "No code at index -5"},
    // main: push 4 @0, call @2, halt @3; "f" @4 pops below its entry
    {"call into code that is no function", {{O::Push, 4}, O::Call, O::Halt, O::Plus, O::Return}, 0, nullptr,
     "Stack underflow at code index 4"},
    {"loadvar unknown id", {{O::Push, 99}, O::Loadvar, O::Halt}, 0, nullptr, "No variable with id 99"},
    {"loadvar negative id", {{O::Push, -1}, O::Loadvar, O::Halt}, 0, nullptr, "No variable with id -1"},
    {"lid unknown id", {{O::Lid, FULL + 1}, O::Halt}, 0, nullptr, "No variable with id 19"},
    {"assign unknown id", {{O::Push, 1000}, {O::Push, 0}, O::Assign, O::Halt}, 0, nullptr,
     "No variable with id 1000"},
    {"increment unknown id", {{O::Push, -7}, {O::Push, 0}, O::Increment, O::Halt}, 0, nullptr,
     "No variable with id -7"},
    {"assignN unknown source", {{O::Push, A}, {O::Push, 50}, O::AssignN, O::Halt}, 0, nullptr,
     "No variable with id 50"},
    {"array unknown id", {{O::Push, 77}, {O::Push, 0}, O::Array, O::Halt}, 0, nullptr,
     "No variable with id 77"},
    {"cexpr unknown id", {{O::Push, 77}, {O::Push, 0}, {O::Push, 0}, {O::Cexpr, 0}, O::Halt}, 0, nullptr,
     "No variable with id 77"},
};

// Two pairs of cases mark the limits of the stack. With one word pushed, "data" with 1022 more is
// accepted and with 1023 more it overflows. A call replaces its address by the result, so "call
// leaves one word" adds 7 and 42 to 49.
TEST_F(InterpreterTest, EveryInstruction) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a fresh model, as instructions change variables
        const int32_t start = emitAll(*program, c.code);
        // The entries use absolute targets, so a case that did not start at 0 would jump into the
        // wrong code; the test stops here instead.
        ASSERT_EQ(start, 0);
        try {
            const int32_t result = program->execute(start, state);
            // Reaching this line means that nothing was thrown, which is wrong for a case that
            // names an error or a bug; the answer is printed to show what came out instead.
            EXPECT_TRUE(c.error == nullptr && c.bug == nullptr) << "answered " << result;
            EXPECT_EQ(result, c.value);
        } catch (const CannotEvaluateExpression& e) {
            // For a case that expects no error the text is compared with "(none)", so the
            // comparison fails and shows the real message.
            EXPECT_STREQ(e.what(), c.error ? c.error : "(none)");
        } catch (const Bug& e) {
            // Caught apart from the run-time errors, so a case that expects one kind fails if the
            // other is thrown.
            EXPECT_STREQ(e.what(), c.bug ? c.bug : "(none)");
        }
    }
}

// Two stretches of code share one program, and each expression has to start at its own entry and
// stop at its own halt.
TEST_F(InterpreterTest, RunsFromItsOwnEntryInASharedProgram) {
    emitAll(*program, {{O::Push, 1}, O::Halt});
    // The first stretch takes three words, push with its operand and halt, so this one starts at
    // index 3.
    const int32_t second = emitAll(*program, {{O::Push, 1}, {O::Push, 0}, O::Div, O::Halt});
    // Both expressions refer to the same program and differ only in the entry they are given.
    ProgramExpression first(program, 0), other(program, second);
    EXPECT_EQ(first.evaluate(state), 1);
    try {
        other.evaluate(state);
        ADD_FAILURE();
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "Division by zero at line 102");  // lines are per word, not per stretch
    }
}

TEST_F(InterpreterTest, FailedWritesKeepTheOldValueAndEarlierWritesStay) {
    // a := 4; a := 6 fails; b += 20 fails.
    emitAll(*program, {{O::Push, A}, {O::Push, 4}, O::Assign, O::Pop, {O::Push, A}, {O::Push, 6}, O::Assign,
                       O::Halt});
    // 6 is above the upper bound 5 of a, so the second assignment throws after the first has been
    // carried out.
    EXPECT_THROW(program->execute(0, state), CannotEvaluateExpression);
    // a keeps the 4 from the first assignment: a failure does not undo what ran before it.
    EXPECT_EQ(state.integers, (std::vector<int32_t>{4, -4}));
    const int32_t inc = emitAll(*program, {{O::Push, B}, {O::Push, 20}, O::Increment, O::Halt});
    // -4 + 20 is 16, above the upper bound 10 of b, and the old value stays.
    EXPECT_THROW(program->execute(inc, state), CannotEvaluateExpression);
    EXPECT_EQ(state.integers[1], -4);

    // A record copy stops at the first field out of range: r.f is copied, r.g not.
    set(SRC_F, 1);
    set(SRC_G, 50);
    // r.f accepts the 1 from s.f, but r.g ends at 5 and refuses the 50 from s.g.
    const int32_t copy = emitAll(*program, {{O::Push, REC}, {O::Push, SRC}, O::AssignN, O::Halt});
    try {
        program->execute(copy, state);
        ADD_FAILURE();
    } catch (const CannotEvaluateExpression& e) {
        // The message names the record that is the target of the copy, not the field that refused
        // its value.
        EXPECT_STREQ(e.what(), "Assignment to variable r at line 102 is out of range");
    }
    EXPECT_EQ(get(REC_F), 1);
    // r.g still has its starting value, so the record is left half copied.
    EXPECT_EQ(get(REC_G), 0);
}

TEST_F(InterpreterTest, AssigningAClockResetsItThroughTheState) {
    // The first assign leaves the id of y on the stack, and the second one uses it as its target,
    // so y is not pushed again.
    emitAll(*program, {{O::Push, Y}, {O::Push, 0}, O::Assign, {O::Push, 3}, O::Assign, O::Halt});
    // The answer is the id that the last assign leaves, not the value 3.
    EXPECT_EQ(program->execute(0, state), Y);
    // The state is told the index of the clock, 2, and not the id 5 of the variable; both resets
    // arrive in the order of the code.
    EXPECT_EQ(state.resets, (std::vector<std::pair<int, int>>{{2, 0}, {2, 3}}));
}

TEST_F(InterpreterTest, LocationVariableFollowsTheState) {
    emitAll(*program, {{O::Lid, IDLE}, O::Halt});
    EXPECT_EQ(program->execute(0, state), 1);
    // The same code now answers 0, because the location is read from the state at each run and not
    // fixed when the code is made.
    state.locations[0] = &busy;
    EXPECT_EQ(program->execute(0, state), 0);
}

// One question to the zone: can i - j < c hold, or i - j <= c if `strict` is false? i and j are
// variable ids, and ROOT stands for the constant 0.
struct ClockCase {
    int32_t i, j, c;
    bool strict;
    int32_t expected;
};

TEST_F(InterpreterTest, ClockTestAsksTheZoneOfARealState) {
    // x in [2, 5], y in [0, 10], x - y <= 5, y - x <= 8; raw bound = 2c + (1 if <=).
    state.dimension = 3;
    // The matrix is stored row by row, and entry i * 3 + j bounds clock i minus clock j. Entry 1
    // is -3 = 2 * -2 + 1, so 0 - x <= -2 and x is at least 2; entry 7 is 17 = 2 * 8 + 1, so y - x
    // <= 8.
    state.zone = {1, -3, 1, 11, 1, 11, 21, 17, 1};
    // A test answers 1 as soon as some point of the zone meets it. x < 5 holds for x = 2 and gives
    // 1, though x = 5 breaks it; x < 2 meets no point, as x starts at 2. y - x <= -5 is met only
    // at x = 5, y = 0.
    const ClockCase cases[] = {
        {X, ROOT, 6, true, 1},    // x < 6 everywhere
        {X, ROOT, 5, false, 1},   // x <= 5 everywhere
        {X, ROOT, 5, true, 1},    // x < 5 somewhere
        {X, ROOT, 2, false, 1},   // x <= 2 at x = 2
        {X, ROOT, 2, true, 0},    // x < 2 nowhere
        {ROOT, X, -2, false, 1},  // x >= 2 everywhere
        {ROOT, X, -5, true, 0},   // x > 5 nowhere
        {Y, X, -5, false, 1},     // y - x <= -5 at the corner
        {Y, X, -8, true, 0},      // y - x < -8 nowhere
        {X, Y, INT32_MAX, true, 1},
        {X, Y, INT32_MIN, false, 0},  // 2c + 1 does not fit 32 bits
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.i << " - " << c.j << (c.strict ? " < " : " <= ") << c.c);
        // Each case is appended to the same program, so it has to be run from the entry returned
        // here and not from 0.
        const int32_t start = emitAll(*program, {{O::Push, c.i}, {O::Push, c.j}, {O::Push, c.c},
                                                 {O::Cexpr, c.strict ? 1 : 0}, O::Halt});
        EXPECT_EQ(program->execute(start, state), c.expected);
    }
    EXPECT_TRUE(state.constraints.empty());  // only asks, never constrains

    // A variable whose value is no clock of the zone is a compiler fault.
    const int32_t bad = emitAll(*program, {{O::Push, A}, {O::Push, ROOT}, {O::Push, 0}, {O::Cexpr, 0}, O::Halt});
    // a holds 3, but a zone of dimension 3 has only the clocks 0, 1 and 2.
    EXPECT_THROW(program->execute(bad, state), Bug);
}

TEST_F(InterpreterTest, RunsKeepNoStateButStaticValues) {
    // n += 1; answer n
    emitAll(*program, {{O::Push, N}, {O::Push, 1}, O::Increment, O::Loadvar, O::Halt});
    // n starts at 0. The second run uses the same code and answers 2, since the value of a static
    // variable lasts from one run to the next.
    EXPECT_EQ(program->execute(0, state), 1);
    EXPECT_EQ(program->execute(0, state), 2);
    // n is not one of the integers of the state, so counting it up leaves a and b as they were.
    EXPECT_EQ(state.integers, (std::vector<int32_t>{3, -4}));
}

}  // namespace
