// Constant evaluation and range analysis. Range arithmetic is done in 64 bits;
// a bound that does not fit into 32 bits makes the range undefined.
#include "frontend/interpreter.h"

#include <algorithm>
#include <initializer_list>
#include <set>

namespace TRELVO {

namespace {
// Deeper nesting than this (evaluations and range analyses together) is
// refused: expressions may be 1000 levels deep, and the stack must also hold
// the caller's walk.
constexpr uint32_t maxDepth = 2500;

// Refused for depth alone: the same symbol may well be evaluable from a
// shallower start, so such a failure is never remembered.
class TooDeep : public InterpreterException {};

// Counts one level of nesting for the lifetime of the guard.
template <class Failure>
class Nesting {
public:
    // The depth is raised only after the check, and a throwing constructor runs no destructor, so
    // the counter stays balanced. Starting from 0, 2500 guards can be open at once and the next
    // one throws.
    Nesting(uint32_t& depth, uint64_t& tainted) : depth_(depth) {
        if (depth_ >= maxDepth) {
            // rangeOfSymbol compares this counter before and after its work to learn whether a
            // limit was hit somewhere below, even if the exception was caught on the way.
            ++tainted;
            throw Failure();
        }
        ++depth_;
    }
    ~Nesting() { --depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    uint32_t& depth_;
};

// Marks a symbol as being expanded for the lifetime of the guard.
class Expansion {
public:
    Expansion(std::vector<symbol_t>& stack, const symbol_t& s, uint64_t& tainted) : stack_(stack) {
        // Meeting a symbol that is still on the stack means its definition leads back to itself.
        // Without this test the expansion would recurse until the depth limit.
        if (std::find(stack.begin(), stack.end(), s) != stack.end()) {
            ++tainted;
            throw InterpreterException();
        }
        stack.push_back(s);
    }
    // Removes the last entry without looking at it, so guards on one stack must end in the reverse
    // order of their creation, as nested scopes do.
    ~Expansion() { stack_.pop_back(); }
    Expansion(const Expansion&) = delete;
    Expansion& operator=(const Expansion&) = delete;

private:
    std::vector<symbol_t>& stack_;
};

bool isArithmeticKind(int32_t kind) {
    // Relies on the order of the kind enumeration: everything from PLUS to MAX and from LT to GT
    // must be an operator that evaluateBinary accepts.
    return (kind >= PLUS && kind <= MAX) || (kind >= LT && kind <= GT);
}

int32_t checkedSize(int64_t size) {
    if (size < 0 || size > INT32_MAX) throw InterpreterException();
    return static_cast<int32_t>(size);
}

// Both bounds are tested before narrowing. For example, an upper bound of 2147483648 raises
// UndefinedRangeException instead of wrapping to a negative number.
range_t fit(int64_t lower, int64_t upper) {
    if (lower < INT32_MIN || lower > INT32_MAX || upper < INT32_MIN || upper > INT32_MAX)
        throw UndefinedRangeException();
    return range_t(static_cast<int32_t>(lower), static_cast<int32_t>(upper));
}

range_t fit(std::initializer_list<int64_t> candidates) {
    return fit(std::min(candidates), std::max(candidates));
}
}  // namespace

Interpreter::Interpreter(const valuation_t& valuation) : valuation(valuation) {}

// Keeps a pointer to the system's constants rather than a copy, so the system must outlive the
// interpreter.
Interpreter::Interpreter(const TimedAutomataSystem& system) : shared(&system.constantValuation) {}

Interpreter::Interpreter(const TimedAutomataSystem& system, const instance_t& instance)
    : shared(&system.constantValuation) {
    addValuation(instance.argumentMap);
}

void Interpreter::addValuation(const valuation_t& mapping) {
    bool wasMissed = false;
    for (const auto& [symbol, definition] : mapping) {
        if (shared && shared->count(symbol)) continue;  // existing entries stay
        // An entry already present in valuation also wins, because insert leaves it alone. Only a
        // symbol that was really added and had been looked up in vain before makes the remembered
        // results stale.
        if (valuation.insert({symbol, definition}).second) wasMissed |= missed.count(symbol) != 0;
    }
    // What was worked out did not look at the new symbols unless it missed
    // them; keeping it makes adding constants one by one linear, not quadratic.
    if (wasMissed) {
        known.clear();
        knownRanges.clear();
        missed.clear();
    }
}

// Returns a pointer into one of the two maps, or null. A failed lookup is recorded in missed,
// which addValuation needs to decide whether to drop the caches; a lookup that bypasses this
// method would leave stale results behind.
const expression_t* Interpreter::definition(const symbol_t& s) const {
    if (auto it = valuation.find(s); it != valuation.end()) return &it->second;
    if (shared)
        if (auto it = shared->find(s); it != shared->end()) return &it->second;
    missed.insert(s);
    return nullptr;
}

// ---- evaluation

int32_t Interpreter::evaluate(const expression_t& e) const {
    // An expression may produce several values, such as a LIST or an array constant. This returns
    // the first of them and throws if there are none, whereas evaluateOne insists on exactly one.
    std::vector<int32_t> values;
    evaluateInto(e, values);
    if (values.empty()) throw InterpreterException();
    return values.front();
}

int32_t Interpreter::evaluateOne(const expression_t& e) const {
    std::vector<int32_t> values;
    evaluateInto(e, values);
    if (values.size() != 1) throw InterpreterException();
    return values.front();
}

// Appends the value of e in flattened form: a scalar adds one number, arrays and records add their
// elements in order. Callers that need the width of a part compute it with sizeOf. Any failure is
// an exception, after which values may already hold some numbers.
void Interpreter::evaluateInto(const expression_t& e, std::vector<int32_t>& values) const {
    if (e.empty()) throw InterpreterException();
    Nesting<TooDeep> nesting(depth, tainted);
    const int32_t kind = e.getKind();
    if (isArithmeticKind(kind)) {
        int32_t a = evaluateOne(e[0]);
        int32_t b = evaluateOne(e[1]);
        values.push_back(evaluateBinary(kind, a, b));
        return;
    }
    switch (kind) {
        case CONSTANT:
            values.push_back(e.getValue());
            return;
        case IDENTIFIER:
            evaluateSymbol(e.getSymbol(), values);
            return;
        case NOT:
            values.push_back(evaluateOne(e[0]) == 0 ? 1 : 0);
            return;
        case UNARY_MINUS:
            // Negating in unsigned arithmetic makes INT32_MIN wrap to itself; signed negation
            // would overflow.
            values.push_back(static_cast<int32_t>(0u - static_cast<uint32_t>(evaluateOne(e[0]))));
            return;
        case LIST:
            for (uint32_t i = 0; i < e.getSize(); ++i) evaluateInto(e[i], values);
            return;
        case INLINEIF:
            // Only the chosen branch is evaluated, so an error in the other one does not matter.
            evaluateInto(evaluateOne(e[0]) != 0 ? e[1] : e[2], values);
            return;
        case INDEX: {
            type_t arrayType = e[0].getType();
            if (arrayType.getBase() != ARRAY) throw InterpreterException();
            const int64_t n = evaluate(arrayType.getArraySize());
            const int64_t s = sizeOf(arrayType.getSub());
            std::vector<int32_t> array;
            evaluateInto(e[0], array);
            // The flattened array must match its type exactly, otherwise the offsets below would
            // be wrong. For an array of 2 rows of 3 integers, n is 2 and s is 3, so 6 values are
            // required; index 1 then copies positions 3 to 5.
            if (n < 0 || static_cast<int64_t>(array.size()) != n * s) throw InterpreterException();
            const int64_t i = evaluateOne(e[1]);
            if (i < 0 || i >= n) throw InterpreterException();
            values.insert(values.end(), array.begin() + i * s, array.begin() + (i + 1) * s);
            return;
        }
        case DOT: {
            type_t recordType = e[0].getType();
            frame_t fields = recordType.getFrame();
            const int32_t field = e.getValue();
            std::vector<int32_t> record;
            evaluateInto(e[0], record);
            if (static_cast<int64_t>(record.size()) != sizeOf(recordType))
                throw InterpreterException();
            if (field < 0 || field >= fields.getSize()) throw InterpreterException();
            int64_t offset = 0;
            // A field starts after the flattened widths of those before it. With fields of widths
            // 1, 4 and 2, field 2 has offset 5 and width 2.
            for (int32_t f = 0; f < field; ++f) offset += sizeOf(fields[f].getType());
            const int64_t width = sizeOf(fields[field].getType());
            // Only records and processes lay their fields out in their value.
            if (offset + width > static_cast<int64_t>(record.size())) throw InterpreterException();
            values.insert(values.end(), record.begin() + offset, record.begin() + offset + width);
            return;
        }
        default:
            throw InterpreterException();
    }
}

// Appends the remembered value of a defined symbol, working it out on first use. An entry in known
// without a value records an earlier failure, so the symbol fails again at once without another
// evaluation.
void Interpreter::evaluateSymbol(const symbol_t& s, std::vector<int32_t>& values) const {
    if (!definition(s)) throw InterpreterException();
    auto it = known.find(s);
    if (it == known.end()) {
        // While definitions are being settled, one not settled yet is on a
        // cycle of mentions; it is expanded directly rather than searched again.
        if (settling) {
            settle(s);
        } else {
            settling = true;
            struct Done {
                bool& flag;
                // Clears the flag on exceptions too, such as TooDeep. If it stayed set, later
                // lookups would skip settleDefinitions and expand long chains by recursion.
                ~Done() { flag = false; }
            } done{settling};
            settleDefinitions(s);
        }
        it = known.find(s);
        if (it == known.end()) throw InterpreterException();  // s is being expanded
    }
    if (!it->second) throw InterpreterException();
    values.insert(values.end(), it->second->begin(), it->second->end());
}

// Evaluates the definitions the root's definition mentions before the root,
// dependencies first, so that a long chain of constants defined from one
// another is walked with an explicit stack instead of one nested evaluation
// per link.
void Interpreter::settleDefinitions(const symbol_t& root) const {
    auto mentioned = [this](const symbol_t& s) {
        std::vector<symbol_t> found;
        // Visits the expression with a stack of its own and collects identifiers in every
        // sub-expression, including branches that evaluation may not take. Failure of such a
        // branch's constant is merely remembered by settle. Symbols reached only through types,
        // such as array sizes, are not collected and get settled when evaluation meets them.
        std::vector<expression_t> pending{*definition(s)};
        while (!pending.empty()) {
            expression_t e = std::move(pending.back());
            pending.pop_back();
            if (e.getKind() == IDENTIFIER) {
                symbol_t d = e.getSymbol();
                // A definition being expanded is no dependency to settle first:
                // reaching it again is a cycle, which fails where it is met.
                if (!known.count(d) && definition(d) &&
                    std::find(expanding.begin(), expanding.end(), d) == expanding.end())
                    found.push_back(d);
            }
            // Pushed last to first, so that sub-expressions come off the stack from left to right.
            for (uint32_t i = e.getSize(); i-- > 0;) pending.push_back(e[i]);
        }
        return found;
    };
    struct Open {
        symbol_t symbol;
        std::vector<symbol_t> next;
        size_t at = 0;
    };
    // A depth-first walk that settles a symbol once all its mentions are handled. With c = b + 1,
    // b = a + 1 and a = 1, path grows to c, b, a, and the settling order is a, b, c. The seen set
    // keeps repeated mentions and cycles from being opened twice.
    std::vector<Open> path;
    std::set<symbol_t> seen{root};
    path.push_back(Open{root, mentioned(root)});
    while (!path.empty()) {
        Open& top = path.back();
        if (top.at < top.next.size()) {
            // Copied before path grows: push_back may reallocate and invalidate top, which is why
            // the loop continues straight afterwards.
            symbol_t d = top.next[top.at++];
            if (seen.insert(d).second) path.push_back(Open{d, mentioned(d)});
            continue;
        }
        // The symbol is taken out first because pop_back destroys the entry that top refers to.
        symbol_t done = std::move(top.symbol);
        path.pop_back();
        settle(done);
    }
}

void Interpreter::settle(const symbol_t& s) const {
    if (known.count(s)) return;
    try {
        std::vector<int32_t> values;
        // The guard spans the evaluation, so a definition that leads back to s is caught as a
        // cycle instead of recursing.
        Expansion guard(expanding, s, tainted);
        evaluateInto(*definition(s), values);
        known[s] = std::move(values);
    } catch (const TooDeep&) {
        throw;  // not remembered: a shallower start may succeed
    } catch (const InterpreterException&) {
        // Remembers the failure. If it came from a symbol without a definition, addValuation
        // clears it once that symbol is supplied.
        known[s] = std::nullopt;
    }
}

range_t Interpreter::evaluateRange(const expression_t& lower, const expression_t& upper) const {
    int32_t u = evaluate(upper);
    int32_t l = evaluate(lower);
    return range_t(l, u);
}

// Counts the integers in a flattened value of the type: an array of 4 records with two integer
// fields each gives 8. Types outside the listed bases give 0.
int32_t Interpreter::sizeOf(const type_t& type) const {
    Nesting<TooDeep> nesting(depth, tainted);
    type_t base = type.getBase();
    if (base == CHANNEL || base == CLOCK || base == INT || base == BOOL || base == LOCATION) return 1;
    if (base == ARRAY) {
        int64_t n = evaluate(type.getArraySize());
        if (n <= 0) throw InterpreterException();
        // Both factors are at most INT32_MAX, so the product fits in 64 bits and checkedSize can
        // judge it before narrowing.
        return checkedSize(n * sizeOf(type.getSub()));
    }
    if (base == RECORD || base == PROCESS) {
        frame_t fields = type.getFrame();
        int64_t total = 0;
        for (int32_t i = 0; i < fields.getSize(); ++i)
            total = checkedSize(total + sizeOf(fields[i].getType()));
        return static_cast<int32_t>(total);
    }
    return 0;
}

// ---- range analysis

range_t Interpreter::rangeOf(const expression_t& e) const {
    if (e.empty()) throw UndefinedRangeException();
    Nesting<UndefinedRangeException> nesting(depth, tainted);
    const int32_t kind = e.getKind();
    // Prefers a single known value and uses the wider estimate only when evaluation fails. TooDeep
    // derives from InterpreterException and is caught here as well; the raised tainted counter
    // still keeps rangeOfSymbol from remembering an estimate reached that way.
    auto exact = [&](auto fallback) -> range_t {
        try {
            int32_t v = evaluate(e);
            return range_t(v, v);
        } catch (const InterpreterException&) {
            return fallback();
        }
    };
    switch (kind) {
        case CONSTANT:
            return range_t(e.getValue(), e.getValue());
        case IDENTIFIER:
        case DOT:
            return exact([&] { return declaredRange(e); });
        case INDEX: {
            symbol_t s = e.getSymbol();
            // Elements of a variable array can change, so only their declared range holds. For a
            // constant array with an unknown index, the range spans all its elements: 3, 7 and 1
            // give [1, 7].
            if (s.empty() || !s.getType().hasPrefix(PREFIX_CONSTANT)) return declaredRange(e);
            return exact([&] {
                std::vector<int32_t> values;
                evaluateInto(expression_t::makeIdentifier(e.getPosition(), s), values);
                range_t r;
                for (int32_t v : values) r = r.join(range_t(v, v));
                return r;
            });
        }
        case AND: case OR: case NOT: case LT: case LE: case EQ: case NEQ: case GE: case GT:
            return exact([] { return range_t(0, 1); });
        case PLUS: case MINUS: case MULT: case DIV: case MOD: case BIT_AND: case BIT_OR:
        case BIT_XOR: case BIT_LSHIFT: case BIT_RSHIFT: case MIN: case MAX:
            return binaryRange(kind, e[0], e[1]);
        case ASSIGN:
            return rangeOf(e[0]).intersect(declaredRange(e[0]));
        // The compound assignments bound the operator's result and then cut it to what the target
        // can hold. With x in [0, 5] and y in [1, 2], x += y gives [1, 7], cut to [1, 5].
        case ASSPLUS: return binaryRange(PLUS, e[0], e[1]).intersect(declaredRange(e[0]));
        case ASSMINUS: return binaryRange(MINUS, e[0], e[1]).intersect(declaredRange(e[0]));
        case ASSMULT: return binaryRange(MULT, e[0], e[1]).intersect(declaredRange(e[0]));
        case ASSDIV: return binaryRange(DIV, e[0], e[1]).intersect(declaredRange(e[0]));
        case ASSMOD: return binaryRange(MOD, e[0], e[1]).intersect(declaredRange(e[0]));
        case ASSAND: return binaryRange(BIT_AND, e[0], e[1]).intersect(declaredRange(e[0]));
        case ASSOR: return binaryRange(BIT_OR, e[0], e[1]).intersect(declaredRange(e[0]));
        case ASSXOR: return binaryRange(BIT_XOR, e[0], e[1]).intersect(declaredRange(e[0]));
        case ASSLSHIFT:
            return binaryRange(BIT_LSHIFT, e[0], e[1]).intersect(declaredRange(e[0]));
        case ASSRSHIFT:
            return binaryRange(BIT_RSHIFT, e[0], e[1]).intersect(declaredRange(e[0]));
        // The value of a postfix operator is the operand before the change.
        case POSTINCREMENT:
        case POSTDECREMENT:
            return rangeOf(e[0]);
        case PREINCREMENT: {
            range_t r = rangeOf(e[0]);
            // The upper bound stays put: for x declared as [0, 5], ++x yields [1, 5], since a step
            // beyond 5 would leave the range. PREDECREMENT mirrors this with [0, 4].
            return fit(int64_t{r.lower} + 1, r.upper);
        }
        case PREDECREMENT: {
            range_t r = rangeOf(e[0]);
            return fit(r.lower, int64_t{r.upper} - 1);
        }
        case UNARY_MINUS: {
            range_t r = rangeOf(e[0]);
            // Negation swaps the bounds, so [2, 5] becomes [-5, -2]. A lower bound of INT32_MIN
            // has no 32-bit negation and makes the range undefined.
            return fit(-int64_t{r.upper}, -int64_t{r.lower});
        }
        case INLINEIF:
            return exact([&] { return rangeOf(e[1]).join(rangeOf(e[2])); });
        case COMMA:
            return rangeOf(e[1]);
        case FUNCALL:
            // Calls are bounded by their result type alone; the arguments play no part.
            return rangeOfType(e.getType());
        default:
            throw UndefinedRangeException();
    }
}

range_t Interpreter::declaredRange(const expression_t& e) const {
    symbol_t s = e.getSymbol();
    if (s.empty()) throw UndefinedRangeException();
    return rangeOfSymbol(s);
}

// A symbol without a definition is bounded by its type; one with a definition goes through
// boundSymbol, and the outcome is remembered, failures included.
range_t Interpreter::rangeOfSymbol(const symbol_t& s) const {
    const expression_t* x = definition(s);
    if (!x) return rangeOfType(s.getType());
    auto seen = knownRanges.find(s);
    if (seen != knownRanges.end()) {
        if (!seen->second) throw UndefinedRangeException();
        return *seen->second;
    }
    // Remembered only when no cycle or depth limit shaped the answer, since
    // those depend on where the analysis started.
    const uint64_t taintedBefore = tainted;
    try {
        range_t r = boundSymbol(s, *x);
        if (tainted == taintedBefore) knownRanges[s] = r;
        return r;
    } catch (const UndefinedRangeException&) {
        if (tainted == taintedBefore) knownRanges[s] = std::nullopt;
        throw;
    }
}

range_t Interpreter::boundSymbol(const symbol_t& s, const expression_t& x) const {
    const type_t type = s.getType();
    // The symbol's range depends on itself. Raising tainted keeps the symbols in between from
    // remembering a failure that depends on where the cycle was entered.
    if (std::find(ranging.begin(), ranging.end(), s) != ranging.end()) {
        ++tainted;
        throw UndefinedRangeException();
    }
    ranging.push_back(s);
    struct Pop {
        std::vector<symbol_t>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{ranging};

    if (type.hasPrefix(PREFIX_REFERENCE)) {
        symbol_t target = x.getSymbol();
        // A reference takes the range of the symbol it is bound to, following further references
        // through rangeOfSymbol. Only a constant reference may be bound to an expression without a
        // symbol, and then that expression's range counts.
        if (!target.empty()) return rangeOfSymbol(target);
        if (type.hasPrefix(PREFIX_CONSTANT)) return rangeOf(x);
        throw UndefinedRangeException();
    }
    if (type.hasPrefix(PREFIX_CONSTANT)) return rangeOf(x);
    return rangeOfType(type);
}

range_t Interpreter::rangeOfType(const type_t& type) const {
    // Array layers are peeled off, so an array has the range of its innermost element. Of the
    // remaining bases only locations, booleans and integers have a range; a clock, for instance,
    // is undefined.
    type_t t = type;
    while (t.getBase() == ARRAY) t = t.getSub();
    type_t base = t.getBase();
    if (base == LOCATION || base == BOOL) return range_t(0, 1);
    if (base != INT) throw UndefinedRangeException();
    try {
        return evaluateRange(t.getRange());
    } catch (const InterpreterException&) {
        // Bounds that cannot be evaluated are reported as an undefined range, the failure that
        // rangeOfSymbol remembers.
        throw UndefinedRangeException();
    }
}

// Combines the operand ranges into one that covers the possible results, using 64-bit bounds so
// that fit can detect overflow. The result may be wider than the values that really occur.
range_t Interpreter::binaryRange(int32_t kind, const expression_t& left,
                                 const expression_t& right) const {
    const range_t a = rangeOf(left), b = rangeOf(right);
    if (a.isEmpty() || b.isEmpty()) return range_t();  // no value at all
    const int64_t al = a.lower, au = a.upper, bl = b.lower, bu = b.upper;

    switch (kind) {
        case PLUS:
            return fit(al + bl, au + bu);
        case MINUS:
            // The smallest difference takes the largest right operand: [0, 5] minus [2, 3] gives
            // [-3, 3].
            return fit(al - bu, au - bl);
        case MULT:
            // With mixed signs any corner can be the extreme: [-2, 3] times [-5, 4] has the
            // products 10, -8, -15 and 12, hence [-15, 12].
            return fit({al * bl, al * bu, au * bl, au * bu});
        case DIV: {
            // Quotients are extreme at the ends of each sign's part of the
            // divisor range; a divisor 0 is never used.
            std::vector<int64_t> divisors;
            // For a divisor range [-2, 5] the candidates are -2, 5, 1 and -1. Dividing [10, 20] by
            // them gives extremes of -20 and 20, which the ends -2 and 5 alone would miss.
            if (bl != 0) divisors.push_back(bl);
            if (bu != 0) divisors.push_back(bu);
            if (bl <= 0 && bu >= 1) divisors.push_back(1);
            if (bl <= -1 && bu >= 0) divisors.push_back(-1);
            // Happens only when the divisor range is exactly [0, 0].
            if (divisors.empty()) throw UndefinedRangeException();
            int64_t lo = INT64_MAX, hi = INT64_MIN;
            for (int64_t d : divisors)
                for (int64_t n : {al, au}) {
                    lo = std::min(lo, n / d);
                    hi = std::max(hi, n / d);
                }
            return fit(lo, hi);
        }
        case MOD: {
            if (al == au && bl == bu) {
                if (bl == 0) throw UndefinedRangeException();
                // Computed in 64 bits, so INT32_MIN % -1 is simply 0 and does not overflow.
                return fit(al % bl, al % bl);
            }
            const int64_t m = std::max(bl < 0 ? -bl : bl, bu < 0 ? -bu : bu);
            // A remainder takes the sign of the dividend and exceeds neither the dividend nor the
            // largest divisor in magnitude. A dividend in [-3, 100] and a divisor in [1, 10] give
            // [-3, 10].
            return fit(std::min<int64_t>(0, std::max(-m, al)), std::max<int64_t>(0, std::min(m, au)));
        }
        case BIT_AND:
        case BIT_OR:
        case BIT_XOR: {
            // Every operand lies in [-r, r - 1] for the smallest power of two r
            // that allows it; so does every bitwise combination.
            int64_t r = 1;
            while (-r > std::min(al, bl) || r - 1 < std::max(au, bu)) r *= 2;
            // The sign bit of the result follows from the operands' signs where those are known.
            // With [0, 5] and [0, 9], r is 16 and all three operators give [0, 15]; if the signs
            // stay open, the full [-r, r - 1] is used.
            const bool aNonNegative = al >= 0, bNonNegative = bl >= 0;
            const bool aNegative = au < 0, bNegative = bu < 0;
            if (kind == BIT_AND) {
                if (aNonNegative || bNonNegative) return fit(0, r - 1);
                if (aNegative && bNegative) return fit(-r, -1);
            } else if (kind == BIT_OR) {
                if (aNonNegative && bNonNegative) return fit(0, r - 1);
                if (aNegative || bNegative) return fit(-r, -1);
            } else {
                if ((aNonNegative && bNonNegative) || (aNegative && bNegative)) return fit(0, r - 1);
                if ((aNegative && bNonNegative) || (aNonNegative && bNegative)) return fit(-r, -1);
            }
            return fit(-r, r - 1);
        }
        case BIT_LSHIFT:
        case BIT_RSHIFT: {
            // Shift amounts are taken modulo 32.
            const bool direct = bl >= 0 && bu <= 31;
            const int64_t sl = direct ? bl : 0, su = direct ? bu : 31;
            auto shift = [kind](int64_t v, int64_t s) {
                // Multiplying instead of shifting left keeps negative values well defined, and the
                // largest magnitude, 2 to the power 62, still fits in 64 bits.
                return kind == BIT_LSHIFT ? v * (int64_t{1} << s) : v >> s;
            };
            // Shifts are monotone in each operand for a fixed other one, so the corners hold the
            // extremes: [1, 3] shifted left by [0, 2] gives 1, 4, 3 and 12, hence [1, 12].
            return fit({shift(al, sl), shift(al, su), shift(au, sl), shift(au, su)});
        }
        case MIN:
            // Bounds combine pairwise: for [1, 9] and [4, 6] the minimum lies in [1, 6] and the
            // maximum in [4, 9].
            return fit(std::min(al, bl), std::min(au, bu));
        case MAX:
            return fit(std::max(al, bl), std::max(au, bu));
        default:
            throw UndefinedRangeException();
    }
}

}  // namespace TRELVO
