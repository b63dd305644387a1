// Sequencing, the step counter and the diagnostic line of swallowed errors.
#include "runtime/expressions.h"

#include <exception>
#include <iostream>

#include "engine/state/public_state.h"

void CommaExpression::accept(ExpressionVisitor& visitor) {
    first_->accept(visitor);
    second_->accept(visitor);
    visitor.visitCommaExpression(*this);
}

int32_t CommaExpression::evaluate(PublicState& state) {
    first_->evaluate(state);
    return second_->evaluate(state);
}

int32_t IncrementMeta::evaluate(PublicState& state) {
    if (state.getGlobalState() != nullptr) {
        int32_t& value = state.getMetaVariables()[index_];
        value = int32_t(uint32_t(value) + 1u);
    }
    return 0;
}

void Diagnostics::report(const char* prefix, const std::exception& error) {
    if (verbose) std::cerr << prefix << error.what() << '\n';
}
