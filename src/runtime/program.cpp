// Emitting byte code, and checking a stretch of it once before it first runs
// so that the interpreter needs no bounds checks on its stack or code.
#include "runtime/program.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "base/exceptions.h"

namespace {

// Stores instructions as a flat run of words and works out, by walking the paths from an entry,
// how deep a stack the code there needs. One table of operand and stack counts serves both halves:
// emit checks operands against it and checkStretch tracks heights with it. Appending leaves cached
// needs valid, while folding and word alter code in place and so drop them. A jump target must be
// marked with label before its code is emitted, or folding could merge it into the instruction in
// front.
struct OpInfo {
    const char* mnemonic;
    int operands;
    int consumed;  // words the instruction needs on the stack
    int produced;  // words it leaves in their place
};

// "data" moves the stack by its operand; its row is not used for that.
constexpr OpInfo kOps[OPCODE_COUNT] = {
    {"push", 1, 0, 1},      {"loadvar", 0, 1, 1},  {"lid", 1, 0, 1},    {"plus", 0, 2, 1},
    {"mult", 0, 2, 1},      {"div", 0, 2, 1},      {"mod", 0, 2, 1},    {"band", 0, 2, 1},
    {"bor", 0, 2, 1},       {"bxor", 0, 2, 1},     {"blsh", 0, 2, 1},   {"brsh", 0, 2, 1},
    {"and", 0, 2, 1},       {"lt", 0, 2, 1},       {"le", 0, 2, 1},     {"eq", 0, 2, 1},
    {"min", 0, 2, 1},       {"max", 0, 2, 1},      {"assign", 0, 2, 1}, {"assignN", 0, 2, 1},
    {"increment", 0, 2, 1}, {"uminus", 0, 1, 1},   {"not", 0, 1, 1},    {"copy", 0, 1, 2},
    {"pop", 0, 1, 0},       {"swap", 0, 2, 2},     {"cexpr", 1, 3, 1},  {"array", 0, 2, 1},
    {"jmp", 1, 0, 0},       {"jmpz", 1, 1, 0},     {"data", 1, 0, 0},   {"halt", 0, 1, 0},
    {"call", 0, 1, 1},      {"return", 0, 1, 0},   {"nop", 0, 0, 0},    {"noreturn", 1, 0, 0},
};

const OpInfo& info(Op op) {
    if (uint32_t(op) >= uint32_t(OPCODE_COUNT)) throw Bug("Unsupported operation");
    return kOps[int32_t(op)];
}

}  // namespace

const char* mnemonic(Op op) { return info(op).mnemonic; }

int operandCount(Op op) { return info(op).operands; }

Program::Program(base::Ref<VariableTable> variables) : variables_(std::move(variables)) {
    if (!variables_) throw Bug("Program without a variable table");
}

void Program::addFunction(int32_t entry, int32_t end, const Variable* variable) {
    functions_.push_back(Function{entry, end, variable});
}

int32_t Program::emit(int32_t line, Op op) {
    if (operandCount(op) != 0) throw Bug("Instruction %s needs an operand", mnemonic(op));
    // Folding is limited to a Push that is the latest instruction since the last label, as a jump
    // landing between the two would find its instruction gone. push 7, loadvar becomes lid 7 at
    // the same index; push 7, uminus becomes push -7, which another uminus turns back into push 7.
    if (last_ >= 0 && code_[last_] == int32_t(Op::Push)) {
        if (op == Op::Loadvar) {
            code_[last_] = int32_t(Op::Lid);
            forgetChecks();
            return last_;
        }
        if (op == Op::Uminus) {
            // Negating as unsigned wraps, so the smallest int32_t stays itself instead of
            // overflowing.
            code_[last_ + 1] = int32_t(0u - uint32_t(code_[last_ + 1]));
            forgetChecks();
            return last_;
        }
    }
    return append(line, op, nullptr);
}

int32_t Program::emit(int32_t line, Op op, int32_t operand) {
    if (operandCount(op) != 1) throw Bug("Instruction %s takes no operand", mnemonic(op));
    return append(line, op, &operand);
}

// Cached needs survive an append: a checked stretch had no path past the old end, so new words
// cannot be part of it.
int32_t Program::append(int32_t line, Op op, const int32_t* operand) {
    int32_t index = size();
    code_.push_back(int32_t(op));
    if (operand) code_.push_back(*operand);
    lines_.resize(code_.size(), line);
    last_ = index;
    return index;
}

int32_t Program::label() {
    last_ = -1;
    return size();
}

int32_t Program::reserve(int32_t n) {
    int32_t first = size();
    for (int32_t i = 0; i < n; ++i) append(0, Op::Nop, nullptr);
    return first;
}

// The reference points into code_, so use it before the next emit, which may move the words. The
// caches are dropped ahead of the caller's write; a stackNeed between the two would cache the old
// code's need.
int32_t& Program::word(int32_t index) {
    if (uint32_t(index) >= code_.size()) throw Bug("No code word at index %d", index);
    forgetChecks();
    return code_[index];
}

void Program::forgetChecks() {
    topNeed_.clear();
    functionNeed_.clear();
}

// Walks depth-first over the instructions reachable from start, giving each index one stack
// height. A path stops at an index already visited at the same height, so loops end. For push 1,
// push 2, plus, halt the height goes 0, 1, 2, 1, 0; the answer is 2 and 3 is cached.
int32_t Program::checkStretch(int32_t start, bool function) const {
    const int32_t n = size();
    if (uint32_t(start) >= uint32_t(n)) throw Bug("No code at index %d", start);
    if (heights_.size() < size_t(n)) heights_.resize(n, -1);

    std::vector<int32_t> touched;
    // Put the scratch heights back even when the code is refused.
    struct Restore {
        std::vector<int64_t>& heights;
        std::vector<int32_t>& touched;
        ~Restore() {
            for (int32_t i : touched) heights[i] = -1;
        }
    } restore{heights_, touched};

    const int64_t entry = function ? 1 : 0;
    int64_t deepest = entry;
    std::vector<std::pair<int32_t, int64_t>> pending{{start, entry}};
    while (!pending.empty()) {
        auto [pc, height] = pending.back();
        pending.pop_back();
        while (true) {
            if (uint32_t(pc) >= uint32_t(n)) throw Bug("Code runs off its end at index %d", pc);
            if (heights_[pc] >= 0) {
                if (heights_[pc] != height) throw Bug("Unbalanced stack at code index %d", pc);
                break;
            }
            heights_[pc] = height;
            touched.push_back(pc);

            const Op op = Op(code_[pc]);
            const OpInfo& op_info = info(op);
            if (pc + op_info.operands >= n) throw Bug("Code runs off its end at index %d", pc);
            const int32_t operand = op_info.operands ? code_[pc + 1] : 0;
            int64_t consumed = op_info.consumed, produced = op_info.produced;
            // data 4 adds four words, data -3 needs and removes three. Widening first keeps abs
            // defined for the smallest int32_t.
            if (op == Op::Data) (operand >= 0 ? produced : consumed) = std::abs(int64_t(operand));
            if (height < consumed) throw Bug("Stack underflow at code index %d", pc);
            height += produced - consumed;
            deepest = std::max(deepest, height);

            int32_t next = pc + 1 + op_info.operands;
            bool ends = false;
            switch (op) {
            case Op::Lid:
            case Op::NoReturn:
                if (uint32_t(operand) >= uint32_t(variables_->size()))
                    throw Bug("No variable with id %d", operand);
                ends = op == Op::NoReturn;
                break;
            case Op::Jmp:
                next = operand;
                break;
            case Op::Jmpz:
                // The condition is already popped, so the target and the fall-through both start
                // at this height. The target's range is tested when it is taken off pending.
                pending.emplace_back(operand, height);
                break;
            case Op::Halt:
                ends = true;
                break;
            case Op::Return:
                if (!function) throw Bug("Return outside a function at code index %d", pc);
                ends = true;
                break;

            default:
                break;
            }
            if (ends) break;
            pc = next;
        }
    }

    // Large data operands can take the height past int32_t. Capping it one below the maximum
    // leaves room for the +1 that tells a checked entry needing 0 from an unchecked one.
    const int32_t need = int32_t(std::min<int64_t>(deepest, std::numeric_limits<int32_t>::max() - 1));
    auto& cache = function ? functionNeed_ : topNeed_;
    if (cache.size() < size_t(n)) cache.resize(n, 0);
    cache[start] = need + 1;
    return need;
}
