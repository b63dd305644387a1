// What model expressions denote and write, for the reset and channel analysis
// of edges and the bookkeeping of clock constraints.
#include "runtime/expression_analyser.h"

#include <algorithm>
#include <iterator>

#include "runtime/compiler.h"

using namespace TRELVO;

namespace {

// The empty test comes first, so an expression without a type answers false and its prefix is not
// asked for.
bool isReferenceDot(const expression_t& e) {
    return e.getKind() == DOT && !e.getType().empty() && e.getType().hasPrefix(PREFIX_REFERENCE);
}

// Adds the node itself and then all its descendants: a scalar gives one entry, an array of two
// scalars gives three.
void addTree(Variable* variable, std::set<Variable*>& variables) {
    variables.insert(variable);
    for (Variable* child : variable->getChildren()) addTree(child, variables);
}

// A null variable gives null again, so lookups can be nested without testing each step. The sign
// is tested before the cast to size_t, which would turn -1 into a huge position.
Variable* childAt(Variable* variable, int64_t index) {
    if (variable == nullptr || index < 0 || size_t(index) >= variable->getChildren().size()) return nullptr;
    return variable->getChildren()[size_t(index)];
}

}  // namespace

// A reference parameter of a process is a constant holding its target's id.
Variable* ExpressionAnalyser::identifier(const expression_t& e) const {
    Variable* variable = Compiler::find(scope_, e.getSymbol());
    if (variable == nullptr) return nullptr;
    const type_t type = e.getSymbol().getType();
    if (!type.empty() && type.hasPrefix(PREFIX_REFERENCE)) {
        auto* reference = dynamic_cast<ConstantVariable*>(variable);
        // -1 marks a name that is not held as a constant; like an id beyond the table, it ends in
        // null instead of a lookup.
        const int32_t target = reference ? reference->getConstantValue() : -1;
        return target >= 0 && target < variables_.size() ? variables_.at(target) : nullptr;
    }
    return variable;
}

// Sets index even when the answer is false, so callers may use it only after true: the range [2,
// 2] gives 2 and true, [2, 4] gives 2 and false.
bool ExpressionAnalyser::singleIndex(const expression_t& e, int32_t& index) const {
    try {
        const range_t range = interpreter_.rangeOf(e);
        index = range.lower;
        return range.lower == range.upper;
    } catch (const UndefinedRangeException&) {
        return false;
    }
}

// Answers the one variable e must denote, or null when that cannot be told. It descends to the
// identifier and applies indices and fields on the way back: a[2] gives the child at position 2,
// while a[i] with i in [0, 3] gives null.
Variable* ExpressionAnalyser::collectGuaranteedIndex(const expression_t& e) const {
    if (e.empty()) return nullptr;
    const int32_t kind = e.getKind();
    // Assignments and prefix steps denote their left operand; the postfix forms are not listed and
    // end in null.
    if (isAssignment(kind) || kind == PREINCREMENT || kind == PREDECREMENT)
        return collectGuaranteedIndex(e[0]);
    switch (kind) {
        case IDENTIFIER:
            return identifier(e);
        case INDEX: {
            int32_t index = 0;
            if (!singleIndex(e[1], index)) return nullptr;
            return childAt(collectGuaranteedIndex(e[0]), index);
        }
        case DOT:
            if (isReferenceDot(e))
                throw CompileError("Not Implemented: %s",
                                   "const Variable* ExpressionAnalyser::collectGuaranteedIndex(TRELVO::expression_t)");
            return childAt(collectGuaranteedIndex(e[0]), e.getValue());
        case INLINEIF: {
            // Two unknown branches also compare equal, but first is then null, so the answer is
            // still null.
            Variable* first = collectGuaranteedIndex(e[1]);
            return first == collectGuaranteedIndex(e[2]) ? first : nullptr;
        }
        case COMMA:
            return collectGuaranteedIndex(e[1]);
        default:
            return nullptr;
    }
}

// Goes on where collectGuaranteedIndex gives up: both branches of an inline if count, and so does
// each element an index may reach. Results are added to what the set already holds.
void ExpressionAnalyser::collectPossibleIndex(const expression_t& e, std::set<Variable*>& variables) const {
    if (e.empty()) return;
    const int32_t kind = e.getKind();
    if (isAssignment(kind) || kind == PREINCREMENT || kind == PREDECREMENT) {
        collectPossibleIndex(e[0], variables);
        return;
    }
    switch (kind) {
        case IDENTIFIER:
            if (Variable* variable = identifier(e)) variables.insert(variable);
            break;
        case INDEX: {
            // A set of its own, so that the arrays being indexed do not land in the result beside
            // their elements.
            std::set<Variable*> arrays;
            collectPossibleIndex(e[0], arrays);
            // Stays in force when the index has no known range, and then the whole array counts.
            range_t range(0, INT32_MAX);
            try {
                range = interpreter_.rangeOf(e[1]);
            } catch (const UndefinedRangeException&) {
            }
            for (Variable* array : arrays) {
                // Cuts the range to the elements that exist: [-2, 5] on three children visits 0 to
                // 2. An empty array makes last -1 and the loop does not run.
                const int64_t last = std::min<int64_t>(range.upper, int64_t(array->getChildren().size()) - 1);
                for (int64_t i = std::max<int64_t>(range.lower, 0); i <= last; ++i)
                    variables.insert(array->getChildren()[size_t(i)]);
            }
            break;
        }
        case DOT: {
            if (isReferenceDot(e))
                throw CompileError("Not Implemented: %s",
                                   "void ExpressionAnalyser::collectPossibleIndex(TRELVO::expression_t, "
                                   "std::set<Variable*>&)");
            std::set<Variable*> records;
            collectPossibleIndex(e[0], records);
            for (Variable* record : records)
                if (Variable* field = childAt(record, e.getValue())) variables.insert(field);
            break;
        }
        case INLINEIF:
            collectPossibleIndex(e[1], variables);
            collectPossibleIndex(e[2], variables);
            break;
        case COMMA:
            collectPossibleIndex(e[1], variables);
            break;
        default:
            break;
    }
}

// Collects only writes that happen whenever e is evaluated. A target that is not certain is left
// out, so a[i] = 1 with i in [0, 3] adds nothing for a; kinds the switch does not list add nothing
// either.
void ExpressionAnalyser::collectWritten(const expression_t& e, std::set<Variable*>& variables) const {
    if (e.empty()) return;
    const int32_t kind = e.getKind();
    if (isAssignment(kind)) {
        // Either side may hold writes of its own: x = (y = 1) adds y here and x below.
        collectWritten(e[0], variables);
        collectWritten(e[1], variables);
        if (Variable* target = collectGuaranteedIndex(e[0])) addTree(target, variables);
        return;
    }
    if (isIncrementOrDecrement(kind)) {
        collectWritten(e[0], variables);
        if (Variable* target = collectGuaranteedIndex(e[0])) variables.insert(target);
        return;
    }
    switch (kind) {
        case AND: case OR:
            // The right operand may be skipped by short-circuit evaluation, so its writes are not
            // certain.
            collectWritten(e[0], variables);
            break;
        case INLINEIF: {
            collectWritten(e[0], variables);
            // Only what both branches write is certain: c ? (x = 1, y = 2) : (x = 3) adds x but
            // not y. Both sets share one ordering, which set_intersection relies on.
            std::set<Variable*> first, second;
            collectWritten(e[1], first);
            collectWritten(e[2], second);
            std::set_intersection(first.begin(), first.end(), second.begin(), second.end(),
                                  std::inserter(variables, variables.end()));
            break;
        }
        case NOT: case RATE: case UNARY_MINUS: case DOT:
            collectWritten(e[0], variables);
            break;
        case PLUS: case MINUS: case MULT: case DIV: case MOD: case BIT_AND: case BIT_OR: case BIT_XOR:
        case BIT_LSHIFT: case BIT_RSHIFT: case MIN: case MAX: case LT: case LE: case EQ: case NEQ:
        case GE: case GT: case INDEX: case COMMA:
            collectWritten(e[0], variables);
            collectWritten(e[1], variables);
            break;
        default:
            break;
    }
}
