// Whole models through loadTextModel: templates, locations, edges,
// instantiations, the system line, progress measures and update expressions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "builder_support.h"

namespace TRELVO::buildertest {
namespace {

// Loads complete model texts and checks the system they leave behind, from templates and edges to
// processes and progress measures. Correct models are compared part by part, in the new and in the
// old syntax, and once more read from a file. Faulty models run through a table that compares the
// whole error list, and two further tests look at what remains after a bad instantiation or an
// unknown member. Two tests load this text, so a change here must be matched by the expectations
// in NewSyntaxModel and by the process count in LoadFromFile.
const char* const NEW_MODEL = R"(const int N = 2;
chan c;
int x;
before_update { x = 0 }
after_update { x++ }
process P(int &v, const int k) {
  clock y;
  state a { y <= 5 }, b, d;
  commit b;
  urgent d;
  init a;
  trans a -> b { select i : int[0,N], j : int[1,2]; guard y > 1 && i < k; sync c!; assign v = i + j, y = 0; },
        -> d { },
        b -> a { sync c?; };
}
process Q() { state s; init s; }
p1 = P(x, 1);
system p1, Q;
progress { x : x + 1; x; }
)";

std::string selectText(const edge_t& e) { return describeFrame(e.select); }

TEST(Builder, NewSyntaxModel) {
    Model m(NEW_MODEL);
    // The return value and the collected errors are checked apart, since a parse can return 0 and
    // still have reported errors, as ProcessMembersInExpressions shows.
    ASSERT_EQ(m.result, 0);
    ASSERT_EQ(errorList(m.errors), "");
    ASSERT_EQ(m.system.getTemplates().size(), 2u);

    template_t& p = m.templ("P");
    EXPECT_EQ(describeFrame(p.parameters), "v:ref int; k:const int");
    EXPECT_EQ(p.frame.getParent(), m.system.getGlobals().frame);
    // Only the clock y counts as a variable. The parameters v and k are in the parameter frame and
    // the locations in the list of states.
    ASSERT_EQ(p.variables.size(), 1u);
    EXPECT_EQ(p.variables.front().symbol.getName(), "y");

    ASSERT_EQ(p.states.size(), 3u);
    // Each location becomes one string, name:type:invariant:index, so that a mismatch shows
    // everything at once. Location a gives "a:location:y <= 5:0".
    std::vector<std::string> locations;
    for (const location_t& l : p.states) {
        locations.push_back(l.symbol.getName() + ":" + describe(l.symbol.getType()) + ":" +
                            text(l.invariant) + ":" + std::to_string(l.locationIndex));
    }
    EXPECT_EQ(locations, (std::vector<std::string>{"a:location:y <= 5:0", "b:committed location:<none>:1",
                                                   "d:urgent location:<none>:2"}));
    EXPECT_EQ(p.init.getName(), "a");

    ASSERT_EQ(p.edges.size(), 3u);
    auto e = p.edges.begin();
    EXPECT_EQ(e->src->symbol.getName(), "a");
    EXPECT_EQ(e->dst->symbol.getName(), "b");
    // The bound N stays a name in the range and is not replaced by its value 2.
    EXPECT_EQ(selectText(*e), "i:int[0,N]; j:int[1,2]");
    // The select names have a frame of their own below the template's. Guard and assignment can
    // thus use i and j beside y, v and k, while another edge may use the same names again.
    EXPECT_EQ(e->select.getParent(), p.frame);
    EXPECT_EQ(text(e->guard), "y > 1 && i < k");
    EXPECT_EQ(text(e->sync), "c!");
    EXPECT_EQ(e->sync.getKind(), SYNC);
    EXPECT_EQ(text(e->assign), "v = i + j, y = 0");
    ++e;
    // The short form takes the previous edge's source; an empty body has
    // guard 1, assignment 1 and no synchronisation.
    EXPECT_EQ(e->nr, 1);
    EXPECT_EQ(e->src->symbol.getName(), "a");
    EXPECT_EQ(e->dst->symbol.getName(), "d");
    EXPECT_EQ(text(e->guard), "1");
    EXPECT_EQ(text(e->assign), "1");
    EXPECT_TRUE(e->sync.empty());
    EXPECT_EQ(e->select.getSize(), 0);
    ++e;
    EXPECT_EQ(text(e->sync), "c?");
    EXPECT_EQ(e->sync.getValue(), SYNC_RECEIVE);

    // Only p1 is listed as an instance; Q has no parameters and goes straight into the system
    // line.
    ASSERT_EQ(m.system.getInstances().size(), 1u);
    const instance_t& p1 = m.system.getInstances().front();
    // Compares addresses: the instance must point at the template stored in the system, not at a
    // copy.
    EXPECT_EQ(p1.templateRef, &p);
    ASSERT_EQ(p1.argumentMap.size(), 2u);
    // The map is keyed by the template's own parameter symbols, so P(x, 1) gives v the argument x
    // and k the argument 1.
    EXPECT_EQ(text(p1.argumentMap.at(p.parameters[0])), "x");
    EXPECT_EQ(text(p1.argumentMap.at(p.parameters[1])), "1");

    std::vector<std::string> processes;
    for (const process_t& proc : m.system.getProcesses())
        processes.push_back(proc.symbol.getName() + "/" + proc.templateRef->symbol.getName());
    // A template named directly in the system line becomes a process under its own name, hence
    // Q/Q.
    EXPECT_EQ(processes, (std::vector<std::string>{"p1/P", "Q/Q"}));

    const auto& progress = m.system.getGlobals().progress;
    ASSERT_EQ(progress.size(), 2u);
    // In "x : x + 1" the part before the colon is the guard and the part after it the measure. The
    // second entry, "x;", has only a measure, so its guard is empty.
    EXPECT_EQ(text(progress.front().guard), "x");
    EXPECT_EQ(text(progress.front().measure), "x + 1");
    EXPECT_TRUE(progress.back().guard.empty());
    EXPECT_EQ(text(progress.back().measure), "x");

    EXPECT_EQ(text(m.system.getBeforeUpdate()), "x = 0");
    EXPECT_EQ(text(m.system.getAfterUpdate()), "x++");
}

// The old syntax separates conditions by commas, and the builder joins them with &&, so "y > 1, v
// == 0" is stored as one expression just like a new syntax guard.
TEST(Builder, OldSyntaxModel) {
    Model m(R"(const N 2;
chan c;
int x;
process P(int v; const k) {
  clock y;
  state a { y <= 5, v < k }, b;
  commit b;
  init a;
  trans a -> b { guard y > 1, v == 0; sync c!; assign v := k, y := 0; }, -> a { };
}
p1 := P(x, N);
system p1;
)",
            false);
    ASSERT_EQ(errorList(m.errors), "");
    template_t& p = m.templ("P");
    EXPECT_EQ(describeFrame(p.parameters), "v:ref int; k:const int");
    EXPECT_EQ(text(p.states.front().invariant), "y <= 5 && v < k");
    EXPECT_EQ(text(p.edges.front().guard), "y > 1 && v == 0");
    // Passing true makes toString write assignments in the old form, with := in place of =.
    EXPECT_EQ(p.edges.front().assign.toString(true), "v := k, y := 0");
    EXPECT_EQ(p.edges.back().dst->symbol.getName(), "a");
    EXPECT_EQ(m.system.getProcesses().size(), 1u);
}

TEST(Builder, LoadFromFile) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs(NEW_MODEL, file);
    // Writing leaves the position at the end of the file; without the rewind the loader would find
    // no text to read.
    std::rewind(file);
    TimedAutomataSystem system;
    ErrorCollector errors;
    EXPECT_EQ(loadTextModelFile(file, errors, system, true), 0);
    // The test closes the file itself after loading, which also deletes it, as it came from
    // tmpfile.
    std::fclose(file);
    EXPECT_EQ(errorList(errors), "");
    EXPECT_EQ(system.getProcesses().size(), 2u);
}

// Faulty models with every error they produce, in order, with positions.
struct FaultCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* text;
    // One error per line, in the order reported; an extra or missing follow-up error fails the row
    // too.
    const char* errors;
};

const char* const TEMPLATE_P = "process P(int a) { state s; init s; }\n";

class FaultTable : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTable, ReportsEveryError) {
    const FaultCase& c = GetParam();
    Model m(c.text);
    EXPECT_EQ(errorList(m.errors), c.errors);
}

// Several rows hold more than one fault to show that building goes on after an error: in
// NoSuchLocations a missing source, a missing destination and a location used in a guard are each
// reported. The range of an instantiation error includes the semicolon: "p = P(1, 2);" has twelve
// characters and gives 2:1-2:13.
INSTANTIATE_TEST_SUITE_P(
    Builder, FaultTable,
    ::testing::Values(
        FaultCase{"TooManyArguments",
                  "process P(int a) { state s; init s; }\np = P(1, 2);\nsystem p;",
                  "2:1-2:13 Too many arguments"},
        FaultCase{"TooFewArguments",
                  "process P(int a, int b) { state s; init s; }\np = P(1);\nsystem p;",
                  "2:1-2:10 Too few arguments"},
        FaultCase{"ParameterisedTemplateInSystem", "process P(int a) { state s; init s; }\nsystem P;",
                  "2:8-2:9 Invalid use of parameterised template: P"},
        FaultCase{"UnknownProcess", "process P() { state s; init s; }\nsystem P, R;",
                  "2:11-2:12 No such template: R"},
        FaultCase{"UnknownTemplate", "process P() { state s; init s; }\np = R();\nsystem P;",
                  "2:1-2:9 Unknown identifier"},
        FaultCase{"NotATemplate", "int x;\nprocess P() { state s; init s; }\np = x();\nsystem P;",
                  "3:1-3:9 Not a template: x"},
        FaultCase{"DuplicateInstance",
                  "process P() { state s; init s; }\np = P();\np = P();\nsystem p;",
                  "3:1-3:9 Duplicate definition of identifier p"},
        FaultCase{"DuplicateTemplate",
                  "process P() { state s; init s; }\nprocess P() { state t; init t; }\nsystem P;",
                  "2:1-2:14 Identifier defined multiple times"},
        FaultCase{"DuplicateLocation", "process P() { state s, s; init s; }\nsystem P;",
                  "1:24-1:25 Duplicate definition of s"},
        FaultCase{"CommittedAndUrgent",
                  "process P() { state s, t; commit s; urgent s, t, zz; init zz; }\nsystem P;",
                  "1:44-1:45 States cannot be committed and urgent at the same time.\n"
                  "1:50-1:52 Location expected here\n"
                  "1:54-1:62 Location expected here"},
        FaultCase{"NoSuchLocations",
                  "process P() { state s; init s; trans zz -> s { }, s -> zz { guard s; }; }\nsystem P;",
                  "1:38-1:47 No such location (source)\n"
                  "1:51-1:60 No such location (destination)\n"
                  "1:67-1:68 Identifier of this type cannot be referenced in an expression"},
        FaultCase{"SelectTypes",
                  "process P() { state s; init s; trans s -> s { select i : bool, j : int; }; }\n"
                  "system P;",
                  "1:54-1:62 Integer type expected here\n1:64-1:71 Range must be specified"},
        FaultCase{"NotAStructure",
                  "int x;\nstruct { int a; } r;\nprocess P() { state s; init s; trans s -> s { guard x.y && r.b > 0; }; }\nsystem P;",
                  "3:53-3:56 This is not a structure\n3:60-3:63 r has no member named b"},
        FaultCase{"PrioritiesRefused",
                  "chan a, b, e;\nprocess P() { state s; init s; }\nchan_priority a < b, e;\nsystem P;",
                  "3:15-3:16 Priority syntax disabled\n"
                  "3:15-3:20 Priority syntax disabled\n"
                  "3:20-3:21 syntax error, unexpected ',', expecting T_LT or T_EQ or ';'"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A faulty instantiation is still added to the system, and its map may then hold fewer entries
// than the template has parameters or the call has arguments. Of P(7, 8) the surplus 8 is dropped;
// with P(7) for two parameters, b has no entry.
TEST(Builder, ArgumentsOfFaultyInstantiationsAreMappedAsFarAsTheyGo) {
    Model many("process P(int a) { state s; init s; }\np = P(7, 8);\nsystem p;");
    const instance_t& p = many.system.getInstances().front();
    ASSERT_EQ(p.argumentMap.size(), 1u);
    EXPECT_EQ(text(p.argumentMap.begin()->second), "7");

    Model few("process P(int a, int b) { state s; init s; }\np = P(7);\nsystem p;");
    const instance_t& q = few.system.getInstances().front();
    ASSERT_EQ(q.argumentMap.size(), 1u);
    EXPECT_EQ(q.argumentMap.begin()->first.getName(), "a");
}

TEST(Builder, ProcessMembersInExpressions) {
    // Properties read a process's locations and variables through its type.
    Model m("process Q() { int v; state s, t; init s; }\nsystem Q;");
    ASSERT_EQ(errorList(m.errors), "");
    // A collector of its own, so that the list below holds only the errors of the expression.
    ErrorCollector errors;
    ExpressionBuilder builder(m.system);
    // The result is 0 despite the unknown member: that error comes from the builder, not from the
    // grammar.
    ASSERT_EQ(parseModelText("Q.t && Q.v > 0 || Q.zz", &builder, &errors, true, PART_EXPRESSION), 0);
    EXPECT_EQ(errorList(errors), "1:19-1:23 Q has no member named zz");
    // The finished expression is the one fragment left on the builder's stack.
    ASSERT_EQ(builder.fragmentCount(), 1u);
    expression_t e = builder.fragment(0);
    // && binds tighter than ||, so e[0] is "Q.t && Q.v > 0" and e[1] is Q.zz. Within e[0], the
    // first operand is Q.t and the second is the comparison, whose left side is Q.v.
    expression_t location = e[0][0];
    EXPECT_EQ(location.getKind(), DOT);
    // The value is the member's index in the process, counted from 0 in order of declaration: v,
    // s, t.
    EXPECT_EQ(location.getValue(), 2);
    // A location read through its process is an int, so it can stand as an operand of &&.
    EXPECT_EQ(describe(location.getType()), "int");
    EXPECT_EQ(describe(e[0][1][0].getType()), "int[-32767,32767]");
    // An unknown member still yields a node, marked by index -1 and the type unknown, so the
    // expression around it stays complete.
    EXPECT_EQ(e[1].getValue(), -1);
    EXPECT_EQ(describe(e[1].getType()), "unknown");
}

}  // namespace
}  // namespace TRELVO::buildertest
