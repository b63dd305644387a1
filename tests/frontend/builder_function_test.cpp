// Functions and the statements of their bodies as the system builder makes
// them: frames, local variables, the statement tree and the call checks.
#include <gtest/gtest.h>

#include "builder_support.h"

namespace TRELVO::buildertest {
namespace {

struct BodyCase {
    const char* text;  // declarations holding a function f
    const char* body;  // StatementPrinter of f's body
    const char* errors;
};

class FunctionBodyTable : public ::testing::TestWithParam<BodyCase> {};

TEST_P(FunctionBodyTable, BuildsStatementTree) {
    const BodyCase& c = GetParam();
    Declarations d(c.text);
    EXPECT_EQ(errorList(d.errors), c.errors);
    function_t& f = d.function("f");
    ASSERT_TRUE(f.body);
    EXPECT_EQ(StatementPrinter::print(f.body.get()), c.body);
    EXPECT_EQ(d.builder.fragmentCount(), 0u);
    EXPECT_EQ(d.builder.typeCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Builder, FunctionBodyTable,
    ::testing::Values(
        BodyCase{"int x; void f() { x = 1; ; return; }", "{ x = 1; ; return; }", ""},
        BodyCase{"int f(int a) { return a + 1; }", "{ return a + 1; }", ""},
        BodyCase{"int x; void f() { for (x = 0; x < 3; x++) x += 2; }",
                 "{ for(x = 0;x < 3;x++) x += 2; }", ""},
        BodyCase{"int x; void f() { while (x > 0) { x--; } do x++; while (x < 5); }",
                 "{ while(x > 0) { x--; } do x++; while(x < 5); }", ""},
        BodyCase{"int x; void f() { if (x) x = 1; if (x == 2) x = 3; else { x = 4; } }",
                 "{ if(x) x = 1; if(x == 2) x = 3; else { x = 4; } }", ""},
        // The dangling else goes with the inner if.
        BodyCase{"int x; void f() { if (x) if (x > 1) x = 1; else x = 2; }",
                 "{ if(x) if(x > 1) x = 1; else x = 2; }", ""},
        BodyCase{"int x; void f() { for (i : int[0,3]) x += i; }",
                 "{ for(i:int[0,3]) x += i; }", ""},
        BodyCase{"int x; void f() { for (i : int[0,2]) for (j : int[1,2]) { x = i * j; } x = 0; }",
                 "{ for(i:int[0,2]) for(j:int[1,2]) { x = i * j; } x = 0; }", ""},
        // The iterator declaration gives a bare int its default range.
        BodyCase{"void f() { for (i : int) ; }", "{ for(i:int[-32767,32767]) ; }", ""},
        BodyCase{"void f() { for (i : bool) ; }", "{ for(i:bool) ; }",
                 "1:12-1:26 Iterator is limited to integer types with a specified range."},
        BodyCase{"void f() { int a = 1; { int a = 2; a++; } a--; }",
                 "{ { a++; } a--; }", ""},
        BodyCase{"void f() { clock c; }", "{ }",
                 "1:18-1:19 Clock declarations are not allowed inside functions"},
        BodyCase{"void f(int a) { int a; }", "{ }",
                 "1:21-1:22 Duplicate definition of identifier a"},
        // Words that are no keywords stay identifiers.
        BodyCase{"void f() { break; }", "{ 0; }", "1:12-1:17 Unknown identifier: break"},
        BodyCase{"void f() { f(); }", "{ f(); }", "1:12-1:14 recursion is not allowed"}));

TEST(Builder, FunctionFrameStartsWithParametersAndHoldsLocals) {
    Declarations d("int g; int f(int a, int &b) { int c = a; { int e; } return c; }");
    ASSERT_EQ(errorList(d.errors), "");
    function_t& f = d.function("f");
    EXPECT_EQ(describe(f.symbol.getType()),
              "function(a:int[-32767,32767]; b:ref int) int");
    frame_t local = f.body->getFrame();
    ASSERT_EQ(local.getSize(), 3);
    EXPECT_EQ(local[0], f.symbol.getType().getFrame()[0]);
    EXPECT_EQ(local[1].getName(), "b");
    EXPECT_EQ(local[2].getName(), "c");
    EXPECT_EQ(local.getParent(), d.system.getGlobals().frame);
    // Locals of all nested blocks are the function's variables, in order.
    ASSERT_EQ(f.variables.size(), 2u);
    EXPECT_EQ(f.variables.front().symbol.getName(), "c");
    EXPECT_EQ(text(f.variables.front().expr), "a");
    EXPECT_EQ(f.variables.back().symbol.getName(), "e");
    EXPECT_EQ(f.variables.front().symbol.getData(), &f.variables.front());
    // Nothing leaked into the global frame.
    EXPECT_TRUE(d.global("c").empty());
    EXPECT_TRUE(d.global("a").empty());
}

TEST(Builder, CallsBuildFunctionCallsTypedByReturnType) {
    Declarations d("bool h(int a, int b) { return a < b; } int x; void f() { x = h(1, x) ? 1 : 2; }");
    ASSERT_EQ(errorList(d.errors), "");
    auto* statement = dynamic_cast<ExprStatement*>(d.function("f").body->back());
    ASSERT_NE(statement, nullptr);
    expression_t call = statement->expr[1][0];
    ASSERT_EQ(call.getKind(), FUNCALL);
    EXPECT_EQ(call.getValue(), 3);
    EXPECT_EQ(call.getSize(), 3u);
    EXPECT_EQ(call.toString(), "h(1, x)");
    EXPECT_EQ(describe(call.getType()), "bool");
}

TEST(Builder, DuplicateFunctionAndUnknownCallee) {
    Declarations d("void f() { } void f() { } int x; void g() { x = nothing(1, 2) + 1; }");
    EXPECT_EQ(errorList(d.errors),
              "1:13-1:24 Duplicate definition\n"
              "1:49-1:57 Unknown identifier: nothing");
    // The unknown call leaves a constant 0 in its place.
    auto* statement = dynamic_cast<ExprStatement*>(d.function("g").body->back());
    ASSERT_NE(statement, nullptr);
    EXPECT_EQ(statement->expr.toString(), "x = 0 + 1");
    EXPECT_EQ(d.builder.fragmentCount(), 0u);
}

TEST(Builder, SwitchStatementsByDirectCalls) {
    // The language has no switch; the builder still makes one when asked.
    TimedAutomataSystem system;
    ErrorCollector errors;
    SystemBuilder b(system);
    b.setErrorCollector(&errors);
    b.typeName(0, "void", 0);
    b.declFuncBegin("f", 0);
    b.exprNar(3);
    b.switchStatement();
    b.exprNar(1);
    b.caseBegin();
    b.breakStatement();
    b.caseEnd();
    b.defaultBegin();
    b.continueStatement();
    b.defaultEnd();
    b.switchEnd();
    b.emptyStatement();
    b.declFuncEnd();
    function_t& f = system.getGlobals().functions.front();
    EXPECT_EQ(StatementPrinter::print(f.body.get()),
              "{ switch(3) { case 1: { break; } default: { continue; } } ; }");
    auto* sw = dynamic_cast<SwitchStatement*>(f.body->begin()->get());
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->getFrame().getParent(), f.body->getFrame());
    EXPECT_EQ(errorList(errors), "");
}

TEST(Builder, IndirectRecursionIsNotRefusedHere) {
    // A function sees only the functions declared before it, so a cycle can
    // only run through a second definition of a name: f calls g, which calls
    // f. The builder compares a call with the function being defined only.
    Declarations d("void f() { } void g() { f(); } void f() { g(); }");
    EXPECT_EQ(errorList(d.errors), "1:31-1:42 Duplicate definition");
    const auto& functions = d.system.getGlobals().functions;
    ASSERT_EQ(functions.size(), 3u);
    EXPECT_EQ(StatementPrinter::print(std::next(functions.begin())->body.get()), "{ f(); }");
    EXPECT_EQ(StatementPrinter::print(functions.back().body.get()), "{ g(); }");
}

}  // namespace
}  // namespace TRELVO::buildertest
