// The byte-code interpreter: one run of a checked stretch on a fixed stack,
// dispatched through a table of label addresses. Integer arithmetic wraps in
// 32-bit two's complement and never traps.
#include <algorithm>
#include <utility>

#include "base/exceptions.h"
#include "state/public_state.h"
#include "runtime/program.h"

namespace {

// The detour through unsigned avoids signed overflow, which is undefined in C++; negating
// INT32_MIN gives INT32_MIN again.
inline int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t wrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t wrapNeg(int32_t a) { return int32_t(0u - uint32_t(a)); }

// Kept out of line so that the throwing path does not weigh on the instructions that look up
// variables.
[[noreturn, gnu::cold, gnu::noinline]] void unknownVariable(int32_t id) {
    throw Bug("No variable with id %d", id);
}

inline Variable* variable(Variable* const* variables, uint32_t count, int32_t id) {
    // One unsigned comparison refuses both ends: -1 becomes 4294967295, which is beyond the count.
    if (uint32_t(id) >= count) [[unlikely]]
        unknownVariable(id);
    return variables[id];
}

// Copies the value tree of source into destination; false at the first value
// out of range, leaving the earlier copies in place.
bool assignTree(PublicState& state, Variable* destination, const Variable* source) {
    const auto& to = destination->getChildren();
    // The destination's shape steers the recursion; a node without children is a leaf, and
    // setValue decides whether the value is in range.
    if (to.empty()) return destination->setValue(state, source->getValue(state));
    const auto& from = source->getChildren();
    if (from.size() < to.size()) throw Bug("Assignment between variables of different shapes");
    for (size_t k = 0; k < to.size(); ++k)
        if (!assignTree(state, to[k], from[k])) return false;
    return true;
}

// Whether the zone may satisfy x_i - x_j < c (strict) or <= c; 1 when the
// state has no zone to ask.
int32_t clockTest(PublicState& state, int32_t i, int32_t j, int32_t c, bool strict) {
    if (state.getGlobalState() == nullptr) return 1;
    const ZoneView zone = state.getZone();
    if (zone.matrix == nullptr) throw Bug("A global state without a zone");
    if (uint32_t(i) >= zone.dimension || uint32_t(j) >= zone.dimension)
        throw Bug("Clock test on clocks %d and %d outside the zone", i, j);
    // A bound is twice the constant, plus 1 when equality is allowed: < 3 is 6 and <= 3 is 7. The
    // 64-bit type holds this for any int32 constant.
    const int64_t bound = 2 * int64_t(c) + (strict ? 0 : 1);  // cannot overflow here
    if (zone.matrix[size_t(i) * zone.dimension + j] <= bound) return 1;
    // 1 - bound encodes the opposite constraint on x_j - x_i: for x_i - x_j <= 3 it turns 7 into
    // -6, meaning x_j - x_i < -3. A zone at least that tight rules the test out; otherwise some of
    // it may pass, and the answer is 1.
    if (1 - bound >= zone.matrix[size_t(j) * zone.dimension + i]) return 0;
    return 1;
}

}  // namespace

// Expects pc just past the opcode, with operands still unread, so that pc - 1 indexes the line of
// the failing instruction.
void Program::fail(const char* format, const int32_t* pc) const {
    throw CannotEvaluateExpression(format, lines_[pc - code_.data() - 1]);
}

void Program::failOnVariable(const char* format, const Variable* variable, const int32_t* pc) const {
    throw CannotEvaluateExpression(format, variable->getName().c_str(), lines_[pc - code_.data() - 1]);
}

void Program::outOfSteps(const int32_t* pc) const {
    const int32_t index = int32_t(pc - code_.data() - 1);
    const int32_t line = lines_[index];
    // A function covers the code from entry up to but not including end; an index in none of them
    // belongs to a plain expression.
    for (const Function& f : functions_)
        if (f.entry <= index && index < f.end)
            throw CannotEvaluateExpression("Function %s exceeds %lld steps at line %d", f.variable->getName().c_str(),
                                           static_cast<long long>(STEP_BUDGET), line);
    throw CannotEvaluateExpression("Expression exceeds %lld steps at line %d", static_cast<long long>(STEP_BUDGET),
                                   line);
}

int32_t Program::execute(int32_t start, PublicState& state) const {
    // Position 0 is not used by pushes, so a need equal to STACK_WORDS is already one too many.
    if (stackNeed(start, false) >= STACK_WORDS)
        throw CannotEvaluateExpression("Stack overflow at line %d", lines_[start]);

    // The checked stretch stays within the stack: pushes start at position 1
    // and a callee never writes below its frame.
    int32_t stack[STACK_WORDS];
    // sp points at the top word itself, not past it; a push therefore increments first.
    int32_t* sp = stack;
    int32_t* frame = stack;
    const int32_t* const code = code_.data();
    const int32_t* pc = code + start;
    Variable* const* const vars = variables_->data();
    const uint32_t varCount = uint32_t(variables_->size());
    // Only jumps and calls can repeat code, so only they spend steps.
    int64_t steps = STEP_BUDGET;

    // Indexed directly by the opcode word, so the labels must stand in the numeric order of the
    // opcodes.
    static const void* const dispatch[OPCODE_COUNT] = {
        &&op_push,  &&op_loadvar, &&op_lid,     &&op_plus,      &&op_mult,   &&op_div,
        &&op_mod,   &&op_band,    &&op_bor,     &&op_bxor,      &&op_blsh,   &&op_brsh,
        &&op_and,   &&op_lt,      &&op_le,      &&op_eq,        &&op_min,    &&op_max,
        &&op_assign, &&op_assignN, &&op_increment, &&op_uminus, &&op_not,    &&op_copy,
        &&op_pop,   &&op_swap,    &&op_cexpr,   &&op_array,     &&op_jmp,    &&op_jmpz,
        &&op_data,  &&op_halt,    &&op_call,    &&op_return,    &&op_nop,    &&op_noreturn,
    };
#define NEXT goto* dispatch[*pc++]

    NEXT;

op_push:
    *++sp = *pc++;
    NEXT;
// Replaces the variable id on top by the variable's value; op_lid does a push and this in one
// step.
op_loadvar:
    *sp = variable(vars, varCount, *sp)->getValue(state);
    NEXT;
op_lid:
    *++sp = vars[*pc++]->getValue(state);  // the id was checked with the stretch
    NEXT;
op_plus:
    --sp;
    *sp = wrapAdd(sp[0], sp[1]);
    NEXT;
op_mult:
    --sp;
    *sp = wrapMul(sp[0], sp[1]);
    NEXT;
op_div:
    // Tested before sp moves, while the divisor is still on top. The -1 case below is separate
    // because INT32_MIN / -1 overflows and can trap; it wraps to INT32_MIN instead.
    if (*sp == 0) fail("Division by zero at line %d", pc);
    --sp;
    *sp = sp[1] == -1 ? wrapNeg(sp[0]) : sp[0] / sp[1];
    NEXT;
op_mod:
    if (*sp == 0) fail("Division by zero at line %d", pc);
    --sp;
    *sp = sp[1] == -1 ? 0 : sp[0] % sp[1];
    NEXT;
op_band:
    --sp;
    *sp = sp[0] & sp[1];
    NEXT;
op_bor:
    --sp;
    *sp = sp[0] | sp[1];
    NEXT;
op_bxor:
    --sp;
    *sp = sp[0] ^ sp[1];
    NEXT;
op_blsh:
    // Only negative counts fail; larger ones are taken modulo 32, so a shift by 33 shifts by 1.
    if (*sp < 0) fail("Left shift count is negative at line %d", pc);
    --sp;
    *sp = int32_t(uint32_t(sp[0]) << (sp[1] & 31));
    NEXT;
op_brsh:
    if (*sp < 0) fail("Right shift count is negative at line %d", pc);
    --sp;
    *sp = sp[0] >> (sp[1] & 31);  // arithmetic
    NEXT;
// Both operands have been evaluated by now, so this opcode does not short-circuit; any nonzero
// word counts as true.
op_and:
    --sp;
    *sp = (sp[0] != 0) & (sp[1] != 0);
    NEXT;
op_lt:
    --sp;
    *sp = sp[0] < sp[1];
    NEXT;
op_le:
    --sp;
    *sp = sp[0] <= sp[1];
    NEXT;
op_eq:
    --sp;
    *sp = sp[0] == sp[1];
    NEXT;
op_min:
    --sp;
    *sp = std::min(sp[0], sp[1]);
    NEXT;
op_max:
    --sp;
    *sp = std::max(sp[0], sp[1]);
    NEXT;
// Takes the id below and the value on top, and leaves the id, so the assignment can itself be used
// as a variable. op_assignN and op_increment leave theirs the same way.
op_assign: {
    --sp;
    Variable* v = variable(vars, varCount, sp[0]);
    if (!v->setValue(state, sp[1])) failOnVariable("Assignment to variable %s at line %d is out of range", v, pc);
    NEXT;
}
op_assignN: {
    --sp;
    Variable* to = variable(vars, varCount, sp[0]);
    const Variable* from = variable(vars, varCount, sp[1]);
    // On failure, elements already copied keep their new values when the exception leaves.
    if (!assignTree(state, to, from))
        failOnVariable("Assignment to variable %s at line %d is out of range", to, pc);
    NEXT;
}
op_increment: {
    --sp;
    Variable* v = variable(vars, varCount, sp[0]);
    if (!v->increment(state, sp[1])) failOnVariable("Increment on variable %s at line %d is out of range", v, pc);
    NEXT;
}
op_uminus:
    *sp = wrapNeg(*sp);
    NEXT;
op_not:
    *sp = *sp == 0;
    NEXT;
op_copy:
    sp[1] = sp[0];
    ++sp;
    NEXT;
op_pop:
    --sp;
    NEXT;
op_swap:
    std::swap(sp[0], sp[-1]);
    NEXT;
// Takes two clock variable ids and the constant on top of them, with strictness in the operand
// word. The variables' values are the clocks' indices in the zone.
op_cexpr: {
    const bool strict = *pc++ != 0;
    sp -= 2;
    const int32_t i = variable(vars, varCount, sp[0])->getValue(state);
    const int32_t j = variable(vars, varCount, sp[1])->getValue(state);
    *sp = clockTest(state, i, j, sp[2], strict);
    NEXT;
}
// Turns an array id and an index into the id of the element, so nested indexing just repeats the
// opcode. With four children, index 3 is the last accepted.
op_array: {
    const int32_t index = *sp;
    if (index < 0) fail("Negative array index at line %d", pc);
    --sp;
    const auto& children = variable(vars, varCount, *sp)->getChildren();
    if (uint32_t(index) >= children.size()) fail("Array index out of range at line %d", pc);
    *sp = children[index]->getId();
    NEXT;
}
op_jmp:
    if (--steps < 0) [[unlikely]]
        outOfSteps(pc);
    // The operand is an absolute index into the code, not a distance.
    pc = code + *pc;
    NEXT;
op_jmpz:
    // The condition is popped on both paths. Only a taken jump spends a step; otherwise the
    // operand word must be skipped.
    if (*sp-- == 0) {
        if (--steps < 0) [[unlikely]]
            outOfSteps(pc);
        pc = code + *pc;
    } else {
        ++pc;
    }
    NEXT;
// Moves the top by the operand without writing the words passed over.
op_data:
    sp += *pc++;
    NEXT;
op_halt:
    return *sp;
op_call: {
    // The target word becomes the saved frame, the next the return index.
    if (--steps < 0) [[unlikely]]
        outOfSteps(pc);
    const int32_t target = *sp;
    const int32_t need = stackNeed(target, true);
    // The callee's need is checked per call, since recursion depth is known only at run time. The
    // 1 accounts for the second linkage word; the first reuses the target's place.
    if (int64_t(sp - stack) + 1 + need >= STACK_WORDS) fail("Stack overflow at line %d", pc);
    // Saved as offsets because a stack word is 32 bits. With the target at position 5, the frame
    // goes to 5, the return index to 6, and the new frame is 7.
    sp[0] = int32_t(frame - stack);
    sp[1] = int32_t(pc - code);
    sp += 2;
    frame = sp;
    pc = code + target;
    NEXT;
}
op_return: {
    // Read before sp drops to the frame. With a frame at 7, sp returns to 5 and the result
    // overwrites the saved frame there, but only after both linkage words have been read.
    const int32_t result = *sp;
    sp = frame - 2;
    pc = code + frame[-1];
    frame = stack + frame[-2];
    *sp = result;
    NEXT;
}
op_nop:
    NEXT;
// Reached when a function body runs off its end; the operand is the id of the function's variable,
// used for its name in the message.
op_noreturn:
    ++pc;
    failOnVariable("Function %s ends without a return value at line %d", vars[pc[-1]], pc);
#undef NEXT
}
