// Handles, printing, symbol queries, the error collector and the system.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "frontend/range.h"
#include "frontend/system.h"
#include "model_fixture.h"

using namespace TRELVO;
using namespace TRELVO::testing;

namespace {

// Checks the front end's model layer from the bottom up: expression trees and their text, types,
// frames, ranges, the error collector, the exceptions, and the system that ties declarations to
// templates and processes. The expression tests build small trees with the fixture helpers over a
// fresh Symbols object, whose handles serve as both operands and expected answers. The system
// tests add declarations one after another and then look at frames, lists and back pointers. Order
// matters there, because a later symbol shadows an earlier one of the same name and several
// references are held while more items are added.
struct Symbols {
    frame_t frame = frame_t::createFrame();
    symbol_t a = frame.addSymbol("a", INT);
    symbol_t b = frame.addSymbol("b", INT);
    symbol_t c = frame.addSymbol("c", INT);
    symbol_t ch = frame.addSymbol("ch", CHANNEL);
    frame_t fields = frame_t::createFrame();
    symbol_t f = fields.addSymbol("f", INT);
    symbol_t g = fields.addSymbol("g", INT);
    // Members initialise in declaration order, so fields already holds f and g when the record
    // type is made from it. Field index 0 of r is therefore f and index 1 is g, which the makeDot
    // cases rely on.
    symbol_t r = frame.addSymbol("r", type_t::createRecord(fields));
    // The parameter frame is empty, yet the tests build calls with none and with two arguments;
    // those calls are plain trees and nothing matches them against this type.
    symbol_t fn = frame.addSymbol("fn", type_t::createFunction(INT, frame_t::createFrame()));
};

// Parentheses appear where dropping them would regroup the tree. Equal precedence reads as
// left-nested even for assignment: (a = b) = c prints bare as "a = b = c", while a = (b = c) keeps
// its parentheses.
TEST(ExpressionPrinting, TreesPrintInBothSyntaxes) {
    Symbols s;
    auto A = id(s.a), B = id(s.b), C = id(s.c);
    // The callee is child 0, so it is inserted in front of the arguments; call({}) still makes a
    // node with one child and prints "fn()". Taking args by value lets the lambda change its own
    // list.
    auto call = [&](std::vector<expression_t> args) {
        args.insert(args.begin(), id(s.fn));
        return expression_t::makeNary(position_t(), FUNCALL, args, INT);
    };
    struct Case {
        expression_t e;
        const char* text;
        // Null means that the old syntax prints the same as text, and the loop below then falls
        // back to text. A row whose assignment operator turns from = into := has to fill it in.
        const char* old;
    } cases[] = {
        {bin(MINUS, A, bin(MINUS, B, C)), "a - (b - c)", "a - (b - c)"},
        {bin(MINUS, bin(MINUS, A, B), C), "a - b - c", "a - b - c"},
        {bin(ASSIGN, A, bin(ASSIGN, B, C)), "a = (b = c)", "a := (b := c)"},
        {bin(ASSIGN, bin(ASSIGN, A, B), C), "a = b = c", "a := b := c"},
        {bin(MULT, bin(PLUS, A, B), C), "(a + b) * c", nullptr},
        {bin(PLUS, A, bin(MULT, B, C)), "a + b * c", nullptr},
        {bin(LT, bin(PLUS, A, B), C), "a + b < c", nullptr},
        {bin(AND, bin(OR, A, B), C), "(a || b) && c", nullptr},
        {bin(BIT_OR, A, bin(BIT_XOR, B, C)), "a | b ^ c", nullptr},
        {bin(ASSOR, A, bin(BIT_AND, B, C)), "a |= b & c", nullptr},
        {bin(ASSPLUS, A, num(-5)), "a += -5", "a += -5"},
        {bin(MIN, A, bin(MAX, B, C)), "a <? (b >? c)", nullptr},
        {bin(BIT_LSHIFT, A, num(2)), "a << 2", nullptr},
        {un(NOT, bin(AND, A, B)), "!(a && b)", nullptr},
        {un(UNARY_MINUS, bin(MINUS, A, B)), "-(a - b)", nullptr},
        {un(UNARY_MINUS, un(NOT, A)), "-!a", nullptr},
        // A minus before a minus would print as a decrement.
        {un(UNARY_MINUS, un(UNARY_MINUS, A)), "-(-a)", nullptr},
        {un(UNARY_MINUS, num(-5)), "-(-5)", nullptr},
        {un(UNARY_MINUS, un(PREDECREMENT, A)), "-(--a)", nullptr},
        {bin(MINUS, A, un(UNARY_MINUS, B)), "a - -b", nullptr},
        {un(PREINCREMENT, A), "++a", nullptr},
        {un(POSTDECREMENT, A), "a--", nullptr},
        {un(RATE, A), "a'", nullptr},
        {bin(INDEX, A, bin(PLUS, B, num(1))), "a[b + 1]", nullptr},
        {expression_t::makeTernary(position_t(), INLINEIF, A, B, bin(ASSIGN, A, C)),
         "a ? b : (a = c)", "a ? b : (a := c)"},
        {expression_t::makeTernary(position_t(), INLINEIF,
                                   expression_t::makeTernary(position_t(), INLINEIF, A, B, C), A,
                                   B),
         "(a ? b : c) ? a : b", nullptr},
        {bin(COMMA, bin(ASSIGN, A, num(1)), bin(ASSIGN, B, num(2))), "a = 1, b = 2",
         "a := 1, b := 2"},
        {expression_t::makeSync(position_t(), id(s.ch), SYNC_SEND), "ch!", nullptr},
        {expression_t::makeSync(position_t(), id(s.ch), SYNC_RECEIVE), "ch?", nullptr},
        {expression_t::makeSync(position_t(), id(s.ch), 7), "ch", nullptr},
        {expression_t::makeDeadlock(position_t()), "deadlock", nullptr},
        {call({A, num(1)}), "fn(a, 1)", nullptr},
        {call({}), "fn()", nullptr},
        {expression_t::makeNary(position_t(), LIST, {num(1), num(2)}), "{ 1, 2 }", nullptr},
        {expression_t::makeDot(position_t(), id(s.r), 1, INT), "r.g", nullptr},
        {expression_t::makeDot(position_t(), A, 0, UNKNOWN), "", nullptr},  // not a record
        {num(INT_MIN), "-2147483648", nullptr},
    };
    // The flag given to toString selects the old syntax, so each tree is printed twice and the
    // same handle must give both spellings.
    for (const Case& c : cases) {
        EXPECT_EQ(c.e.toString(false), c.text);
        EXPECT_EQ(c.e.toString(true), c.old ? c.old : c.text);
    }
}

TEST(ExpressionWalks, DeepestTreesTheBuilderAllows) {
    Symbols s;
    // The twin is built from its own nodes, so equal cannot settle the question by finding one
    // shared body and has to compare the two trees.
    expression_t deep = id(s.a), twin = id(s.a);
    // A lone identifier has depth 1 and each round adds one level, so k = 1 to 999 ends at depth
    // 1000. Odd k gives += and even k gives +, which puts a low-precedence operator under a higher
    // one at every second level.
    for (int k = 1; k < 1000; ++k) {
        deep = bin(k % 2 ? ASSPLUS : PLUS, deep, num(k));
        twin = bin(k % 2 ? ASSPLUS : PLUS, twin, num(k));
    }
    ASSERT_EQ(deep.getDepth(), 1000u);
    const std::string text = deep.toString();
    EXPECT_EQ(text.substr(0, 3), "(((");
    // The last round wraps a sum in += 999, which needs no parentheses, while the sum's own left
    // side is a += and does. That leaves ") + 998 += 999", exactly 14 characters.
    EXPECT_EQ(text.substr(text.size() - 14), ") + 998 += 999");
    EXPECT_TRUE(deep.equal(twin));
    EXPECT_TRUE(deep.dependsOn({s.a}));
    // The innermost node, a += 1, is the one that assigns to a directly. The outer += nodes have a
    // sum on the left, which is no reference, so the walk must go all the way down.
    EXPECT_TRUE(deep.changesVariable({s.a}));
    EXPECT_FALSE(deep.changesVariable({s.b}));
}

TEST(ExpressionKinds, NumbersArityAndPrecedence) {
    // The numeric values of these kinds are pinned here, so renumbering them makes this test fail.
    EXPECT_EQ(ASSRSHIFT, 50);
    EXPECT_EQ(FUNCALL, 527);
    EXPECT_EQ(SYNC, 525);
    EXPECT_EQ(arityOf(RATE), 1);
    EXPECT_EQ(arityOf(INLINEIF), 3);
    EXPECT_EQ(arityOf(INDEX), 2);
    EXPECT_EQ(arityOf(ASSXOR), 2);
    // Both lookups answer 0 for this number instead of throwing, while LIST below is told apart by
    // a precedence of -1.
    EXPECT_EQ(arityOf(524), 0);
    EXPECT_EQ(precedenceOf(524), 0);
    EXPECT_EQ(precedenceOf(BIT_AND), 37);
    EXPECT_EQ(precedenceOf(LIST), -1);
    EXPECT_EQ(precedenceOf(ASSMOD), 10);
    Symbols s;
    auto call = expression_t::makeNary(position_t(), FUNCALL, {id(s.fn), num(1), num(2)}, INT);
    // For a call, the value is the number of children with the callee counted: fn plus two
    // arguments gives 3, the same as getSize.
    EXPECT_EQ(call.getValue(), 3);
    EXPECT_EQ(call.getSize(), 3u);
    EXPECT_EQ(call.getPrecedence(), 110);
}

// An empty handle answers queries with empty or zero results, but indexing into it throws Bug. Two
// empty handles count as equal.
TEST(ExpressionHandles, EmptyHandleAndSharing) {
    expression_t empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.equal(expression_t()));
    EXPECT_EQ(empty.getSize(), 0u);
    EXPECT_TRUE(empty.getSymbol().empty());
    EXPECT_THROW(empty[0], Bug);

    expression_t x = num(1);
    expression_t y = x;  // shares the body
    // The type lives in the shared body, so setting it through y also changes what x reports.
    y.setType(BOOL);
    EXPECT_EQ(x.getType(), BOOL);
    EXPECT_EQ(x, y);
    // Operators == and != compare identity, so a second constant 1 is a different expression. The
    // equal method compares structure instead and returns true for the same pair, although x is
    // now typed BOOL and the new constant is not.
    EXPECT_NE(x, num(1));
    EXPECT_TRUE(x.equal(num(1)));
    EXPECT_FALSE(x.equal(num(2)));
    EXPECT_FALSE(x.equal(empty));
}

TEST(ExpressionQueries, EqualComparesStructure) {
    Symbols s;
    // The two sums differ only in type, INT against BOOL, and still count as equal.
    EXPECT_TRUE(bin(PLUS, id(s.a), num(1)).equal(bin(PLUS, id(s.a), num(1), BOOL)));
    EXPECT_FALSE(bin(PLUS, id(s.a), num(1)).equal(bin(PLUS, id(s.b), num(1))));
    EXPECT_FALSE(bin(PLUS, id(s.a), num(1)).equal(bin(MINUS, id(s.a), num(1))));
    // Both nodes have the same child r, so the difference can come only from the field index kept
    // in the node itself.
    EXPECT_FALSE(expression_t::makeDot(position_t(), id(s.r), 0)
                     .equal(expression_t::makeDot(position_t(), id(s.r), 1)));
}

// getSymbol names the storage that an expression stands for, or returns an empty symbol when there
// is none. Assignments and indexing follow their first operand.
TEST(ExpressionQueries, GetSymbolFollowsTheStorageLocation) {
    Symbols s;
    auto A = id(s.a), B = id(s.b);
    auto inlineIf = expression_t::makeTernary(position_t(), INLINEIF, A, B, id(s.c));
    auto dot = expression_t::makeDot(position_t(), id(s.r), 1, INT);
    EXPECT_EQ(A.getSymbol(), s.a);
    EXPECT_EQ(bin(ASSMULT, A, B).getSymbol(), s.a);
    EXPECT_EQ(bin(INDEX, A, B).getSymbol(), s.a);
    EXPECT_EQ(un(PREDECREMENT, A).getSymbol(), s.a);
    // A postfix step yields the old value rather than the variable, so it has no symbol, unlike
    // the prefix form above.
    EXPECT_TRUE(un(POSTINCREMENT, A).getSymbol().empty());
    EXPECT_EQ(expression_t::makeSync(position_t(), id(s.ch), 1).getSymbol(), s.ch);
    // The second child is followed, the branch taken when the condition holds; the condition a and
    // the other branch c are not reported.
    EXPECT_EQ(inlineIf.getSymbol(), s.b);
    // A comma expression has the value of its right operand, so b is the answer.
    EXPECT_EQ(bin(COMMA, A, B).getSymbol(), s.b);
    EXPECT_EQ(dot.getSymbol(), s.g);
    // Record r has two fields, so index 9 is out of range and gives an empty symbol instead of an
    // exception.
    EXPECT_TRUE(expression_t::makeDot(position_t(), id(s.r), 9).getSymbol().empty());
    EXPECT_TRUE(bin(PLUS, A, B).getSymbol().empty());
}

// Three questions of growing strictness: dependsOn finds a symbol anywhere in the tree,
// isReferenceTo asks whether the expression denotes its storage, and changesVariable looks for an
// assignment or step applied to such a reference.
TEST(ExpressionQueries, DependsReferenceAndChanges) {
    Symbols s;
    auto A = id(s.a), B = id(s.b), C = id(s.c);
    const std::set<symbol_t> onlyA{s.a}, onlyF{s.f}, onlyR{s.r};
    auto dotF = expression_t::makeDot(position_t(), id(s.r), 0, INT);

    EXPECT_TRUE(bin(PLUS, B, bin(MULT, C, A)).dependsOn(onlyA));
    EXPECT_FALSE(bin(PLUS, B, C).dependsOn(onlyA));

    EXPECT_TRUE(bin(INDEX, A, B).isReferenceTo(onlyA));
    // In b[a] the symbol a only selects the element, so the expression refers to b and not to a.
    EXPECT_FALSE(bin(INDEX, B, A).isReferenceTo(onlyA));
    // A field access refers to the field and also to the record holding it, so asking about either
    // f or r succeeds.
    EXPECT_TRUE(dotF.isReferenceTo(onlyF));
    EXPECT_TRUE(dotF.isReferenceTo(onlyR));
    // Unlike getSymbol, this considers both branches: a is found in the last one here. The
    // condition is not storage, so a ? b : c on the next line does not refer to a.
    EXPECT_TRUE(expression_t::makeTernary(position_t(), INLINEIF, B, C, A).isReferenceTo(onlyA));
    EXPECT_FALSE(expression_t::makeTernary(position_t(), INLINEIF, A, B, C).isReferenceTo(onlyA));
    EXPECT_FALSE(bin(PLUS, A, B).isReferenceTo(onlyA));
    EXPECT_FALSE(expression_t().isReferenceTo(onlyA));

    EXPECT_TRUE(bin(ASSIGN, A, B).changesVariable(onlyA));
    EXPECT_FALSE(bin(ASSIGN, B, A).changesVariable(onlyA));
    // The target of the step is a[b]. Changing one element counts as changing the whole array
    // variable.
    EXPECT_TRUE(un(POSTINCREMENT, bin(INDEX, A, B)).changesVariable(onlyA));
    // The change sits inside the right operand of a sum, so operands are searched even when the
    // outer operator assigns nothing.
    EXPECT_TRUE(bin(PLUS, B, bin(ASSPLUS, A, num(1))).changesVariable(onlyA));
    EXPECT_FALSE(bin(EQ, A, B).changesVariable(onlyA));
    EXPECT_FALSE(expression_t().changesVariable(onlyA));
}

TEST(ExpressionArithmetic, OperatorsOnConstants) {
    // Division truncates toward zero, so -7 / 2 is -3 and the remainder is -1. Shift counts use
    // their low five bits: 33 acts as 1, and 1 << 33 gives 2. A right shift keeps the sign, so -8
    // >> 1 is -4, and the logical operators turn any nonzero operand into 1.
    struct Case {
        kind_t kind;
        int32_t a, b, result;
    } cases[] = {
        {PLUS, 2, 3, 5},          {MINUS, 2, 3, -1},       {MULT, -4, 3, -12},
        {DIV, -7, 2, -3},         {MOD, -7, 2, -1},        {BIT_AND, 12, 10, 8},
        {BIT_OR, 12, 10, 14},     {BIT_XOR, 12, 10, 6},    {BIT_LSHIFT, 1, 33, 2},
        {BIT_RSHIFT, -8, 1, -4},  {BIT_LSHIFT, -1, 31, INT_MIN},
        {AND, 2, 3, 1},           {AND, 2, 0, 0},          {OR, 0, -1, 1},
        {MIN, 4, -4, -4},         {MAX, 4, -4, 4},         {LT, 1, 2, 1},
        {LE, 2, 2, 1},            {EQ, 2, 3, 0},           {NEQ, 2, 3, 1},
        {GE, 1, 2, 0},            {GT, 3, 2, 1},
        // Overflow wraps in two's complement.
        {PLUS, INT_MAX, 1, INT_MIN}, {MINUS, INT_MIN, 1, INT_MAX}, {MULT, 65536, 65536, 0},
        {MOD, INT_MIN, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluateBinary(c.kind, c.a, c.b), c.result) << c.kind << " " << c.a << " " << c.b;

    EXPECT_THROW(evaluateBinary(DIV, 1, 0), InterpreterException);
    EXPECT_THROW(evaluateBinary(MOD, 1, 0), InterpreterException);
    // The quotient 2147483648 does not fit in 32 bits and is refused, whereas sums and products
    // wrap. The matching remainder is still defined as 0 in the table above.
    EXPECT_THROW(evaluateBinary(DIV, INT_MIN, -1), InterpreterException);
    // Assignment and rate have no result that could be computed from two constants, so they are
    // refused like a division by zero.
    EXPECT_THROW(evaluateBinary(ASSIGN, 1, 1), InterpreterException);
    EXPECT_THROW(evaluateBinary(RATE, 1, 1), InterpreterException);
    EXPECT_STREQ(InterpreterException().what(), "InterpreterException");
}

// Made while static objects are initialised: the base types must exist already,
// whatever the order in which the objects were linked.
const type_t earlyConstant = INT.setPrefix(true, PREFIX_CONSTANT);

TEST(Types, BaseTypesExistDuringStaticInitialisation) {
    // The constant was computed before main started. Its base can match INT only if INT already
    // had its body at that moment.
    EXPECT_EQ(earlyConstant.getBase(), INT);
    EXPECT_FALSE(INT.empty());
}

TEST(Types, ConstantsPrefixesAndConstructors) {
    // A base type is its own base, so callers can ask for getBase without first checking whether a
    // type is derived.
    EXPECT_EQ(INT.getBase(), INT);
    EXPECT_NE(INT, BOOL);
    type_t ranged = intRange(0, 5);
    EXPECT_EQ(ranged.getBase(), INT);
    EXPECT_EQ(ranged.getRange().second.getValue(), 5);

    // setPrefix returns a new type and leaves ranged as it was. Several prefixes can be set at
    // once by combining their bits.
    type_t constant = ranged.setPrefix(true, PREFIX_CONSTANT | PREFIX_META);
    EXPECT_NE(constant, ranged);
    EXPECT_FALSE(ranged.hasPrefix(PREFIX_CONSTANT));
    EXPECT_TRUE(constant.hasPrefix(PREFIX_META));
    // With a combined mask, hasPrefix is true as soon as one of the bits is set: CONSTANT is
    // present and URGENT is not, yet the answer is yes.
    EXPECT_TRUE(constant.hasPrefix(PREFIX_CONSTANT | PREFIX_URGENT));
    EXPECT_FALSE(constant.hasPrefix(PREFIX_URGENT));
    EXPECT_EQ(constant.getBase(), INT);
    // Comparing expressions with == tests identity, so this holds only because the prefixed type
    // keeps the very same bound expression.
    EXPECT_EQ(constant.getRange().first, ranged.getRange().first);
    // Clearing touches only the bits in the mask, so META survives while CONSTANT goes.
    type_t cleared = constant.setPrefix(false, PREFIX_CONSTANT);
    EXPECT_TRUE(cleared.hasPrefix(PREFIX_META));
    EXPECT_FALSE(cleared.hasPrefix(PREFIX_CONSTANT));

    type_t array = arrayOf(BOOL, 4);
    EXPECT_EQ(array.getBase(), ARRAY);
    EXPECT_EQ(array.getSub(), BOOL);
    EXPECT_EQ(array.getArraySize().getValue(), 4);
    EXPECT_EQ(type_t::createTypeName(CLOCK).getBase(), NTYPE);
    EXPECT_EQ(type_t::createProcess(frame_t::createFrame()).getBase(), PROCESS);
    // An empty type can be asked for prefixes and says no, so no emptiness check is needed first.
    EXPECT_FALSE(type_t().hasPrefix(PREFIX_CONSTANT));
}

TEST(Frames, ShadowingResolutionAndParents) {
    frame_t outer = frame_t::createFrame();
    frame_t inner = frame_t::createFrame(outer);
    symbol_t x1 = outer.addSymbol("x", INT);
    symbol_t y = outer.addSymbol("y", BOOL);
    symbol_t x2 = inner.addSymbol("x", CLOCK);
    // A second x in the same frame does not replace the first: both stay in the list, but the name
    // now maps to the later one at index 1.
    symbol_t x3 = inner.addSymbol("x", CHANNEL);
    inner.addSymbol("", INT);  // unnamed: kept, not mapped

    EXPECT_EQ(inner.getSize(), 3);
    EXPECT_EQ(inner.getIndexOf("x"), 1);
    // getIndexOf looks only in the frame itself. The outer y is therefore -1 here, while resolve
    // below climbs to the parent and finds it.
    EXPECT_EQ(inner.getIndexOf("y"), -1);
    symbol_t found;
    ASSERT_TRUE(inner.resolve("x", found));
    EXPECT_EQ(found, x3);
    ASSERT_TRUE(inner.resolve("y", found));
    EXPECT_EQ(found, y);
    EXPECT_FALSE(inner.resolve("z", found));
    EXPECT_EQ(inner.getParent(), outer);
    // The outermost frame has no parent to return and throws, so code that walks outward must be
    // ready to stop there.
    EXPECT_THROW(outer.getParent(), NoParentException);
    EXPECT_EQ(x2.getFrame(), inner);
    EXPECT_TRUE(inner.getSymbol(3).empty());
    // Symbols are ordered by creation, even across frames: x1 and y came from outer before x2 was
    // added to inner. Sets and maps keyed by symbols rely on this ordering.
    EXPECT_TRUE(x1 < y && y < x2);

    // The back reference does not keep the frame alive.
    symbol_t orphan;
    {
        // This handle is the last owner of the frame, which dies with it at the end of the block.
        frame_t scratch = frame_t::createFrame();
        orphan = scratch.addSymbol("o", INT);
    }
    EXPECT_TRUE(orphan.getFrame().empty());
    EXPECT_EQ(orphan.getName(), "o");
}

TEST(Ranges, EmptyJoinIntersect) {
    range_t empty;
    EXPECT_TRUE(empty.isEmpty());
    // The empty range has its bounds the wrong way round. Taking the smaller lower and larger
    // upper bound then makes it neutral in a join: with 1 to 5 that gives min(INT_MAX, 1) = 1 and
    // max(INT_MIN, 5) = 5.
    EXPECT_EQ(empty.lower, INT_MAX);
    EXPECT_EQ(empty.upper, INT_MIN);
    EXPECT_EQ(empty.join(range_t(1, 5)), range_t(1, 5));
    EXPECT_TRUE(empty.intersect(range_t(1, 5)).isEmpty());
    // The larger lower bound and the smaller upper bound remain: max(1, 3) = 3 and min(5, 9) = 5.
    EXPECT_EQ(range_t(1, 5).intersect(range_t(3, 9)), range_t(3, 5));
    // The upper bound belongs to the range, so 5 is inside and 6 is the first value outside.
    EXPECT_TRUE(range_t(1, 5).contains(5));
    EXPECT_FALSE(range_t(1, 5).contains(6));
}

// Returns a constant path, so the test can tell entries recorded with a path from those recorded
// before one was set.
struct FixedPath : XPath {
    std::string get() override { return "/nta/template[1]"; }
};

TEST(ErrorCollector, RecordsPositionPathAndCutsLongMessages) {
    ErrorCollector errors;
    EXPECT_FALSE(errors.hasErrors());
    // Position and path are current state of the collector: they are set first and then stamped on
    // whatever is reported next.
    errors.setCurrentPosition(1, 2, 3, 4);
    errors.reportError("bad %s", "thing");
    FixedPath path;
    errors.setCurrentPath(&path);  // resets the position
    errors.reportWarning("careful");
    errors.setCurrentPosition(position_t(5, 6, 5, 9));
    // 300 characters go through the formatter and 255 are kept, as checked at the end.
    errors.reportError("%s", std::string(300, 'x').c_str());

    ASSERT_EQ(errors.getErrors().size(), 2u);
    ASSERT_EQ(errors.getWarnings().size(), 1u);
    EXPECT_TRUE(errors.hasErrors());
    // The qualified name avoids a clash with the global error_t that glibc's errno.h can declare,
    // which the using directive would otherwise make ambiguous.
    const TRELVO::error_t& first = errors.getErrors()[0];
    EXPECT_EQ(first.message, "bad thing");
    EXPECT_EQ(first.position, position_t(1, 2, 3, 4));
    // Setting a path later does not reach back, so the entry reported earlier keeps its empty one.
    EXPECT_EQ(first.xpath, "");
    const TRELVO::error_t& warning = errors.getWarnings()[0];
    // Setting the path put -1 in all four fields, so a report made before the next
    // setCurrentPosition carries no stale position.
    EXPECT_EQ(warning.position, position_t(-1, -1, -1, -1));
    EXPECT_EQ(warning.xpath, "/nta/template[1]");
    EXPECT_EQ(errors.getErrors()[1].message, std::string(255, 'x'));
    EXPECT_EQ(errors.getErrors()[1].position, position_t(5, 6, 5, 9));
}

TEST(Exceptions, AreRecoverableAndCutTo255) {
    // The fixed text is 35 characters and the name 400, so the full message of 435 is cut to 255.
    TypeException e("Duplicate definition of identifier %s", std::string(400, 'n').c_str());
    EXPECT_EQ(std::string(e.what()).size(), 255u);
    // Binding to the base reference proves the inheritance at compile time, and the reference
    // keeps the temporary alive until the test ends.
    const base::RecoverableError& r = UndefinedRangeException();
    EXPECT_STREQ(r.what(), "UndefinedRangeException");
    InitialiserException init(num(3), "Invalid initialiser");
    EXPECT_STREQ(init.what(), "Invalid initialiser");
    // The exception also carries the offending expression, so a handler can still inspect it after
    // the throw.
    EXPECT_EQ(init.getExpression().getValue(), 3);
}

// ---- the system

TEST(System, PredefinedGlobalFrame) {
    TimedAutomataSystem system;
    frame_t global = system.getGlobals().frame;
    // The order is fixed: five type names at index 0 to 4, then the clock t(0) at index 5.
    ASSERT_EQ(global.getSize(), 6);
    const char* names[] = {"bool", "int", "chan", "clock", "void"};
    const type_t bases[] = {BOOL, INT, CHANNEL, CLOCK, VOID_TYPE};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(global[i].getName(), names[i]);
        // A type name is a symbol whose type has base NTYPE and wraps the real type, which getSub
        // returns. That is how a name such as int is told from a variable of type INT.
        EXPECT_EQ(global[i].getType().getBase(), NTYPE);
        EXPECT_EQ(global[i].getType().getSub(), bases[i]);
    }
    EXPECT_EQ(global[5].getName(), "t(0)");
    EXPECT_EQ(global[5].getType(), CLOCK);
    ASSERT_EQ(system.getGlobals().variables.size(), 1u);
    // The symbol's data pointer leads to the entry in the variable list, so entries have to keep
    // their address for as long as the symbol is used.
    EXPECT_EQ(global[5].getData(), &system.getGlobals().variables.front());
    EXPECT_TRUE(system.getGlobals().variables.front().expr.empty());
    EXPECT_TRUE(system.constantValuation.empty());

    // Type names resolve in a template unless shadowed there.
    template_t& t = system.addTemplate("P", frame_t::createFrame());
    symbol_t s;
    ASSERT_TRUE(t.frame.resolve("int", s));
    EXPECT_EQ(s.getType().getBase(), NTYPE);
    // Adding a variable called int to the template hides the type name there; the next resolve
    // finds the variable first and never reaches the global frame.
    system.addVariable(&t, INT, "int", expression_t());
    ASSERT_TRUE(t.frame.resolve("int", s));
    EXPECT_EQ(s.getType(), INT);
}

TEST(System, DuplicatesAreReportedAfterAdding) {
    TimedAutomataSystem system;
    template_t& t = system.addTemplate("P", frame_t::createFrame());
    t.addLocation("A", expression_t());
    try {
        // The item is added before the duplicate is reported. The catch block sees the message,
        // and the checks after it see two locations, the second with index 1.
        t.addLocation("A", num(1));
        FAIL() << "duplicate location accepted";
    } catch (const TypeException& e) {
        EXPECT_STREQ(e.what(), "Duplicate definition of A");
    }
    ASSERT_EQ(t.states.size(), 2u);
    EXPECT_EQ(t.states.back().locationIndex, 1);
    EXPECT_EQ(t.states.back().symbol.getType(), LOCATION);

    system.addVariable(&system.getGlobals(), INT, "x", expression_t());
    try {
        system.addVariable(&system.getGlobals(), BOOL, "x", expression_t());
        FAIL() << "duplicate global accepted";
    } catch (const TypeException& e) {
        EXPECT_STREQ(e.what(), "Duplicate definition of identifier x");
    }
    symbol_t x;
    ASSERT_TRUE(system.getGlobals().frame.resolve("x", x));
    // The rejected declaration is in the frame too and shadows the first one, so x now resolves to
    // the BOOL variable.
    EXPECT_EQ(x.getType(), BOOL);

    EXPECT_TRUE(system.addFunction(&system.getGlobals(), INT, "f"));
    // Functions report a duplicate through the return value instead of an exception, but the
    // second one is likewise kept in the list.
    EXPECT_FALSE(system.addFunction(&system.getGlobals(), INT, "f"));
    EXPECT_EQ(system.getGlobals().functions.size(), 2u);
}

TEST(System, TemplatesInstancesAndProcesses) {
    TimedAutomataSystem system;
    frame_t parameters = frame_t::createFrame();
    symbol_t p = parameters.addSymbol("id", INT.setPrefix(true, PREFIX_CONSTANT));
    // This reference is used after another template has been added, so the system must keep its
    // templates at stable addresses.
    template_t& withParameters = system.addTemplate("Q", parameters);
    template_t& plain = system.addTemplate("P", frame_t::createFrame());
    EXPECT_EQ(withParameters.nr, 0);
    EXPECT_EQ(plain.nr, 1);
    EXPECT_EQ(withParameters.frame[0], p);  // the same symbol, not a copy
    EXPECT_EQ(withParameters.frame.getParent(), system.getGlobals().frame);
    EXPECT_EQ(withParameters.symbol.getType().getBase(), TEMPLATE);
    EXPECT_EQ(withParameters.symbol.getData(), &withParameters);
    plain.addLocation("idle", expression_t());
    plain.addEdge(&plain.states.front(), &plain.states.front());
    EXPECT_EQ(plain.edges.front().select.getSize(), 0);
    EXPECT_TRUE(plain.edges.front().guard.empty());

    instance_t& q1 = system.addInstance("Q1", &withParameters);
    // The argument is keyed by the parameter's own symbol and stored before addProcess runs,
    // because the process is expected to carry it.
    q1.argumentMap[p] = num(1);
    EXPECT_EQ(q1.symbol.getType().getBase(), INSTANCE);

    symbol_t symbol;
    system.getGlobals().frame.resolve("Q", symbol);
    // A template that still has parameters cannot run as a process; it has to be instantiated
    // first, as Q1 does for Q.
    try {
        system.addProcess(symbol);
        FAIL();
    } catch (const TypeException& e) {
        EXPECT_STREQ(e.what(), "Invalid use of parameterised template: Q");
    }
    system.getGlobals().frame.resolve("int", symbol);
    EXPECT_THROW(system.addProcess(symbol), TypeException);

    // A process made from an instance takes over its template and its arguments. One made from a
    // plain template has an empty argument map.
    process_t& first = system.addProcess(q1.symbol);
    process_t& second = system.addProcess(plain.symbol);
    EXPECT_EQ(first.nr, 0);
    EXPECT_EQ(second.nr, 1);
    EXPECT_EQ(first.templateRef, &withParameters);
    EXPECT_EQ(first.argumentMap.at(p).getValue(), 1);
    EXPECT_TRUE(second.argumentMap.empty());

    // The process's symbol is global, typed PROCESS, and lists the template's symbols.
    ASSERT_TRUE(system.getGlobals().frame.resolve("P", symbol));
    EXPECT_EQ(symbol, second.symbol);
    EXPECT_EQ(symbol.getType().getBase(), PROCESS);
    // P has no parameters, so its first location is the first symbol of the template's frame.
    EXPECT_EQ(symbol.getType().getFrame().getIndexOf("idle"), 0);
    EXPECT_EQ(symbol.getData(), &second);
    // Naming it again is no longer a template.
    EXPECT_THROW(system.addProcess(symbol), TypeException);
    // Unlike the duplicates above, the three refused calls left nothing behind, so just the two
    // good processes are listed.
    EXPECT_EQ(system.getProcesses().size(), 2u);
}

// Writes one short entry per callback, so the order of a whole visit can be compared as a list of
// strings.
class Recorder : public SystemVisitor {
public:
    std::vector<std::string> log;
    std::string skip;
    void visitSystemBefore(TimedAutomataSystem&) override { log.push_back("before"); }
    void visitSystemAfter(TimedAutomataSystem&) override { log.push_back("after"); }
    void visitVariable(variable_t& v) override { log.push_back("var " + v.symbol.getName()); }
    bool visitTemplateBefore(template_t& t) override {
        log.push_back("template " + t.symbol.getName());
        // Returning false makes accept leave out the template's contents and its closing
        // visitTemplateAfter call as well.
        return t.symbol.getName() != skip;
    }
    void visitTemplateAfter(template_t& t) override { log.push_back("end " + t.symbol.getName()); }
    void visitLocation(location_t& l) override { log.push_back("loc " + l.symbol.getName()); }
    void visitEdge(edge_t& e) override { log.push_back("edge " + std::to_string(e.nr)); }
    void visitInstance(instance_t& i) override { log.push_back("inst " + i.symbol.getName()); }
    void visitProcess(process_t& p) override { log.push_back("proc " + p.symbol.getName()); }
    void visitFunction(function_t& f) override { log.push_back("fun " + f.symbol.getName()); }
};

TEST(System, AcceptVisitsInOrder) {
    TimedAutomataSystem system;
    declarations_t* globals = &system.getGlobals();
    // The function is added before the variable on purpose of the check: the visit still lists
    // variables first, so the order comes from accept and not from insertion.
    system.addFunction(globals, INT, "g");
    system.addVariable(globals, INT, "x", expression_t());
    template_t& a = system.addTemplate("A", frame_t::createFrame());
    template_t& b = system.addTemplate("B", frame_t::createFrame());
    for (template_t* t : {&a, &b}) {
        std::string n = t->symbol.getName();
        system.addFunction(t, INT, "f" + n);
        system.addVariable(t, INT, "v" + n, expression_t());
        t->addLocation("l" + n, expression_t());
        // Edge numbers start again at 0 in each template, which is why "edge 0" appears twice in
        // the expected log.
        t->addEdge(&t->states.front(), &t->states.front());
    }
    system.addInstance("I", &a);
    system.addProcess(b.symbol);

    Recorder all;
    system.accept(all);
    EXPECT_EQ(all.log, (std::vector<std::string>{
                           "before", "var t(0)", "var x", "fun g", "template A", "var vA",
                           "fun fA", "loc lA", "edge 0", "end A", "template B", "var vB", "fun fB",
                           "loc lB", "edge 0", "end B", "inst I", "proc B", "after"}));

    // A second recorder starts with an empty log and visits the same system again. Only the
    // contents and the end entry of A are missing; the instance made from A is still visited.
    Recorder skipping;
    skipping.skip = "A";
    system.accept(skipping);
    EXPECT_EQ(skipping.log, (std::vector<std::string>{
                                "before", "var t(0)", "var x", "fun g", "template A",
                                "template B", "var vB", "fun fB", "loc lB", "edge 0", "end B",
                                "inst I", "proc B", "after"}));
}

}  // namespace
