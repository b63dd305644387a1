// Byte code of the stack machine: the instruction set, the Program holding the
// code of many expressions and functions, and ProgramExpression, one entry
// point into it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/object.h"
#include "runtime/expression.h"
#include "runtime/variables.h"

enum class Op : int32_t {
    Push, Loadvar, Lid, Plus, Mult, Div, Mod, Band, Bor, Bxor, Blsh, Brsh, And, Lt, Le, Eq,
    Min, Max, Assign, AssignN, Increment, Uminus, Not, Copy, Pop, Swap, Cexpr, Array, Jmp,
    Jmpz, Data, Halt, Call, Return, Nop,
    // Operand: the id of a function's variable. Ends a function with a return
    // value whose body ran off its end, as a runtime error naming it.
    NoReturn
};
constexpr int32_t OPCODE_COUNT = 36;

const char* mnemonic(Op op);  // "push", "loadvar", ...
int operandCount(Op op);      // 0 or 1

class Program : public base::Object {
public:
    static constexpr int32_t STACK_WORDS = 1024;
    // Loop iterations and calls one evaluation may make: far beyond any
    // sensible function, yet small enough that a function that never returns
    // fails within a fraction of a second instead of hanging its caller.
    static constexpr int64_t STEP_BUDGET = 10'000'000;

    explicit Program(base::Ref<VariableTable> variables);

    const base::Ref<VariableTable>& getVariables() const { return variables_; }

    // Appends an instruction and answers its index; folds "push k" followed by
    // "loadvar" into "lid k" and by "uminus" into "push -k".
    int32_t emit(int32_t line, Op op);
    int32_t emit(int32_t line, Op op, int32_t operand);
    // The index of the next instruction; no folding reaches across it.
    int32_t label();
    // n "nop"s to be overwritten later; answers the first index.
    int32_t reserve(int32_t n);
    // For back-patching. Forgets which stretches have been checked.
    int32_t& word(int32_t index);
    int32_t size() const { return int32_t(code_.size()); }
    int32_t line(int32_t index) const { return lines_.at(index); }
    // Records that the code from entry up to end is the body of the function
    // held by variable, so that running out of steps can name it.
    void addFunction(int32_t entry, int32_t end, const Variable* variable);

    // Checks the code reachable from start without following calls and answers
    // the deepest stack it needs above its entry (a function's entry counts
    // one word). Ill-formed code is a Bug: unknown opcodes, jumps or runs off
    // the end, unbalanced stack at a join, popping below the entry, "return"
    // outside a function, "lid" of an unknown id. Cached per entry.
    int32_t stackNeed(int32_t start, bool function) const {
        const auto& cache = function ? functionNeed_ : topNeed_;
        if (uint32_t(start) < cache.size() && cache[start] != 0) return cache[start] - 1;
        return checkStretch(start, function);
    }

    // Runs the code from start until "halt" and answers its top word. Runtime
    // errors raise CannotEvaluateExpression.
    int32_t execute(int32_t start, PublicState& state) const;

private:
    int32_t append(int32_t line, Op op, const int32_t* operand);
    int32_t checkStretch(int32_t start, bool function) const;
    void forgetChecks();
    [[noreturn]] void fail(const char* format, const int32_t* pc) const;
    [[noreturn]] void failOnVariable(const char* format, const Variable* variable,
                                     const int32_t* pc) const;
    [[noreturn]] void outOfSteps(const int32_t* pc) const;

    struct Function {
        int32_t entry;
        int32_t end;
        const Variable* variable;
    };

    base::Ref<VariableTable> variables_;
    std::vector<int32_t> code_;
    std::vector<int32_t> lines_;
    int32_t last_ = -1;  // last instruction since the last label, -1 for none
    std::vector<Function> functions_;  // in code order

    // Stack need + 1 per entry index, 0 while unchecked; scratch heights of
    // the checker, -1 outside a check.
    mutable std::vector<int32_t> topNeed_;
    mutable std::vector<int32_t> functionNeed_;
    mutable std::vector<int64_t> heights_;
};

class ProgramExpression : public Expression {
public:
    ProgramExpression(base::Ref<Program> program, int32_t start)
        : program_(std::move(program)), start_(start) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState& state) override { return program_->execute(start_, state); }
    const base::Ref<Program>& getProgram() const { return program_; }
    int32_t getStart() const { return start_; }

private:
    base::Ref<Program> program_;
    int32_t start_;
};
