// Expression construction. Types given here are provisional (the identifier's
// own type, or what the operator passes through); the type checker computes
// the real ones.
#include "frontend/expression_builder.h"

#include <cstdarg>

namespace TRELVO {

// Name lookup starts in the system's global frame.
ExpressionBuilder::ExpressionBuilder(TimedAutomataSystem& system)
    : system(system), frame(system.getGlobals().frame) {}

expression_t ExpressionBuilder::placeholder() const {
    return expression_t::makeConstant(position, 0);
}

// Every fragment enters the stack here, so no tree deeper than maxDepth is stored by this route. A
// refused tree is replaced by a constant 0 even when its error is not repeated, which keeps one
// fragment per operand for the calls that follow.
void ExpressionBuilder::push(expression_t expression) {
    if (expression.getDepth() > maxDepth) {
        // A long chain keeps growing from the same start: one report is enough.
        position_t at = expression.getPosition();
        if (at.first_line != tooDeepAt.first_line || at.first_column != tooDeepAt.first_column)
            report("Expression is nested too deeply");
        tooDeepAt = at;
        expression = placeholder();
    }
    fragments.push_back(std::move(expression));
}

expression_t ExpressionBuilder::pop() {
    if (fragments.empty()) return placeholder();
    expression_t top = std::move(fragments.back());
    fragments.pop_back();
    return top;
}

// Returns a handle without removing anything. With three fragments, depth 0 reads index 2 and
// depth 2 reads index 0; depth 3 yields the placeholder.
expression_t ExpressionBuilder::fragment(size_t depth) const {
    if (depth >= fragments.size()) return placeholder();
    return fragments[fragments.size() - 1 - depth];
}

void ExpressionBuilder::report(const char* format, ...) {
    if (!errors) return;
    va_list args;
    va_start(args, format);
    std::string message = base::formatMessageV(format, args);
    va_end(args);
    // The finished text is passed as an argument, not as the format, because it can hold percent
    // signs, for instance from a printed expression.
    errors->reportError("%s", message.c_str());
}

bool ExpressionBuilder::isType(const char* name) {
    symbol_t symbol;
    return frame.resolve(name, symbol) && symbol.getType().getBase() == NTYPE;
}

void ExpressionBuilder::exprFalse() { push(expression_t::makeConstant(position, 0)); }
void ExpressionBuilder::exprTrue() { push(expression_t::makeConstant(position, 1)); }
void ExpressionBuilder::exprNar(int32_t number) {
    push(expression_t::makeConstant(position, number));
}

// Both failures leave exactly one fragment behind before throwing: a constant 0 for an unknown
// name, the identifier itself for an unsuitable type. A caller that catches the exception can
// therefore go on with a balanced stack.
void ExpressionBuilder::exprId(const char* name) {
    symbol_t symbol;
    if (!frame.resolve(name, symbol)) {
        exprFalse();
        throw TypeException("Unknown identifier: %s", name);
    }
    push(expression_t::makeIdentifier(position, symbol));
    type_t base = symbol.getType().getBase();
    if (base != INT && base != BOOL && base != ARRAY && base != CLOCK && base != CHANNEL &&
        base != RECORD && base != PROCESS && base != VOID_TYPE) {
        throw TypeException("Identifier of this type cannot be referenced in an expression");
    }
}

void ExpressionBuilder::exprCallBegin(const char* name) {
    symbol_t symbol;
    bool found = frame.resolve(name, symbol);
    // An unknown callee is still pushed, as an identifier with an empty symbol. exprCallEnd
    // recognises that empty symbol and drops the whole call.
    push(expression_t::makeIdentifier(position, found ? symbol : symbol_t()));
    if (!found) throw TypeException("Unknown identifier: %s", name);
}

void ExpressionBuilder::exprArg(uint32_t) {}

// The callee lies below its arguments. With two arguments, fragment(2) is the callee and the last
// three entries become the FUNCALL list, callee first.
void ExpressionBuilder::exprCallEnd(uint32_t argumentCount) {
    size_t n = argumentCount;
    expression_t callee = fragment(n);
    // After error recovery the entry there need not be the callee at all.
    if (fragments.size() < n + 1 || callee.getKind() != IDENTIFIER ||
        callee.getSymbol().empty()) {
        // Removes the slots of the callee and all arguments, then leaves a single constant 0 as
        // the result of the call. pop() tolerates a stack that is shorter than that.
        for (size_t i = 0; i <= n; ++i) pop();
        push(placeholder());
        return;
    }
    type_t calleeType = callee.getType();
    // A callee that is not a function still forms a call, with VOID_TYPE as its result.
    type_t result = calleeType.getBase() == FUNCTION ? calleeType.getSub() : VOID_TYPE;
    std::vector<expression_t> list(fragments.end() - static_cast<std::ptrdiff_t>(n + 1),
                                   fragments.end());
    fragments.resize(fragments.size() - (n + 1));
    push(expression_t::makeNary(position, FUNCALL, list, result));
}

void ExpressionBuilder::exprArray() {
    expression_t index = pop();
    expression_t array = pop();
    type_t arrayType = array.getType();
    type_t element = arrayType.getBase() == ARRAY ? arrayType.getSub() : UNKNOWN;
    push(expression_t::makeBinary(position, INDEX, array, index, element));
}

namespace {
expression_t unaryKeepingType(const position_t& position, kind_t kind, expression_t e) {
    // The type is read before the handle is moved from. Reading it within the call could meet an
    // already emptied e, since argument evaluation order is not fixed.
    type_t type = e.getType();
    return expression_t::makeUnary(position, kind, std::move(e), std::move(type));
}
}  // namespace

void ExpressionBuilder::exprPostIncrement() { push(unaryKeepingType(position, POSTINCREMENT, pop())); }
void ExpressionBuilder::exprPreIncrement() { push(unaryKeepingType(position, PREINCREMENT, pop())); }
void ExpressionBuilder::exprPostDecrement() { push(unaryKeepingType(position, POSTDECREMENT, pop())); }
void ExpressionBuilder::exprPreDecrement() { push(unaryKeepingType(position, PREDECREMENT, pop())); }

void ExpressionBuilder::exprUnary(kind_t kind) {
    // Unary plus has no node of its own; its operand simply stays on top of the stack.
    if (kind == PLUS) return;
    expression_t e = pop();
    push(expression_t::makeUnary(position, kind == MINUS ? UNARY_MINUS : kind, e, UNKNOWN));
}

void ExpressionBuilder::exprBinary(kind_t kind) {
    // Operands were pushed left to right, so the right one comes off first. Swapping the two pops
    // would turn a - b into b - a.
    expression_t b = pop();
    expression_t a = pop();
    push(expression_t::makeBinary(position, kind, a, b, UNKNOWN));
}

void ExpressionBuilder::exprAssignment(kind_t kind) {
    expression_t right = pop();
    expression_t left = pop();
    type_t type = left.getType();
    push(expression_t::makeBinary(position, kind, left, right, type));
}

void ExpressionBuilder::exprInlineIf() {
    expression_t c = pop();
    expression_t b = pop();
    expression_t a = pop();
    // The type of the first alternative stands for the whole conditional.
    type_t type = b.getType();
    push(expression_t::makeTernary(position, INLINEIF, a, b, c, type));
}

void ExpressionBuilder::exprComma() {
    expression_t b = pop();
    expression_t a = pop();
    type_t type = b.getType();
    push(expression_t::makeBinary(position, COMMA, a, b, type));
}

void ExpressionBuilder::exprDot(const char* name) {
    expression_t e = pop();
    type_t type = e.getType();
    type_t base = type.getBase();
    if (base != RECORD && base != PROCESS) {
        // Field index -1 marks an unresolved member. The node still replaces its operand, so the
        // stack stays balanced, and Interpreter refuses to evaluate a negative field index.
        push(expression_t::makeDot(position, e, -1, UNKNOWN));
        report("This is not a structure");
        return;
    }
    int32_t index = type.getFrame().getIndexOf(name);
    if (index == -1) {
        report("%s has no member named %s", e.toString(true).c_str(), name);
        push(expression_t::makeDot(position, e, -1, UNKNOWN));
        return;
    }
    type_t member = type.getFrame()[index].getType();
    // A process's location used as a condition.
    if (member.getBase() == LOCATION) member = INT;
    push(expression_t::makeDot(position, e, index, member));
}

void ExpressionBuilder::exprDeadlock() { push(expression_t::makeDeadlock(position)); }

}  // namespace TRELVO
