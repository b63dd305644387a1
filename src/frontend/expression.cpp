// Expression bodies, printing, the symbol queries and constant arithmetic.
#include "frontend/expression.h"

#include <algorithm>

#include <climits>
#include <cstdio>

#include "frontend/system.h"

namespace TRELVO {

// Holds an expression tree as reference-counted nodes: an expression_t is a handle, and copying it
// shares the node. The make functions build nodes through body and wrap them in a handle; queries,
// comparison and printing then walk the children recursively. An empty handle is allowed
// throughout and answers with defaults. changesVariable builds on isReferenceTo, which finds what
// an lvalue denotes, and print uses precedences to place parentheses. The count is a plain int, so
// handles to one tree must not be copied or dropped by several threads at once.
struct expression_t::expression_data {
    // Starts at 0 because the handle constructor does the first increment; a fresh node has to be
    // wrapped in a handle to be freed.
    int count = 0;
    position_t position;
    kind_t kind = static_cast<kind_t>(-1);
    // Meaning depends on kind: the number of a CONSTANT, the field index of a DOT, the direction
    // of a SYNC, the number of children of a node from makeNary, otherwise 0.
    int32_t value = 0;
    // Set by makeIdentifier only; other nodes keep it empty.
    symbol_t symbol;
    type_t type;
    std::vector<expression_t> sub;
    uint32_t depth = 1;  // levels of the tree below and including this node
};

expression_t::expression_t(expression_data* d) : data(d) {
    if (data) ++data->count;
}
expression_t::expression_t(const expression_t& other) : data(other.data) {
    if (data) ++data->count;
}
// Deleting a node destroys its child handles, which may free their nodes in turn, so the recursion
// can go as deep as the tree.
expression_t::~expression_t() {
    if (data && --data->count == 0) delete data;
}

// An empty expression reports kind -1, which is also the value a node has before body fills it in.
kind_t expression_t::getKind() const { return data ? data->kind : static_cast<kind_t>(-1); }
int32_t expression_t::getValue() const { return data ? data->value : 0; }
type_t expression_t::getType() const { return data ? data->type : type_t(); }
// Changes the shared node, so every handle to it sees the new type; on an empty expression it does
// nothing.
void expression_t::setType(type_t type) {
    if (data) data->type = std::move(type);
}
position_t expression_t::getPosition() const { return data ? data->position : position_t(); }
uint32_t expression_t::getSize() const {
    return data ? static_cast<uint32_t>(data->sub.size()) : 0;
}

// An empty expression has size 0, so any index into it raises Bug too and data is not dereferenced
// when null.
expression_t& expression_t::operator[](uint32_t i) {
    if (i >= getSize()) throw Bug("sub-expression %u of an expression with %u", i, getSize());
    return data->sub[i];
}
const expression_t& expression_t::operator[](uint32_t i) const {
    if (i >= getSize()) throw Bug("sub-expression %u of an expression with %u", i, getSize());
    return data->sub[i];
}

uint32_t expression_t::getDepth() const { return data ? data->depth : 0; }

int expression_t::getPrecedence() const { return data ? precedenceOf(data->kind) : 0; }

// ---- construction

namespace {
// Returns a node with count 0, for the caller to wrap at once.
expression_t::expression_data* body(position_t position, kind_t kind, int32_t value, type_t type,
                                    std::vector<expression_t> sub) {
    auto* d = new expression_t::expression_data;
    d->position = position;
    d->kind = kind;
    d->value = value;
    d->type = std::move(type);
    d->sub = std::move(sub);
    // A leaf has depth 1, so a + b has 2 and (a + b) * c has max(2 + 1, 1 + 1) = 3. An empty child
    // counts 0 and adds nothing.
    for (const expression_t& e : d->sub) d->depth = std::max(d->depth, e.getDepth() + 1);
    return d;
}
}  // namespace

expression_t expression_t::makeConstant(position_t position, int32_t value) {
    return expression_t(body(position, CONSTANT, value, INT, {}));
}

expression_t expression_t::makeIdentifier(position_t position, symbol_t symbol) {
    // An empty symbol is accepted and gives the type UNKNOWN, so an unresolved name can still
    // stand in a tree.
    type_t type = symbol.empty() ? UNKNOWN : symbol.getType();
    auto* d = body(position, IDENTIFIER, 0, std::move(type), {});
    d->symbol = std::move(symbol);
    return expression_t(d);
}

expression_t expression_t::makeUnary(position_t position, kind_t kind, expression_t a,
                                     type_t type) {
    return expression_t(body(position, kind, 0, std::move(type), {std::move(a)}));
}

expression_t expression_t::makeBinary(position_t position, kind_t kind, expression_t a,
                                      expression_t b, type_t type) {
    return expression_t(body(position, kind, 0, std::move(type), {std::move(a), std::move(b)}));
}

expression_t expression_t::makeTernary(position_t position, kind_t kind, expression_t a,
                                       expression_t b, expression_t c, type_t type) {
    return expression_t(
        body(position, kind, 0, std::move(type), {std::move(a), std::move(b), std::move(c)}));
}

// The field is stored by index, not by name; fieldOf looks it up in the operand's type when
// needed.
expression_t expression_t::makeDot(position_t position, expression_t a, int32_t fieldIndex,
                                   type_t type) {
    return expression_t(body(position, DOT, fieldIndex, std::move(type), {std::move(a)}));
}

expression_t expression_t::makeSync(position_t position, expression_t a, int32_t syncKind) {
    return expression_t(body(position, SYNC, syncKind, type_t(), {std::move(a)}));
}

expression_t expression_t::makeDeadlock(position_t position) {
    return expression_t(body(position, DEADLOCK, 0, CONSTRAINT, {}));
}

expression_t expression_t::makeNary(position_t position, kind_t kind,
                                    const std::vector<expression_t>& list, type_t type) {
    return expression_t(
        body(position, kind, static_cast<int32_t>(list.size()), std::move(type), list));
}

// ---- symbol queries

namespace {
// Sub-expression i, or an empty expression when a node was built short.
const expression_t& child(const std::vector<expression_t>& sub, size_t i) {
    // Static because child returns a reference, which must outlive the call.
    static const expression_t none;
    return i < sub.size() ? sub[i] : none;
}

// Kinds whose result denotes their first operand, so symbol queries go on there. The postfix forms
// are left out, as they yield the old value and not the variable.
bool isLvalueOperatorKind(int32_t kind) {
    return isAssignment(kind) || kind == INDEX || kind == PREINCREMENT || kind == PREDECREMENT;
}

// The field a DOT selects, or an empty symbol when the index is not a field.
symbol_t fieldOf(const expression_t& dot) {
    return (dot.getSize() ? dot[0].getType() : type_t()).getFrame().getSymbol(dot.getValue());
}
}  // namespace

// Follows the tree to the one symbol the expression denotes: a[i] += 1 goes from the assignment to
// the INDEX to a, ignoring i. For a conditional this is the symbol of the first branch only;
// isReferenceTo looks at both.
symbol_t expression_t::getSymbol() const {
    if (!data) return symbol_t();
    switch (data->kind) {
        case IDENTIFIER:
            return data->symbol;
        case SYNC:
            return child(data->sub, 0).getSymbol();
        case INLINEIF:
        case COMMA:
            return child(data->sub, 1).getSymbol();
        case DOT:
            return fieldOf(*this);
        default:
            if (isLvalueOperatorKind(data->kind)) return child(data->sub, 0).getSymbol();
            return symbol_t();
    }
}

// Looks at every identifier in the tree, including indices and conditions, but not into the bodies
// of called functions.
bool expression_t::dependsOn(const std::set<symbol_t>& symbols) const {
    if (!data) return false;
    if (data->kind == IDENTIFIER && symbols.count(data->symbol)) return true;
    for (const expression_t& e : data->sub)
        if (e.dependsOn(symbols)) return true;
    return false;
}

// Asks whether the expression may denote one of the symbols, not whether it reads them: a[i]
// refers to a but not to i.
bool expression_t::isReferenceTo(const std::set<symbol_t>& symbols) const {
    if (!data) return false;
    switch (data->kind) {
        case IDENTIFIER:
            return symbols.count(data->symbol) > 0;
        case DOT:
            // Matches on the record as well as on the field, so r.x counts for a set holding
            // either.
            return child(data->sub, 0).isReferenceTo(symbols) || symbols.count(fieldOf(*this)) > 0;
        case INLINEIF:
            return child(data->sub, 1).isReferenceTo(symbols) || child(data->sub, 2).isReferenceTo(symbols);
        case COMMA:
            return child(data->sub, 1).isReferenceTo(symbols);
        default:
            if (isLvalueOperatorKind(data->kind)) return child(data->sub, 0).isReferenceTo(symbols);
            return false;
    }
}

bool expression_t::changesVariable(const std::set<symbol_t>& symbols) const {
    if (!data) return false;
    // Children come first, so that a change hidden in an index or argument counts, as in a[i++]
    // for i.
    for (const expression_t& e : data->sub)
        if (e.changesVariable(symbols)) return true;
    if (isAssignment(data->kind) || isIncrementOrDecrement(data->kind))
        return child(data->sub, 0).isReferenceTo(symbols);
    if (data->kind != FUNCALL || data->sub.empty()) return false;

    const expression_t& callee = child(data->sub, 0);
    frame_t parameters = callee.getType().getFrame();
    uint32_t arguments = getSize() - 1;
    // Child 0 is the callee, so parameter j belongs to child j + 1. The loop stops at the shorter
    // list, so a call with too few or too many arguments is no problem here.
    for (uint32_t j = 0; j < arguments && static_cast<int32_t>(j) < parameters.getSize(); ++j) {
        type_t t = parameters.getSymbol(static_cast<int32_t>(j)).getType();
        // Passing a variable by non-constant reference counts as a change without checking whether
        // the function really writes it.
        if (t.hasPrefix(PREFIX_REFERENCE) && !t.hasPrefix(PREFIX_CONSTANT) &&
            data->sub[j + 1].isReferenceTo(symbols))
            return true;
    }
    // Besides its arguments, a call changes whatever is recorded in the function's own change set;
    // a callee that resolves to no function adds nothing.
    const function_t* f = functionOf(callee.getSymbol());
    return f && f->changes.meets(symbols);
}

// Compares structure: kind, value, symbol and children in order. Position and type are left out,
// so the same text at two places is equal, while a + b and b + a are not.
bool expression_t::equal(const expression_t& other) const {
    if (data == other.data) return true;
    if (!data || !other.data) return false;
    if (data->kind != other.data->kind || data->value != other.data->value ||
        data->sub.size() != other.data->sub.size() || data->symbol != other.data->symbol)
        return false;
    for (size_t i = 0; i < data->sub.size(); ++i)
        if (!data->sub[i].equal(other.data->sub[i])) return false;
    return true;
}

// ---- printing

namespace {
// The texts bring their own spaces; a kind without an entry gives an empty string.
const char* operatorText(int32_t kind, bool oldSyntax) {
    switch (kind) {
        case PLUS: return " + ";
        case MINUS: return " - ";
        case MULT: return " * ";
        case DIV: return " / ";
        case MOD: return " % ";
        case BIT_AND: return " & ";
        case BIT_OR: return " | ";
        case BIT_XOR: return " ^ ";
        case BIT_LSHIFT: return " << ";
        case BIT_RSHIFT: return " >> ";
        case AND: return " && ";
        case OR: return " || ";
        case MIN: return " <? ";
        case MAX: return " >? ";
        case LT: return " < ";
        case LE: return " <= ";
        case EQ: return " == ";
        case NEQ: return " != ";
        case GE: return " >= ";
        case GT: return " > ";
        case ASSIGN: return oldSyntax ? " := " : " = ";
        case ASSPLUS: return " += ";
        case ASSMINUS: return " -= ";
        case ASSDIV: return " /= ";
        case ASSMOD: return " %= ";
        case ASSMULT: return " *= ";
        case ASSAND: return " &= ";
        case ASSOR: return " |= ";
        case ASSXOR: return " ^= ";
        case ASSLSHIFT: return " <<= ";
        case ASSRSHIFT: return " >>= ";
        default: return "";
    }
}
}  // namespace

std::string expression_t::toString(bool oldSyntax) const {
    std::string out;
    print(out, oldSyntax);
    return out;
}

// Appends to out and adds parentheses only where an operand's precedence calls for them; an empty
// expression adds nothing.
void expression_t::print(std::string& out, bool oldSyntax) const {
    if (!data) return;
    const int mine = precedenceOf(data->kind);
    auto operand = [&](const expression_t& e, bool parenthesise) {
        if (parenthesise) out += '(';
        e.print(out, oldSyntax);
        if (parenthesise) out += ')';
    };
    // A smaller precedence binds less tightly, so such an operand needs parentheses to stay
    // together.
    auto lower = [&](const expression_t& e) { return e.getPrecedence() < mine; };
    const std::vector<expression_t>& sub = data->sub;

    switch (data->kind) {
        case IDENTIFIER:
            out += data->symbol.getName();
            return;
        case CONSTANT:
            out += std::to_string(data->value);
            return;
        case DEADLOCK:
            out += "deadlock";
            return;
        case NOT:
        case UNARY_MINUS:
        case PREINCREMENT:
        case PREDECREMENT:
        {
            const char* sign = data->kind == NOT ? "!"
                               : data->kind == UNARY_MINUS ? "-"
                               : data->kind == PREINCREMENT ? "++"
                                                            : "--";
            // Printed apart first, because the need for parentheses also depends on its first
            // character: a minus over the constant -5 becomes -(-5).
            std::string text;
            child(sub, 0).print(text, oldSyntax);
            // "-" before "-5" or "-x" would read as a decrement.
            bool parenthesise = lower(child(sub, 0)) || (sign[0] == '-' && !text.empty() && text[0] == '-');
            out += sign;
            if (parenthesise) out += '(';
            out += text;
            if (parenthesise) out += ')';
            return;
        }
        case POSTINCREMENT:
        case POSTDECREMENT:
            operand(child(sub, 0), lower(child(sub, 0)));
            out += data->kind == POSTINCREMENT ? "++" : "--";
            return;
        case RATE:
            operand(child(sub, 0), false);
            out += "'";
            return;
        case INDEX:
            operand(child(sub, 0), lower(child(sub, 0)));
            out += '[';
            child(sub, 1).print(out, oldSyntax);
            out += ']';
            return;
        case INLINEIF:
            operand(child(sub, 0), child(sub, 0).getPrecedence() <= 15);
            out += " ? ";
            operand(child(sub, 1), child(sub, 1).getPrecedence() <= 15);
            out += " : ";
            operand(child(sub, 2), child(sub, 2).getPrecedence() <= 15);
            return;
        case COMMA:
            child(sub, 0).print(out, oldSyntax);
            out += ", ";
            child(sub, 1).print(out, oldSyntax);
            return;
        case SYNC:
            child(sub, 0).print(out, oldSyntax);
            // Any other sync kind leaves the bare channel without a mark.
            if (data->value == SYNC_SEND) out += '!';
            else if (data->value == SYNC_RECEIVE) out += '?';
            return;
        case DOT: {
            type_t base = child(sub, 0).getType().getBase();
            // Prints nothing for a base other than a record or process, as the field name is taken
            // from the operand's frame.
            if (base != RECORD && base != PROCESS) return;
            operand(child(sub, 0), lower(child(sub, 0)));
            out += '.';
            out += fieldOf(*this).getName();
            return;
        }
        case FUNCALL:
            if (sub.empty()) return;
            child(sub, 0).print(out, oldSyntax);
            out += '(';
            for (size_t i = 1; i < sub.size(); ++i) {
                if (i > 1) out += ", ";
                sub[i].print(out, oldSyntax);
            }
            out += ')';
            return;
        case LIST:
            out += "{ ";
            for (size_t i = 0; i < sub.size(); ++i) {
                if (i > 0) out += ", ";
                sub[i].print(out, oldSyntax);
            }
            out += " }";
            return;
        default:
            if (isBinaryOperator(data->kind) && sub.size() == 2) {
                operand(child(sub, 0), lower(child(sub, 0)));
                out += operatorText(data->kind, oldSyntax);
                // Equal precedence needs parentheses on the right but not on the left: a - (b - c)
                // keeps them, whereas (a - b) - c prints as a - b - c, which groups the same way
                // when read again.
                operand(child(sub, 1), child(sub, 1).getPrecedence() <= mine);
            }
            return;
    }
}

// ---- constant arithmetic

int32_t evaluateBinary(int32_t kind, int32_t a, int32_t b) {
    // Unsigned arithmetic gives the two's complement wrap without undefined behaviour.
    const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    // Sums, differences and products wrap at 32 bits, so 2147483647 + 1 gives -2147483648.
    // Comparisons and logical operators give 0 or 1.
    switch (kind) {
        case PLUS: return static_cast<int32_t>(ua + ub);
        case MINUS: return static_cast<int32_t>(ua - ub);
        case MULT: return static_cast<int32_t>(ua * ub);
        case DIV:
            // INT32_MIN / -1 would be 2147483648, one more than int32_t holds, so it is refused
            // like division by zero.
            if (b == 0 || (a == INT32_MIN && b == -1)) throw InterpreterException();
            return a / b;
        case MOD:
            if (b == 0) throw InterpreterException();
            if (b == -1) return 0;  // INT_MIN % -1 would trap
            return a % b;
        case BIT_AND: return a & b;
        case BIT_OR: return a | b;
        case BIT_XOR: return a ^ b;
        // Only the low five bits of the count are used, which keeps the shift within 0 to 31: a
        // count of 33 shifts by 1, and -1 by 31.
        case BIT_LSHIFT: return static_cast<int32_t>(ua << (b & 31));
        // Shifts the signed value, so the sign is kept: -8 >> 1 is -4.
        case BIT_RSHIFT: return a >> (b & 31);
        // Both operands are already values here, so nothing is short-circuited; a caller wanting
        // that has to test the left side before evaluating the right.
        case AND: return a && b;
        case OR: return a || b;
        case MIN: return a < b ? a : b;
        case MAX: return a > b ? a : b;
        case LT: return a < b;
        case LE: return a <= b;
        case EQ: return a == b;
        case NEQ: return a != b;
        case GE: return a >= b;
        case GT: return a > b;
        // Assignments end up here too, as they need a variable and not two numbers.
        default: throw InterpreterException();
    }
}

}  // namespace TRELVO
