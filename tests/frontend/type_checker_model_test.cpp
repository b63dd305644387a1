// Type errors and warnings of whole textual models: for each rule a few small
// models with their exact reports (message, element path, and the source
// text the reported position covers).
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/interpreter.h"
#include "frontend/text_model.h"
#include "frontend/type_check_entry.h"
#include "frontend/type_checker.h"

using namespace TRELVO;

namespace {

// Reports name their place by an XPath into the XML form of the model, even though the tests load
// text. XPath counts from 1, and Model writes exactly one template, so template[1] is P in each
// test. INST is expected for faults in the arguments of "Q = P(...)".
const std::string GLOBAL = "/nta/declaration";
const std::string LOCAL = "/nta/template[1]/declaration";
const std::string PARAMS = "/nta/template[1]/parameter";
const std::string INST = "/nta/instantiation";
// Locations are numbered in the order of the state line. Model writes "state A, B", so
// invariant(1) belongs to A, the one location it can give an invariant.
std::string invariant(int location) {
    return "/nta/template[1]/location[" + std::to_string(location) + "]/label[@kind=\"invariant\"]";
}
// Model writes a single edge, A -> B, so the constants below use edge 1. The kind must be spelled
// as in the path the checker reports, for example "synchronisation" and not "sync".
std::string label(int edge, const char* kind) {
    return "/nta/template[1]/transition[" + std::to_string(edge) + "]/label[@kind=\"" + kind +
           "\"]";
}
const std::string SELECT_LABEL = label(1, "select");
const std::string GUARD_LABEL = label(1, "guard");
const std::string SYNC_LABEL = label(1, "synchronisation");
const std::string ASSIGN_LABEL = label(1, "assignment");

// The text a position covers (columns are half-open), without surrounding blanks.
std::string covered(const std::string& text, const position_t& p) {
    // getline drops the line break, so lines[k] holds line k + 1 of the text without its newline.
    // The breaks are put back below when a position spans several lines.
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Lines count from 1, so an unset or overlong range is caught here before it can index outside
    // the vector. The marker text matches no expected source text, so the comparison fails with a
    // readable value instead of a crash.
    if (p.first_line < 1 || p.last_line > static_cast<int>(lines.size()) ||
        p.first_line > p.last_line)
        return "<no position>";
    std::string out;
    for (int l = p.first_line; l <= p.last_line; ++l) {
        const std::string& line = lines[static_cast<size_t>(l - 1)];
        // Columns count from 1 and the last one is exclusive. In "int[5,1] r;" the bound 5 has
        // columns 5 to 6, which gives from = 4 and to = 5 and so the text "5". Lines between the
        // first and the last are taken whole.
        size_t from = l == p.first_line ? static_cast<size_t>(p.first_column - 1) : 0;
        size_t to = l == p.last_line ? static_cast<size_t>(p.last_column - 1) : line.size();
        // A column of 0 becomes -1 and wraps to a huge size_t, so this test catches it too.
        // Without it substr would throw for a start past the end of the line.
        if (from > line.size() || to > line.size() || from > to) return "<bad position>";
        out += line.substr(from, to - from);
        if (l != p.last_line) out += "\n";
    }
    // Text of blanks only gives npos, which must be handled before substr is called with it. The
    // trimming lets the tables state expressions without the blanks a position may take in at
    // either end.
    size_t first = out.find_first_not_of(" \t\n"), last = out.find_last_not_of(" \t\n");
    return first == std::string::npos ? "" : out.substr(first, last - first + 1);
}

// One expected or actual report. Whole vectors of these are compared, so the number and the order
// of reports matter as well as their contents, and messages must agree character by character.
struct Report {
    std::string message;
    std::string path;
    std::string at;  // the source text under the position
    bool operator==(const Report&) const = default;
};

// GoogleTest finds this operator through the namespace of Report and uses it for each element when
// a vector comparison fails. The leading newline puts each report on its own line, in a form close
// to the rows of the tables.
std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << "\n  {\"" << r.message << "\", " << r.path << ", `" << r.at << "`}";
}

// A model that has been loaded and checked, kept together with its source. The text has to stay
// because error positions are only line and column numbers, which covered() turns back into
// source.
struct Loaded {
    TimedAutomataSystem system;
    ErrorCollector errors;
    std::string text;
    int32_t result = 0;

    // Loading also runs the type checker, so the collector is filled once the constructor ends.
    // The call reads the member text, because the parameter has been moved from by then.
    explicit Loaded(std::string model) : text(std::move(model)) {
        result = loadTextModel(text.c_str(), errors, system, true);
    }
    // The type is qualified because glibc can declare a global error_t of its own, which would
    // make the bare name ambiguous under the using directive above. The order of the collector is
    // kept, and the tests rely on it.
    std::vector<Report> reports(const std::vector<TRELVO::error_t>& list) const {
        std::vector<Report> out;
        for (const TRELVO::error_t& e : list)
            out.push_back({e.message, e.xpath, covered(text, e.position)});
        return out;
    }
    std::vector<Report> errorReports() const { return reports(errors.getErrors()); }
    std::vector<Report> warningReports() const { return reports(warnings()); }
    const std::vector<TRELVO::error_t>& warnings() const { return errors.getWarnings(); }
    // Globals are searched before templates and the first match wins, so a template variable that
    // shares its name with a global one is not found. The pointer refers into system and must not
    // outlive this object. An unknown name gives nullptr, which callers check with ASSERT_NE.
    variable_t* variable(const std::string& name) {
        for (declarations_t* d : declarationScopes())
            for (variable_t& v : d->variables)
                if (v.symbol.getName() == name) return &v;
        return nullptr;
    }
    // The scopes are pointers into system, not copies, so that variable() can hand out the stored
    // variable itself.
    std::vector<declarations_t*> declarationScopes() {
        std::vector<declarations_t*> scopes{&system.getGlobals()};
        for (template_t& t : system.getTemplates()) scopes.push_back(&t);
        return scopes;
    }
};

// A model with the usual globals and one template P with locations A and B
// and one edge A -> B with the given labels. A template with parameters is
// instantiated as Q with the given arguments.
struct Model {
    // These strings are pasted into the source as they are, so globals and locals need their own
    // semicolons. The invariant needs none, as text() puts it between the braces of location A.
    std::string globals, parameters, locals, invariantOfA;
    std::string edge;  // "select ...; guard ...; sync ...; assign ...;"
    // Used only when parameters is not empty, since otherwise no instantiation line is written.
    std::string arguments;

    // Each argument has a default and the constructor is not explicit, so a table row can give a
    // braced list that stops at the last part it needs. {"int[5,1] r;"} sets only the globals,
    // while a row about the edge has to write four empty strings first.
    Model(std::string globals = "", std::string parameters = "", std::string locals = "",
          std::string invariantOfA = "", std::string edge = "", std::string arguments = "")
        : globals(std::move(globals)), parameters(std::move(parameters)),
          locals(std::move(locals)), invariantOfA(std::move(invariantOfA)),
          edge(std::move(edge)), arguments(std::move(arguments)) {}

    // The usual names come before the extra globals, so these may refer to x, i or c. With
    // parameters "int v" and arguments "0" the text ends in "Q = P(0);" and "system Q;". Without
    // parameters P itself is the system and INST never applies.
    std::string text() const {
        return "clock x, y;\nint i;\nbool b;\nchan c;\nbroadcast chan bc;\nurgent chan uc;\n" +
               globals + "\nprocess P(" + parameters + ") {\n" + locals + "\nstate A" +
               (invariantOfA.empty() ? "" : " { " + invariantOfA + " }") +
               ", B;\ninit A;\ntrans A -> B {\n" + edge + "\n};\n}\n" +
               (parameters.empty() ? "system P;\n" : "Q = P(" + arguments + ");\nsystem Q;\n");
    }
};

// One row of a table. Warnings default to none and are still compared, so a row that leaves them
// out also claims that its model gives no warning.
struct Case {
    const char* name;
    Model model;
    std::vector<Report> errors;
    std::vector<Report> warnings = {};
};

// Every case gets its own Loaded, so reports and declarations cannot leak from one row into the
// next. The checks are EXPECT, not ASSERT, so one failing row does not hide the others.
void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Loaded loaded(c.model.text());
        // The result is 0 even for rows that expect type errors. Those reach the test only through
        // the collector, so a different value here means that the loading itself did not go as
        // planned.
        EXPECT_EQ(loaded.result, 0) << c.name;
        EXPECT_EQ(loaded.errorReports(), c.errors) << c.name << "\n" << loaded.text;
        EXPECT_EQ(loaded.warningReports(), c.warnings) << c.name << "\n" << loaded.text;
    }
}

// Guards against false alarms by using many features at once. The arguments "2, i" bind n to a
// constant and the reference k to the global i. The values 0, 1 and 2 fit int[0,3], and s from
// int[0,2] stays within the three elements of a.
TEST(TypeCheckerModels, CleanModelHasNoReports) {
    run({{"everything well typed",
          {"const int N = 3;\nint[0,N] a[N] = {0, 1, 2};\n"
           "struct { int f; bool g[2]; } r = {1, {true, false}};\n"
           "int inc(int &v) { v++; return v; }",
           "const int n, int &k", "int local = n;", "x <= 5 && b",
           "select s : int[0,2];\nguard x > 1 && a[s] == 1;\nsync c!;\nassign x = 0, "
           "inc(i), local = a[s];",
           "2, i"},
          {}}});
}

// A bad range is reported once for each bound, so int[5,1] gives two entries, first for 5 and then
// for 1. The record row follows the same pattern and names 0 as well as n, although only n depends
// on the parameter. The same dependence is accepted in the size of an array outside records.
TEST(TypeCheckerModels, DeclaredTypes) {
    run({
        {"inverted range", {"int[5,1] r;"},
         {{"Invalid integer range", GLOBAL, "5"}, {"Invalid integer range", GLOBAL, "1"}}},
        {"empty array", {"int a[0];"}, {{"Invalid array size", GLOBAL, "0"}}},
        {"size from a variable", {"int a[i];"}, {{"Constant expression expected", GLOBAL, "i"}}},
        {"clock bound", {"int[0,x] r;"}, {{"Integer expression expected", GLOBAL, "x"}}},
        {"parameterised range in a record", {"", "const int n", "struct { int[0,n] f; } s;", "", "", "1"},
         {{"Parameterised types not allowed in records.", LOCAL, "0"},
          {"Parameterised types not allowed in records.", LOCAL, "n"}}},
        {"parameterised array outside records is fine", {"", "const int n", "int a[n];", "", "", "2"}, {}},
        {"parameter range", {"", "int[3,1] v", "", "", "", "3"},
         {{"Invalid integer range", PARAMS, "3"}, {"Invalid integer range", PARAMS, "1"}}},
        {"select range", {"", "", "", "", "select s : int[2,1];"},
         {{"Invalid integer range", SELECT_LABEL, "2"}, {"Invalid integer range", SELECT_LABEL, "1"}}},
    });
}

TEST(TypeCheckerModels, Initialisers) {
    const std::string record = "struct { int a; int b; } s = ";
    // Positional elements go on from the field after the last one filled. In {b: 1, 2} the field b
    // is the last, so 2 finds no place, and a is still unset, which adds the second report. In {1,
    // a: 2} the 1 has already filled a, so 2 is a repeat and b stays unset.
    run({
        {"missing elements", {"int[0,5] a[3] = {1,2};"},
         {{"Missing fields in initialiser", GLOBAL, "{1,2}"}}},
        {"excess elements", {"int[0,5] a[3] = {1,2,3,4};"},
         {{"Excess elements in array initialiser", GLOBAL, "{1,2,3,4}"}}},
        {"element out of range", {"int[0,5] a[3] = {1,2,7};"},
         {{"Initialiser is out of range", GLOBAL, "7"}}},
        {"scalar out of range", {"int[0,5] v = 6;"}, {{"Initialiser is out of range", GLOBAL, "6"}}},
        {"named element in an array", {"int a[2] = {f: 1, 2};"},
         {{"Unknown field specified in initialiser", GLOBAL, "1"}}},
        {"array from a scalar", {"int a[2] = 1;"}, {{"Invalid array initialiser", GLOBAL, "1"}}},
        {"scalar from a list", {"int v = {1};"}, {{"Invalid initialiser", GLOBAL, "{1}"}}},
        {"integer from a record", {"const struct { int a; } R = {1};\nbool v = R;"},
         {{"Invalid initialiser", GLOBAL, "R"}}},
        {"record from a scalar", {record + "1;"}, {{"Invalid initialiser for struct", GLOBAL, "1"}}},
        {"named then positional beyond the end", {record + "{b: 1, 2};"},
         {{"Excess elements in intialiser", GLOBAL, "2"},
          {"Incomplete initialiser", GLOBAL, "{b: 1, 2}"}}},
        {"unknown field", {record + "{c: 1};"},
         {{"Unknown field", GLOBAL, "1"}, {"Incomplete initialiser", GLOBAL, "{c: 1}"}}},
        {"field given twice", {record + "{1, a: 2};"},
         {{"Multiple initialisers for field", GLOBAL, "2"},
          {"Incomplete initialiser", GLOBAL, "{1, a: 2}"}}},
        {"out of range inside a record", {"struct { int[0,1] a; } t = {3};"},
         {{"Initialiser is out of range", GLOBAL, "3"}}},
        {"parameterised array size", {"", "const int n", "int a[n] = {1};", "", "", "1"},
         {{"Arrays with parameterized size cannot have an initialiser", LOCAL, "{1}"}}},
        {"constant from a variable", {"const int N = i + 1;"},
         {{"Constant expression expected", GLOBAL, "i + 1"}}},
        {"variable from a variable", {"int v = i + 1;"},
         {{"Constant expression expected", GLOBAL, "i + 1"}}},
        {"side effect in a template", {"int g;\nint f() { g = 1; return 1; }", "", "int v = f();"},
         {{"Initialiser must not have side effects", LOCAL, "f()"}}},
        // Global variables are checked before the changes of global functions are known.
        {"side effect at global level", {"int g;\nint f() { g = 1; return 1; }\nint v = f();"}, {}},
        {"a faulty initialiser reports only its own fault", {"int v = x * 2;"},
         {{"Invalid operands to binary operator", GLOBAL, "x * 2"}}},
        // M is declared after constants were first evaluated and must still be seen.
        {"constant declared after an evaluation",
         {"const int N = 3;\nint[0,N] v = 1;\nconst int M = 1;\nint a[M] = {1, 2};"},
         {{"Excess elements in array initialiser", GLOBAL, "{1, 2}"}}},
    });
}

// The checker rewrites the stored initialiser as well as reporting on it. Code that reads the list
// afterwards can match elements to fields by index, without looking at field names.
TEST(TypeCheckerModels, RecordInitialiserIsNormalisedToFieldOrder) {
    Loaded loaded(Model{"struct { int a; int b; } s = {b: 1, a: 2};\n"
                        "int m[2][2] = {{1, 2}, {3, 4}};"}
                      .text());
    // ASSERT stops the test here, since the checks below make sense only for a model that was
    // accepted.
    ASSERT_TRUE(loaded.errorReports().empty()) << ::testing::PrintToString(loaded.errorReports());
    variable_t* s = loaded.variable("s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->expr.getKind(), LIST);
    // The source gives b = 1 and a = 2, but a is declared first, so the stored list is 2, 1.
    EXPECT_EQ(s->expr.toString(), "{ 2, 1 }");
    EXPECT_EQ(s->expr.getType(), s->symbol.getType());
    variable_t* m = loaded.variable("m");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->expr.getType(), m->symbol.getType());
    // Nested lists get their types too. Element 1 is {3, 4}, and its type must be the one left of
    // int[2][2] after taking off one dimension.
    EXPECT_EQ(m->expr[1].getType(), m->symbol.getType().getSub());
}

// Upper bounds on clocks and on clock differences may be joined with plain conditions by &&, while
// a lower bound makes the whole invariant invalid. The side is judged by meaning, so 3 > x counts
// as x < 3. The last row shows that the two checks are independent and fixes their order.
TEST(TypeCheckerModels, Invariants) {
    run({
        {"lower bound", {"", "", "", "x > 3"}, {{"Invalid invariant expression", invariant(1), "x > 3"}}},
        {"upper bounds and integers", {"", "", "", "x < 3 && y - x <= 2 && b"}, {}},
        {"integer on the left", {"", "", "", "3 > x"}, {}},
        {"side effect", {"", "", "", "i++ < 3"},
         {{"Invariant must be side effect free", invariant(1), "i++ < 3"}}},
        {"both at once", {"", "", "", "(i = 2) > 1 && x > 3"},
         {{"Invalid invariant expression", invariant(1), "(i = 2) > 1 && x > 3"},
          {"Invariant must be side effect free", invariant(1), "(i = 2) > 1 && x > 3"}}},
    });
}

// Guards accept lower bounds and equality on clocks, which invariants do not accept in full, but
// they refuse x != 3. For || the order of the operands matters: the integer operand may stand on
// the left of a clock bound but not on its right. Calls are judged by what the function changes
// outside itself.
TEST(TypeCheckerModels, Guards) {
    run({
        {"difference", {"", "", "", "", "guard x != 3;"}, {{"Invalid guard", GUARD_LABEL, "x != 3"}}},
        {"integer or upper bound", {"", "", "", "", "guard b || x < 3;"}, {}},
        {"upper bound or integer", {"", "", "", "", "guard x < 3 || b;"},
         {{"Invalid guard", GUARD_LABEL, "x < 3 || b"}}},
        {"lower and upper bounds", {"", "", "", "", "guard 3 < x && x - y >= 1 && x == 4;"}, {}},
        {"side effect", {"", "", "", "", "guard i++ > 0;"},
         {{"Guard must be side effect free", GUARD_LABEL, "i++ > 0"}}},
        {"calls a function that writes a global",
         {"int g;\nbool f() { g = 1; return true; }", "", "", "", "guard f();"},
         {{"Guard must be side effect free", GUARD_LABEL, "f()"}}},
        // The function only writes its own local variable.
        {"calls a function that writes a local",
         {"bool f() { int l; l = 1; return true; }", "", "", "", "guard f();"}, {}},
        {"rate", {"", "", "", "", "guard x' > 0;"},
         {{"Rate expressions are not supported", GUARD_LABEL, "x'"}}},
    });
}

// The fault lies in the combination of guard and channel, and it is reported on the
// synchronisation, not on the guard. Broadcast channels restrict only the receiving side, urgent
// ones both sides. A guard on integers alone is accepted with an urgent channel.
TEST(TypeCheckerModels, Synchronisations) {
    run({
        {"broadcast receiver with clock guard", {"", "", "", "", "guard x > 2;\nsync bc?;"},
         {{"Clock guards are not allowed on broadcast receivers.", SYNC_LABEL, "bc?"}}},
        {"broadcast sender with clock guard", {"", "", "", "", "guard x > 2;\nsync bc!;"}, {}},
        {"urgent receiver with clock guard", {"", "", "", "", "guard x > 2;\nsync uc?;"},
         {{"Clock guards are not allowed on urgent edges.", SYNC_LABEL, "uc?"}}},
        {"urgent sender with clock guard", {"", "", "", "", "guard x > 2;\nsync uc!;"},
         {{"Clock guards are not allowed on urgent edges.", SYNC_LABEL, "uc!"}}},
        {"urgent with integer guard", {"", "", "", "", "guard i > 2;\nsync uc!;"}, {}},
        {"not a channel", {"", "", "", "", "sync i!;"}, {{"Channel expected", SYNC_LABEL, "i"}}},
        {"side effect", {"chan cs[2];", "", "", "", "sync cs[i++]?;"},
         {{"Synchronisation must be side effect free", SYNC_LABEL, "cs[i++]?"}}},
    });
}

TEST(TypeCheckerModels, Assignments) {
    // This message is a warning, so rows that expect only this keep an empty error list. An
    // expression that is both invalid and without effect appears in both lists.
    const std::string noEffect = "Expression does not have any effect";
    // An assignment counts as having an effect if it changes something that outlives the step.
    // Template variables and value parameters do, while the select binding s does not, so "s = 1"
    // warns. The constant 1 is accepted silently, but 0 gets the warning.
    run({
        {"default", {"", "", "", "", ""}, {}},
        {"constant 1", {"", "", "", "", "assign 1;"}, {}},
        {"constant 0", {"", "", "", "", "assign 0;"}, {}, {{noEffect, ASSIGN_LABEL, "0"}}},
        {"comparison", {"", "", "", "", "assign i == 1;"}, {}, {{noEffect, ASSIGN_LABEL, "i == 1"}}},
        {"assignments", {"", "", "", "", "assign i = 1, x = 0;"}, {}},
        {"clock constraint", {"", "", "", "", "assign x < 3;"},
         {{"Invalid assignment expression", ASSIGN_LABEL, "x < 3"}},
         {{noEffect, ASSIGN_LABEL, "x < 3"}}},
        {"channel", {"", "", "", "", "assign c;"}, {{"Invalid assignment expression", ASSIGN_LABEL, "c"}},
         {{noEffect, ASSIGN_LABEL, "c"}}},
        {"only a select binding changes", {"", "", "", "", "select s : int[0,1];\nassign s = 1;"},
         {}, {{noEffect, ASSIGN_LABEL, "s = 1"}}},
        {"template-local variable", {"", "", "int l;", "", "assign l = 2;"}, {}},
        {"value parameter", {"", "int v", "", "", "assign v = 2;", "0"}, {}},
        {"constant on the left", {"const int N = 1;", "", "", "", "assign N = 2;"},
         {{"Left hand side value expected", ASSIGN_LABEL, "N"}}},
        {"constant into a clock", {"", "", "", "", "assign x = y;"},
         {{"Incompatible types", ASSIGN_LABEL, "x = y"}}},
        {"boolean increment", {"", "", "", "", "assign b++;"},
         {{"Argument must be an integer value", ASSIGN_LABEL, "b++"}}},
        {"compound on a clock", {"", "", "", "", "assign x += 1;"},
         {{"Non-integer types must use regular assignment operator.", ASSIGN_LABEL, "x += 1"}}},
    });
}

// Reports from one body come in source order, as the three loop conditions show. A condition may
// not be a clock or a channel. For references the ranges must agree exactly, so k with int[0,7]
// does not fit int[0,5], and the literal 3 fails because it is no left value.
TEST(TypeCheckerModels, FunctionBodies) {
    run({
        {"clock condition", {"void f() { if (x) { i = 1; } }"},
         {{"Boolean expected here", GLOBAL, "x"}}},
        {"loop conditions", {"void f() { while (c) { } do { } while (x); for (i = 0; y; i++) { } }"},
         {{"Boolean expected here", GLOBAL, "c"},
          {"Boolean expected here", GLOBAL, "x"},
          {"Boolean expected here", GLOBAL, "y"}}},
        {"channel statement", {"void f() { c; }"}, {{"Invalid expression in function", GLOBAL, "c"}}},
        {"return value is not compared", {"int f() { return x; }"}, {}},
        {"iteration range", {"void f() { for (j : int[3,1]) { } }"},
         {{"Invalid integer range", GLOBAL, "3"}, {"Invalid integer range", GLOBAL, "1"}}},
        {"local array initialiser", {"void f() { int a[2] = {1}; }"},
         {{"Missing fields in initialiser", GLOBAL, "{1}"}}},
        {"local initialiser out of range", {"void f() { int[0,3] v = 5; }"},
         {{"Initialiser is out of range", GLOBAL, "5"}}},
        {"nested block", {"void f() { { bool v = x; } }"}, {{"Invalid initialiser", GLOBAL, "x"}}},
        {"template function", {"", "", "void f() { i = x; }"},
         {{"Incompatible types", LOCAL, "i = x"}}},
        {"call arity", {"void g(int p) { }\nvoid f() { g(); g(1, 2); }"},
         {{"Too few arguments", GLOBAL, "g()"}, {"Too many arguments", GLOBAL, "2"}}},
        {"call ranges", {"void g(int[0,5] v) { }\nvoid f() { g(10); g(-1); }"},
         {{"Range of argument is outside of the range of the formal parameter", GLOBAL, "-1"}}},
        {"reference ranges",
         {"int[0,7] k;\nvoid g(int[0,5] &r) { }\nvoid f() { g(k); g(3); }"},
         {{"Range of argument does not match range of formal parameter", GLOBAL, "k"},
          {"Reference parameter requires left value argument", GLOBAL, "3"}}},
    });
}

// Arguments must be fixed when the system is built. So a[1] can be passed by reference but a[i]
// cannot, and a value parameter cannot take i. A constant reference may name the variable i
// itself, but not i + 1. Ranges are compared by value: with M = 3, int[0,M] matches the int[0,3]
// of k but not the int[0,4] of w.
TEST(TypeCheckerModels, InstanceArguments) {
    run({
        {"reference to an expression", {"", "int &r", "", "", "", "i + 1"},
         {{"Incompatible argument", INST, "i + 1"},
          {"Reference parameter requires left value argument", INST, "i + 1"}}},
        {"value from a variable", {"", "int v", "", "", "", "i"},
         {{"Incompatible argument", INST, "i"}}},
        {"constant reference to a variable", {"", "const int &r", "", "", "", "i"},
         {}},
        {"constant reference to an expression of a variable",
         {"", "const int &r", "", "", "", "i + 1"},
         {{"Incompatible argument", INST, "i + 1"}}},
        {"array element by a variable index", {"int a[2];", "int &r", "", "", "", "a[i]"},
         {{"Incompatible argument", INST, "a[i]"}}},
        {"array element by a constant index", {"int a[2];", "int &r", "", "", "", "a[1]"},
         {}},
        {"side effect", {"", "int v", "", "", "", "i++"},
         {{"Argument must be side effect free", INST, "i++"}}},
        {"value below the range", {"", "int[0,5] v", "", "", "", "-1"},
         {{"Range of argument is outside of the range of the formal parameter", INST, "-1"}}},
        {"array size", {"int a[3];", "int v[2]", "", "", "", "a"},
         {{"Parameter array size does not match argument array size", INST, "a"}}},
        {"channel class", {"", "chan &ch", "", "", "", "uc"},
         {{"Incompatible channel type", INST, "uc"}}},
        {"reference ranges", {"const int M = 3;\nint[0,3] k;\nint[0,4] w;", "int[0,M] &r, int[0,M] &s",
                              "", "", "", "k, w"},
         {{"Range of argument does not match range of formal parameter", INST, "w"}}},
        {"out of range index through a parameter",
         {"int a[2];", "const int n", "", "", "guard a[n] > 0;", "1"},
         {}},
    });
}

// The update blocks belong to the system and not to a declaration or template, so the expected
// path is empty while the position still finds the text. Only the first block is faulty, as it
// assigns a clock to an integer.
TEST(TypeCheckerModels, SystemLevelExpressions) {
    Model model;
    model.globals = "before_update { i = x }\nafter_update { b = true }";
    Loaded loaded(model.text());
    EXPECT_EQ(loaded.errorReports(), (std::vector<Report>{{"Incompatible types", "", "i = x"}}));
}

// The properties are built as expression trees by hand, not parsed. The loaded model serves only
// to supply the symbols for x, y and i, which must resolve before any tree can be made.
TEST(TypeCheckerModels, Properties) {
    Loaded loaded(Model{}.text());
    ASSERT_TRUE(loaded.errorReports().empty());
    frame_t globals = loaded.system.getGlobals().frame;
    symbol_t x, y, i;
    ASSERT_TRUE(globals.resolve("x", x) && globals.resolve("y", y) && globals.resolve("i", i));
    // All nodes share this made-up position. It differs from a default one, so the check below can
    // tell that the report took its position from the expression.
    position_t at(1, 1, 1, 6);
    auto X = [&] { return expression_t::makeIdentifier(at, x); };
    // Nodes start with the type UNKNOWN, so the checker itself has to work out the type of each
    // tree from its operands.
    auto bin = [&](kind_t k, expression_t a, expression_t b) {
        return expression_t::makeBinary(at, k, a, b, UNKNOWN);
    };
    // A property may use clock constraints that guards and invariants refuse, such as x != 3. The
    // difference x - y is a number and no constraint, and it is refused on its own as well as on
    // the right of -->.
    struct Prop {
        const char* name;
        expression_t e;
        std::vector<std::string> messages;
    } cases[] = {
        {"x > 3", bin(GT, X(), expression_t::makeConstant(at, 3)), {}},
        {"x != 3", bin(NEQ, X(), expression_t::makeConstant(at, 3)), {}},
        {"deadlock", expression_t::makeDeadlock(at), {}},
        {"i = 1", bin(TRELVO::ASSIGN, expression_t::makeIdentifier(at, i), expression_t::makeConstant(at, 1)),
         {"Property must be side effect free"}},
        {"x - y", bin(MINUS, X(), expression_t::makeIdentifier(at, y)),
         {"Property must be a constraint"}},
        {"x < 3 --> x - y",
         bin(LEADSTO, bin(LT, X(), expression_t::makeConstant(at, 3)),
             bin(MINUS, X(), expression_t::makeIdentifier(at, y))),
         {"Property must be a constraint"}},
        {"x > 1 --> deadlock",
         bin(LEADSTO, bin(GT, X(), expression_t::makeConstant(at, 1)), expression_t::makeDeadlock(at)),
         {}},
        {"x * 2", bin(MULT, X(), expression_t::makeConstant(at, 2)),
         {"Invalid operands to binary operator"}},
    };
    for (Prop& p : cases) {
        // A new collector and checker for each property keep the expected messages separate,
        // because a collector goes on adding to its list.
        ErrorCollector errors;
        TypeChecker checker(loaded.system, errors);
        checker.checkProperty(p.e);
        std::vector<std::string> messages;
        for (const TRELVO::error_t& e : errors.getErrors()) {
            messages.push_back(e.message);
            EXPECT_EQ(e.xpath, "") << p.name;
            EXPECT_EQ(e.position, at) << p.name;
        }
        EXPECT_EQ(messages, p.messages) << p.name;
    }
}

// Checks two results that the checker leaves behind in the system for later users: the values of
// constants, and the variables each function changes.
TEST(TypeCheckerModels, ConstantValuationAndChanges) {
    Loaded loaded(Model{"const int N = 3;\nconst int M = N * 2;\nint a[M];\nint g;\n"
                        "void set() { g = 1; }\nvoid outer() { set(); }"}
                      .text());
    ASSERT_TRUE(loaded.errorReports().empty()) << ::testing::PrintToString(loaded.errorReports());
    // Copied into a map keyed by name, so the comparison does not depend on the order in which
    // symbols are stored.
    std::map<std::string, std::string> valuation;
    for (auto& [symbol, value] : loaded.system.constantValuation)
        valuation[symbol.getName()] = value.toString();
    // The valuation holds initialisers as written, not as numbers: M maps to "N * 2". It is the
    // interpreter that follows N to 3 and arrives at 6 below.
    EXPECT_EQ(valuation, (std::map<std::string, std::string>{{"M", "N * 2"}, {"N", "3"}}));
    Interpreter interpreter(loaded.system);
    symbol_t m;
    ASSERT_TRUE(loaded.system.getGlobals().frame.resolve("M", m));
    EXPECT_EQ(interpreter.evaluate(expression_t::makeIdentifier(position_t(), m)), 6);
    // The same list is expected for both functions. outer() writes nothing itself, but it calls
    // set(), so the change to g must be passed on to the caller.
    for (function_t& f : loaded.system.getGlobals().functions) {
        std::vector<std::string> names;
        for (const symbol_t& s : f.changes.all()) names.push_back(s.getName());
        EXPECT_EQ(names, std::vector<std::string>{"g"}) << f.symbol.getName();
    }
}

// Each kind of symbol appears once, so the expected set shows which ones are kept.
TEST(TypeCheckerModels, PersistentVariables) {
    Model model{"const int N = 1;\nint g;\nvoid f(int p) { int l; l = p; }",
                "const int n, int v, const int &cr, int &r", "int t; const int T = 2;", "",
                "select s : int[0,1];", "1, 2, g, g"};
    Loaded loaded(model.text());
    ASSERT_TRUE(loaded.errorReports().empty()) << ::testing::PrintToString(loaded.errorReports());
    ErrorCollector errors;
    TypeChecker checker(loaded.system, errors);
    std::set<std::string> names;
    for (const symbol_t& s : checker.getPersistentVariables()) names.insert(s.getName());
    // Missing are the constants N, n and T, the select binding s, and the parameter p and local l
    // of the function. The constant reference cr is kept, because the variable behind it can still
    // change. "t(0)" is not declared by the model text and is distinct from the template's own t.
    EXPECT_EQ(names, (std::set<std::string>{"t(0)", "x", "y", "i", "b", "c", "bc", "uc", "g", "v",
                                            "cr", "r", "t"}));
}

// The first walk has already put the initialiser of s into field order. The second walk meets that
// rewritten list and must accept it without a new report.
TEST(TypeCheckerModels, SecondWalkReportsTheSameAgain) {
    Loaded loaded(Model{"struct { int a; int b; } s = {b: 1, a: 2};\nint[0,1] v[2] = {0, 3};",
                        "", "", "x > 1", "guard x != 1;\nassign 0;"}
                      .text());
    std::vector<Report> errors = loaded.errorReports();
    std::vector<Report> warnings = loaded.warningReports();
    // The three errors are the 3 outside int[0,1], the lower bound in the invariant and the guard
    // with !=. The warning comes from "assign 0". Stopping here if the counts differ keeps the
    // doubled lists below meaningful.
    ASSERT_EQ(errors.size(), 3u);
    ASSERT_EQ(warnings.size(), 1u);
    // The same collector is used again, so its lists should now hold the first reports followed by
    // an identical second set.
    typeCheckSystem(loaded.system, loaded.errors);
    std::vector<Report> twice = errors, twiceWarnings = warnings;
    twice.insert(twice.end(), errors.begin(), errors.end());
    twiceWarnings.insert(twiceWarnings.end(), warnings.begin(), warnings.end());
    EXPECT_EQ(loaded.errorReports(), twice);
    EXPECT_EQ(loaded.warningReports(), twiceWarnings);
}

TEST(TypeCheckerModels, CheckerLeavesNoDanglingPathProvider) {
    // The faulty guard makes sure that a path was really in use during the check, as a model
    // without reports would prove less.
    Loaded loaded(Model{"", "", "", "", "guard x != 3;"}.text());
    ASSERT_EQ(loaded.errorReports().size(), 1u);
    // The collector outlives the checker, so it must not keep a pointer to a path that belonged to
    // the finished walk. The report made next therefore gets an empty path.
    EXPECT_EQ(loaded.errors.getCurrentPath(), nullptr);
    loaded.errors.reportError("later");
    EXPECT_EQ(loaded.errors.getErrors().back().xpath, "");
}

TEST(TypeCheckerModels, DeepExpressionsDoNotExhaustTheStack) {
    // Addition groups to the left, so 990 additions give a tree about 990 levels deep and not a
    // flat list. As the sum is only the lower bound of a clock guard, the model is valid and any
    // report would be wrong.
    std::string sum = "1";
    // As deep as the builder lets an expression grow.
    for (int k = 0; k < 990; ++k) sum += " + 1";
    Loaded loaded(Model{"", "", "", "", "guard x > " + sum + ";"}.text());
    EXPECT_TRUE(loaded.errorReports().empty());
}

// CPU seconds to load n constants interleaved with ranged variables.
double declarationListSeconds(int n) {
    // Each range depends on the constant just before it, so constants have to be evaluated again
    // and again while the list is still growing. The variable vk has the range int[0,k], which
    // contains its initial value 0 even for k = 0.
    std::string globals;
    for (int k = 0; k < n; ++k) {
        std::string id = std::to_string(k);
        globals += "const int c" + id + " = " + id + ";\nint[0,c" + id + "] v" + id + " = 0;\n";
    }
    // std::clock counts processor time of this program, so waiting for other processes adds
    // little. The timed part includes putting the text together and parsing it, but not the
    // release of the model, which happens after the time is taken.
    const std::clock_t start = std::clock();
    Loaded loaded(Model{globals}.text());
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_TRUE(loaded.errorReports().empty());
    return seconds;
}

TEST(TypeCheckerModels, LongDeclarationListsAreCheckedInLinearTime) {
    // The constants seen so far were once copied for every variable, which
    // took minutes here. Four times the declarations cost four times the
    // work when linear, sixteen when quadratic; a margin up to ten absorbs
    // a busy machine, and half a second the clock's granularity.
    const double quarter = declarationListSeconds(5000);
    // As an example, 0.2 s for the quarter sets the limit at 2.5 s. Linear work would need about
    // 0.8 s, quadratic work about 3.2 s.
    const double full = declarationListSeconds(20000);
    EXPECT_LT(full, 10 * quarter + 0.5) << quarter << " s for 5000, " << full << " s for 20000";
}

TEST(TypeCheckerModels, ManyArrayDimensionsDoNotExhaustTheStack) {
    // The number of dimensions is the user's; the builder refuses types
    // deeper than this, the checker must cope with anything up to it.
    std::string dims;
    // Each dimension has size 1, so the array has a single element and only the depth of its type
    // is large.
    for (int k = 0; k < 999; ++k) dims += "[1]";
    // The conditional brings together two types that are both 999 levels deep, so comparing types
    // is tried at this depth as well as walking one. The one report is about an array used as a
    // statement, not about the two branches.
    Loaded loaded(Model{"int a" + dims + ";\nint a2" + dims + ";\nvoid f() { b ? a : a2; }"}.text());
    EXPECT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.errorReports(),
              (std::vector<Report>{{"Invalid expression in function", GLOBAL, "b ? a : a2"}}));
}

// In int[3,1] a[0][i] the size i is refused first for not being constant, then the element range
// gives its two reports, and last the value 0 is found to be no valid size. The value of i is not
// judged as well, so it appears only once.
TEST(TypeCheckerModels, ArrayDimensionsAreCheckedOutermostFirst) {
    // Sizes as written, then the element type, then the size values from the inside out.
    run({{"two dimensions", {"int[3,1] a[0][i];"},
          {{"Constant expression expected", GLOBAL, "i"},
           {"Invalid integer range", GLOBAL, "3"},
           {"Invalid integer range", GLOBAL, "1"},
           {"Invalid array size", GLOBAL, "0"}}}});
}

}  // namespace

namespace {

TEST(TypeCheckerModels, SharedRecordTypesAreCheckedOncePerVariable) {
    // Thirty levels of records, each holding two fields of the one below: a
    // walk per path would visit the bottom record 2^30 times.
    std::string declarations = "typedef struct { int[3,1] x; } T0;\n";
    // The first round writes T1 with two fields of type T0, the last T30 with two of type T29. The
    // text grows by one line per level while the number of paths down to T0 doubles.
    for (int i = 1; i <= 30; ++i)
        declarations += "typedef struct { T" + std::to_string(i - 1) + " a; T" + std::to_string(i - 1) +
                        " b; } T" + std::to_string(i) + ";\n";
    declarations += "T30 v;";
    // The bad range in T0 can be reached from v along 2^30 paths, yet only one pair of reports is
    // expected. A walk that repeated shared types would show up in the run time and in the length
    // of this list.
    Loaded loaded(Model{declarations}.text());
    EXPECT_EQ(loaded.errorReports(), (std::vector<Report>{{"Invalid integer range", GLOBAL, "3"},
                                                          {"Invalid integer range", GLOBAL, "1"}}));
}

}  // namespace
