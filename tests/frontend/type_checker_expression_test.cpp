// Typing of expression trees built directly: operator tables, lvalues,
// indices, calls and parameter compatibility, initialisers, and the walk's
// bookkeeping (persistent variables, constant valuation, changes sets).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/type_check_entry.h"
#include "frontend/type_checker.h"
#include "model_fixture.h"

using namespace TRELVO;
using namespace TRELVO::testing;

namespace {

position_t col(int32_t c) { return position_t(1, c, 1, c + 1); }

// The member order matters: system comes before globals, globals before the variables added
// through it, and N before a, whose size refers to N. The checkers hold on to errors, so tests
// empty it by assigning a new collector to the same object.
struct Globals {
    TimedAutomataSystem system;
    declarations_t* globals = &system.getGlobals();
    ErrorCollector errors;

    // Without a third argument the variable gets an empty expression, which stands for no
    // initialiser.
    symbol_t var(const std::string& name, type_t type, expression_t init = expression_t()) {
        return system.addVariable(globals, type, name, init)->symbol;
    }
    symbol_t x = var("x", CLOCK);
    symbol_t y = var("y", CLOCK);
    // The range includes negative values, so i used as an index could lie outside an array.
    symbol_t i = var("i", intRange(-5, 5));
    symbol_t b = var("b", BOOL);
    symbol_t k = var("k", intRange(0, 7));
    symbol_t N = var("N", INT.setPrefix(true, PREFIX_CONSTANT), num(3));
    // The size is the constant N, which is 3, so the valid indices are 0, 1 and 2. The elements
    // range over 0 to 5.
    symbol_t a = var("a", type_t::createArray(intRange(0, 5), id(N)));

    symbol_t function(const std::string& name, std::vector<std::pair<std::string, type_t>> params,
                      type_t result = VOID_TYPE) {
        frame_t frame = frame_t::createFrame();
        for (auto& [n, t] : params) frame.addSymbol(n, t);
        function_t* fn = nullptr;
        system.addFunction(globals, type_t::createFunction(result, frame), name, fn);
        // An empty block is enough, because the tests need the function only for its signature and
        // for being callable.
        fn->body = std::make_unique<BlockStatement>(frame_t::createFrame(globals->frame));
        return fn->symbol;
    }
    expression_t call(symbol_t fn, std::vector<expression_t> args) {
        args.insert(args.begin(), id(fn));
        // The call itself sits at column 1 and the tests put arguments at other columns, so a
        // report about the whole call can be told from one about a single argument.
        return expression_t::makeNary(col(1), FUNCALL, args, VOID_TYPE);
    }

    // Joins the reports in the order they were made, as text@column; for each. No reports give an
    // empty string, so one comparison checks the count, the order, the wording and the place.
    std::string messages() const {
        std::string out;
        for (const TRELVO::error_t& e : errors.getErrors())
            out += e.message + "@" + std::to_string(e.position.first_column) + ";";
        return out;
    }
};

TEST(TypeCheckerExpressions, ClockAndIntegerOperatorTable) {
    Globals g;
    TypeChecker checker(g.system, g.errors);
    g.system.accept(checker);  // fills the constant valuation
    // Stops here if the fixture itself is reported, since the cases below are judged by the errors
    // they add.
    ASSERT_FALSE(g.errors.hasErrors());
    // Each use builds a new identifier, so a type that the checker stores in one case's tree does
    // not carry over to another case.
    auto X = [&] { return id(g.x); };
    auto Y = [&] { return id(g.y); };
    auto I = [&] { return id(g.i); };
    auto B = [&] { return id(g.b); };
    // A default type is empty, which marks the cases that must be refused.
    const type_t none;
    // The nodes under test are built with UNKNOWN, so another type found afterwards was set by the
    // checker. An upper bound on a clock is an INVARIANT and a lower bound a GUARD, whichever side
    // the clock is on: x <= 3 and 3 > x are INVARIANT, x > 3 and 3 < x are GUARD. Order also
    // matters for ||: b || x < 5 stays an INVARIANT, but x < 5 || b becomes a CONSTRAINT.
    struct Case {
        const char* name;
        expression_t e;
        type_t base;  // empty: "Invalid operands to binary operator"
    } cases[] = {
        {"i + b", bin(PLUS, I(), B(), UNKNOWN), INT},
        {"i < b", bin(LT, I(), B(), UNKNOWN), INT},
        {"x + 1", bin(PLUS, X(), num(1), UNKNOWN), CLOCK},
        {"1 + x", bin(PLUS, num(1), X(), UNKNOWN), CLOCK},
        {"x - 1", bin(MINUS, X(), num(1), UNKNOWN), CLOCK},
        {"1 - x", bin(MINUS, num(1), X(), UNKNOWN), none},
        {"x - y", bin(MINUS, X(), Y(), UNKNOWN), DIFF},
        {"x - y + 1", bin(PLUS, bin(MINUS, X(), Y(), UNKNOWN), num(1), UNKNOWN), DIFF},
        {"x - y < 3", bin(LT, bin(MINUS, X(), Y(), UNKNOWN), num(3), UNKNOWN), INVARIANT},
        {"x < y", bin(LT, X(), Y(), UNKNOWN), INVARIANT},
        {"x <= 3", bin(LE, X(), num(3), UNKNOWN), INVARIANT},
        {"3 < x", bin(LT, num(3), X(), UNKNOWN), GUARD},
        {"3 > x", bin(GT, num(3), X(), UNKNOWN), INVARIANT},
        {"x > 3", bin(GT, X(), num(3), UNKNOWN), GUARD},
        {"x >= y", bin(GE, X(), Y(), UNKNOWN), INVARIANT},
        {"x == 3", bin(EQ, X(), num(3), UNKNOWN), GUARD},
        {"3 == x", bin(EQ, num(3), X(), UNKNOWN), GUARD},
        {"x != 3", bin(NEQ, X(), num(3), UNKNOWN), CONSTRAINT},
        {"!(x < 3)", un(NOT, bin(LT, X(), num(3), UNKNOWN), UNKNOWN), CONSTRAINT},
        {"!b", un(NOT, B(), UNKNOWN), INT},
        {"x < 3 && b", bin(AND, bin(LT, X(), num(3), UNKNOWN), B(), UNKNOWN), INVARIANT},
        {"x > 3 && x < 5",
         bin(AND, bin(GT, X(), num(3), UNKNOWN), bin(LT, X(), num(5), UNKNOWN), UNKNOWN), GUARD},
        {"x != 3 && b", bin(AND, bin(NEQ, X(), num(3), UNKNOWN), B(), UNKNOWN), CONSTRAINT},
        {"b || x < 5", bin(OR, B(), bin(LT, X(), num(5), UNKNOWN), UNKNOWN), INVARIANT},
        {"b || x > 5", bin(OR, B(), bin(GT, X(), num(5), UNKNOWN), UNKNOWN), GUARD},
        {"x < 5 || b", bin(OR, bin(LT, X(), num(5), UNKNOWN), B(), UNKNOWN), CONSTRAINT},
        {"x * 2", bin(MULT, X(), num(2), UNKNOWN), none},
        {"x + y", bin(PLUS, X(), Y(), UNKNOWN), none},
        {"x < 3 + y", bin(LT, X(), bin(PLUS, num(3), Y(), UNKNOWN), UNKNOWN), INVARIANT},
        {"x - y == x - y",
         bin(EQ, bin(MINUS, X(), Y(), UNKNOWN), bin(MINUS, X(), Y(), UNKNOWN), UNKNOWN), none},
        {"x <? 3", bin(MIN, X(), num(3), UNKNOWN), none},
    };
    for (Case& c : cases) {
        // Reports pile up over the whole loop, so the state before each case is copied and only
        // the growth is checked: one more for a refused case, none for an accepted one.
        ErrorCollector before = g.errors;
        bool ok = checker.checkExpression(c.e);
        if (c.base.empty()) {
            EXPECT_FALSE(ok) << c.name;
            // Has to hold before the next line reads back(), which needs a list that is not empty.
            ASSERT_EQ(g.errors.getErrors().size(), before.getErrors().size() + 1) << c.name;
            EXPECT_EQ(g.errors.getErrors().back().message, "Invalid operands to binary operator")
                << c.name;
            EXPECT_EQ(c.e.getType(), UNKNOWN) << c.name << ": keeps the type it was built with";
        } else {
            EXPECT_TRUE(ok) << c.name;
            EXPECT_EQ(g.errors.getErrors().size(), before.getErrors().size()) << c.name;
            EXPECT_EQ(c.e.getType().getBase(), c.base) << c.name;
        }
    }
}

TEST(TypeCheckerExpressions, OperatorMessagesAndWhereTheyPoint) {
    Globals g;
    TypeChecker checker(g.system, g.errors);
    g.system.accept(checker);
    // r and s are built from this same frame and count as the same type. t has a field with the
    // same name and type but in a frame of its own, and that makes it incompatible with r.
    frame_t fields = frame_t::createFrame();
    fields.addSymbol("f", INT);
    symbol_t r = g.var("r", type_t::createRecord(fields));
    symbol_t s = g.var("s", type_t::createRecord(fields));
    frame_t otherFields = frame_t::createFrame();
    otherFields.addSymbol("f", INT);
    symbol_t t = g.var("t", type_t::createRecord(otherFields));
    symbol_t c = g.var("c", CHANNEL);
    // Differs from c only by the urgent prefix, which is enough for an inline if to refuse the
    // pair.
    symbol_t u = g.var("u", CHANNEL.setPrefix(true, PREFIX_URGENT));
    symbol_t fn = g.function("fn", {}, INT);

    // The node under test starts as UNKNOWN at the given column. The parameters l and r hide the
    // record symbols of the test, which these lambdas do not capture.
    auto at = [](int32_t column, kind_t kind, expression_t l, expression_t r) {
        return expression_t::makeBinary(col(column), kind, l, r, UNKNOWN);
    };
    auto idAt = [](int32_t column, symbol_t s) { return expression_t::makeIdentifier(col(column), s); };
    // Starts with its operand's type instead of UNKNOWN, so a case built with it checks the
    // reports and not a newly set type.
    auto unAt = [](int32_t column, kind_t kind, expression_t a) {
        return expression_t::makeUnary(col(column), kind, a, a.getType());
    };
    auto ifAt = [](int32_t column, expression_t a, expression_t b, expression_t c) {
        return expression_t::makeTernary(col(column), INLINEIF, a, b, c, b.getType());
    };
    // The columns show whether an operand or the whole operator is blamed. For 5 = i the operator
    // is at 1 and the constant at 2, so a report at 2 points at the left side. For x = y the
    // report is at 1, because the two sides fail only as a pair.
    struct Case {
        const char* name;
        expression_t e;
        std::string expected;  // messages with their columns; empty when accepted
    } cases[] = {
        {"x'", unAt(1, RATE, id(g.x)), "Rate expressions are not supported@1;"},
        {"5 = i", at(1, ASSIGN, expression_t::makeConstant(col(2), 5), id(g.i)),
         "Left hand side value expected@2;"},
        {"N = 1", at(1, ASSIGN, idAt(2, g.N), num(1)), "Left hand side value expected@2;"},
        {"x = 0", at(1, ASSIGN, id(g.x), num(0)), ""},
        {"x = y", at(1, ASSIGN, id(g.x), id(g.y)), "Incompatible types@1;"},
        {"b = 4", at(1, ASSIGN, id(g.b), num(4)), ""},
        {"r = s", at(1, ASSIGN, id(r), id(s)), ""},
        {"r = t", at(1, ASSIGN, id(r), id(t)), "Incompatible types@1;"},
        {"a = a", at(1, ASSIGN, id(g.a), id(g.a)), "Incompatible types@1;"},
        {"x += 1", at(1, ASSPLUS, id(g.x), num(1)),
         "Non-integer types must use regular assignment operator.@1;"},
        {"i += b", at(1, ASSPLUS, id(g.i), id(g.b)), ""},
        {"2 -= i", at(1, ASSMINUS, expression_t::makeConstant(col(3), 2), id(g.i)),
         "Left hand side value expected@3;"},
        {"b++", unAt(1, POSTINCREMENT, id(g.b)), "Argument must be an integer value@1;"},
        {"--N", unAt(1, PREDECREMENT, idAt(3, g.N)), "Left hand side value expected@3;"},
        {"i++", unAt(1, POSTINCREMENT, id(g.i)), ""},
        {"-x", unAt(1, UNARY_MINUS, id(g.x)), "Invalid operation for type@1;"},
        {"!r", unAt(1, NOT, id(r)), "Invalid operation for type@1;"},
        {"r == s", at(1, EQ, id(r), id(s)), ""},
        {"r != t", at(1, NEQ, id(r), id(t)), "Invalid operands to binary operator@1;"},
        {"x ? 1 : 2", ifAt(1, id(g.x), num(1), num(2)),
         "First argument of inline if must be an integer@1;"},
        {"b ? x : i", ifAt(1, id(g.b), id(g.x), id(g.i)), "Incompatible arguments to inline if@1;"},
        {"b ? c : u", ifAt(1, id(g.b), id(c), id(u)), "Incompatible arguments to inline if@1;"},
        {"b ? c : c", ifAt(1, id(g.b), id(c), id(c)), ""},
        {"b ? r : s", ifAt(1, id(g.b), id(r), id(s)), ""},
        {"c, i", at(1, COMMA, id(c), id(g.i)),
         "Arguments must be of integer, clock or record type@1;"},
        {"x = 1, r", at(1, COMMA, at(2, ASSIGN, id(g.x), num(1)), id(r)), ""},
        {"i()", expression_t::makeNary(col(1), FUNCALL, {idAt(2, g.i)}, INT),
         "A function name was expected here@2;"},
        {"fn(1)", expression_t::makeNary(col(1), FUNCALL, {id(fn), expression_t::makeConstant(col(4), 1)}, INT),
         "Too many arguments@4;"},
        // Only the innermost fault is reported.
        {"(x * 2) + (b++)",
         at(1, PLUS, at(2, MULT, id(g.x), num(2)), unAt(3, POSTINCREMENT, id(g.b))),
         "Invalid operands to binary operator@2;Argument must be an integer value@3;"},
        {"x ? x * 2 : 1", ifAt(1, id(g.x), at(2, MULT, id(g.x), num(2)), num(1)),
         "Invalid operands to binary operator@2;"},
    };
    for (Case& c : cases) {
        // Assigning a new collector keeps the object that the checker writes to and drops the
        // reports of the previous case.
        g.errors = ErrorCollector();
        bool ok = checker.checkExpression(c.e);
        EXPECT_EQ(g.messages(), c.expected) << c.name;
        // A call with bad arguments is still well typed.
        bool call = c.e.getKind() == FUNCALL && c.e[0].getType().getBase() == FUNCTION;
        // fn(1) is reported as having too many arguments and still returns true, because its
        // callee is a function. i() returns false, because operand 0 is an integer variable.
        EXPECT_EQ(ok, c.expected.empty() || call) << c.name;
        EXPECT_TRUE(g.errors.getWarnings().empty()) << c.name;
    }
}

// The limit applies to the evaluated value in both directions: -1073741822 is accepted against a
// clock difference and -1073741823 is refused. It covers comparisons, clock sums and assignments
// to a clock.
TEST(TypeCheckerExpressions, ClockConstantsBeyondTheZonesAreRefusedWhereTheyStand) {
    Globals g;
    TypeChecker checker(g.system, g.errors);
    g.system.accept(checker);
    auto at = [](kind_t kind, expression_t l, expression_t r) {
        return expression_t::makeBinary(col(1), kind, l, r, UNKNOWN);
    };
    // Constants sit at column 5 and the operators at column 1, so the expected @5 shows that the
    // report points at the constant and not at the comparison.
    auto k = [](int32_t value) { return expression_t::makeConstant(col(5), value); };
    const char* refused = "Clock constant out of range: at most 1073741822 in magnitude@5;";
    // N * 400000000 is 3 * 400000000 = 1200000000, which is over the limit although no single
    // literal is, so the checker must evaluate the product. With i in place of N there is no
    // constant value to test, and the case passes.
    struct Case {
        const char* name;
        expression_t e;
        std::string expected;
    } cases[] = {
        {"x < 1073741822", at(LT, id(g.x), k(1073741822)), ""},
        {"x < 1073741823", at(LT, id(g.x), k(1073741823)), refused},
        {"1073741823 <= x", at(LE, k(1073741823), id(g.x)), refused},
        {"x == 2147483647", at(EQ, id(g.x), k(INT32_MAX)), refused},
        {"x != 1073741823", at(NEQ, id(g.x), k(1073741823)), refused},
        {"x - y <= -1073741822", at(LE, at(MINUS, id(g.x), id(g.y)), k(-1073741822)), ""},
        {"x - y <= -1073741823", at(LE, at(MINUS, id(g.x), id(g.y)), k(-1073741823)), refused},
        {"x + 1073741823 < 5", at(LT, at(PLUS, id(g.x), k(1073741823)), num(5)), refused},
        {"x = 1073741822", at(ASSIGN, id(g.x), k(1073741822)), ""},
        {"x = 1073741823", at(ASSIGN, id(g.x), k(1073741823)), refused},
        {"x < N * 400000000", at(LT, id(g.x), expression_t::makeBinary(col(5), MULT, id(g.N), num(400000000), INT)),
         refused},
        // Known only at run time, and no clock at all.
        {"x < i * 400000000", at(LT, id(g.x), expression_t::makeBinary(col(5), MULT, id(g.i), num(400000000), INT)),
         ""},
        {"i < 2147483647", at(LT, id(g.i), k(INT32_MAX)), ""},
    };
    for (Case& c : cases) {
        g.errors = ErrorCollector();
        EXPECT_EQ(checker.checkExpression(c.e), c.expected.empty()) << c.name;
        EXPECT_EQ(g.messages(), c.expected) << c.name;
    }
}

// Compares an index with the array's size only as far as both are known: a constant index against
// a constant size is checked fully, while an index known only at run time is accepted.
TEST(TypeCheckerExpressions, ArrayIndices) {
    Globals g;
    frame_t parameters = frame_t::createFrame();
    // The parameter is a constant without a value, so the size of p is unknown. p[7] therefore
    // passes, but p[-1] is refused, as a negative index is wrong for an array of any size.
    symbol_t n = parameters.addSymbol("n", INT.setPrefix(true, PREFIX_CONSTANT));
    template_t& t = g.system.addTemplate("T", parameters);
    symbol_t p = g.system.addVariable(&t, type_t::createArray(INT, id(n)), "p", expression_t())->symbol;
    TypeChecker checker(g.system, g.errors);
    g.system.accept(checker);
    ASSERT_FALSE(g.errors.hasErrors());

    // Built as UNKNOWN, so the comparison with the element type at the end of the loop holds only
    // if the checker has set it.
    auto index = [](symbol_t array, expression_t i) {
        return expression_t::makeBinary(col(1), INDEX, id(array), i, UNKNOWN);
    };
    auto constant = [](int32_t v) { return expression_t::makeConstant(col(3), v); };
    // With N equal to 3, index 2 is the last valid one and 3 is the first one refused. a[N] fails
    // the same way through the constant's value, and a[i] passes because i is a variable.
    struct Case {
        const char* name;
        expression_t e;
        std::string expected;
    } cases[] = {
        {"a[0]", index(g.a, constant(0)), ""},
        {"a[2]", index(g.a, constant(2)), ""},
        {"a[3]", index(g.a, constant(3)), "Array index out of range@3;"},
        {"a[-1]", index(g.a, expression_t::makeUnary(col(3), UNARY_MINUS, num(1))),
         "Array index out of range@3;"},
        {"a[N]", index(g.a, expression_t::makeIdentifier(col(3), g.N)),
         "Array index out of range@3;"},
        {"a[i]", index(g.a, id(g.i)), ""},
        {"a[x]", index(g.a, expression_t::makeIdentifier(col(3), g.x)),
         "Integer expected here@3;"},
        {"i[0]", expression_t::makeBinary(col(1), INDEX, expression_t::makeIdentifier(col(2), g.i),
                                          num(0), UNKNOWN),
         "Array expected here@2;"},
        {"p[7] (size from a parameter)", index(p, constant(7)), ""},
        {"p[-1]", index(p, expression_t::makeUnary(col(3), UNARY_MINUS, num(1))),
         "Array index out of range@3;"},
    };
    for (Case& c : cases) {
        g.errors = ErrorCollector();
        bool ok = checker.checkExpression(c.e);
        EXPECT_EQ(g.messages(), c.expected) << c.name;
        EXPECT_EQ(ok, c.expected.empty()) << c.name;
        if (ok) {
            // An accepted index expression must take the array's element type, read from operand
            // 0. This is checked only for accepted cases.
            EXPECT_EQ(c.e.getType(), c.e[0].getType().getSub()) << c.name;
        }
    }
}

// Only plain identifiers and constants are rebuilt; anything else keeps its own positions. This is
// why the f(-1) case creates its minus node at column 5 itself.
expression_t argAt(expression_t e) {
    // Arguments sit at column 5 so that reports at them are recognisable.
    if (e.getKind() == IDENTIFIER) return expression_t::makeIdentifier(col(5), e.getSymbol());
    if (e.getKind() == CONSTANT) return expression_t::makeConstant(col(5), e.getValue());
    return e;
}

TEST(TypeCheckerExpressions, CallArgumentsAgainstFormalParameters) {
    Globals g;
    // The formal range 0 to 5 shared by f, g and h, which differ only in how they take the
    // argument: by value, by reference and by constant reference.
    auto r05 = [] { return intRange(0, 5); };
    symbol_t f = g.function("f", {{"v", r05()}});
    symbol_t gRef = g.function("g", {{"r", r05().setPrefix(true, PREFIX_REFERENCE)}});
    symbol_t hConstRef =
        g.function("h", {{"r", r05().setPrefix(true, PREFIX_REFERENCE | PREFIX_CONSTANT)}});
    symbol_t two = g.function("two", {{"p", INT}, {"q", INT}});
    symbol_t arr = g.function("arr", {{"v", arrayOf(INT, 2).setPrefix(true, PREFIX_REFERENCE)}});
    symbol_t boolean = g.function("boolean", {{"v", BOOL}});
    // A plain channel parameter refuses broadcast and urgent arguments. The broadcast one below
    // takes plain and broadcast channels but refuses urgent ones, and the urgent one takes plain
    // and broadcast channels.
    symbol_t plainChan = g.function("pc", {{"c", CHANNEL.setPrefix(true, PREFIX_REFERENCE)}});
    symbol_t urgentChan = g.function(
        "uc", {{"c", CHANNEL.setPrefix(true, PREFIX_REFERENCE | PREFIX_URGENT)}});
    symbol_t broadcastChan = g.function(
        "bc", {{"c", CHANNEL.setPrefix(true, PREFIX_REFERENCE | PREFIX_BROADCAST)}});
    frame_t fields = frame_t::createFrame();
    fields.addSymbol("f", INT);
    symbol_t rec = g.function("rec", {{"v", type_t::createRecord(fields)}});
    // Uses the same frame as rec's parameter, so the types match. The next variable gets an empty
    // frame of its own and is refused.
    symbol_t cr = g.var("cr", type_t::createRecord(fields));
    symbol_t other = g.var("other", type_t::createRecord(frame_t::createFrame()));
    symbol_t plain = g.var("plain", CHANNEL);
    symbol_t urgent = g.var("urgent", CHANNEL.setPrefix(true, PREFIX_URGENT));
    symbol_t broadcast = g.var("broadcast", CHANNEL.setPrefix(true, PREFIX_BROADCAST));
    symbol_t a2 = g.var("a2", arrayOf(INT, 2));
    symbol_t a3 = g.var("a3", arrayOf(INT, 3));
    // Four positions relative to the formal range 0 to 5: k05 is equal to it, k69 lies wholly
    // above it, k38 overlaps its upper end, and km18 starts below it and runs past it.
    symbol_t k05 = g.var("k05", r05());
    symbol_t k69 = g.var("k69", intRange(6, 9));
    symbol_t k38 = g.var("k38", intRange(3, 8));
    symbol_t km18 = g.var("km18", intRange(-1, 8));
    TypeChecker checker(g.system, g.errors);
    g.system.accept(checker);
    ASSERT_FALSE(g.errors.hasErrors()) << g.messages();

    // Used where an argument starts below the formal range or shares no value with it, for value
    // and constant reference parameters. Such a parameter may take a variable whose range goes on
    // above the formal one, as h(k38) does with 3 to 8.
    const std::string outside = "Range of argument is outside of the range of the formal parameter@5;";
    // A reference that can be written needs the same range on both sides. k runs from 0 to 7 and
    // overlaps 0 to 5, yet g(k) is reported, while g(k05) passes.
    const std::string mismatch = "Range of argument does not match range of formal parameter@5;";
    struct Case {
        const char* name;
        symbol_t fn;
        std::vector<expression_t> args;
        std::string expected;
    } cases[] = {
        {"f(10): upper bounds are not compared", f, {num(10)}, ""},
        {"f(-1)", f, {expression_t::makeUnary(col(5), UNARY_MINUS, num(1), UNKNOWN)}, outside},
        {"f(k05)", f, {id(k05)}, ""},
        {"f(k69): no common value", f, {id(k69)}, outside},
        {"f(i): unevaluable non-lvalue i + 1", f, {bin(PLUS, id(g.i), num(1), UNKNOWN)}, ""},
        {"f(b): a bool counts as 0..1", f, {id(g.b)}, ""},
        {"g(k)", gRef, {id(g.k)}, mismatch},
        {"g(k05)", gRef, {id(k05)}, ""},
        {"g(3)", gRef, {num(3)}, "Reference parameter requires left value argument@5;"},
        {"h(3): constant references take values", hConstRef, {num(3)}, ""},
        {"h(km18): lower bound below", hConstRef, {id(km18)}, outside},
        {"h(k38): upper bound above is fine", hConstRef, {id(k38)}, ""},
        {"h(k69): no common value", hConstRef, {id(k69)}, outside},
        {"two(1)", two, {num(1)}, "Too few arguments@1;"},
        {"two(1, 2, 3)", two, {num(1), num(2), num(3)}, "Too many arguments@5;"},
        {"arr(a2)", arr, {id(a2)}, ""},
        {"arr(a3)", arr, {id(a3)},
         "Parameter array size does not match argument array size@5;"},
        {"arr(k)", arr, {id(g.k)}, "Incompatible argument to array parameter@5;"},
        {"boolean(k)", boolean, {id(g.k)}, ""},
        {"f(x)", f, {id(g.x)}, "Incompatible argument@5;"},
        {"rec(cr)", rec, {id(cr)}, ""},
        {"rec(other)", rec, {id(other)}, "Argument has incompatible type@5;"},
        {"pc(plain)", plainChan, {id(plain)}, ""},
        {"pc(broadcast)", plainChan, {id(broadcast)}, "Incompatible channel type@5;"},
        {"pc(urgent)", plainChan, {id(urgent)}, "Incompatible channel type@5;"},
        {"bc(plain)", broadcastChan, {id(plain)}, ""},
        {"bc(broadcast)", broadcastChan, {id(broadcast)}, ""},
        {"bc(urgent)", broadcastChan, {id(urgent)}, "Incompatible channel type@5;"},
        {"uc(plain)", urgentChan, {id(plain)}, ""},
        {"uc(broadcast)", urgentChan, {id(broadcast)}, ""},
    };
    for (Case& c : cases) {
        g.errors = ErrorCollector();
        std::vector<expression_t> args;
        // Moves simple arguments to column 5 before the call is built, so reports about them do
        // not share column 1 with the call.
        for (auto& a : c.args) args.push_back(argAt(a));
        // Expected to be true in the refused cases too: a bad argument is reported, but the call
        // stays well typed. The message comparison is what tells the cases apart.
        EXPECT_TRUE(checker.checkExpression(g.call(c.fn, args))) << c.name;
        EXPECT_EQ(g.messages(), c.expected) << c.name;
    }
}

TEST(TypeCheckerExpressions, ReferenceRangesThatCannotBeEvaluatedAreComparedStructurally) {
    Globals g;
    // Template parameter n bounds both ranges; they cannot be evaluated.
    frame_t parameters = frame_t::createFrame();
    symbol_t n = parameters.addSymbol("n", INT.setPrefix(true, PREFIX_CONSTANT));
    template_t& t = g.system.addTemplate("T", parameters);
    // The range 0 to n is written with the same bounds as the formal parameter's, but built by
    // separate calls, so the two can only be matched by comparing the expressions.
    symbol_t same = g.system.addVariable(&t, type_t::createInteger(num(0), id(n)), "same",
                                         expression_t())->symbol;
    // Only the lower bound differs, 1 instead of 0. The upper bound n is the same, so this
    // difference alone must cause the report.
    symbol_t shifted = g.system.addVariable(&t, type_t::createInteger(num(1), id(n)), "shifted",
                                            expression_t())->symbol;
    frame_t formals = frame_t::createFrame();
    formals.addSymbol("r", type_t::createInteger(num(0), id(n)).setPrefix(true, PREFIX_REFERENCE));
    function_t* fn = nullptr;
    // Declared inside the template, and its body frame is a child of the template's, because the
    // formal range refers to the template parameter n.
    g.system.addFunction(&t, type_t::createFunction(VOID_TYPE, formals), "f", fn);
    fn->body = std::make_unique<BlockStatement>(frame_t::createFrame(t.frame));
    TypeChecker checker(g.system, g.errors);
    g.system.accept(checker);
    ASSERT_FALSE(g.errors.hasErrors()) << g.messages();

    auto call = [&](symbol_t s) {
        return expression_t::makeNary(col(1), FUNCALL,
                                      {id(fn->symbol), expression_t::makeIdentifier(col(5), s)},
                                      VOID_TYPE);
    };
    EXPECT_TRUE(checker.checkExpression(call(same)));
    // The collector is not emptied between the two calls. This check shows that the first left
    // nothing behind, so the text compared at the end belongs to the second call alone.
    EXPECT_EQ(g.messages(), "");
    EXPECT_TRUE(checker.checkExpression(call(shifted)));
    EXPECT_EQ(g.messages(), "Range of argument does not match range of formal parameter@5;");
}

TEST(TypeCheckerExpressions, LValuesThroughInlineIfNeedEqualRanges) {
    Globals g;
    symbol_t j = g.var("j", intRange(-5, 5));
    symbol_t other = g.var("other", intRange(0, 9));
    TypeChecker checker(g.system, g.errors);
    // Assigns 1 to the inline if choosing between l and r. The value lies in both -5 to 5 and 0 to
    // 9, so a refusal comes from the target and not from the value. The target sits at column 2,
    // where the report is expected.
    auto assignTo = [&](symbol_t l, symbol_t r) {
        expression_t choice = expression_t::makeTernary(col(2), INLINEIF, id(g.b), id(l), id(r),
                                                        l.getType());
        return expression_t::makeBinary(col(1), ASSIGN, choice, num(1), UNKNOWN);
    };
    // Both branches range from -5 to 5, so the choice can be assigned to. In the next line the
    // second branch ranges from 0 to 9, and the choice no longer counts as a left value.
    EXPECT_TRUE(checker.checkExpression(assignTo(g.i, j)));
    EXPECT_FALSE(checker.checkExpression(assignTo(g.i, other)));
    EXPECT_EQ(g.messages(), "Left hand side value expected@2;");
}

}  // namespace

namespace {

// Models no parser would produce but a builder error path might leave behind:
// the checker must report or skip them, never crash.
TEST(TypeCheckerRobustness, MalformedModelsDoNotCrash) {
    Globals g;
    // A constant defined through itself, and types that depend on it.
    variable_t* selfRef = g.system.addVariable(g.globals, INT.setPrefix(true, PREFIX_CONSTANT),
                                               "S", expression_t());
    // S is defined as S + 1. The symbol has to exist before an expression can refer to it, so the
    // initialiser is set after the variable has been added.
    selfRef->expr = bin(PLUS, id(selfRef->symbol), num(1), UNKNOWN);
    // Entered in the valuation by hand, so that looking up S leads back to an expression that
    // again contains S. Evaluation has to end without a value instead of following this circle for
    // ever.
    g.system.constantValuation[selfRef->symbol] = selfRef->expr;
    g.var("sized", type_t::createArray(INT, id(selfRef->symbol)), expression_t());
    // Checking the initialiser 5 against the range needs the upper bound, which depends on S and
    // has no value.
    g.var("ranged", type_t::createInteger(num(0), id(selfRef->symbol)), num(5));
    g.var("initialised", type_t::createArray(INT, id(selfRef->symbol)),
          expression_t::makeNary(position_t(), LIST, {num(1)}, UNKNOWN));
    // A default type has no kind at all, unlike UNKNOWN in the next line, so the two are tried
    // separately, each with an initialiser.
    g.var("untyped", type_t(), num(1));
    g.var("unknown", UNKNOWN, expression_t::makeNary(position_t(), LIST, {}, UNKNOWN));
    // Uses a default frame and not one from createFrame, while the initialiser still offers one
    // element for a record without fields.
    g.var("emptyRecord", type_t::createRecord(frame_t()),
          expression_t::makeNary(position_t(), LIST, {num(1)}, UNKNOWN));

    template_t& t = g.system.addTemplate("T", frame_t::createFrame());
    // A call without operands has not even a callee, so code that reads operand 0 of a FUNCALL
    // must first check that there is one.
    location_t& l = t.addLocation("L", expression_t::makeNary(position_t(), FUNCALL, {}, INT));
    edge_t& e = t.addEdge(&l, &l);
    // Member index -1 on i, which is an integer and not a record, so neither the operand nor the
    // index fits.
    e.guard = expression_t::makeDot(position_t(), id(g.i), -1, UNKNOWN);
    // The synchronisation has a direction but an empty channel expression.
    e.sync = expression_t::makeSync(position_t(), expression_t(), SYNC_SEND);
    // assign stays empty
    edge_t& e2 = t.addEdge(&l, &l);
    // The array is sound, but its index is S, whose value cannot be worked out.
    e2.guard = bin(INDEX, id(g.a), id(selfRef->symbol), UNKNOWN);
    // The comma node exists while both its operands are empty, so a check that only looks at the
    // outer expression is not enough.
    e2.assign = bin(COMMA, expression_t(), expression_t(), UNKNOWN);

    // This function never gets a body, so the walk meets one that is declared but has no
    // statements to visit.
    function_t* bodiless = nullptr;
    g.system.addFunction(g.globals, type_t::createFunction(VOID_TYPE, frame_t()), "noBody",
                         bodiless);
    function_t* fn = nullptr;
    g.system.addFunction(g.globals, type_t::createFunction(VOID_TYPE, frame_t()), "f", fn);
    fn->body = std::make_unique<BlockStatement>(frame_t::createFrame(g.globals->frame));
    // The loop has three empty expressions and a null body. The if and the expression statement
    // after it repeat the gaps for a condition, a branch and a single expression.
    fn->body->push_stat(std::make_unique<ForStatement>(expression_t(), expression_t(),
                                                       expression_t(), nullptr));
    fn->body->push_stat(std::make_unique<IfStatement>(expression_t(), nullptr));
    fn->body->push_stat(std::make_unique<ExprStatement>(expression_t()));

    instance_t& inst = g.system.addInstance("I", &t);
    // The template has no parameters, so the key S is not one of them, and the argument mapped to
    // it is empty.
    inst.argumentMap[selfRef->symbol] = expression_t();

    EXPECT_NO_THROW(typeCheckSystem(g.system, g.errors));
    // The second run starts from a system that already carries what the first one stored in it,
    // and it must cope with that state too. The reports of both runs collect in g.errors.
    EXPECT_NO_THROW(typeCheckSystem(g.system, g.errors));
    // Only what can be said about these is said; the array with an
    // unevaluable size cannot take an initialiser.
    bool sawParameterisedInitialiser = false;
    // Looks for one message anywhere in the list and leaves the rest open. It comes from the array
    // sized by S with a one-element initialiser.
    for (const TRELVO::error_t& r : g.errors.getErrors())
        sawParameterisedInitialiser |=
            r.message == "Arrays with parameterized size cannot have an initialiser";
    EXPECT_TRUE(sawParameterisedInitialiser) << g.messages();
}

}  // namespace
