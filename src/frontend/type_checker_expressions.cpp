// Expression typing of the type checker: operators, clock constraints,
// lvalues, call arguments, parameter compatibility and initialisers.
#include <vector>

#include "base/exceptions.h"
#include "dbm/dbm.h"
#include "frontend/type_checker.h"

namespace TRELVO {

namespace {
bool hasBase(const expression_t& e, const type_t& base) { return e.getType().getBase() == base; }

// Returns an empty expression for an operand that is not there, so the type predicates and the
// recursive checks can ask about any operand number without first testing the size.
expression_t operand(const expression_t& e, uint32_t i) {
    return i < e.getSize() ? e[i] : expression_t();
}

// Clock x, integer i, difference d: the type of a binary operator over
// operands that are not both integers, or an empty type when it has none.
// Rows are tried in order; the table is deliberately not symmetric.
type_t typeOfBinaryNonInt(const expression_t& l, int32_t kind, const expression_t& r) {
    using T = TypeChecker;
    const bool li = T::isInteger(l), ri = T::isInteger(r);
    const bool lc = T::isClock(l), rc = T::isClock(r);
    const bool ld = T::isDiff(l), rd = T::isDiff(r);
    // (clock, clock), (clock, int), (int, clock), (diff, int), (int, diff)
    const bool comparable = (lc && rc) || (lc && ri) || (li && rc) || (ld && ri) || (li && rd);
    // Types build up through nested calls of checkOperator: for x - y <= 5 the MINUS row gives
    // DIFF, then the LE row sees (diff, int) and gives INVARIANT, which an enclosing AND can
    // combine further.
    switch (kind) {
        case PLUS:
            if ((li && rc) || (lc && ri)) return CLOCK;
            if ((ld && ri) || (li && rd)) return DIFF;
            break;
        case MINUS:
            // An integer minus a clock matches neither row, so 5 - x has no type although x - 5 is
            // a clock.
            if (lc && ri) return CLOCK;
            if ((ld && ri) || (li && rd) || (lc && rc)) return DIFF;
            break;
        case AND:
            // Goes from the narrowest class to the widest. Every invariant is also a guard and a
            // constraint, so testing the wider classes first would lose precision. For x <= 5 && x
            // == 3 the operands are INVARIANT and GUARD; the first row fails and the second gives
            // GUARD.
            if (T::isInvariant(l) && T::isInvariant(r)) return INVARIANT;
            if (T::isGuard(l) && T::isGuard(r)) return GUARD;
            if (T::isConstraint(l) && T::isConstraint(r)) return CONSTRAINT;
            break;
        case OR:
            // Only an integer on the left keeps the class of the right operand. With an integer b,
            // b || x < 5 is an INVARIANT, while x < 5 || b falls through to CONSTRAINT.
            if (li && T::isInvariant(r)) return INVARIANT;
            if (li && T::isGuard(r)) return GUARD;
            if (T::isConstraint(l) && T::isConstraint(r)) return CONSTRAINT;
            break;
        case LT:
        case LE:
            // An upper bound on a clock, such as x <= 5, is an INVARIANT; the lower bound 5 <= x
            // is only a GUARD. A difference keeps its value while time passes, so it may stand on
            // either side.
            if ((lc && rc) || (lc && ri) || (ld && ri) || (li && rd)) return INVARIANT;
            if (li && rc) return GUARD;
            break;
        case GE:
        case GT:
            // Mirrors the rows above with the sides swapped: 5 >= x is the upper bound here and
            // gives INVARIANT, while x >= 5 is a lower bound and gives GUARD.
            if ((lc && rc) || (li && rc) || (ld && ri) || (li && rd)) return INVARIANT;
            if (lc && T::isGuard(r)) return GUARD;
            break;
        case EQ:
            if (comparable) return GUARD;
            break;
        case NEQ:
            // x != 5 means x < 5 or x > 5, a disjunction, so it gets the weakest class, whereas x
            // == 5 is a GUARD.
            if (comparable) return CONSTRAINT;
            break;
        default:
            break;
    }
    // The empty type is the signal on which checkOperator reports the invalid operands.
    return type_t();
}

// A clock takes an integer value but not another clock, and records must share the same frame.
// Arrays match no row, so they cannot be assigned as a whole.
bool areAssignmentCompatible(const type_t& left, const type_t& right) {
    type_t l = left.getBase(), r = right.getBase();
    if (l == CLOCK || l == INT || l == BOOL) return r == INT || r == BOOL;
    if (l == RECORD) return r == RECORD && left.getFrame() == right.getFrame();
    return false;
}

// Dimensions are peeled off both types in step, and their sizes are compared as expressions,
// without evaluating them. If t2 has more dimensions than t1, its base is still ARRAY after the
// loop and every row below refuses it.
bool areInlineIfCompatible(type_t t1, type_t t2) {
    // Array dimensions are compared in a loop: their number is the user's.
    while (t1.getBase() == ARRAY) {
        if (t2.getBase() != ARRAY || !t1.getArraySize().equal(t2.getArraySize())) return false;
        t1 = t1.getSub();
        t2 = t2.getSub();
    }
    type_t b1 = t1.getBase(), b2 = t2.getBase();
    if (b1 == INT || b1 == BOOL) return b2 == INT || b2 == BOOL;
    if (b1 == CLOCK) return b2 == CLOCK;
    if (b1 == CHANNEL)
        return b2 == CHANNEL && t1.hasPrefix(PREFIX_URGENT) == t2.hasPrefix(PREFIX_URGENT) &&
               t1.hasPrefix(PREFIX_BROADCAST) == t2.hasPrefix(PREFIX_BROADCAST);
    if (b1 == RECORD) return b2 == RECORD && t1.getFrame() == t2.getFrame();
    return false;
}

type_t stripArrays(type_t t) {
    while (t.getBase() == ARRAY) t = t.getSub();
    return t;
}

// 0 urgent, 1 broadcast, 2 plain: a formal accepts arguments of its class or above.
int channelClass(const type_t& t) {
    // Urgent is tested first, so a channel that is both urgent and broadcast counts as class 0.
    if (t.hasPrefix(PREFIX_URGENT)) return 0;
    if (t.hasPrefix(PREFIX_BROADCAST)) return 1;
    return 2;
}

// The field name a braced initialiser gave its element i (empty when positional).
const std::string& fieldNameOf(const expression_t& list, uint32_t i) {
    // The type of a braced list carries a frame with one symbol for each element, so i must be
    // below the size of the list.
    return list.getType().getFrame().getSymbol(static_cast<int32_t>(i)).getName();
}
}  // namespace

bool TypeChecker::isInteger(const expression_t& e) { return hasBase(e, INT) || hasBase(e, BOOL); }
bool TypeChecker::isClock(const expression_t& e) { return hasBase(e, CLOCK); }
bool TypeChecker::isRecord(const expression_t& e) { return hasBase(e, RECORD); }
bool TypeChecker::isVoid(const expression_t& e) { return hasBase(e, VOID_TYPE); }
bool TypeChecker::isDiff(const expression_t& e) { return hasBase(e, DIFF); }
bool TypeChecker::isInvariant(const expression_t& e) {
    // An absent expression passes as an invariant, and so also as a guard and a constraint. The
    // emptiness test comes first, before the type is looked at.
    return e.empty() || hasBase(e, INVARIANT) || isInteger(e);
}
bool TypeChecker::isGuard(const expression_t& e) { return hasBase(e, GUARD) || isInvariant(e); }
bool TypeChecker::isConstraint(const expression_t& e) {
    return hasBase(e, CONSTRAINT) || isGuard(e);
}

// Follows the expression down to the variable it would write to. The constant prefix is read from
// the declared type of the symbol, not from the type stored in the expression.
bool TypeChecker::isLValue(const expression_t& e) const {
    const int32_t kind = e.getKind();
    switch (kind) {
        case IDENTIFIER:
            // A location names where its process is, not a value to write.
            return !e.getSymbol().getType().hasPrefix(PREFIX_CONSTANT) &&
                   e.getSymbol().getType().getBase() != LOCATION;
        case DOT:
            if (e.getSymbol().getType().getBase() == LOCATION) return false;
            return isLValue(operand(e, 0));
        case INDEX:
        case PREINCREMENT:
        case PREDECREMENT:
            return isLValue(operand(e, 0));
        case COMMA:
            // The value of a comma expression is its right operand, so only that one has to be
            // writable.
            return isLValue(operand(e, 1));
        case INLINEIF: {
            expression_t a = operand(e, 1), b = operand(e, 2);
            // Either branch may be the one written, so both must be lvalues, and integer branches
            // need equal bounds. With i of int[0,5] and j of int[0,9], b ? i : j is no lvalue,
            // since one range cannot describe both targets.
            if (!isLValue(a) || !isLValue(b)) return false;
            type_t t1 = stripArrays(a.getSymbol().getType());
            type_t t2 = stripArrays(b.getSymbol().getType());
            if (t1.getBase() != INT) return true;
            auto [l1, u1] = t1.getRange();
            auto [l2, u2] = t2.getRange();
            return l1.equal(l2) && u1.equal(u2);
        }
        default:
            // An assignment stands for its target, so it is writable when its left operand is.
            return isAssignment(kind) && isLValue(operand(e, 0));
    }
}

bool TypeChecker::isUniqueReference(const expression_t& e) const {
    const int32_t kind = e.getKind();
    switch (kind) {
        case IDENTIFIER:
            return !e.getType().hasPrefix(PREFIX_CONSTANT);
        case INDEX:
            // An index that depends on the state of the model could select another element from
            // one state to the next, so the reference would not stay bound to one variable. a[2]
            // passes when a does; a[i] with a persistent i does not.
            return isUniqueReference(operand(e, 0)) && !dependsOnPersistent(operand(e, 1));
        case DOT:
        case PREINCREMENT:
        case PREDECREMENT:
            return isUniqueReference(operand(e, 0));
        case COMMA:
            return isUniqueReference(operand(e, 1));
        default:
            return isAssignment(kind) && isUniqueReference(operand(e, 0));
    }
}

// Works in post-order. All operands are visited even after one has failed, so independent errors
// are reported together. The operator itself is checked only when every operand succeeded, because
// checkOperator relies on their stored types and would otherwise add follow-up errors.
bool TypeChecker::checkExpression(expression_t e) {
    if (e.empty()) return true;
    bool ok = true;
    for (uint32_t i = 0; i < e.getSize(); ++i)
        if (!checkExpression(e[i])) ok = false;
    return ok && checkOperator(e);
}

// Checks the index before the array, so one expression can report both errors. The bounds are
// tested only when the index evaluates as a constant; otherwise the exception is swallowed and the
// expression is still typed.
bool TypeChecker::checkIndex(expression_t& e) {
    expression_t array = operand(e, 0), index = operand(e, 1);
    bool ok = true;
    if (!isInteger(index)) {
        handleError(index.empty() ? e : index, "Integer expected here");
        ok = false;
    }
    type_t arrayType = array.getType();
    if (arrayType.getBase() != ARRAY) {
        handleError(array.empty() ? e : array, "Array expected here");
        return false;
    }
    if (ok) {
        try {
            int32_t value = constants().evaluate(index);
            bool outOfRange = value < 0;
            if (!outOfRange) {
                // The size has its own try block because it may be unknown while the index is
                // constant. A negative index is then still refused, and any other index passes.
                try {
                    int32_t size = constants().evaluate(arrayType.getArraySize());
                    // With size 4, index 3 passes and index 4 is refused. A size of zero or less
                    // gives no usable upper bound, so it is not compared.
                    outOfRange = size > 0 && value >= size;
                } catch (const InterpreterException&) {
                }
            }
            if (outOfRange) {
                handleError(index, "Array index out of range");
                ok = false;
            }
        } catch (const InterpreterException&) {
        }
    }
    // Removes one dimension only: for a two-dimensional a, a[1] gets the type of the inner array,
    // which the enclosing index node then unwraps.
    if (ok) e.setType(arrayType.getSub());
    return ok;
}

bool TypeChecker::checkClockConstant(const expression_t& operand) {
    // Clock and difference operands pass here, so callers can hand over both sides of an operator
    // without sorting out which one is the integer.
    if (operand.empty() || !isInteger(operand)) return true;
    int32_t value = 0;
    try {
        value = constants().evaluate(operand);
    } catch (const base::RecoverableError&) {
        return true;  // not a constant here: the run time checks the value
    }
    // Both limits are inclusive, and the magnitude is limited on the negative side too, so a large
    // negative offset is refused like a large positive one.
    if (value >= -DBM_MAX_CONSTANT && value <= DBM_MAX_CONSTANT) return true;
    handleError(operand,
                base::formatMessage("Clock constant out of range: at most %d in magnitude", DBM_MAX_CONSTANT).c_str());
    return false;
}

// Expects the operands to be typed already. Cases that break store their result type at the end;
// cases that return early either do so after an error, leave the typing to a helper, or keep the
// type the expression already has.
bool TypeChecker::checkOperator(expression_t& e) {
    const int32_t kind = e.getKind();
    const expression_t a = operand(e, 0), b = operand(e, 1);
    type_t type;
    switch (kind) {
        case NOT:
            // The integer test must come first because an integer also counts as a constraint. The
            // negation of an INVARIANT is only a CONSTRAINT: !(x <= 5) is x > 5, no longer an
            // upper bound.
            if (isInteger(a)) {
                type = INT;
            } else if (isConstraint(a)) {
                type = CONSTRAINT;
            } else {
                handleError(e, "Invalid operation for type");
                return false;
            }
            break;
        case PLUS: case MINUS: case MULT: case DIV: case MOD: case BIT_AND: case BIT_OR:
        case BIT_XOR: case BIT_LSHIFT: case BIT_RSHIFT: case AND: case OR: case MIN: case MAX:
        case LT: case LE: case GE: case GT: case EQ: case NEQ:
            if (isInteger(a) && isInteger(b)) {
                // Comparisons and logical operators over integers are INT as well, not BOOL;
                // isInteger accepts both, so the results combine freely.
                type = INT;
            } else if ((kind == EQ || kind == NEQ) && isRecord(a) && isRecord(b) &&
                       a.getType().getFrame() == b.getType().getFrame()) {
                type = INT;
            } else {
                type = typeOfBinaryNonInt(a, kind, b);
                if (type.empty()) {
                    handleError(e, "Invalid operands to binary operator");
                    return false;
                }
                // AND and OR join conditions, where an integer is a truth value and not a bound on
                // a clock, so its size does not matter there. For the other operators the first
                // constant out of range ends the check, so only one of the two is reported.
                if (kind != AND && kind != OR && !(checkClockConstant(a) && checkClockConstant(b))) return false;
            }
            break;
        case RATE:
            handleError(e, "Rate expressions are not supported");
            return false;
        case ASSIGN:
            if (!areAssignmentCompatible(a.getType(), b.getType())) {
                handleError(e, "Incompatible types");
                return false;
            }
            if (!isLValue(a)) {
                handleError(a, "Left hand side value expected");
                return false;
            }
            // A clock reset is held to the same limit as a clock comparison. An assigned value
            // that is not constant passes here.
            if (isClock(a) && !checkClockConstant(b)) return false;
            type = a.getType();
            break;
        case ASSPLUS: case ASSMINUS: case ASSDIV: case ASSMOD: case ASSMULT: case ASSAND:
        case ASSOR: case ASSXOR: case ASSLSHIFT: case ASSRSHIFT:
            // Plain assignment also serves clocks and records, but the compound forms need
            // integers on both sides, so a clock cannot be the target of +=.
            if (!isInteger(a) || !isInteger(b)) {
                handleError(e, "Non-integer types must use regular assignment operator.");
                return false;
            }
            if (!isLValue(a)) {
                handleError(a, "Left hand side value expected");
                return false;
            }
            type = a.getType();
            break;
        case INDEX:
            return checkIndex(e);
        case POSTINCREMENT: case PREINCREMENT: case POSTDECREMENT: case PREDECREMENT:
            // Tests for INT itself and not with isInteger, so a BOOL variable cannot be
            // incremented or decremented.
            if (!hasBase(a, INT)) {
                handleError(e, "Argument must be an integer value");
                return false;
            }
            if (!isLValue(a)) {
                handleError(a, "Left hand side value expected");
                return false;
            }
            type = INT;
            break;
        case UNARY_MINUS:
            if (!isInteger(a)) {
                handleError(e, "Invalid operation for type");
                return false;
            }
            type = INT;
            break;
        case INLINEIF:
            if (!isInteger(a)) {
                handleError(e, "First argument of inline if must be an integer");
                return false;
            }
            if (!areInlineIfCompatible(b.getType(), operand(e, 2).getType())) {
                handleError(e, "Incompatible arguments to inline if");
                return false;
            }
            // The result takes the type of the second operand, including its range. With i of
            // int[0,5] and a boolean f, c ? i : f has the type of i.
            type = b.getType();
            break;
        case COMMA:
            // Both sides are tested although only the right one gives the type, so a channel, an
            // array or a clock difference is refused on either side.
            for (const expression_t& x : {a, b}) {
                if (!isInteger(x) && !isClock(x) && !isRecord(x) && !isVoid(x)) {
                    handleError(e, "Arguments must be of integer, clock or record type");
                    return false;
                }
            }
            type = b.getType();
            break;
        case FUNCALL:
            if (!hasBase(a, FUNCTION)) {
                handleError(a.empty() ? e : a, "A function name was expected here");
                return false;
            }
            checkFunctionCallArguments(e);
            return true;
        default:
            return true;  // leaves, LIST, DOT, SYNC, DEADLOCK, property kinds
    }
    e.setType(type);
    return true;
}

void TypeChecker::checkFunctionCallArguments(const expression_t& call) {
    frame_t parameters = operand(call, 0).getType().getFrame();
    const int64_t formals = parameters.getSize();
    // Operand 0 is the function itself, so f(a, b) has size 3 and two arguments. The subtraction
    // is done in 64 signed bits so that it cannot wrap around.
    const int64_t actuals = static_cast<int64_t>(call.getSize()) - 1;
    if (actuals < formals) {
        handleError(call, "Too few arguments");
    } else if (actuals > formals) {
        // Each surplus argument gets an error at its own position. With one parameter and three
        // arguments, i runs over 1 and 2 and marks operands 2 and 3.
        for (int64_t i = formals; i < actuals; ++i)
            handleError(call[static_cast<uint32_t>(i + 1)], "Too many arguments");
    } else {
        const Interpreter& interpreter = constants();
        for (int32_t i = 0; i < formals; ++i)
            checkParameterCompatible(interpreter, parameters[i].getType(),
                                     call[static_cast<uint32_t>(i + 1)]);
    }
}

void TypeChecker::checkParameterCompatible(const Interpreter& interpreter, type_t formal,
                                           const expression_t& argument) {
    const bool ref = formal.hasPrefix(PREFIX_REFERENCE);
    const bool constant = formal.hasPrefix(PREFIX_CONSTANT);
    // Decides below how an integer argument is judged: an lvalue by the range of its type,
    // anything else by its computed value.
    bool lvalue = isLValue(argument);
    type_t actual = argument.getType();

    if (!ref) {
        // Passing by value converts between BOOL and INT, so the type is replaced before the bases
        // are compared. Clearing lvalue makes the range check use the value of the argument
        // instead of a declared range. References get no conversion, because the formal would have
        // to share the variable of the argument.
        if (formal.getBase() == INT && actual.getBase() == BOOL) {
            position_t at = argument.getPosition();
            actual = type_t::createInteger(expression_t::makeConstant(at, 0),
                                           expression_t::makeConstant(at, 1));
            lvalue = false;
        }
        if (formal.getBase() == BOOL && actual.getBase() == INT) {
            actual = BOOL;
            lvalue = false;
        }
    }
    if (ref && !constant && !lvalue) {
        handleError(argument, "Reference parameter requires left value argument");
        return;
    }
    // Peels both types one dimension at a time. A size mismatch is reported and the loop goes on,
    // so several dimensions can each report; sizes that cannot be evaluated are not compared.
    while (formal.getBase() == ARRAY) {
        if (actual.getBase() != ARRAY) {
            handleError(argument, "Incompatible argument to array parameter");
            return;
        }
        try {
            if (interpreter.evaluate(formal.getArraySize()) !=
                interpreter.evaluate(actual.getArraySize()))
                handleError(argument, "Parameter array size does not match argument array size");
        } catch (const InterpreterException&) {
        }
        formal = formal.getSub();
        actual = actual.getSub();
    }
    type_t base = formal.getBase();
    // Also catches an argument with more dimensions than the formal, whose base is still ARRAY
    // here. The conversion above looked only at the outermost type, so an array of BOOL does not
    // fit an array of INT.
    if (base != actual.getBase()) {
        handleError(argument, "Incompatible argument");
        return;
    }
    if (base == INT) {
        auto formalRange = formal.getRange();
        if (formalRange.first.empty()) return;
        const char* outside = "Range of argument is outside of the range of the formal parameter";
        try {
            range_t p = interpreter.evaluateRange(formalRange);
            if (lvalue) {
                range_t a = interpreter.evaluateRange(actual.getRange());
                // A writable reference needs identical ranges, because the function may store any
                // value of the formal range into the variable of the caller. An int[0,3] variable
                // is refused for an int[0,5] reference, since 5 would not fit.
                if (ref && !constant && a != p) {
                    handleError(argument,
                                "Range of argument does not match range of formal parameter");
                    return;
                }
                if (ref && constant && p.lower > a.lower) {
                    handleError(argument, outside);
                    return;
                }
                // By value, overlapping ranges are enough, as the actual value is not known here.
                // For a formal int[0,5], a variable of int[3,9] passes because of 3 to 5, while
                // one of int[6,9] is refused.
                if (p.intersect(a).isEmpty()) handleError(argument, outside);
            } else {
                std::vector<int32_t> values;
                interpreter.evaluateInto(argument, values);
                range_t j;
                for (int32_t v : values) j = j.join(range_t(v, v));
                if (p.lower > j.lower) handleError(argument, outside);
            }
        } catch (const InterpreterException&) {
            // Some bound is not constant here, for example one that depends on a template
            // parameter. References then fall back to comparing the bounds as expressions, so
            // equal() decides; arguments passed by value are left unjudged.
            if (lvalue && ref) {
                auto actualRange = actual.getRange();
                if (!formalRange.first.equal(actualRange.first) ||
                    !formalRange.second.equal(actualRange.second))
                    handleError(argument,
                                "Range of argument does not match range of formal parameter");
            }
        }
    } else if (base == RECORD) {
        if (formal.getFrame() != actual.getFrame())
            handleError(argument, "Argument has incompatible type");
    } else if (base == CHANNEL) {
        // A plain formal (2) takes only plain channels, a broadcast formal (1) takes broadcast and
        // plain ones, and an urgent formal (0) takes all three classes.
        if (channelClass(actual) < channelClass(formal))
            handleError(argument, "Incompatible channel type");
    }
}

// Recurses through nested arrays and records in step with the declared type. Most mismatches throw
// and abandon the whole initialiser, while faulty entries in a record list are reported through
// handleError first. Callers must use the returned expression, since lists are rebuilt and not
// changed in place.
expression_t TypeChecker::checkInitialiser(const type_t& type, const expression_t& init) {
    type_t base = type.getBase();
    if (base == ARRAY) {
        if (init.getKind() != LIST) throw InitialiserException(init, "Invalid array initialiser");
        int32_t size;
        try {
            size = constants().evaluate(type.getArraySize());
        } catch (const InterpreterException&) {
            throw InitialiserException(init,
                                       "Arrays with parameterized size cannot have an initialiser");
        }
        // Tested before the elements are visited, while a shortage is tested after them, so an
        // error inside an element is raised ahead of a missing one. Together the two tests demand
        // exactly size elements.
        if (static_cast<int64_t>(init.getSize()) > size)
            throw InitialiserException(init, "Excess elements in array initialiser");
        std::vector<expression_t> elements;
        for (uint32_t i = 0; i < init.getSize(); ++i) {
            if (!fieldNameOf(init, i).empty())
                throw InitialiserException(init[i], "Unknown field specified in initialiser");
            elements.push_back(checkInitialiser(type.getSub(), init[i]));
        }
        if (static_cast<int64_t>(init.getSize()) < size)
            throw InitialiserException(init, "Missing fields in initialiser");
        return expression_t::makeNary(init.getPosition(), LIST, elements, type);
    }
    if (base == BOOL) {
        if (!isInteger(init)) throw InitialiserException(init, "Invalid initialiser");
        return init;
    }
    if (base == INT) {
        if (!isInteger(init)) throw InitialiserException(init, "Invalid initialiser");
        auto range = type.getRange();
        // A range is enforced only when the value and both bounds can be evaluated: 7 for int[0,5]
        // throws, while an initialiser that is not constant is returned as it is.
        if (!range.first.empty()) {
            bool inRange = true;
            try {
                int32_t value = constants().evaluate(init);
                inRange = constants().evaluateRange(range).contains(value);
            } catch (const InterpreterException&) {
            }
            if (!inRange) throw InitialiserException(init, "Initialiser is out of range");
        }
        return init;
    }
    if (base == RECORD) {
        frame_t fields = type.getFrame();
        if (hasBase(init, RECORD) && init.getType().getFrame() == fields) return init;
        if (init.getKind() != LIST)
            throw InitialiserException(init, "Invalid initialiser for struct");
        const int32_t m = fields.getSize();
        // One slot per field, in declaration order. An empty slot means the field has no value
        // yet; the duplicate test and the final completeness test both rely on this.
        std::vector<expression_t> slots(static_cast<size_t>(m));
        int32_t position = 0;
        for (uint32_t i = 0; i < init.getSize(); ++i) {
            const std::string& name = fieldNameOf(init, i);
            if (!name.empty()) {
                // A named element moves the position, and unnamed ones continue from there. For
                // fields a, b, c the list {b: 1, 2} fills b and c, and a stays empty, so the
                // initialiser is rejected as incomplete.
                position = fields.getIndexOf(name);
                if (position < 0) {
                    handleError(init[i], "Unknown field");
                    break;
                }
            }
            if (position >= m) {
                handleError(init[i], "Excess elements in intialiser");
                break;
            }
            expression_t& slot = slots[static_cast<size_t>(position)];
            // The first value given for a field is kept; a later one is reported and dropped, and
            // the position still moves on.
            if (!slot.empty())
                handleError(init[i], "Multiple initialisers for field");
            else
                slot = checkInitialiser(fields[position].getType(), init[i]);
            ++position;
        }
        for (const expression_t& slot : slots)
            if (slot.empty()) throw InitialiserException(init, "Incomplete initialiser");
        // The new list follows the declaration order whatever order was written, and carries the
        // declared type, so element i belongs to field i.
        return expression_t::makeNary(init.getPosition(), LIST, slots, type);
    }
    return init;
}

}  // namespace TRELVO
