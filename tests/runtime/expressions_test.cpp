// The small expression objects: constants and their shared table, negation,
// products with their evaluation order and result ranges, and the order in
// which visitors see a tree.
#include "runtime/expressions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "runtime_support.h"

namespace {

// Logs its evaluation and answers a value, or fails.
struct Probe : Expression {
    // The log is kept by reference and shared between probes, so their order can be compared; the
    // vector must outlive them.
    Probe(std::vector<std::string>& l, std::string n, int32_t v, bool f = false)
        : log(l), name(std::move(n)), value(v), fail(f) {}
    void accept(ExpressionVisitor&) override { log.push_back(std::string("visit ") + name); }
    int32_t evaluate(PublicState&) override {
        // The name is logged before a possible failure, so a failing operand still appears in the
        // log.
        log.push_back(name);
        if (fail) throw CannotEvaluateExpression("Division by zero at line %d", 1);
        return value;
    }
    std::vector<std::string>& log;
    std::string name;
    int32_t value;
    bool fail;
};

// It only notes the calls it gets and does not walk the tree itself, so the order in `seen` is the
// one that accept() produces.
struct Recorder : ExpressionVisitor {
    std::vector<std::string> seen;
    void visitProduct(Product&) override { seen.push_back("product"); }
    void visitCommaExpression(CommaExpression&) override { seen.push_back("comma"); }
    void visitConstant(Constant& c) override { seen.push_back(std::to_string(c.getValue())); }
    void visitNotExpression(NotExpression&) override { seen.push_back("not"); }
};

using ExpressionsTest = RuntimeTest;

TEST_F(ExpressionsTest, ConstantsAndTheirNegation) {
    TestState state;
    for (int32_t v : {0, 1, -1, 7, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(Constant(v).evaluate(state), v);
        EXPECT_EQ(NotExpression(new Constant(v)).evaluate(state), v == 0 ? 1 : 0) << v;
    }
    // 5 becomes 0 and then 1: double negation gives a truth value, not the old number.
    base::Ref<Expression> twice(new NotExpression(new NotExpression(new Constant(5))));
    EXPECT_EQ(twice->evaluate(state), 1);
}

TEST_F(ExpressionsTest, SharedConstantsAreOnePerValueAndOutliveTheirHolders) {
    const base::Ref<Constant> three = sharedConstant(3);
    EXPECT_EQ(sharedConstant(3), three);
    EXPECT_NE(sharedConstant(-3), three);
    EXPECT_EQ(sharedConstant(-3)->getValue(), -3);
    EXPECT_EQ(three->getValue(), 3);
    // One reference is held by `three` and one by the table, hence at least 2.
    EXPECT_GE(three->references(), 2);  // the table keeps its own reference
}

TEST_F(ExpressionsTest, ProductEvaluatesRightBeforeLeftAndWraps) {
    TestState state;
    std::vector<std::string> log;
    // The operands log their names, which shows the order that the result alone would hide.
    Product p(new Probe(log, "left", 6), new Probe(log, "right", -7));
    EXPECT_EQ(p.evaluate(state), -42);
    EXPECT_EQ(log, (std::vector<std::string>{"right", "left"}));

    log.clear();
    Product failing(new Probe(log, "left", 1), new Probe(log, "right", 1, true));
    EXPECT_THROW(failing.evaluate(state), CannotEvaluateExpression);
    EXPECT_EQ(log, (std::vector<std::string>{"right"}));  // left never runs

    // 2147483648 does not fit 32 bits and wraps to the most negative value; below, 65536 * 65536
    // is 2 to the power 32 and wraps to 0.
    EXPECT_EQ(Product(new Constant(INT32_MIN), new Constant(-1)).evaluate(state), INT32_MIN);
    EXPECT_EQ(Product(new Constant(0x10000), new Constant(0x10000)).evaluate(state), 0);
    // apply() multiplies the two values it is given, so the missing operands do not matter.
    EXPECT_EQ(Product(nullptr, nullptr).apply(-3, 5), -15);
}

TEST_F(ExpressionsTest, ProductIntervalSpansTheFourCornerProducts) {
    struct Case {
        int32_t lo1, hi1, lo2, hi2, lo, hi;
    };
    // For -2..3 times -5..4 the corners are 10, -8, -15 and 12, so the range is -15..12. In the
    // clamped case -1 * INT32_MIN is one above INT32_MAX and is cut to it, where evaluate() would
    // wrap.
    const Case cases[] = {
        {2, 3, 4, 5, 8, 15},
        {-1, -1, 0, 7, -7, 0},         // the negation of a bound range
        {-1, -1, -4, 9, -9, 4},
        {-2, 3, -5, 4, -15, 12},       // both signs on both sides
        {-3, -2, -5, -4, 8, 15},
        {0, 0, INT32_MIN, INT32_MAX, 0, 0},
        {-1, -1, INT32_MIN, INT32_MAX, -INT32_MAX, INT32_MAX},  // clamped
        {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX},
    };
    // interval() works on the bounds passed in, so no operands are needed.
    const Product p(nullptr, nullptr);
    for (const Case& c : cases) {
        const auto [lo, hi] = p.interval(c.lo1, c.hi1, c.lo2, c.hi2);
        EXPECT_EQ(lo, c.lo) << c.lo1 << ".." << c.hi1 << " * " << c.lo2 << ".." << c.hi2;
        EXPECT_EQ(hi, c.hi) << c.lo1 << ".." << c.hi1 << " * " << c.lo2 << ".." << c.hi2;
    }
}

TEST_F(ExpressionsTest, VisitorsSeeOperandsInOrderBeforeTheirParent) {
    base::Ref<Expression> tree(new CommaExpression(
        new Product(new Constant(-1), new NotExpression(new Constant(2))),
        new CommaExpression(new Constant(3), new Constant(4))));
    Recorder recorder;
    tree->accept(recorder);
    // Each parent follows its operands: -1, then 2 and its "not", then the product. The inner
    // comma comes before the outer one.
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"-1", "2", "not", "product", "3", "4",
                                                       "comma", "comma"}));
    TestState state;
    // A comma yields its right side, so the value is that of the inner comma, 4.
    EXPECT_EQ(tree->evaluate(state), 4);
}

}  // namespace
