// Byte-code generation for expressions, statements and user functions. Code
// is shaped for the interpreter's peephole rules: variable ids are pushed as
// constants so that "push id" "loadvar" becomes "lid id", and every jump
// target is a label so that no rule folds across it.
#include "runtime/compiler.h"

#include <algorithm>
#include <cstdio>

#include "runtime/expressions.h"

using namespace TRELVO;

namespace {

// `format` must take one string and one integer, in that order, as in "%s[%i]". A result that does
// not fit the buffer is cut to 1023 characters rather than failing.
std::string formatName(const char* format, const std::string& node, int32_t index) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, format, node.c_str(), int(index));
    return buffer;
}

std::string formatName(const std::string& node, const std::string& field) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s.%s", node.c_str(), field.c_str());
    return buffer;
}

// The test for an empty type comes first, so callers can pass the type of any expression or symbol
// without checking it themselves.
bool hasBase(const type_t& type, const type_t& base) { return !type.empty() && type.getBase() == base; }

bool isClockConstraint(const expression_t& e) {
    return hasBase(e.getType(), INVARIANT) || hasBase(e.getType(), GUARD);
}

bool isReference(const type_t& type) { return !type.empty() && type.hasPrefix(PREFIX_REFERENCE); }


// Plain operators and their compound assignments share one instruction. MINUS, NEQ, GE and GT are
// absent because compile() builds them from Uminus with Plus, and from Eq, Lt and Le followed by
// Not; asking for one of them here throws Bug.
Op binaryOp(int32_t kind) {
    switch (kind) {
        case PLUS: case ASSPLUS: return Op::Plus;
        case MULT: case ASSMULT: return Op::Mult;
        case DIV: case ASSDIV: return Op::Div;
        case MOD: case ASSMOD: return Op::Mod;
        case BIT_AND: case ASSAND: return Op::Band;
        case BIT_OR: case ASSOR: return Op::Bor;
        case BIT_XOR: case ASSXOR: return Op::Bxor;
        case BIT_LSHIFT: case ASSLSHIFT: return Op::Blsh;
        case BIT_RSHIFT: case ASSRSHIFT: return Op::Brsh;
        case MIN: return Op::Min;
        case MAX: return Op::Max;
        case LT: return Op::Lt;
        case LE: return Op::Le;
        case EQ: return Op::Eq;
        default: throw Bug("No instruction for operator %d", int(kind));
    }
}

}  // namespace

Compiler::Compiler(base::Ref<Program> program, base::Ref<VariableTable> variables,
                   const Interpreter& interpreter, Variable* scope)
    : program_(std::move(program)), variables_(std::move(variables)), scope_(scope),
      interpreter_(interpreter) {}

// An empty expression leaves the current line as it was, so callers may pass an absent condition.
void Compiler::lineOf(const expression_t& e) {
    if (!e.empty()) line_ = e.getPosition().first_line;
}

// Searches the direct children of the scope, then those of each enclosing scope, so the innermost
// match wins. Symbols are compared, not names, so equal names in different scopes are not
// confused. The result is null when no scope holds the symbol.
Variable* Compiler::find(Variable* scope, const symbol_t& symbol) {
    for (Variable* frame = scope; frame != nullptr; frame = frame->getParent())
        for (Variable* child : frame->getChildren())
            if (child->getSymbol() == symbol) return child;
    return nullptr;
}

// Emits a jump with a placeholder target and returns the index of its operand word, one past the
// opcode. The caller must hand that index to patchHere() once the target is reached, or the jump
// keeps target 0.
int32_t Compiler::jumpForward(Op op) { return emit(op, 0) + 1; }

// The target becomes the current end of the program. Taking it through label() also marks the
// place, so instructions emitted next are not folded with those before it.
void Compiler::patchHere(int32_t operandIndex) { program_->word(operandIndex) = program_->label(); }

// Call this once the code beginning at `start` is complete, since the need is computed from the
// emitted words. A need equal to STACK_WORDS is already refused.
void Compiler::checkStack(int32_t start, bool function) const {
    if (program_->stackNeed(start, function) >= Program::STACK_WORDS)
        throw CompileError("Expression at line %d is nested too deeply to be evaluated",
                           int(program_->line(start)));
}

// For callers that need a number on the stack: if compile() left a variable id, it is replaced by
// the variable's value.
void Compiler::compileValue(const expression_t& e) {
    if (compile(e)) emit(Op::Loadvar);
}

// Emits code that leaves exactly one word on the stack and tells what that word is: true for the
// id of a variable, false for a plain value. Callers must respect the answer, either loading
// through the id or using it as a target; mixing them up would treat an id as a number.
bool Compiler::compile(const expression_t& e) {
    if (e.empty()) throw CompileError("Cannot build expression");
    const int32_t kind = e.getKind();
    // A disjunction of clock tests is compiled like any other, so that the
    // guards the type checker accepts with "||" compile too.
    if (kind != AND && kind != OR && isClockConstraint(e)) {
        compileClockTest(e);
        return false;
    }
    switch (kind) {
        case PLUS: case MULT: case DIV: case MOD: case BIT_AND: case BIT_OR: case BIT_XOR:
        case BIT_LSHIFT: case BIT_RSHIFT: case MIN: case MAX: case LT: case LE: case EQ:
            compileValue(e[0]);
            compileValue(e[1]);
            emit(binaryOp(kind));
            return false;
        case MINUS:
            // There is no subtract instruction, so the right side is negated and added: 7 - 3 runs
            // as 7 + (-3).
            compileValue(e[0]);
            compileValue(e[1]);
            emit(Op::Uminus);
            emit(Op::Plus);
            return false;
        case NEQ: case GE: case GT:
            compileValue(e[0]);
            compileValue(e[1]);
            // The complementary test is emitted and then inverted: a >= b becomes !(a < b), and a
            // > b becomes !(a <= b).
            emit(kind == NEQ ? Op::Eq : kind == GE ? Op::Lt : Op::Le);
            emit(Op::Not);
            return false;
        case AND: {
            compileValue(e[0]);
            // Jmpz consumes the copy. If the left side is 0, the original 0 stays as the result
            // and the right side is skipped; otherwise And combines both values. Either path
            // leaves one word.
            emit(Op::Copy);
            const int32_t skip = jumpForward(Op::Jmpz);
            compileValue(e[1]);
            emit(Op::And);
            patchHere(skip);
            return false;
        }
        case OR: {
            compileValue(e[0]);
            // Computed as !(!a && !b), which gives the short cut with the same Jmpz. With a = 1
            // the inverted 0 jumps straight to the last Not, giving 1 without evaluating b. With a
            // = 0 and b = 5 the And yields 0 and the last Not gives 1.
            emit(Op::Not);
            emit(Op::Copy);
            const int32_t skip = jumpForward(Op::Jmpz);
            compileValue(e[1]);
            emit(Op::Not);
            emit(Op::And);
            patchHere(skip);
            emit(Op::Not);
            return false;
        }
        case NOT:
            compileValue(e[0]);
            emit(Op::Not);
            return false;
        case UNARY_MINUS:
            compileValue(e[0]);
            emit(Op::Uminus);
            return false;
        case IDENTIFIER: {
            Variable* variable = lookup(e.getSymbol());
            if (variable == nullptr)
                throw CompileError("Cannot build expression: %s has no variable",
                                   e.getSymbol().empty() ? "?" : e.getSymbol().getName().c_str());
            emit(Op::Push, variable->getId());
            // A reference variable stores the id of the variable it is bound to. Loading it once
            // gives that id, so the result is still an id and the caller works on the target.
            if (isReference(e.getType())) emit(Op::Loadvar);
            return true;
        }
        case CONSTANT:
            emit(Op::Push, e.getValue());
            return false;
        case INDEX:
            // The left side must leave an id, because Array replaces an id and an index by the id
            // of that child. The bool from compile() is not looked at here.
            compile(e[0]);
            compileValue(e[1]);
            emit(Op::Array);
            return true;
        case DOT:
            compile(e[0]);
            // The value of a DOT expression is the position of the field, which matches the child
            // order because records are allocated field by field in frame order.
            emit(Op::Push, e.getValue());
            emit(Op::Array);
            if (isReference(e.getType())) emit(Op::Loadvar);
            return true;
        case ASSIGN: {
            compile(e[0]);
            const type_t target = e[0].getType();
            if (hasBase(target, INT) || hasBase(target, CLOCK)) {
                compileValue(e[1]);
            } else if (hasBase(target, BOOL)) {
                compileValue(e[1]);
                // Two Nots turn any non-zero value into 1, so a bool variable receives only 0 or
                // 1: 5 becomes 0, then 1.
                emit(Op::Not);
                emit(Op::Not);
            } else if (hasBase(target, RECORD)) {
                // A record is copied from variable to variable, so the right side must leave an id
                // as well; a plain value cannot supply the fields.
                if (!compile(e[1])) throw CompileError("Not supported");
                emit(Op::AssignN);
                return true;
            } else {
                throw CompileError("Not supported");
            }
            // Assign consumes the value but leaves the target's id, which is why an assignment can
            // itself be used as a variable and why statements end with a Pop.
            emit(Op::Assign);
            return true;
        }
        case ASSPLUS: case ASSMINUS:
            compile(e[0]);
            compileValue(e[1]);
            if (kind == ASSMINUS) emit(Op::Uminus);
            emit(Op::Increment);
            return true;
        case ASSDIV: case ASSMOD: case ASSMULT: case ASSAND: case ASSOR: case ASSXOR:
        case ASSLSHIFT: case ASSRSHIFT:
            compile(e[0]);
            // The id is duplicated so that one copy is loaded as the old value while the other
            // remains as the target. The left side is thus evaluated once, even if its index has
            // side effects.
            emit(Op::Copy);
            emit(Op::Loadvar);
            compileValue(e[1]);
            emit(binaryOp(kind));
            if (hasBase(e[0].getType(), BOOL)) {
                emit(Op::Not);
                emit(Op::Not);
            }
            emit(Op::Assign);
            return true;
        case POSTINCREMENT: case POSTDECREMENT:
            compile(e[0]);
            // The old value must survive below the update. The stack goes from id to (id, old),
            // after Swap to (old, id), then to (old, id, new); Assign leaves (old, id) and Pop
            // leaves old, a plain value.
            emit(Op::Copy);
            emit(Op::Loadvar);
            emit(Op::Swap);
            emit(Op::Copy);
            emit(Op::Loadvar);
            emit(Op::Push, kind == POSTINCREMENT ? 1 : -1);
            emit(Op::Plus);
            emit(Op::Assign);
            emit(Op::Pop);
            return false;
        case PREINCREMENT: case PREDECREMENT:
            compile(e[0]);
            emit(Op::Copy);
            emit(Op::Loadvar);
            emit(Op::Push, kind == PREINCREMENT ? 1 : -1);
            emit(Op::Plus);
            emit(Op::Assign);
            return true;
        case INLINEIF:
            return compileInlineIf(e);
        case COMMA:
            compile(e[0]);
            // The left side is run for its effects only. Its word must be dropped, or the
            // expression would leave two words instead of one.
            emit(Op::Pop);
            return compile(e[1]);
        case SYNC:
            compile(e[0]);
            emit(Op::Loadvar);
            // Both directions of a channel share the loaded value, told apart by sign: a value of
            // 4 stays 4 for a send and becomes -4 for a receive.
            if (e.getValue() == SYNC_RECEIVE) emit(Op::Uminus);
            return false;
        case FUNCALL:
            compileCall(e);
            return false;
        default:
            throw CompileError("Cannot build expression");
    }
}

// Both branches must leave the same kind of word, because the caller gets one answer for the whole
// expression. If both leave ids, the result is an id and can be assigned to or bound to a
// reference; if only one does, that branch gets a Loadvar and the result is a value.
bool Compiler::compileInlineIf(const expression_t& e) {
    compileValue(e[0]);
    const int32_t toElse = jumpForward(Op::Jmpz);
    const bool first = compile(e[1]);
    // Whether the first branch needs a Loadvar is known only after the second is compiled, so room
    // is kept for the longest ending, "loadvar, jmp, target". The words are filled in below.
    const int32_t reserved = program_->reserve(3);
    patchHere(toElse);
    const bool second = compile(e[2]);
    bool result = first;
    if (first && !second) {
        program_->word(reserved) = int32_t(Op::Loadvar);
        program_->word(reserved + 1) = int32_t(Op::Jmp);
        result = false;
    } else {
        if (!first && second) {
            emit(Op::Loadvar);
            result = false;
        }
        program_->word(reserved) = int32_t(Op::Jmp);
        // Without a Loadvar the ending takes two words, "jmp, target", and the third is padded
        // with Nop.
        program_->word(reserved + 2) = int32_t(Op::Nop);
    }
    const int32_t end = program_->label();
    // The jump target sits one word later when a Loadvar precedes the Jmp.
    program_->word(first && !second ? reserved + 2 : reserved + 1) = end;
    return result;
}

// Stores the arguments in the callee's parameter variables, then calls. The function's id stays at
// the bottom of the stack throughout: each argument copies it to find its parameter, and the final
// Loadvar turns it into the entry address that compileFunction() stored as its value.
void Compiler::compileCall(const expression_t& e) {
    const expression_t& callee = e[0];
    const frame_t parameters = callee.getType().empty() ? frame_t() : callee.getType().getFrame();
    if (!compile(callee)) throw CompileError("Cannot build expression");
    for (uint32_t i = 1; i < e.getSize(); ++i) {
        const symbol_t parameter = parameters.empty() ? symbol_t() : parameters[int32_t(i - 1)];
        if (parameter.empty()) throw CompileError("Cannot build expression");
        emit(Op::Copy);
        // Parameter i - 1 is child i - 1 of the function's variable, so e[1] goes to child 0. This
        // relies on the body's block allocating its frame, parameters included, in order and
        // before anything else.
        emit(Op::Push, int32_t(i - 1));
        emit(Op::Array);
        const bool id = compile(e[i]);
        if (isReference(parameter.getType())) {
            if (!id) {
                // The value lives in a temporary whose id the parameter receives.
                Variable* temporary = variables_->addStatic(nullptr, symbol_t(), "", INT32_MIN, INT32_MAX);
                emit(Op::Push, temporary->getId());
                // At this point the stack holds parameter, value, temporary. Swap puts the value
                // on top, the first Assign stores it and leaves the temporary's id, and the Assign
                // after the block binds the parameter to that id.
                emit(Op::Swap);
                emit(Op::Assign);
            }
            emit(Op::Assign);
        } else {
            // By-value arguments that are variables are copied with AssignN, which also covers
            // records; plain values need only Assign.
            emit(id ? Op::AssignN : Op::Assign);
        }
        emit(Op::Pop);
    }
    emit(Op::Loadvar);
    emit(Op::Call);
}

// Sorts the terms of a comparison so that it reads x - y ~ c. Clocks go to x or y by sign and
// integer terms move to the other side, collected in c. For x + 2 <= y + 5, c starts as -2 and
// becomes -2 + 5, giving x - y <= 3. The left operand is passed with positive = true, the right
// one with false.
void Compiler::splitSides(Sides& parts, const expression_t& e, bool positive) {
    if (e.empty()) return;
    const type_t type = e.getType();
    // Tested before the operator, so a purely integer subtree such as n * 2 + 1 is moved whole
    // instead of being taken apart.
    if (hasBase(type, INT) || hasBase(type, BOOL)) {
        const position_t at = e.getPosition();
        if (parts.c.empty())
            parts.c = positive ? expression_t::makeUnary(at, UNARY_MINUS, e, INT) : e;
        else
            parts.c = expression_t::makeBinary(at, positive ? MINUS : PLUS, parts.c, e, INT);
        return;
    }
    switch (e.getKind()) {
        case PLUS:
            splitSides(parts, e[0], positive);
            splitSides(parts, e[1], positive);
            break;
        case MINUS:
            splitSides(parts, e[0], positive);
            splitSides(parts, e[1], !positive);
            break;
        default:
            (positive ? parts.x : parts.y) = e;
    }
}

// Emits one upper bound, i - j <= c, or < when strict. With `swap` the clocks change places and
// the bound is negated, which expresses a lower bound: x >= 5 becomes 0 - x <= -5.
void Compiler::clockTest(const Sides& sides, bool swap, bool strict) {
    const expression_t& i = swap ? sides.y : sides.x;
    const expression_t& j = swap ? sides.x : sides.y;
    for (const expression_t* clock : {&i, &j}) {
        if (clock->empty())
            emit(Op::Push, 0);
        else
            compile(*clock);
    }
    if (sides.c.empty()) {
        emit(Op::Push, 0);
    } else {
        compileValue(sides.c);
        if (swap) emit(Op::Uminus);
    }
    emit(Op::Cexpr, strict ? 1 : 0);
}

void Compiler::compileClockTest(const expression_t& e) {
    const int32_t kind = e.getKind();
    if (kind != LT && kind != LE && kind != GE && kind != GT && kind != EQ)
        throw CompileError("Cannot normalise %s", e.toString().c_str());
    Sides sides;
    splitSides(sides, e[0], true);
    splitSides(sides, e[1], false);
    switch (kind) {
        case LT: case LE: clockTest(sides, false, kind == LT); break;
        case GE: case GT: clockTest(sides, true, kind == GT); break;
        // Equality needs both directions: x == 5 is emitted as x <= 5 and 0 - x <= -5, joined by
        // And.
        default:
            clockTest(sides, false, false);
            clockTest(sides, true, false);
            emit(Op::And);
    }
}

// The program may end with either an id or a value on the stack; use makeValueProgram() when the
// result is read as a number. Taking the start from label() keeps the new code from being folded
// into whatever was emitted before it.
base::Ref<ProgramExpression> Compiler::makeProgram(const expression_t& e) {
    const int32_t start = program_->label();
    lineOf(e);
    compile(e);
    emit(Op::Halt);
    checkStack(start, false);
    return base::Ref<ProgramExpression>(new ProgramExpression(program_, start));
}

base::Ref<ProgramExpression> Compiler::makeValueProgram(const expression_t& e) {
    const int32_t start = program_->label();
    lineOf(e);
    compileValue(e);
    emit(Op::Halt);
    checkStack(start, false);
    return base::Ref<ProgramExpression>(new ProgramExpression(program_, start));
}

// ---- variables of functions and initialisation

Variable* Compiler::allocateLocal(Variable* parent, const type_t& type, const std::string& name,
                                  const symbol_t& symbol) {
    // Tested before the array and record cases, so a reference to a whole array takes a single
    // slot. The range is that of a non-negative id.
    if (isReference(type)) return variables_->addStatic(parent, symbol, name, 0, 0x7FFFFFFF);
    if (hasBase(type, ARRAY)) {
        // Arrays and records get a node that only groups their children. Element i becomes child
        // i, which is what the Array instruction indexes; elements carry no symbol and are reached
        // through the node.
        Variable* node = variables_->addConstant(parent, symbol, 0);
        const int32_t size = checkedArraySize(type, interpreter_, variables_->size(), name);
        for (int32_t i = 0; i < size; ++i)
            allocateLocal(node, type.getSub(), formatName("%s[%i]", name, i), symbol_t());
        return node;
    }
    if (hasBase(type, RECORD)) {
        Variable* node = variables_->addConstant(parent, symbol, 0);
        const frame_t fields = type.getFrame();
        for (int32_t i = 0; i < fields.getSize(); ++i)
            allocateLocal(node, fields[i].getType(), formatName(name, fields[i].getName()), fields[i]);
        return node;
    }
    if (hasBase(type, INT)) {
        const range_t range = interpreter_.evaluateRange(type.getRange());
        // An empty range is widened to its lower bound, so [5,2] is stored as [5,5] and the limits
        // are never reversed.
        return variables_->addStatic(parent, symbol, name, range.lower, std::max(range.lower, range.upper));
    }
    if (hasBase(type, BOOL)) return variables_->addStatic(parent, symbol, name, 0, 1);
    // A type name declared in a body keeps the children aligned with the frame.
    if (hasBase(type, NTYPE)) return variables_->addConstant(parent, symbol, 0);
    throw CompileError("Invalid variable type");
}

// A LIST is matched to the variable's children by position, recursively, so nested lists fill
// nested arrays and records. A list longer than the children is refused before indexing past them.
void Compiler::initialise(Variable* variable, const expression_t& e) {
    if (e.getKind() == LIST) {
        const auto& children = variable->getChildren();
        if (children.size() < e.getSize()) throw CompileError("Initialiser does not fit its variable");
        for (uint32_t i = 0; i < e.getSize(); ++i) initialise(children[i], e[i]);
        return;
    }
    emit(Op::Push, variable->getId());
    emit(compile(e) ? Op::AssignN : Op::Assign);
    emit(Op::Pop);
}

void Compiler::initialiseDefault(Variable* variable, const type_t& type) {
    if (hasBase(type, INT) || hasBase(type, BOOL)) {
        int32_t value = 0;
        if (hasBase(type, INT)) {
            const range_t range = interpreter_.evaluateRange(type.getRange());
            // Zero is the default unless the range excludes it, in which case the lower bound is
            // used: [3,7] starts at 3, [-5,-1] at -5.
            if (!range.contains(0)) value = range.lower;
        }
        emit(Op::Push, variable->getId());
        emit(Op::Push, value);
        emit(Op::Assign);
        emit(Op::Pop);
    } else if (hasBase(type, RECORD)) {
        const frame_t fields = type.getFrame();
        const auto& children = variable->getChildren();
        for (int32_t i = 0; i < fields.getSize() && size_t(i) < children.size(); ++i)
            initialiseDefault(children[size_t(i)], fields[i].getType());
    } else if (hasBase(type, ARRAY)) {
        for (Variable* child : variable->getChildren()) initialiseDefault(child, type.getSub());
    }
}

// ---- functions

void Compiler::compileFunction(const function_t& function) {
    const int32_t entry = program_->label();
    // The function's variable holds its entry address and becomes the parent of its parameters and
    // locals. It is created before the body is compiled because the body allocates into it.
    Variable* variable = variables_->addConstant(scope_, function.symbol, entry);
    Variable* const outer = scope_;
    scope_ = variable;
    try {
        if (function.body) function.body->accept(*this);
    } catch (...) {
        // The scope is put back on failure too, so a compile error in a body does not leave later
        // lookups starting inside this function.
        scope_ = outer;
        throw;
    }
    scope_ = outer;
    program_->label();
    const type_t type = function.symbol.getType();
    if (type.empty() || type.getSub().empty() || hasBase(type.getSub(), VOID_TYPE)) {
        // A void function still returns a word, because a call always leaves one that the
        // surrounding expression or statement consumes.
        emit(Op::Push, 0);
        emit(Op::Return);
    } else {
        // Reached only when some path of the body ends without "return".
        emit(Op::NoReturn, variable->getId());
    }
    // Registered after the closing instructions so that the recorded range includes them.
    program_->addFunction(entry, program_->size(), variable);
    checkStack(entry, true);
}

// ---- statements

int Compiler::visitEmptyStatement(EmptyStatement*) { return 0; }

int Compiler::visitExprStatement(ExprStatement* stat) {
    lineOf(stat->expr);
    compile(stat->expr);
    emit(Op::Pop);
    return 0;
}

int Compiler::visitForStatement(ForStatement* stat) {
    if (!stat->init.empty()) {
        lineOf(stat->init);
        compile(stat->init);
        emit(Op::Pop);
    }
    const int32_t loop = program_->label();
    // Stays -1 when the loop has no condition; there is then no exit jump to patch.
    int32_t exit = -1;
    if (!stat->cond.empty()) {
        lineOf(stat->cond);
        compileValue(stat->cond);
        exit = jumpForward(Op::Jmpz);
    }
    stat->stat->accept(*this);
    program_->label();
    if (!stat->step.empty()) {
        lineOf(stat->step);
        compile(stat->step);
        emit(Op::Pop);
    }
    lineOf(stat->cond);  // a loop that runs out of steps is named by its head
    emit(Op::Jmp, loop);
    if (exit >= 0) patchHere(exit);
    program_->label();
    return 0;
}

int Compiler::visitIterationStatement(IterationStatement* stat) {
    const type_t type = stat->symbol.getType();
    if (!hasBase(type, INT))
        throw CompileError(
            "Compiler::visitIterationStatement(): Iterations only supported for INTs at this moment!");
    const range_t range = interpreter_.evaluateRange(type.getRange());
    // An empty range runs the body zero times. It must be caught here, since the loop below tests
    // for the end only after the body.
    if (range.upper < range.lower) return 0;
    Variable* variable = allocateLocal(scope_, type, stat->symbol.getName(), stat->symbol);
    lineOf(type.getRange().first);
    initialise(variable, type.getRange().first);
    // The variable's id is on the stack each time the loop start is reached: pushed here for the
    // first round and left by Increment for the later ones. The Loadvar after the body consumes
    // it, so nothing remains on exit.
    emit(Op::Push, variable->getId());
    const int32_t loop = program_->label();
    stat->stat->accept(*this);
    program_->label();
    emit(Op::Loadvar);
    // Adding the negated upper bound gives 0 exactly in the last round: for [0,3], 3 + (-3) leaves
    // the loop. Leaving before the increment keeps the variable within its range. The unsigned
    // negation avoids signed overflow when the bound is INT32_MIN.
    emit(Op::Push, int32_t(0u - uint32_t(range.upper)));
    emit(Op::Plus);
    const int32_t exit = jumpForward(Op::Jmpz);
    emit(Op::Push, variable->getId());
    emit(Op::Push, 1);
    emit(Op::Increment);
    emit(Op::Jmp, loop);
    patchHere(exit);
    return 0;
}

int Compiler::visitWhileStatement(WhileStatement* stat) {
    const int32_t loop = program_->label();
    lineOf(stat->cond);
    compileValue(stat->cond);
    const int32_t exit = jumpForward(Op::Jmpz);
    stat->stat->accept(*this);
    lineOf(stat->cond);  // a loop that runs out of steps is named by its head
    emit(Op::Jmp, loop);
    patchHere(exit);
    return 0;
}

int Compiler::visitDoWhileStatement(DoWhileStatement* stat) {
    const int32_t loop = program_->label();
    stat->stat->accept(*this);
    program_->label();
    lineOf(stat->cond);
    compileValue(stat->cond);
    // Jmpz jumps on 0, so the condition is inverted to go back while it holds.
    emit(Op::Not);
    emit(Op::Jmpz, loop);
    program_->label();
    return 0;
}

int Compiler::visitBlockStatement(BlockStatement* stat) {
    const frame_t frame = stat->getFrame();
    for (int32_t i = 0; i < frame.getSize(); ++i) {
        const symbol_t symbol = frame[i];
        // Allocation and initialisation alternate, so an initialiser can use the symbols declared
        // before it in the block. Its code is part of the body, so locals are set again on every
        // entry.
        Variable* variable = allocateLocal(scope_, symbol.getType(), symbol.getName(), symbol);
        const type_t type = symbol.getType();
        // Parameters carry no user data; declared variables their variable_t.
        auto* declared = static_cast<variable_t*>(symbol.getData());
        // Parameters must be skipped: the caller has already stored their arguments, and a default
        // here would overwrite them.
        if (declared == nullptr || hasBase(type, NTYPE)) continue;
        if (declared->expr.empty()) {
            initialiseDefault(variable, type);
        } else {
            lineOf(declared->expr);
            initialise(variable, declared->expr);
        }
    }
    for (auto& statement : *stat) statement->accept(*this);
    return 0;
}

// These statements stop the compilation of the whole function; compileFunction() restores its
// scope and passes the error on.
int Compiler::visitSwitchStatement(SwitchStatement*) { throw CompileError("Not implemented"); }
int Compiler::visitCaseStatement(CaseStatement*) { throw CompileError("Not implemented"); }
int Compiler::visitDefaultStatement(DefaultStatement*) { throw CompileError("Not implemented"); }
int Compiler::visitBreakStatement(BreakStatement*) { throw CompileError("Not implemented"); }
int Compiler::visitContinueStatement(ContinueStatement*) { throw CompileError("Not implemented"); }

int Compiler::visitIfStatement(IfStatement* stat) {
    lineOf(stat->cond);
    compileValue(stat->cond);
    const int32_t toElse = jumpForward(Op::Jmpz);
    stat->trueCase->accept(*this);
    if (stat->falseCase) {
        // The true case must jump over the else part, whose start is also the target of the failed
        // condition.
        const int32_t toEnd = jumpForward(Op::Jmp);
        patchHere(toElse);
        stat->falseCase->accept(*this);
        patchHere(toEnd);
    } else {
        patchHere(toElse);
    }
    return 0;
}

int Compiler::visitReturnStatement(ReturnStatement* stat) {
    if (stat->value.empty()) {
        // Pushes 0 so that the caller finds one word, as with a returned value.
        emit(Op::Push, 0);
    } else {
        lineOf(stat->value);
        compileValue(stat->value);
    }
    emit(Op::Return);
    return 0;
}

base::Ref<Expression> Compiler::makeExpression(const expression_t& e) {
    // A literal needs no byte code and uses a shared constant object. An empty expression goes on
    // to compile(), which throws.
    if (!e.empty() && e.getKind() == CONSTANT) return sharedConstant(e.getValue());
    return makeValueProgram(e);
}

int32_t checkedArraySize(const TRELVO::type_t& type, const TRELVO::Interpreter& interpreter, int32_t used,
                         const std::string& name) {
    const int32_t size = interpreter.evaluate(type.getArraySize());
    // Each dimension multiplies, and the inner arrays are variables too; stop
    // as soon as the count is too large.
    int64_t level = size;
    // Counts the variables of all dimensions, not just the innermost elements: for [3][4], level
    // goes 3, 12 and count 3, 15, that is 3 inner arrays plus 12 elements. The loop also ends on a
    // negative product.
    int64_t count = size;
    for (TRELVO::type_t sub = type.getSub(); level >= 0 && count <= MAX_ARRAY_SIZE && hasBase(sub, TRELVO::ARRAY);
         sub = sub.getSub()) {
        level *= interpreter.evaluate(sub.getArraySize());
        count += level;
    }
    // The limit applies to the whole table, so the `used` variables reduce what an array may add.
    // Only the outermost size is returned; allocateLocal() calls this again for each inner array.
    if (size < 0 || level < 0 || count > MAX_ARRAY_SIZE - used)
        throw CompileError("Array %s is too large", name.c_str());
    return size;
}
