// Run-time expressions: anything evaluated against a state to one int32 (byte
// code, constants, combinations of them).
#pragma once

#include <cstdint>

#include "base/object.h"

class ExpressionVisitor;
class PublicState;

class Expression : public base::Object {
public:
    virtual void accept(ExpressionVisitor& visitor) = 0;
    virtual int32_t evaluate(PublicState& state) = 0;
};
