// Emitting code (operand counts, the two folding rules, labels, patching) and
// the check each stretch passes before it first runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/exceptions.h"
#include "runtime/program.h"
#include "runtime_support.h"

namespace {

using ProgramTest = RuntimeTest;

// Drives a Program directly through small hand-written instruction sequences and compares the raw
// words, return indexes and exact messages it gives back. The tests build a program over a table
// of constants (0, 10, 20 and so on), append code with emit, reserve and label, then read it back
// word by word. An operand occupies the word after its opcode, so the expected indexes advance by
// one or two per instruction. The later tests run stackNeed or execute, where malformed code must
// surface as a Bug instead of a result.
base::Ref<Program> emptyProgram(int variables = 1) {
    base::Ref<VariableTable> table(new VariableTable);
    for (int k = 0; k < variables; ++k) table->addConstant(nullptr, {}, 10 * k);
    return base::Ref<Program>(new Program(table));
}

// The const_cast is needed because word() hands out a writable reference, the same one the
// patching tests assign through.
std::vector<int32_t> codeOf(const Program& p) {
    std::vector<int32_t> words;
    for (int32_t k = 0; k < p.size(); ++k) words.push_back(const_cast<Program&>(p).word(k));
    return words;
}

constexpr int32_t op(Op o) { return int32_t(o); }

TEST_F(ProgramTest, MnemonicsAndOperandCountsFollowTheNumbering) {
    const char* names[] = {"push", "loadvar", "lid", "plus", "mult", "div", "mod", "band", "bor",
                           "bxor", "blsh", "brsh", "and", "lt", "le", "eq", "min", "max",
                           "assign", "assignN", "increment", "uminus", "not", "copy", "pop",
                           "swap", "cexpr", "array", "jmp", "jmpz", "data", "halt", "call",
                           "return", "nop", "noreturn"};
    // The sum of 7 together with the seven named opcodes at 1 each pins the remaining opcodes to 0
    // without listing them.
    int withOperand = 0;
    for (int32_t k = 0; k < OPCODE_COUNT; ++k) {
        EXPECT_STREQ(mnemonic(Op(k)), names[k]);
        withOperand += operandCount(Op(k));
    }
    EXPECT_EQ(withOperand, 7);
    for (Op o : {Op::Push, Op::Lid, Op::Cexpr, Op::Jmp, Op::Jmpz, Op::Data, Op::NoReturn})
        EXPECT_EQ(operandCount(o), 1);
    // Valid opcodes are 0 to 35, so 36 and -1 are the nearest values outside either end.
    EXPECT_THROW(mnemonic(Op(36)), Bug);
    EXPECT_THROW(operandCount(Op(-1)), Bug);
}

TEST_F(ProgramTest, EmitRecordsWordsWithTheirLinesAndChecksOperandCounts) {
    auto p = emptyProgram();
    // emit returns the index of the opcode word. Push fills words 0 and 1, Copy fills 2, and Jmpz
    // fills 3 and 4, which gives a size of 5.
    EXPECT_EQ(p->emit(3, Op::Push, 5), 0);
    EXPECT_EQ(p->emit(4, Op::Copy), 2);
    EXPECT_EQ(p->emit(5, Op::Jmpz, 9), 3);
    EXPECT_EQ(p->size(), 5);
    EXPECT_EQ(codeOf(*p), (std::vector<int32_t>{op(Op::Push), 5, op(Op::Copy), op(Op::Jmpz), 9}));
    // An operand word carries the same line as its opcode, hence the repeated 3 and 5.
    const int32_t lines[] = {3, 3, 4, 5, 5};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(p->line(k), lines[k]);

    // A missing operand, a surplus operand and an unknown opcode must all be refused before any
    // word is written, so the size stays at 5.
    EXPECT_THROW(p->emit(1, Op::Push), Bug);
    EXPECT_THROW(p->emit(1, Op::Plus, 1), Bug);
    EXPECT_THROW(p->emit(1, Op(40)), Bug);
    EXPECT_EQ(p->size(), 5);
}

TEST_F(ProgramTest, PushFoldsIntoLoadvarAndUminusButNotAcrossALabel) {
    auto p = emptyProgram();
    // A fold rewrites the pushed instruction in place. The second emit therefore returns the index
    // of the push, 0, and the code stays two words long.
    EXPECT_EQ(p->emit(1, Op::Push, 7), 0);
    EXPECT_EQ(p->emit(1, Op::Loadvar), 0);  // lid 7
    EXPECT_EQ(p->emit(2, Op::Push, 7), 2);
    EXPECT_EQ(p->emit(2, Op::Uminus), 2);  // push -7
    EXPECT_EQ(p->emit(2, Op::Uminus), 2);  // still a push: push 7
    EXPECT_EQ(p->emit(2, Op::Loadvar), 2);  // lid 7
    // Negation folds only into a push. The preceding lid has its value fetched at run time, so
    // uminus gets its own word at index 4.
    EXPECT_EQ(p->emit(3, Op::Uminus), 4);  // the last instruction is a lid now
    EXPECT_EQ(p->emit(4, Op::Push, INT32_MIN), 5);
    EXPECT_EQ(p->emit(4, Op::Uminus), 5);  // wraps to itself
    EXPECT_EQ(codeOf(*p), (std::vector<int32_t>{op(Op::Lid), 7, op(Op::Lid), 7, op(Op::Uminus),
                                                op(Op::Push), INT32_MIN}));

    auto q = emptyProgram();
    q->emit(1, Op::Push, 7);
    // A label marks a place where a jump may land with its own value on the stack. Folding the
    // loadvar into the push before it would remove the instruction that such a jump expects to
    // find at index 2.
    EXPECT_EQ(q->label(), 2);
    EXPECT_EQ(q->emit(1, Op::Loadvar), 2);
    q->emit(1, Op::Push, 7);
    q->label();
    q->emit(1, Op::Uminus);
    EXPECT_EQ(codeOf(*q), (std::vector<int32_t>{op(Op::Push), 7, op(Op::Loadvar), op(Op::Push), 7,
                                                op(Op::Uminus)}));
}

TEST_F(ProgramTest, ReservedWordsArePatchedLater) {
    auto p = emptyProgram();
    p->emit(1, Op::Push, 1);
    // reserve returns the index of the first reserved word and fills the space with nop. Reserving
    // 0 words adds nothing and just reports the current end, 4.
    EXPECT_EQ(p->reserve(2), 2);
    EXPECT_EQ(p->reserve(0), 4);
    p->emit(1, Op::Halt);
    EXPECT_EQ(codeOf(*p)[2], op(Op::Nop));
    TestState state;
    EXPECT_EQ(p->execute(0, state), 1);
    p->word(2) = op(Op::Uminus);  // re-checked after patching: still balanced
    EXPECT_EQ(p->execute(0, state), -1);
    // With uminus at 2 and plus at 3, a single value is on the stack when plus needs two.
    p->word(3) = op(Op::Plus);  // now pops below the entry
    EXPECT_THROW(p->execute(0, state), Bug);
    EXPECT_THROW(p->word(5), Bug);
}

struct MalformedCase {
    const char* name;
    std::vector<int32_t> code;
    bool function;
    const char* message;
};

TEST_F(ProgramTest, IllFormedStretchesAreBugsBeforeAnythingRuns) {
    const int32_t P = op(Op::Push), H = op(Op::Halt);
    // Indexes in the messages count words, not instructions. In the unbalanced join, the jump
    // reaches 9 with nothing on the stack, while falling through arrives with the 1 and the 2. In
    // the growing loop, index 0 is first entered at height 0 and then at height 1.
    const MalformedCase cases[] = {
        {"unknown opcode", {P, 1, 36}, false, "Unsupported operation"},
        {"negative opcode", {-1}, false, "Unsupported operation"},
        {"runs off the end", {P, 1}, false, "Code runs off its end at index 2"},
        {"operand missing", {P}, false, "Code runs off its end at index 0"},
        {"jump outside", {P, 1, op(Op::Jmp), 99}, false, "Code runs off its end at index 99"},
        {"negative jump", {P, 1, op(Op::Jmp), -3}, false, "Code runs off its end at index -3"},
        {"conditional jump outside", {P, 1, P, 0, op(Op::Jmpz), -1, H}, false,
         "Code runs off its end at index -1"},
        {"halt on an empty stack", {H}, false, "Stack underflow at code index 0"},
        {"pop below the entry", {P, 1, op(Op::Plus), H}, false, "Stack underflow at code index 2"},
        {"data drops too much", {P, 1, op(Op::Data), -2, H}, false, "Stack underflow at code index 2"},
        {"function pops its frame", {op(Op::Pop), op(Op::Pop), op(Op::Return)}, true,
         "Stack underflow at code index 1"},
        {"return outside a function", {P, 1, op(Op::Return)}, false,
         "Return outside a function at code index 2"},
        // Both branches meet at index 9 with different heights.
        {"unbalanced join", {P, 0, op(Op::Jmpz), 9, P, 1, P, 2, op(Op::Nop), P, 3, H}, false,
         "Unbalanced stack at code index 9"},
        {"loop that grows", {P, 1, op(Op::Jmp), 0}, false, "Unbalanced stack at code index 0"},
        {"lid of an unknown id", {op(Op::Lid), 3, H}, false, "No variable with id 3"},
        {"start outside the code", {}, false, "No code at index 0"},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = emptyProgram(3);
        // Words are written raw through reserve and word, because emit would reject an unknown
        // opcode or a missing operand before the check under test could see it.
        for (int32_t w : c.code) {
            p->reserve(1);
            p->word(p->size() - 1) = w;
        }
        try {
            p->stackNeed(0, c.function);
            ADD_FAILURE() << "accepted";
        } catch (const Bug& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // The refusal leaves nothing behind: a later check refuses it again.
        EXPECT_THROW(p->stackNeed(0, c.function), Bug);
    }
}

TEST_F(ProgramTest, StackNeedIsTheDeepestPointOfAnyPath) {
    auto p = emptyProgram();
    // push 0 jmpz L; push 1 push 2 push 3 plus plus jmp E; L: push 4; E: halt
    p->emit(1, Op::Push, 0);
    // The target 14 is written ahead by hand, and the label() call further down confirms it. The
    // jump to 16 likewise relies on push 4 taking words 14 and 15.
    p->emit(1, Op::Jmpz, 14);
    p->emit(1, Op::Push, 1);
    p->emit(1, Op::Push, 2);
    p->emit(1, Op::Push, 3);
    p->emit(1, Op::Plus);
    p->emit(1, Op::Plus);
    p->emit(1, Op::Jmp, 16);
    EXPECT_EQ(p->label(), 14);
    p->emit(1, Op::Push, 4);
    p->emit(1, Op::Halt);
    // The fall-through path holds 1, 2 and 3 at once, while the other holds just the 4. Starting
    // at 14 begins with an empty stack and sees that single push.
    EXPECT_EQ(p->stackNeed(0, false), 3);
    EXPECT_EQ(p->stackNeed(14, false), 1);
    // As a function the entry word counts; "data" reserves words.
    const int32_t f = p->label();
    p->emit(2, Op::Data, 10);
    p->emit(2, Op::Data, -10);
    p->emit(2, Op::Return);
    // One entry word plus the 10 reserved gives 11. The second data drops the 10 again, so return
    // finds one word left.
    EXPECT_EQ(p->stackNeed(f, true), 11);
}

}  // namespace
