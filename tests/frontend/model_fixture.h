// Small helpers for building model fragments in the front-end tests.
#pragma once

#include "frontend/expression.h"
#include "frontend/symbols.h"

namespace TRELVO::testing {

// Shortens the expression and type factories so that tests can write trees as nested calls; nodes
// get a default position, and operators are typed INT unless the caller says otherwise.
inline expression_t num(int32_t v) { return expression_t::makeConstant(position_t(), v); }
inline expression_t id(const symbol_t& s) { return expression_t::makeIdentifier(position_t(), s); }
inline expression_t bin(kind_t k, expression_t a, expression_t b, type_t t = INT) {
    return expression_t::makeBinary(position_t(), k, std::move(a), std::move(b), std::move(t));
}
inline expression_t un(kind_t k, expression_t a, type_t t = INT) {
    return expression_t::makeUnary(position_t(), k, std::move(a), std::move(t));
}
// Both bounds become constant expressions, so intRange(0, 5) yields a range whose second
// expression has the value 5.
inline type_t intRange(int32_t lower, int32_t upper) {
    return type_t::createInteger(num(lower), num(upper));
}
inline type_t arrayOf(type_t element, int32_t size) {
    return type_t::createArray(std::move(element), num(size));
}

}  // namespace TRELVO::testing
