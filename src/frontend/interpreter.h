// Evaluation of constant expressions from a valuation (symbol -> defining
// expression), and the range analysis of integer expressions.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "frontend/expression.h"
#include "frontend/range.h"
#include "frontend/system.h"

namespace TRELVO {

class Interpreter {
public:
    using valuation_t = std::map<symbol_t, expression_t>;

    explicit Interpreter(const valuation_t& valuation);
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

    valuation_t valuation;
    // Symbols whose definitions are being expanded: a definition that reaches
    // itself again is not evaluable (rather than recursing without end).
    mutable std::vector<symbol_t> expanding;
};

}  // namespace TRELVO
