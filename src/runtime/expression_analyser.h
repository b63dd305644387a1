// Static questions about model expressions: which runtime variables an
// expression denotes, may denote, or certainly writes.
#pragma once

#include <set>

#include "frontend/interpreter.h"
#include "runtime/variables.h"

class ExpressionAnalyser {
public:
    // The interpreter carries the parameter bindings in force; names are
    // looked up from scope.
    ExpressionAnalyser(const TRELVO::Interpreter& interpreter, const VariableTable& variables,
                       Variable* scope)
        : interpreter_(interpreter), variables_(variables), scope_(scope) {}

    Variable* collectGuaranteedIndex(const TRELVO::expression_t& e) const;
    void collectPossibleIndex(const TRELVO::expression_t& e, std::set<Variable*>& variables) const;
    void collectWritten(const TRELVO::expression_t& e, std::set<Variable*>& variables) const;

private:
    Variable* identifier(const TRELVO::expression_t& e) const;
    bool singleIndex(const TRELVO::expression_t& e, int32_t& index) const;

    const TRELVO::Interpreter& interpreter_;
    const VariableTable& variables_;
    Variable* scope_;
};
