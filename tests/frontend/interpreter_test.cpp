// Constant evaluation, sizes and the range analysis.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "frontend/interpreter.h"
#include "model_fixture.h"

using namespace TRELVO;
using namespace TRELVO::testing;

namespace {

type_t constant(type_t t) { return t.setPrefix(true, PREFIX_CONSTANT); }
// Builds the value of an array or record as a LIST node without a type; nested lists stand for
// nested arrays and records.
expression_t list(std::vector<expression_t> elements) {
    return expression_t::makeNary(position_t(), LIST, elements);
}

// Constants N = 3, M = N * 2, A[3] = {4, 5, 6}, a record R = {1, {2, 3}} of
// fields (int a; int b[2]), and variables x: int[0,10], y: int[-2,3], i: int.
struct Constants {
    // The members are initialised from top to bottom and build on each other: the symbols need
    // this frame, the record type needs its fields, and the valuation needs the symbols. Keep the
    // order when adding one.
    frame_t frame = frame_t::createFrame();
    symbol_t N = frame.addSymbol("N", constant(INT));
    symbol_t M = frame.addSymbol("M", constant(INT));
    type_t arrayType = constant(arrayOf(INT, 3));
    symbol_t A = frame.addSymbol("A", arrayType);
    frame_t fields = frame_t::createFrame();
    symbol_t fa = fields.addSymbol("a", INT);
    type_t bType = arrayOf(INT, 2);
    symbol_t fb = fields.addSymbol("b", bType);
    type_t recordType = constant(type_t::createRecord(fields));
    symbol_t R = frame.addSymbol("R", recordType);
    symbol_t x = frame.addSymbol("x", intRange(0, 10));
    symbol_t y = frame.addSymbol("y", intRange(-2, 3));
    symbol_t i = frame.addSymbol("i", INT);
    symbol_t clk = frame.addSymbol("c", CLOCK);

    // M is defined through N, so reading it makes the interpreter follow a second symbol. x, y, i
    // and the clock have no entry and thus no constant value, though x and y still have ranges.
    Interpreter::valuation_t valuation{
        {N, num(3)},
        {M, bin(MULT, id(N), num(2))},
        {A, list({num(4), num(5), num(6)})},
        {R, list({num(1), list({num(2), num(3)})})},
    };
    Interpreter interpreter{valuation};

    // The element type defaults to INT; pass it when the elements are something else, such as
    // BOOL.
    expression_t at(const symbol_t& array, expression_t index, type_t element = INT) {
        return bin(INDEX, id(array), std::move(index), std::move(element));
    }
    // Selects a field of R by its position in the frame: 0 is a, 1 is b.
    expression_t field(int32_t index, type_t t) {
        return expression_t::makeDot(position_t(), id(R), index, std::move(t));
    }
};

TEST(Interpreter, EvaluatesConstants) {
    Constants c;
    Interpreter& in = c.interpreter;
    EXPECT_EQ(in.evaluate(id(c.M)), 6);
    EXPECT_EQ(in.evaluate(c.at(c.A, num(1))), 5);
    // The index is itself computed: N - 1 = 2 selects the last element, 6.
    EXPECT_EQ(in.evaluate(c.at(c.A, bin(MINUS, id(c.N), num(1)))), 6);
    // Field 1 of R is the list {2, 3}, and its element 1 is 3: a value taken out of a nested list.
    EXPECT_EQ(in.evaluate(bin(INDEX, c.field(1, c.bType), num(1))), 3);
    EXPECT_EQ(in.evaluate(c.field(0, INT)), 1);
    EXPECT_EQ(in.evaluate(un(UNARY_MINUS, id(c.N))), -3);
    // Evaluation wraps here, since 2147483648 does not fit into 32 bits. The range analysis treats
    // the same expression as undefined.
    EXPECT_EQ(in.evaluate(un(UNARY_MINUS, num(INT_MIN))), INT_MIN);
    EXPECT_EQ(in.evaluate(un(NOT, id(c.N))), 0);
    // The condition 3 < 3 is false, so the third operand is taken.
    EXPECT_EQ(in.evaluate(expression_t::makeTernary(position_t(), INLINEIF,
                                                    bin(LT, id(c.N), num(3)), num(7), num(8))),
              8);

    // The 99 shows that evaluateInto appends to the vector rather than replacing it. The record is
    // flattened in field order: 1 for a, then 2 and 3 for b.
    std::vector<int32_t> flat{99};
    in.evaluateInto(id(c.R), flat);
    EXPECT_EQ(flat, (std::vector<int32_t>{99, 1, 2, 3}));
    EXPECT_EQ(in.evaluateRange(num(1), id(c.M)), range_t(1, 6));
}

TEST(Interpreter, FailsWhereNoValueExists) {
    Constants c;
    Interpreter& in = c.interpreter;
    // One expression for each way to have no value: empty, not constant, out of bounds, undefined
    // arithmetic, more than one value, side effects, or dependence on the running system. The
    // second MOD hides its zero divisor in N - 3.
    const expression_t failing[] = {
        expression_t(),
        id(c.x),                                   // not a constant
        c.at(c.A, num(3)),                         // index out of range
        c.at(c.A, num(-1)),
        c.at(c.A, id(c.i)),
        bin(DIV, id(c.N), num(0)),                 // no value, no crash
        bin(MOD, id(c.N), bin(MINUS, id(c.N), num(3))),
        bin(DIV, num(INT_MIN), num(-1)),
        bin(PLUS, id(c.A), num(1)),                // three values where one is needed
        bin(ASSIGN, id(c.N), num(1)),
        un(POSTINCREMENT, id(c.N)),
        bin(COMMA, num(1), num(2)),
        un(RATE, id(c.clk)),
        expression_t::makeDeadlock(position_t()),
        c.field(2, INT),                           // no such field
    };
    // One interpreter serves the whole list, so a failure must not spoil the evaluations after it.
    for (const expression_t& e : failing)
        EXPECT_THROW(in.evaluate(e), InterpreterException) << e.toString();
}

TEST(Interpreter, SelfReferenceIsNotEvaluable) {
    frame_t frame = frame_t::createFrame();
    symbol_t a = frame.addSymbol("a", constant(INT));
    symbol_t b = frame.addSymbol("b", constant(INT));
    // a is b + 1 and b is a, a cycle of two. Both questions must end with their own kind of
    // exception instead of recursing for ever.
    Interpreter in({{a, bin(PLUS, id(b), num(1))}, {b, id(a)}});
    EXPECT_THROW(in.evaluate(id(a)), InterpreterException);
    EXPECT_THROW(in.rangeOf(id(a)), UndefinedRangeException);
}

TEST(Interpreter, Sizes) {
    Constants c;
    Interpreter& in = c.interpreter;
    // The sizes multiply: 2 arrays of 3 ints are 6 values, regardless of the int's range.
    EXPECT_EQ(in.sizeOf(arrayOf(arrayOf(intRange(0, 3), 3), 2)), 6);
    frame_t fields = frame_t::createFrame();
    fields.addSymbol("n", INT);
    fields.addSymbol("flags", arrayOf(BOOL, 4));
    // A record's size is the sum over its fields: 1 for n plus 4 for flags.
    EXPECT_EQ(in.sizeOf(type_t::createRecord(fields)), 5);
    // The array size is an expression, evaluated with the constants: M is 6. A channel counts as
    // one.
    EXPECT_EQ(in.sizeOf(type_t::createArray(CHANNEL, id(c.M))), 6);
    EXPECT_EQ(in.sizeOf(VOID_TYPE), 0);
    EXPECT_EQ(in.sizeOf(type_t::createTypeName(INT)), 0);
    EXPECT_THROW(in.sizeOf(arrayOf(INT, 0)), InterpreterException);
    EXPECT_THROW(in.sizeOf(type_t::createArray(INT, id(c.x))), InterpreterException);
    // A size that does not fit into 32 bits is not a size.
    EXPECT_THROW(in.sizeOf(arrayOf(arrayOf(INT, 65536), 65536)), InterpreterException);
}

TEST(Interpreter, AddValuationKeepsExistingEntries) {
    Constants c;
    Interpreter& in = c.interpreter;
    // N already has a value and keeps 3; x had none and receives 4.
    in.addValuation({{c.N, num(10)}, {c.x, num(4)}});
    EXPECT_EQ(in.evaluate(id(c.N)), 3);
    EXPECT_EQ(in.evaluate(id(c.x)), 4);
}

TEST(Interpreter, AddingToTheConstantsOfASystem) {
    // D depends on a parameter p that only an instance binds.
    TimedAutomataSystem system;
    declarations_t* globals = &system.getGlobals();
    frame_t parameters = frame_t::createFrame();
    symbol_t p = parameters.addSymbol("p", INT);
    symbol_t K = system.addVariable(globals, constant(INT), "K", num(4))->symbol;
    symbol_t D = system.addVariable(globals, constant(INT), "D", bin(MULT, id(p), num(2)))->symbol;
    // Entered by hand because the variables are added directly, without a parser. p has no entry
    // here, so D cannot be evaluated yet.
    system.constantValuation = {{K, num(4)}, {D, bin(MULT, id(p), num(2))}};

    Interpreter in(system);
    EXPECT_THROW(in.evaluate(id(D)), InterpreterException);
    EXPECT_THROW(in.rangeOf(bin(PLUS, id(K), id(D))), UndefinedRangeException);
    // The 9 for K is ignored and the 1 for p is accepted, so K + D is 4 + 1 * 2 = 6.
    in.addValuation({{K, num(9)}, {p, num(1)}});
    EXPECT_EQ(in.evaluate(bin(PLUS, id(K), id(D))), 6);
    EXPECT_EQ(in.rangeOf(bin(PLUS, id(K), id(D))), range_t(6, 6));
    // The interpreter must add p to valuation data of its own: were the system's map shared, it
    // would now have three entries and affect other instances.
    EXPECT_EQ(system.constantValuation.size(), 2u) << "the system's constants stay as they are";
}

// Each row pairs an expression with its inclusive bounds. A bound need not be reached: x % y is
// given up to 3 although a divisor of 3 leaves at most 2. Results written back to x are cut to its
// range: x += 5 would reach 15 but ends at 10. A condition without a known value joins both
// branches, and an unknown index joins the array's elements.
TEST(RangeAnalysis, Table) {
    Constants c;
    // X is 0..10 and Y is -2..3, so the corners decide: X - Y runs from 0 - 3 = -3 to 10 + 2 = 12,
    // and X * Y from 10 * -2 = -20 to 10 * 3 = 30. For bitwise operations, 10 needs four bits,
    // giving 0..15, and Y needs three with the sign, giving -4..3.
    auto X = id(c.x), Y = id(c.y);
    struct Case {
        expression_t e;
        range_t expected;
    } cases[] = {
        {num(7), {7, 7}},
        {id(c.M), {6, 6}},
        {X, {0, 10}},
        {bin(PLUS, X, Y), {-2, 13}},
        {bin(MINUS, X, Y), {-3, 12}},
        {bin(MULT, X, Y), {-20, 30}},
        // Dividing by -1 or 1, both in y's range, gives the extremes.
        {bin(DIV, X, Y), {-10, 10}},
        {bin(DIV, X, num(2)), {0, 5}},
        {bin(DIV, X, bin(MIN, Y, num(0))), {-10, 0}},
        {bin(MOD, X, Y), {0, 3}},
        {bin(MOD, num(-7), num(3)), {-1, -1}},
        {bin(LT, X, Y), {0, 1}},
        {bin(LT, num(1), num(2)), {1, 1}},
        {bin(ASSIGN, X, Y), {0, 10}},
        {bin(ASSPLUS, X, num(5)), {5, 10}},
        {un(PREINCREMENT, X), {1, 10}},
        {un(PREDECREMENT, X), {0, 9}},
        {un(POSTINCREMENT, X), {0, 10}},
        {un(UNARY_MINUS, X), {-10, 0}},
        {bin(MIN, X, Y), {-2, 3}},
        {bin(MAX, X, Y), {0, 10}},
        {bin(COMMA, Y, X), {0, 10}},
        {expression_t::makeTernary(position_t(), INLINEIF, id(c.i), X, Y), {-2, 10}},
        {expression_t::makeTernary(position_t(), INLINEIF, id(c.N), num(1), num(2)), {1, 1}},
        {c.at(c.A, id(c.i)), {4, 6}},
        {c.at(c.A, num(2)), {6, 6}},
        // Bitwise operations stay within the bits their operands need.
        {bin(BIT_AND, X, num(4)), {0, 15}},
        {bin(BIT_OR, bin(MIN, X, num(4)), num(3)), {0, 7}},
        {bin(BIT_OR, num(1), bin(MIN, X, num(1))), {0, 1}},
        {bin(BIT_AND, Y, Y), {-4, 3}},
        {bin(BIT_XOR, un(UNARY_MINUS, bin(PLUS, X, num(1))), num(-1)), {0, 15}},
        {bin(BIT_OR, un(UNARY_MINUS, bin(PLUS, X, num(1))), X), {-16, -1}},
        {bin(BIT_LSHIFT, X, num(2)), {0, 40}},
        {bin(BIT_LSHIFT, Y, bin(MIN, X, num(3))), {-16, 24}},
        {bin(BIT_RSHIFT, Y, bin(MIN, X, num(1))), {-2, 3}},
        // 31 is the last amount taken as it is; 32 wraps round to 0.
        {bin(BIT_RSHIFT, X, num(31)), {0, 0}},
        {bin(BIT_RSHIFT, Y, num(31)), {-1, 0}},
        {bin(BIT_LSHIFT, num(-1), num(31)), {INT_MIN, INT_MIN}},
        {bin(BIT_RSHIFT, X, num(32)), {0, 10}},
    };
    // On a mismatch the message repeats the expression and the range found, as the row itself has
    // no name.
    for (const Case& k : cases) {
        EXPECT_EQ(c.interpreter.rangeOf(k.e), k.expected)
            << k.e.toString() << " gave [" << c.interpreter.rangeOf(k.e).lower << ", "
            << c.interpreter.rangeOf(k.e).upper << "]";
    }
}

TEST(RangeAnalysis, UndefinedRanges) {
    Constants c;
    // In the multiplication, x + (INT_MAX - 10) still fits, reaching INT_MAX exactly; doubling it
    // is what leaves 32 bits. Such a range is refused rather than wrapped or clipped.
    const expression_t undefined[] = {
        id(c.clk),
        id(c.i),                                           // int without a range
        un(RATE, id(c.x)),
        list({num(1)}),
        expression_t::makeDeadlock(position_t()),
        bin(MULT, bin(PLUS, id(c.x), num(INT_MAX - 10)), num(2)),  // beyond 32 bits
        un(UNARY_MINUS, num(INT_MIN)),
        bin(DIV, num(INT_MIN), num(-1)),
        bin(MOD, num(1), num(0)),
        bin(LEADSTO, id(c.x), id(c.x)),
    };
    for (const expression_t& e : undefined)
        EXPECT_THROW(c.interpreter.rangeOf(e), UndefinedRangeException) << e.toString();
}

TEST(RangeAnalysis, ArraysBoolsAndCalls) {
    Constants c;
    frame_t frame = frame_t::createFrame();
    symbol_t flags = frame.addSymbol("flags", arrayOf(BOOL, 3));
    symbol_t grid = frame.addSymbol("grid", arrayOf(arrayOf(intRange(-1, 1), 2), 2));
    symbol_t f = frame.addSymbol("f", type_t::createFunction(intRange(2, 4), frame_t::createFrame()));
    // x may be as large as 10 while flags has 3 elements. An index that can leave the array does
    // not make the range undefined; the element type decides.
    EXPECT_EQ(c.interpreter.rangeOf(bin(INDEX, id(flags), id(c.x), BOOL)), range_t(0, 1));
    // The range of a whole array is that of its innermost elements.
    EXPECT_EQ(c.interpreter.rangeOf(id(grid)), range_t(-1, 1));
    // The function has no body here, so the call's range can come from nothing but its declared
    // type.
    auto call = expression_t::makeNary(position_t(), FUNCALL, {id(f)}, intRange(2, 4));
    EXPECT_EQ(c.interpreter.rangeOf(call), range_t(2, 4));
}

TEST(RangeAnalysis, InstanceBindings) {
    TimedAutomataSystem system;
    declarations_t* globals = &system.getGlobals();
    symbol_t v = system.addVariable(globals, intRange(-3, 7), "v", expression_t())->symbol;
    symbol_t K = system.addVariable(globals, constant(INT), "K", num(4))->symbol;
    system.constantValuation[K] = num(4);

    frame_t parameters = frame_t::createFrame();
    symbol_t p = parameters.addSymbol("p", intRange(0, 100));
    // The declared range 0..100 differs from that of v on purpose, to show which of the two is
    // used once r is bound.
    symbol_t ref = parameters.addSymbol("r", intRange(0, 100).setPrefix(true, PREFIX_REFERENCE));
    symbol_t cref = parameters.addSymbol(
        "cr", intRange(0, 100).setPrefix(true, PREFIX_REFERENCE | PREFIX_CONSTANT));
    // A reference that is not constant, bound to v + 1, which is no variable. Although that
    // expression has a range, the symbol is expected to have none.
    symbol_t loose = parameters.addSymbol("l", INT.setPrefix(true, PREFIX_REFERENCE));
    template_t& t = system.addTemplate("T", parameters);
    instance_t& instance = system.addInstance("I", &t);
    instance.argumentMap = {{p, bin(PLUS, num(2), num(3))},
                            {ref, id(v)},
                            {cref, bin(PLUS, id(K), num(1))},
                            {loose, bin(PLUS, id(v), num(1))}};

    Interpreter in(system, instance);
    // The argument 2 + 3 is a constant, which narrows the declared 0..100 to 5.
    EXPECT_EQ(in.rangeOf(id(p)), range_t(5, 5));
    // A reference stands for the variable behind it, so the range is v's -3..7, not the
    // parameter's own.
    EXPECT_EQ(in.rangeOf(id(ref)), range_t(-3, 7));
    EXPECT_EQ(in.rangeOf(id(cref)), range_t(5, 5));
    EXPECT_EQ(in.rangeOfSymbol(cref), range_t(5, 5));
    EXPECT_THROW(in.rangeOfSymbol(loose), UndefinedRangeException);
    EXPECT_EQ(in.evaluate(id(K)), 4);
    // Without the instance there is no binding, and the declared range applies again.
    EXPECT_EQ(Interpreter(system).rangeOf(id(p)), range_t(0, 100));
}

}  // namespace

namespace {

// Constants C0..Cn where each is defined from the one before.
struct Chain {
    frame_t frame = frame_t::createFrame();
    std::vector<symbol_t> c;
    Interpreter::valuation_t valuation;
    // Creates n + 1 symbols, so C0 to Cn can be indexed. The valuation stays empty: each test
    // links the constants in its own way and must also define C0.
    explicit Chain(int n) {
        for (int k = 0; k <= n; ++k)
            c.push_back(frame.addSymbol(std::string("C").append(std::to_string(k)), constant(INT)));
    }
};

TEST(Interpreter, SharedDefinitionsAreEvaluatedOnce) {
    // Each constant uses the previous one twice: evaluating every use anew
    // would take 2^64 steps.
    Chain chain(64);
    chain.valuation[chain.c[0]] = num(1);
    // Ck is (Ck-1 - Ck-1) + k, which is k whatever the previous value is. The result 64 is thus
    // easy to check although the chain mentions each constant twice.
    for (int k = 1; k <= 64; ++k)
        chain.valuation[chain.c[k]] =
            bin(PLUS, bin(MINUS, id(chain.c[k - 1]), id(chain.c[k - 1])), num(k));
    Interpreter in(chain.valuation);
    EXPECT_EQ(in.evaluate(id(chain.c[64])), 64);
    EXPECT_EQ(in.rangeOf(id(chain.c[64])), range_t(64, 64));

    // The same when the constants cannot be evaluated and ranges are joined instead.
    frame_t frame = frame_t::createFrame();
    symbol_t x = frame.addSymbol("x", intRange(0, 10));
    // x has a range but no value, so none of the constants can be evaluated, while the minimum of
    // two equal ranges stays 0..10 through the chain.
    chain.valuation[chain.c[0]] = id(x);
    for (int k = 1; k <= 64; ++k)
        chain.valuation[chain.c[k]] = bin(MIN, id(chain.c[k - 1]), id(chain.c[k - 1]));
    Interpreter loose(chain.valuation);
    EXPECT_THROW(loose.evaluate(id(chain.c[64])), InterpreterException);
    EXPECT_EQ(loose.rangeOf(id(chain.c[64])), range_t(0, 10));
}

TEST(Interpreter, LongChainsOfConstantsDoNotExhaustTheStack) {
    const int n = 20000;
    Chain chain(n);
    // C0 is 0 and each link adds 1, so Cn equals n. Asking for the last one first forces the
    // interpreter through 20000 definitions at once.
    chain.valuation[chain.c[0]] = num(0);
    for (int k = 1; k <= n; ++k)
        chain.valuation[chain.c[k]] = bin(PLUS, id(chain.c[k - 1]), num(1));
    // Each question gets a fresh interpreter, so the range analysis cannot profit from values that
    // the evaluation has already worked out.
    EXPECT_EQ(Interpreter(chain.valuation).evaluate(id(chain.c[n])), n);
    EXPECT_EQ(Interpreter(chain.valuation).rangeOf(bin(PLUS, id(chain.c[n]), num(1))),
              range_t(n + 1, n + 1));

}

TEST(Interpreter, LongCyclesAreNotEvaluable) {
    const int n = 1000;
    Chain chain(n);
    // C0 refers to the last constant, closing a cycle through the 1001 constants. The questions
    // start in its middle, so the cycle has to be noticed from a point other than C0.
    chain.valuation[chain.c[0]] = id(chain.c[n]);
    for (int k = 1; k <= n; ++k)
        chain.valuation[chain.c[k]] = bin(PLUS, id(chain.c[k - 1]), num(1));
    Interpreter cyclic(chain.valuation);
    EXPECT_THROW(cyclic.evaluate(id(chain.c[n / 2])), InterpreterException);
    EXPECT_THROW(cyclic.rangeOf(id(chain.c[n / 2])), UndefinedRangeException);
}

TEST(Interpreter, OnlyEvaluatedReferencesCount) {
    // a refers to b only in the branch not taken, so the mutual mention is no cycle.
    frame_t frame = frame_t::createFrame();
    symbol_t a = frame.addSymbol("a", constant(INT));
    symbol_t b = frame.addSymbol("b", constant(INT));
    symbol_t v = frame.addSymbol("v", intRange(0, 3));
    auto inlineIf = [](expression_t c, expression_t t, expression_t f) {
        return expression_t::makeTernary(position_t(), INLINEIF, c, t, f);
    };
    // a is 1 ? 5 : b and b is a + 1. Asking for b first leads to a, whose condition picks 5, so b
    // is 6. Following both branches would wrongly report a cycle.
    Interpreter in({{a, inlineIf(num(1), num(5), id(b))}, {b, bin(PLUS, id(a), num(1))}});
    EXPECT_EQ(in.evaluate(id(b)), 6);
    EXPECT_EQ(in.evaluate(id(a)), 5);

    // Found missing first, then added: what was learnt before does not stick.
    Interpreter later({{a, bin(PLUS, id(v), num(1))}});
    // v has no value yet, so a fails, but its range is that of v + 1. After v = 2 is added, both
    // answers must change to 3, so a remembered failure or range has to be dropped.
    EXPECT_THROW(later.evaluate(id(a)), InterpreterException);
    EXPECT_EQ(later.rangeOf(id(a)), range_t(1, 4));
    later.addValuation({{v, num(2)}});
    EXPECT_EQ(later.evaluate(id(a)), 3);
    EXPECT_EQ(later.rangeOf(id(a)), range_t(3, 3));
}

TEST(Interpreter, DeepestExpressionsTheBuilderAllows) {
    Constants c;
    // sum nests to the right and tower to the left, so deep recursion is exercised through either
    // operand. After 999 rounds sum is 3 + 999 = 1002, and tower is x + 999, from 999 to 1009.
    expression_t sum = id(c.N), tower = id(c.x);
    for (int k = 1; k < 1000; ++k) {
        sum = bin(PLUS, num(1), sum);
        tower = bin(PLUS, tower, num(1));
    }
    ASSERT_EQ(sum.getDepth(), 1000u);
    EXPECT_EQ(c.interpreter.evaluate(sum), 1002);
    EXPECT_EQ(c.interpreter.rangeOf(sum), range_t(1002, 1002));
    EXPECT_EQ(c.interpreter.rangeOf(tower), range_t(999, 1009));
    // tower contains x, which has no constant value, so it fails at the bottom of the nesting and
    // the exception has to pass through the whole depth.
    EXPECT_THROW(c.interpreter.evaluate(tower), InterpreterException);
}

TEST(Interpreter, FieldOfSomethingThatIsNoRecord) {
    // A function's type has a frame (its parameters) but its value has no fields.
    frame_t parameters = frame_t::createFrame();
    parameters.addSymbol("p", INT);
    frame_t frame = frame_t::createFrame();
    symbol_t f = frame.addSymbol("f", type_t::createFunction(INT, parameters));
    // f is given an empty list as its value. Index 0 exists in the frame of its type, as the
    // parameter p, so checking the index against that frame would not be enough to refuse the
    // access.
    Interpreter in({{f, list({})}});
    EXPECT_THROW(in.evaluate(expression_t::makeDot(position_t(), id(f), 0, INT)),
                 InterpreterException);
}

}  // namespace
