// The builder under error recovery: constructs cut off in the middle of an
// expression, a declaration, a function or a template; operations on empty
// stacks; and the piecewise calls of the XML reader. Nothing may crash or
// leak, and what follows the damage must still be built in the right scope.
#include <gtest/gtest.h>

#include "builder_support.h"
#include "frontend/abstract_builder.h"

namespace TRELVO::buildertest {
namespace {

// Declared names after the predefined ones, templates with their locations
// and edge counts, and processes.
std::string summary(TimedAutomataSystem& system) {
    std::string out = "globals:";
    const frame_t& globals = system.getGlobals().frame;
    // The first six entries of the global frame are taken to be the predefined names, so this
    // start index must change together with their number. Processes are skipped here because the
    // last section lists them; templates and instances stay, which is why P and q appear among the
    // globals in the table below.
    for (int32_t i = 6; i < globals.getSize(); ++i)
        if (globals[i].getType().getBase() != PROCESS) out += " " + globals[i].getName();
    out += " | templates:";
    for (template_t& t : system.getTemplates()) {
        out += " " + t.symbol.getName() + "(";
        // The comma depends on locationIndex counting from 0 within a template: the first location
        // has index 0 and gets none, so s and t print as "s,t".
        for (location_t& l : t.states) out += (l.locationIndex ? "," : "") + l.symbol.getName();
        // The edge count directly follows the bracket: "P(s,t)2" is a template with two locations
        // and two edges.
        out += ")" + std::to_string(t.edges.size());
    }
    out += " | processes:";
    for (process_t& p : system.getProcesses()) out += " " + p.symbol.getName();
    return out;
}

// One row of the table: a model text and the three things loading it must produce. The strings are
// compared whole, so a changed message, position or order of declarations shows up as a failure.
struct RecoveryCase {
    // Becomes the last part of the test's name through the generator at the end of the table, so
    // it has to be unique and made of characters that googletest accepts in names.
    const char* name;
    // Error positions refer to this text. Its literal pieces are joined, so a new line starts at
    // "\n" and not at the next piece.
    const char* text;
    // The texts that end too early expect -1. The others expect 0 although they report errors,
    // because the parser recovers and reaches the end.
    int32_t result;
    const char* errors;
    const char* built;
};

class RecoveryTable : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(RecoveryTable, KeepsBuildingAfterTheDamage) {
    // The checks are EXPECTs, so one run of a row shows a wrong result, wrong errors and a wrong
    // structure together.
    const RecoveryCase& c = GetParam();
    Model m(c.text);
    EXPECT_EQ(m.result, c.result);
    EXPECT_EQ(errorList(m.errors), c.errors);
    EXPECT_EQ(summary(m.system), c.built);
}

// The rows differ in how much is lost. A damaged guard keeps its edge, so P still has 2 edges in
// the first row, and an edge cut off by the end of the text still counts. An edge to the unknown
// location zz is dropped, leaving P with 1. A broken instantiation declares nothing: p is missing
// from the globals while the following q is there. In each row that goes on after the damage,
// later declarations must land in the global scope again.
INSTANTIATE_TEST_SUITE_P(
    Builder, RecoveryTable,
    ::testing::Values(
        RecoveryCase{"InGuardExpression",
                     "int x; chan c;\n"
                     "process P() { state s, t; init s; trans s -> t { guard x > ; }, t -> s { sync c!; }; }\n"
                     "process Q() { state q; init q; }\nsystem Q;",
                     0,
                     "2:60-2:61 syntax error, unexpected ';'\n2:60-2:61 ';' expected",
                     "globals: x c P Q | templates: P(s,t)2 Q(q)0 | processes: Q"},
        RecoveryCase{"InFunctionStatements",
                     "int x; void f() { x = ; if (x) { x = 1 + ; } x++; }\n"
                     "int after;\nprocess P() { state s; init s; }\nsystem P;",
                     0,
                     "1:23-1:24 syntax error, unexpected ';'\n"
                     "1:42-1:43 syntax error, unexpected ';'",
                     "globals: x f after P | templates: P(s)0 | processes: P"},
        RecoveryCase{"InRecordDeclaration",
                     "struct { int a; const int b; struct { int c } d; } r;\nint w;\n"
                     "process P() { state s; init s; }\nsystem P;",
                     0,
                     "1:27-1:28 Constant fields not allowed in struct\n"
                     "1:45-1:46 syntax error, unexpected '}', expecting ';' or ','\n"
                     "1:45-1:46 member declarations expected",
                     "globals: r w P | templates: P(s)0 | processes: P"},
        RecoveryCase{"InTemplateBody",
                     "process P() { state s; init s; trans s -> s { guard 1 + ; }, -> zz { }; }\n"
                     "process Q() { state q; init q; }\nsystem Q;",
                     0,
                     "1:57-1:58 syntax error, unexpected ';'\n1:57-1:58 ';' expected\n"
                     "1:62-1:69 No such location (destination)",
                     "globals: P Q | templates: P(s)1 Q(q)0 | processes: Q"},
        RecoveryCase{"TruncatedInFunction", "int x; void f() { if (x) { for (i : int[0,2]) { x = 1; ", -1,
                     "1:56-1:56 syntax error, unexpected $end", "globals: x f | templates: | processes:"},
        RecoveryCase{"TruncatedInEdge",
                     "process P() { state s; init s; trans s -> s { select i : int[0,1]; guard (1 + ", -1,
                     "1:79-1:79 syntax error, unexpected $end",
                     "globals: P | templates: P(s)1 | processes:"},
        RecoveryCase{"InInstantiation",
                     "process P(int a) { state s; init s; }\np = P(1 + );\nq = P(2);\nsystem q;",
                     0,
                     "2:11-2:12 syntax error, unexpected ')'\n"
                     "2:11-2:12 argument expression list expected",
                     "globals: P q | templates: P(s)0 | processes: q"}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) { return std::string(info.param.name); });

// Calls the builder directly, without a parser, in orders that no grammar would produce. What
// matters is the balance of the stacks afterwards and the tree that results, not the errors, which
// are collected but not compared.
TEST(Builder, OperationsOnEmptyStacksYieldPlaceholders) {
    TimedAutomataSystem system;
    ErrorCollector errors;
    SystemBuilder b(system);
    b.setErrorCollector(&errors);
    // Swallows TypeException, which is an accepted answer to a call without operands. Another
    // exception type still fails the test, and so does a TypeException from a call that is not
    // wrapped.
    auto tolerate = [](auto&& call) {
        try {
            call();
        } catch (const TypeException&) {
        }
    };
    // Expressions, declarations and edges with nothing on the stacks.
    b.exprBinary(PLUS);
    b.exprInlineIf();
    b.exprCallEnd(3);
    b.exprDot("a");
    b.declFieldInit("f");
    b.declInitialieserList(2);
    // The six calls above ask for many more operands than exist, yet together they must leave
    // exactly one fragment. Missing operands are replaced instead of being counted below zero.
    EXPECT_EQ(b.fragmentCount(), 1u);
    // Three fields are announced but a single one follows, so the type stack is asked for more
    // than it holds.
    b.typeStruct(0, 3);
    tolerate([&] { b.structField("g", 2); });
    b.structFieldEnd();
    b.declVar("v", 2, true);
    b.declVarEnd();
    // One end more than there were declarations; the surplus call must not disturb the type stack.
    b.declVarEnd();
    b.declTypeDefEnd();
    b.declParameterEnd();
    b.declProgress(true);
    b.beforeUpdate();
    b.afterUpdate();
    b.procGuard();
    b.procSync(SYNC_SEND);
    b.procUpdate();
    // Ends an edge that was never begun and names locations that do not exist, so there is no
    // current edge to finish.
    b.procEdgeEnd("a", "b");
    b.procEnd();
    tolerate([&] { b.procSelect("i"); });
    // Refers to a template name that was never declared and claims four arguments that are not on
    // the stack.
    tolerate([&] { b.instantiationEnd("p", "nothing", 4); });
    // From here to declFuncEnd, statements are closed although no function is open, so there is no
    // block that could receive them.
    b.blockEnd();
    b.forEnd();
    b.ifEnd(true);
    b.iterationEnd("i");
    b.exprStatement();
    b.declFuncEnd();
    // Both stacks must be empty again, including the one fragment counted earlier. A leftover
    // would be taken as an operand by the next construct.
    EXPECT_EQ(b.fragmentCount(), 0u);
    EXPECT_EQ(b.typeCount(), 0u);

    // Statements whose parts are missing inside a function still make a tree
    // without holes.
    b.declFuncBegin("f", 0);
    b.forEnd();
    b.whileEnd();
    b.ifEnd(true);
    b.returnStatement(true);
    b.iterationEnd("i");
    b.declFuncEnd();
    function_t& f = system.getGlobals().functions.back();
    // Each statement takes the one before it as its body; an if with else
    // finds only one, so its then-branch is empty.
    EXPECT_EQ(StatementPrinter::print(f.body.get()),
              "{ if(0) ; else while(0) for(0;0;0) ; return 0; }");
    EXPECT_EQ(describe(f.symbol.getType()), "function() unknown");
    // The variable declared while the stacks were empty is kept, and f's statements have added no
    // global variable after it.
    EXPECT_EQ(system.getGlobals().variables.back().symbol.getName(), "v");
}

TEST(Builder, PiecewiseBuildingAsTheXmlReaderDoes) {
    TimedAutomataSystem system;
    ErrorCollector errors;
    SystemBuilder b(system);
    // The fragments share one builder and one collector, so scope and stacks carry over from one
    // text to the next, while error positions start again at 1:1 for each text.
    auto parse = [&](const char* text, part_t part) {
        return parseModelText(text, &b, &errors, true, part);
    };
    EXPECT_EQ(parse("int x; chan c;", PART_DECLARATION), 0);
    // For parameters the result is their number rather than a status. procBegin needs it to know
    // how many of the declared parameters belong to the template.
    int32_t count = parse("int a, int &r", PART_PARAMETERS);
    EXPECT_EQ(count, 2);
    b.procBegin("P", count);
    // A function cut off inside its body: the next text must not be read in it.
    parse("clock y; void f() { int local; x = ", PART_DECLARATION);
    // An invariant is parsed before its location is created: the expression waits on the stack
    // until procState, called with true, takes it. It must find the template's clock y.
    parse("y <= 3", PART_INVARIANT);
    b.procState("s", true);
    // A location whose only label is of an ignored kind has no invariant.
    b.procState("t", true);
    b.procStateCommit("t");
    b.procStateInit("s");
    // An edge with an unknown target is refused; its labels go nowhere.
    EXPECT_THROW(b.procEdgeBegin("s", "zz"), TypeException);
    // This guard still has to be taken off the stack although no edge is open; otherwise it could
    // end up on the next edge.
    parse("x > 0", PART_GUARD);
    b.procEdgeEnd("s", "zz");
    b.procEdgeBegin("s", "t");
    // The selection comes before the guard and the assignment because both use i, which must be
    // declared by then.
    parse("i : int[0,2]", PART_SELECT);
    // The name local belongs to the cut-off function. Were that scope still open, it would be
    // found here and the expected error would be missing.
    parse("i > a && local > 0", PART_GUARD);
    parse("c!", PART_SYNC);
    parse("r = i", PART_ASSIGN);
    b.procEdgeEnd("s", "t");
    // Closes the template's scope, so that p in the next text is declared globally.
    b.procEnd();
    parse("p = P(1, x);", PART_INSTANTIATION);
    parse("system p;", PART_SYSTEM);
    b.done();

    // Two errors in all: the refused edge is signalled by the exception and does not appear here,
    // and neither does its guard. The second position is that of local, the 10th to 14th
    // characters of the guard text.
    EXPECT_EQ(errorList(errors),
              "1:36-1:36 syntax error, unexpected $end\n1:10-1:15 Unknown identifier: local");
    template_t& p = system.getTemplates().front();
    // A plain int parameter is given the default range, whereas the reference parameter keeps int
    // without one.
    EXPECT_EQ(describeFrame(p.parameters), "a:int[-32767,32767]; r:ref int");
    ASSERT_EQ(p.functions.size(), 1u);
    // Just the clock y: the cut-off function's local must not have become a variable of the
    // template.
    EXPECT_EQ(p.variables.size(), 1u);
    // Operand 0 of "y <= 3" must be the very symbol of the template's clock, not merely something
    // with the same name.
    EXPECT_EQ(p.states.front().invariant[0].getSymbol(), p.variables.front().symbol);
    EXPECT_EQ(describe(p.states.back().symbol.getType()), "committed location");
    EXPECT_TRUE(p.states.back().invariant.empty());
    EXPECT_EQ(p.init, p.states.front().symbol);
    // An ASSERT, because front() below needs an element. A count of 1 also proves that the refused
    // edge was not added.
    ASSERT_EQ(p.edges.size(), 1u);
    const edge_t& e = p.edges.front();
    EXPECT_EQ(describeFrame(e.select), "i:int[0,2]");
    // The unknown name is replaced by 0, so the rest of the guard survives.
    EXPECT_EQ(text(e.guard), "i > a && 0 > 0");
    EXPECT_EQ(text(e.sync), "c!");
    EXPECT_EQ(text(e.assign), "r = i");
    ASSERT_EQ(system.getProcesses().size(), 1u);
    // Two entries: the value 1 for a and the variable x for the reference r.
    EXPECT_EQ(system.getInstances().front().argumentMap.size(), 2u);
    EXPECT_EQ(b.fragmentCount(), 0u);
    EXPECT_EQ(b.typeCount(), 0u);
}

// The base class answers isType with false and accepts done, while the building calls tried here
// throw an exception that carries the method's own name. A builder that overrides only some
// methods thus tells which one it lacks.
TEST(Builder, AbstractBuilderRefusesByName) {
    AbstractBuilder b;
    EXPECT_FALSE(b.isType("int"));
    b.done();
    try {
        b.typeName(0, "int", 0);
        // FAIL records the failure and returns from the test; it does not throw, so the handler
        // below cannot hide it.
        FAIL() << "typeName was accepted";
    } catch (const NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "typeName is not supported");
    }
    try {
        b.procEdgeBegin("a", "b");
        FAIL() << "procEdgeBegin was accepted";
    } catch (const NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "procEdgeBegin is not supported");
    }
    // The parser does not catch the refusal: it ends the parse.
    ErrorCollector errors;
    try {
        // The refusal comes out of parseModelText as an exception, not as a result of -1 or an
        // entry in the collector. The message shows that the parse stopped at the exprNar
        // callback.
        parseModelText("1 + 2", &b, &errors, true, PART_EXPRESSION);
        FAIL() << "the parse went on";
    } catch (const NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "exprNar is not supported");
    }
}

}  // namespace
}  // namespace TRELVO::buildertest
