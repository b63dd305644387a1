// Builds expressions on a stack of fragments, resolving identifiers in a
// current frame. The system builder and the property builder extend it.
#pragma once

#include <cstddef>
#include <vector>

#include "frontend/abstract_builder.h"
#include "frontend/expression.h"
#include "frontend/system.h"

namespace TRELVO {

class ExpressionBuilder : public AbstractBuilder {
public:
    explicit ExpressionBuilder(TimedAutomataSystem& system);

    bool isType(const char* name) override;

    void exprFalse() override;
    void exprTrue() override;
    void exprId(const char* name) override;
    void exprNar(int32_t number) override;
    void exprCallBegin(const char* name) override;
    void exprCallEnd(uint32_t argumentCount) override;
    void exprArg(uint32_t argumentIndex) override;
    void exprArray() override;
    void exprPostIncrement() override;
    void exprPreIncrement() override;
    void exprPostDecrement() override;
    void exprPreDecrement() override;
    void exprAssignment(kind_t kind) override;
    void exprUnary(kind_t kind) override;
    void exprBinary(kind_t kind) override;
    void exprInlineIf() override;
    void exprComma() override;
    void exprDot(const char* name) override;
    void exprDeadlock() override;

    // Fragments not consumed yet (after error recovery some may be left over).
    size_t fragmentCount() const { return fragments.size(); }
    // The fragment `depth` entries below the top (0 is the top); a constant 0
    // when the stack is not that deep.
    expression_t fragment(size_t depth) const;

protected:
    // Every walk over an expression recurses once per level, so a tree deeper
    // than this (a sum of thousands of terms, say) is refused before any walk
    // could exhaust the stack.
    static constexpr uint32_t maxDepth = 1000;
    void push(expression_t expression);
    // Error recovery can leave the stack short: popping an empty stack yields
    // a constant 0 at the current position instead of failing.
    expression_t pop();
    expression_t placeholder() const;
    // reportError at the collector's current position (nothing without one).
    void report(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::vector<expression_t> fragments;
    position_t tooDeepAt;  // start of the last expression refused as too deep
    TimedAutomataSystem& system;
    frame_t frame;
};

}  // namespace TRELVO
