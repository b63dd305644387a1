// Expression objects beside byte code: sequencing, and the step counter
// behind shortest traces.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "runtime/expression.h"

// Evaluates first, then answers second.
class CommaExpression : public Expression {
public:
    CommaExpression(base::Ref<Expression> first, base::Ref<Expression> second)
        : first_(std::move(first)), second_(std::move(second)) {}
    void accept(ExpressionVisitor& visitor) override;
    int32_t evaluate(PublicState& state) override;
    const base::Ref<Expression>& getFirst() const { return first_; }
    const base::Ref<Expression>& getSecond() const { return second_; }

private:
    base::Ref<Expression> first_;
    base::Ref<Expression> second_;
};

// Adds 1 to a meta variable of a real state, unchecked, and answers 0; views
// are left alone.
class IncrementMeta : public Expression {
public:
    explicit IncrementMeta(int32_t index) : index_(index) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState& state) override;
    int32_t getIndex() const { return index_; }

private:
    int32_t index_;
};

// Process-wide: code that swallows an evaluation error reports it on standard
// error when set. The checker publishes it; the server leaves it off.
struct Diagnostics {
    static inline bool verbose = false;
    static void report(const char* prefix, const std::exception& error);
};
