// Evaluation of constant expressions from a valuation (symbol -> defining
// expression), and the range analysis of integer expressions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "frontend/expression.h"
#include "frontend/range.h"
#include "frontend/system.h"

namespace TRELVO {

class Interpreter {
public:
    using valuation_t = std::map<symbol_t, expression_t>;

    explicit Interpreter(const valuation_t& valuation);
    // These two read the system's constants where they are instead of
    // copying them (one interpreter per instance would be quadratic), so the
    // valuation must not change while the interpreter is used.
    explicit Interpreter(const TimedAutomataSystem& system);
    // The system's constants plus the instance's parameter bindings.
    Interpreter(const TimedAutomataSystem& system, const instance_t& instance);

    // Entries for symbols already bound are ignored.
    void addValuation(const valuation_t& mapping);

    // All of these raise InterpreterException when the value cannot be found.
    int32_t evaluate(const expression_t& expression) const;
    // Appends the flat value (structured values as their integers in order).
    void evaluateInto(const expression_t& expression, std::vector<int32_t>& values) const;
    range_t evaluateRange(const expression_t& lower, const expression_t& upper) const;
    range_t evaluateRange(const std::pair<expression_t, expression_t>& bounds) const {
        return evaluateRange(bounds.first, bounds.second);
    }
    int32_t sizeOf(const type_t& type) const;

    // Range analysis; raises UndefinedRangeException when no interval can be given.
    range_t rangeOf(const expression_t& expression) const;
    range_t declaredRange(const expression_t& expression) const;
    range_t rangeOfSymbol(const symbol_t& symbol) const;
    range_t rangeOfType(const type_t& type) const;
    range_t binaryRange(int32_t kind, const expression_t& left, const expression_t& right) const;

private:
    int32_t evaluateOne(const expression_t& expression) const;
    void evaluateSymbol(const symbol_t& symbol, std::vector<int32_t>& values) const;
    void settleDefinitions(const symbol_t& root) const;
    void settle(const symbol_t& symbol) const;
    range_t boundSymbol(const symbol_t& symbol, const expression_t& definition) const;
    // The defining expression, or null (remembered in `missed`).
    const expression_t* definition(const symbol_t& symbol) const;

    valuation_t valuation;
    const valuation_t* shared = nullptr;  // consulted after `valuation`
    // Symbols looked up without a definition: only adding one of them can
    // change what the caches below hold.
    mutable std::set<symbol_t> missed;
    // Symbols whose definitions are being expanded: a definition that reaches
    // itself again is not evaluable (rather than recursing without end).
    mutable std::vector<symbol_t> expanding;
    // The same for the symbols whose ranges are being worked out. Kept apart so
    // that an evaluation's outcome never depends on the analysis it serves.
    mutable std::vector<symbol_t> ranging;
    // What a symbol's definition evaluates to (nullopt: not evaluable). It
    // depends on the valuation only, so shared definitions are evaluated once
    // instead of once per use, which would be exponential in the model.
    mutable std::map<symbol_t, std::optional<std::vector<int32_t>>> known;
    // Likewise for rangeOfSymbol, kept only when no cycle or depth limit was met.
    mutable std::map<symbol_t, std::optional<range_t>> knownRanges;
    mutable bool settling = false;  // settleDefinitions is running
    mutable uint64_t tainted = 0;  // cycles and depth limits met so far
    mutable uint32_t depth = 0;    // nested evaluations and range analyses
};

}  // namespace TRELVO
