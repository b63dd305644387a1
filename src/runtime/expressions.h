// Expression objects beside byte code: constants, negation, products,
// sequencing, and the step counter behind shortest traces.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "runtime/expression.h"

class Constant : public Expression {
public:
    explicit Constant(int32_t value) : value_(value) {}
    void accept(ExpressionVisitor& visitor) override { visitor.visitConstant(*this); }
    int32_t evaluate(PublicState&) override { return value_; }
    int32_t getValue() const { return value_; }

private:
    int32_t value_;
};

// The one Constant of a value, from a process-wide table that is never
// emptied, so that compiled systems share their constants.
const base::Ref<Constant>& sharedConstant(int32_t value);

// 1 when the operand is 0, else 0.
class NotExpression : public Expression {
public:
    explicit NotExpression(base::Ref<Expression> operand) : operand_(std::move(operand)) {}
    void accept(ExpressionVisitor& visitor) override;
    int32_t evaluate(PublicState& state) override { return operand_->evaluate(state) == 0 ? 1 : 0; }
    const base::Ref<Expression>& getOperand() const { return operand_; }

private:
    base::Ref<Expression> operand_;
};

// An operation on two operands, the right one evaluated first; interval gives
// the range of results for operand ranges, so that the range of a derived
// bound is known at compile time.
class BinaryExpression : public Expression {
public:
    BinaryExpression(base::Ref<Expression> left, base::Ref<Expression> right)
        : left_(std::move(left)), right_(std::move(right)) {}
    int32_t evaluate(PublicState& state) override;
    virtual int32_t apply(int32_t left, int32_t right) const = 0;
    virtual std::pair<int32_t, int32_t> interval(int32_t lo1, int32_t hi1, int32_t lo2,
                                                 int32_t hi2) const = 0;
    const base::Ref<Expression>& getLeft() const { return left_; }
    const base::Ref<Expression>& getRight() const { return right_; }

private:
    base::Ref<Expression> left_;
    base::Ref<Expression> right_;
};

// Wraps around like the byte code's "mult"; ranges beyond int32 are clamped.
class Product : public BinaryExpression {
public:
    using BinaryExpression::BinaryExpression;
    void accept(ExpressionVisitor& visitor) override;
    int32_t apply(int32_t left, int32_t right) const override {
        return int32_t(uint32_t(left) * uint32_t(right));
    }
    std::pair<int32_t, int32_t> interval(int32_t lo1, int32_t hi1, int32_t lo2,
                                         int32_t hi2) const override;
};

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

class Edge;
class GlobalState;

// Process-wide: code that swallows an evaluation error reports it here, on
// standard error when verbose is set (the checker publishes it; the server
// leaves it off), and to the observer when there is one, so that a verdict
// reached without the states dropped can be told from a clean one.
struct Diagnostics {
    class Observer {
    public:
        virtual ~Observer() = default;
        // state and edges (null-terminated) say where it happened when known:
        // the edges were being taken from the state, whose variables may
        // already hold part of their update.
        virtual void failed(const char* prefix, const std::exception& error, const GlobalState* state,
                            const Edge* const* edges) = 0;
    };

    static inline bool verbose = false;
    static inline Observer* observer = nullptr;
    static void report(const char* prefix, const std::exception& error, const GlobalState* state = nullptr,
                       const Edge* const* edges = nullptr);
};
