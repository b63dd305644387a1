// Constants, negation, products, sequencing, the step counter and the
// diagnostic line of swallowed errors.
#include "runtime/expressions.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <map>

#include "state/public_state.h"

const base::Ref<Constant>& sharedConstant(int32_t value) {
    // Never destroyed: constants may be reached from other objects that die
    // during the process's exit.
    static auto* const table = new std::map<int32_t, base::Ref<Constant>>;
    // An unseen value gets a null entry here, filled just below. Later insertions do not move map
    // elements, so references handed out earlier stay valid.
    base::Ref<Constant>& entry = (*table)[value];
    if (!entry) entry = new Constant(value);
    return entry;
}

void NotExpression::accept(ExpressionVisitor& visitor) {
    operand_->accept(visitor);
    visitor.visitNotExpression(*this);
}

int32_t BinaryExpression::evaluate(PublicState& state) {
    // The local variable fixes the order, since C++ leaves open which function argument is
    // evaluated first.
    const int32_t right = right_->evaluate(state);
    return apply(left_->evaluate(state), right);
}

void Product::accept(ExpressionVisitor& visitor) {
    getLeft()->accept(visitor);
    getRight()->accept(visitor);
    visitor.visitProduct(*this);
}

std::pair<int32_t, int32_t> Product::interval(int32_t lo1, int32_t hi1, int32_t lo2,
                                              int32_t hi2) const {
    // The extremes of a product lie at the corners of the operand ranges: [-2, 3] times [4, 5]
    // gives -8, -10, 12 and 15, hence [-10, 15]. Each corner fits in 64 bits.
    const int64_t products[] = {int64_t(lo1) * lo2, int64_t(lo1) * hi2, int64_t(hi1) * lo2,
                                int64_t(hi1) * hi2};
    const auto [lo, hi] = std::minmax_element(std::begin(products), std::end(products));
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {clamp(*lo), clamp(*hi)};
}

void CommaExpression::accept(ExpressionVisitor& visitor) {
    first_->accept(visitor);
    second_->accept(visitor);
    visitor.visitCommaExpression(*this);
}

int32_t CommaExpression::evaluate(PublicState& state) {
    // The value is dropped, but changes made to the state remain for the second operand.
    first_->evaluate(state);
    return second_->evaluate(state);
}

int32_t IncrementMeta::evaluate(PublicState& state) {
    if (state.getGlobalState() != nullptr) {
        int32_t& value = state.getMetaVariables()[index_];
        // Unsigned addition lets INT32_MAX wrap to INT32_MIN without undefined behaviour.
        value = int32_t(uint32_t(value) + 1u);
    }
    return 0;
}

void Diagnostics::report(const char* prefix, const std::exception& error, const GlobalState* state,
                         const Edge* const* edges) {
    // The two outlets are independent. Nothing is put between prefix and message, so the prefix
    // brings its own separator.
    if (verbose) std::cerr << prefix << error.what() << '\n';
    if (observer != nullptr) observer->failed(prefix, error, state, edges);
}
