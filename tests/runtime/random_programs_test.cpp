// Random well-formed expressions, compiled as the code generator shapes them
// (short-circuit and/or, conditionals, assignments, calls), must give the
// results, errors and state changes of a direct evaluator of the same tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "runtime/program.h"
#include "runtime_support.h"

namespace {

// Builds random expression trees and runs each one twice, once by walking the tree and once as
// emitted machine code, then compares the outcomes. Generator makes a tree, Reference evaluates it
// on a copy of the variable values, and Emitter appends the equivalent instructions to one shared
// Program. Both sides start from equal values, and an evaluation error is turned into its message,
// so numbers and errors are compared as text. The variable values are compared too, including
// after an error. A new kind of node has to be handled alike in all three classes.
enum class Kind { Const, Var, Binary, Minus, And, Or, Not, Neg, Cond, Assign, Increment, Call };

// args holds the operands in evaluation order. For Cond these are the condition, the value if
// nonzero and the value if zero. Assign and Increment keep the target's number in value and the
// new value or the step in args[0].
struct Node {
    Kind kind;
    Op op = Op::Nop;   // Binary
    int32_t value = 0;  // Const value, or the variable number
    int32_t line = 0;
    std::vector<std::unique_ptr<Node>> args;
};

// Thrown by Reference to carry the expected error text, which must match what() of the machine's
// exception word for word.
struct Failure {
    std::string message;
};

constexpr int VARIABLES = 3;
// Both bounds are inclusive. The narrow range of v1 makes range errors frequent, while v2 spans
// all of int32_t and can't produce one.
const int32_t kLower[VARIABLES] = {-1000, 0, INT32_MIN};
const int32_t kUpper[VARIABLES] = {1000, 50, INT32_MAX};
const char* const kNames[VARIABLES] = {"v0", "v1", "v2"};

// Keeps the low 32 bits, so 2147483648 becomes INT32_MIN. Going through unsigned types makes the
// truncation well defined.
int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// Direct evaluation with the machine's rules: 32-bit wrap-around, shift
// counts modulo 32, errors naming the line of the failing operation.
class Reference {
public:
    // Works on the caller's vector, so assignments made before a failure stay visible there for
    // the comparison.
    explicit Reference(std::vector<int32_t>& values) : values_(values) {}

    int32_t eval(const Node& n) {
        // Returns the Failure and leaves the throw to the caller. The name goes in before the line
        // because the formats mention them in that order.
        auto fail = [&](const char* format, const char* name = nullptr) -> Failure {
            return Failure{name ? base::formatMessage(format, name, n.line) : base::formatMessage(format, n.line)};
        };
        switch (n.kind) {
        case Kind::Const:
            return n.value;
        case Kind::Var:
            return values_[n.value];
        case Kind::Minus: {
            int64_t a = eval(*n.args[0]);
            int64_t b = eval(*n.args[1]);
            return wrap(a - b);
        }
        case Kind::Binary: {
            // Separate statements fix left-to-right order, which C++ does not promise within a
            // single expression. It matters because either operand may assign a variable that the
            // other reads.
            int64_t a = eval(*n.args[0]);
            int64_t b = eval(*n.args[1]);
            switch (n.op) {
            case Op::Plus: return wrap(a + b);
            case Op::Mult: return wrap(a * b);
            case Op::Div:
                if (b == 0) throw fail("Division by zero at line %d");
                // In 64 bits INT32_MIN / -1 is a valid 2147483648, which wraps back to INT32_MIN.
                // The same division in 32 bits would be undefined.
                return wrap(a / b);
            case Op::Mod:
                if (b == 0) throw fail("Division by zero at line %d");
                return wrap(a % b);
            case Op::Band: return wrap(a & b);
            case Op::Bor: return wrap(a | b);
            case Op::Bxor: return wrap(a ^ b);
            case Op::Blsh:
                if (b < 0) throw fail("Left shift count is negative at line %d");
                // A count of 33 shifts by 1. The unsigned cast avoids shifting a negative signed
                // value.
                return wrap(int64_t(uint64_t(a) << (b % 32)));
            case Op::Brsh:
                if (b < 0) throw fail("Right shift count is negative at line %d");
                return wrap(a >> (b % 32));
            case Op::Lt: return a < b;
            case Op::Le: return a <= b;
            case Op::Eq: return a == b;
            case Op::Min: return wrap(std::min(a, b));
            case Op::Max: return wrap(std::max(a, b));
            default: throw std::logic_error("operator");
            }
        }
        case Kind::And:
            // The result is 0 or 1, and the right operand's assignments and errors don't occur
            // when the left is zero.
            return eval(*n.args[0]) != 0 && eval(*n.args[1]) != 0;
        case Kind::Or:
            return eval(*n.args[0]) != 0 || eval(*n.args[1]) != 0;
        case Kind::Not:
            return eval(*n.args[0]) == 0;
        case Kind::Neg:
            return wrap(-int64_t(eval(*n.args[0])));
        case Kind::Cond:
            return eval(*n.args[0]) != 0 ? eval(*n.args[1]) : eval(*n.args[2]);
        case Kind::Assign:
        case Kind::Increment: {
            // The operand runs before the variable is read. With v0 at 5, incrementing v0 by an
            // expression that assigns it 2 gives 4, not 7.
            int64_t v = eval(*n.args[0]);
            const char* name = kNames[n.value];
            // The sum wraps before the range check, so v2 at INT32_MAX plus 1 becomes INT32_MIN
            // and is accepted.
            if (n.kind == Kind::Increment) v = wrap(values_[n.value] + v);
            // Checking before the store leaves the old value in place on failure.
            if (v < kLower[n.value] || v > kUpper[n.value])
                throw fail(n.kind == Kind::Assign ? "Assignment to variable %s at line %d is out of range"
                                                  : "Increment on variable %s at line %d is out of range",
                           name);
            return values_[n.value] = int32_t(v);
        }
        case Kind::Call:
            return wrap(2 * int64_t(eval(*n.args[0])) + 1);
        }
        throw std::logic_error("kind");
    }

private:
    std::vector<int32_t>& values_;
};

class Generator {
public:
    // The seed fixes the engine's sequence, but standard libraries may map it to ranges
    // differently, so a round number is reproducible only with the same library. Adding or
    // reordering draws changes the trees that follow.
    explicit Generator(uint32_t seed) : rng_(seed) {}

    std::unique_ptr<Node> make(int depth) {
        auto n = std::make_unique<Node>();
        n->line = pick(1, 999);
        // Depth 0 forces a leaf and so ends the recursion. Above that, one node in six is a leaf
        // anyway, which gives uneven trees.
        if (depth == 0 || pick(0, 5) == 0) {
            if (pick(0, 2) == 0) {
                n->kind = Kind::Var;
                n->value = pick(0, VARIABLES - 1);
            } else {
                n->kind = Kind::Const;
                n->value = constant();
            }
            return n;
        }
        static const Op binaries[] = {Op::Plus, Op::Mult, Op::Div, Op::Mod, Op::Band, Op::Bor, Op::Bxor,
                                      Op::Blsh, Op::Brsh, Op::Lt, Op::Le, Op::Eq, Op::Min, Op::Max};
        switch (pick(0, 10)) {
        case 0: case 1: case 2:
            n->kind = Kind::Binary;
            n->op = binaries[pick(0, 13)];
            break;
        case 3: n->kind = Kind::Minus; break;
        case 4: n->kind = Kind::And; break;
        case 5: n->kind = Kind::Or; break;
        case 6: n->kind = pick(0, 1) ? Kind::Not : Kind::Neg; break;
        case 7: n->kind = Kind::Cond; break;
        case 8: n->kind = Kind::Assign; break;
        case 9: n->kind = Kind::Increment; break;
        default: n->kind = Kind::Call; break;
        }
        if (n->kind == Kind::Assign || n->kind == Kind::Increment) n->value = pick(0, VARIABLES - 1);
        // The count must match the args that Reference and Emitter index. The final 2 covers
        // Binary, Minus, And and Or.
        const int arity = n->kind == Kind::Cond ? 3
                          : (n->kind == Kind::Not || n->kind == Kind::Neg || n->kind == Kind::Assign ||
                             n->kind == Kind::Increment || n->kind == Kind::Call)
                              ? 1
                              : 2;
        for (int k = 0; k < arity; ++k) n->args.push_back(make(depth - 1));
        return n;
    }

    int32_t pick(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng_); }

private:
    int32_t constant() {
        // Values at the edges of the rules: shift counts around 32, the int32_t limits and the
        // bounds of v0 and v1.
        static const int32_t special[] = {0, 1, -1, 2, 31, 32, 33, INT32_MIN, INT32_MAX, 1000, -1000, 50};
        switch (pick(0, 2)) {
        case 0: return special[pick(0, 11)];
        // Small values make zero divisors and negative shift counts common enough to reach the
        // error paths.
        case 1: return pick(-5, 5);
        default: return int32_t(rng_());
        }
    }
    std::mt19937 rng_;
};

// Code in the shapes the code generator produces, one stretch per tree.
class Emitter {
public:
    // function is the variable id of the callee, not its code index. ids maps the tree's variable
    // numbers to table ids.
    Emitter(Program& p, int32_t function, const int32_t* ids) : p_(p), function_(function), ids_(ids) {}

    // Whatever the node, its code leaves exactly one more word on the stack than it found.
    // Branches rely on this to meet at equal heights.
    void value(const Node& n) {
        const int32_t line = n.line;
        switch (n.kind) {
        case Kind::Const:
            p_.emit(line, Op::Push, n.value);
            break;
        case Kind::Var:
            p_.emit(line, Op::Push, ids_[n.value]);
            p_.emit(line, Op::Loadvar);
            break;
        case Kind::Binary:
            value(*n.args[0]);
            value(*n.args[1]);
            p_.emit(line, n.op);
            break;
        case Kind::Minus:
            value(*n.args[0]);
            value(*n.args[1]);
            // a - b becomes a + (-b), which is equal under 32-bit wrap-around even when b is
            // INT32_MIN.
            p_.emit(line, Op::Uminus);
            p_.emit(line, Op::Plus);
            break;
        case Kind::And: {
            value(*n.args[0]);
            // Jmpz consumes the copy. When the left value is zero, the original stays behind and
            // is already the result.
            p_.emit(line, Op::Copy);
            const int32_t jump = p_.emit(line, Op::Jmpz, 0);
            value(*n.args[1]);
            p_.emit(line, Op::And);
            // emit returned the opcode's index, so the operand to patch is one word later. label()
            // also stops a following instruction from folding into code before the join.
            p_.word(jump + 1) = p_.label();
            break;
        }
        case Kind::Or: {
            value(*n.args[0]);
            // Computes a || b as !(!a && !b). With a = 5, the first Not gives 0, the jump skips b,
            // and the last Not gives 1. With a = 0 and b = 3, the values are 1, then 0 from b, 0
            // from And, and 1 at the end.
            p_.emit(line, Op::Not);
            p_.emit(line, Op::Copy);
            const int32_t jump = p_.emit(line, Op::Jmpz, 0);
            value(*n.args[1]);
            p_.emit(line, Op::Not);
            p_.emit(line, Op::And);
            p_.word(jump + 1) = p_.label();
            // Must come after the label, since the jumping path needs this negation too.
            p_.emit(line, Op::Not);
            break;
        }
        case Kind::Not:
            value(*n.args[0]);
            p_.emit(line, Op::Not);
            break;
        case Kind::Neg:
            value(*n.args[0]);
            p_.emit(line, Op::Uminus);
            break;
        case Kind::Cond: {
            value(*n.args[0]);
            const int32_t toElse = p_.emit(line, Op::Jmpz, 0);
            value(*n.args[1]);
            const int32_t toEnd = p_.emit(line, Op::Jmp, 0);
            // The else label lies after the Jmp, so the first branch skips the second. Just one of
            // them adds its word before the end label.
            p_.word(toElse + 1) = p_.label();
            value(*n.args[2]);
            p_.word(toEnd + 1) = p_.label();
            break;
        }
        case Kind::Assign:
        case Kind::Increment:
            p_.emit(line, Op::Push, ids_[n.value]);
            value(*n.args[0]);
            p_.emit(line, n.kind == Kind::Assign ? Op::Assign : Op::Increment);
            // The assignment leaves the variable's id on the stack, and loading it yields the
            // value just stored.
            p_.emit(line, Op::Loadvar);
            break;
        case Kind::Call:
            p_.emit(line, Op::Push, function_);
            // One copy of the function's id is used up by Array, which together with index 0
            // yields the parameter's id. After the store, Pop drops that id, and Loadvar turns the
            // remaining function id into the entry index for Call. The argument is evaluated
            // before the store, so in f(f(1)) the inner call may reuse the parameter: it returns
            // 3, and the outer one then stores 3 and returns 7.
            p_.emit(line, Op::Copy);
            p_.emit(line, Op::Push, 0);
            p_.emit(line, Op::Array);
            value(*n.args[0]);
            p_.emit(line, Op::Assign);
            p_.emit(line, Op::Pop);
            p_.emit(line, Op::Loadvar);
            p_.emit(line, Op::Call);
            break;
        }
    }

private:
    Program& p_;
    int32_t function_;
    const int32_t* ids_;
};

using RandomProgramsTest = RuntimeTest;

TEST_F(RandomProgramsTest, MatchADirectEvaluator) {
    for (int k = 0; k < VARIABLES; ++k)
        VariableInfo::integers().add(kNames[k], kLower[k], kUpper[k], 0);
    base::Ref<VariableTable> table(new VariableTable);
    base::Ref<Program> program(new Program(table));

    // f(p) = 2p + 1, at the start of the program.
    const int32_t entry = program->label();
    // The function is a constant whose value is its entry index, which is what Call finds after
    // Loadvar.
    Variable* f = table->addConstant(nullptr, {}, entry);
    // The full range means that passing an argument can't fail the range check.
    Variable* p = table->addStatic(f, {}, "p", INT32_MIN, INT32_MAX);
    program->emit(1, Op::Push, p->getId());
    program->emit(1, Op::Loadvar);
    program->emit(1, Op::Push, 2);
    program->emit(1, Op::Mult);
    program->emit(1, Op::Push, 1);
    program->emit(1, Op::Plus);
    program->emit(1, Op::Return);
    int32_t ids[VARIABLES];
    for (int k = 0; k < VARIABLES; ++k) ids[k] = table->addRegular(nullptr, {}, k)->getId();

    Generator gen(20240611);
    int failures = 0, errors = 0;
    // Stops after five bad rounds to keep the output readable.
    for (int round = 0; round < 3000 && failures < 5; ++round) {
        const auto tree = gen.make(gen.pick(1, 7));
        const int32_t start = program->label();
        Emitter(*program, f->getId(), ids).value(*tree);
        program->emit(tree->line, Op::Halt);
        ProgramExpression expression(program, start);

        TestState state;
        // Clamping gives a legal start: a draw of -20 becomes 0 for v1, and 60 becomes 50.
        for (int k = 0; k < VARIABLES; ++k)
            state.integers.push_back(std::clamp(gen.pick(-60, 60), kLower[k], kUpper[k]));
        // Copied before either evaluation, since both modify their values.
        std::vector<int32_t> expectedValues = state.integers;

        std::string expected, actual;
        try {
            expected = std::to_string(Reference(expectedValues).eval(*tree));
        } catch (const Failure& e) {
            expected = e.message;
            ++errors;
        }
        try {
            actual = std::to_string(expression.evaluate(state));
        } catch (const CannotEvaluateExpression& e) {
            actual = e.what();
        }
        EXPECT_EQ(actual, expected) << "round " << round;
        EXPECT_EQ(state.integers, expectedValues) << "round " << round;
        // Counts a bad round once, even if both the outcome and the variables differ.
        failures += actual != expected || state.integers != expectedValues;
    }
    // The mix exercises the error paths as well as the results.
    EXPECT_GT(errors, 100);
    // Over a full run, this leaves more than 1000 rounds that produce a value.
    EXPECT_LT(errors, 2000);
}

}  // namespace
