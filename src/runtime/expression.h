// Run-time expressions: anything evaluated against a state to one int32 (byte
// code, constants, combinations of them).
#pragma once

#include <cstdint>

#include "base/object.h"

class PublicState;
class Product;
class CommaExpression;
class Constant;
class NotExpression;

// An expression object passes the visitor to its operands first, then calls
// its own operation.
class ExpressionVisitor {
public:
    virtual ~ExpressionVisitor() = default;
    virtual void visitProduct(Product&) {}
    virtual void visitCommaExpression(CommaExpression&) {}
    virtual void visitConstant(Constant&) {}
    virtual void visitNotExpression(NotExpression&) {}
};

class Expression : public base::Object {
public:
    virtual void accept(ExpressionVisitor& visitor) = 0;
    virtual int32_t evaluate(PublicState& state) = 0;
};
