// Declarations as the system builder makes them: types, ranges, prefixes,
// records, typedefs, initialisers and parameters, with the errors each reports.
#include <gtest/gtest.h>

#include "builder_support.h"

namespace TRELVO::buildertest {
namespace {

// Parses short declaration texts through the helper Declarations and compares what comes out,
// written as text, with the expected types, parameter frames and error lists. Two tables drive
// most of the checks, one for global declarations and one for template parameters; three single
// tests cover initialiser lists, old syntax constants and the scope of a typedef. Faulty texts are
// checked as fully as correct ones, since the builder reports an error and still declares the
// name. This constant is the type expected wherever a declaration gives a bare int its default
// range.
constexpr const char* DEFAULT_INT = "int[-32767,32767]";

// The expected type and errors are std::string, not const char*, because many rows join
// DEFAULT_INT or a message constant to other text; a pointer into such a temporary would dangle
// once the table is built.
struct DeclarationCase {
    const char* text;
    const char* name;    // the global whose type is checked
    std::string type;    // described as by describe(type_t)
    std::string errors;  // errorList, "" when none
};

class DeclarationTable : public ::testing::TestWithParam<DeclarationCase> {};

TEST_P(DeclarationTable, BuildsTypeAndReports) {
    const DeclarationCase& c = GetParam();
    Declarations d(c.text);
    // EXPECT rather than ASSERT, so that a row with the wrong errors still has its type checked.
    EXPECT_EQ(errorList(d.errors), c.errors);
    symbol_t symbol = d.global(c.name);
    ASSERT_FALSE(symbol.empty()) << c.name << " was not declared";
    EXPECT_EQ(describe(symbol.getType()), c.type);
    // Both counts must be back at zero, in faulty rows too. A type or expression left behind by
    // one declaration would otherwise be there when the next one takes its operands.
    EXPECT_EQ(d.builder.fragmentCount(), 0u);
    EXPECT_EQ(d.builder.typeCount(), 0u);
}

// Positions are line:column, counted from 1, with the end just past the last character. In "const
// int[0,5] N = 5;" N stands in column 16 and 5 in column 20, so 1:16-1:21 covers "N = 5". The type
// in a faulty row shows how the builder recovers: a wrong argument count falls back to the plain
// type, a refused prefix is dropped, a constant field is left out of its record, while a clock
// field is reported but kept.
INSTANTIATE_TEST_SUITE_P(
    Builder, DeclarationTable,
    ::testing::Values(
        DeclarationCase{"int x;", "x", DEFAULT_INT, ""},
        DeclarationCase{"int[0,7] x;", "x", "int[0,7]", ""},
        DeclarationCase{"const int N = 5;", "N", "const int", ""},
        DeclarationCase{"const int[0,5] N = 5;", "N", "const int",
                        std::string("1:16-1:21 ") + SystemBuilder::constantRangeMessage},
        DeclarationCase{"int[3] x;", "x", DEFAULT_INT,
                        "1:1-1:7 Invalid number of arguments for this type."},
        DeclarationCase{"bool[0,1] b;", "b", "bool",
                        "1:1-1:10 Invalid number of arguments for this type."},
        DeclarationCase{"meta int m;", "m", std::string("meta ") + DEFAULT_INT, ""},
        DeclarationCase{"const bool B = true;", "B", "const bool", ""},
        DeclarationCase{"clock x = 0;", "x", "clock", "1:7-1:12 Clocks cannot have initialisers"},
        DeclarationCase{"chan c = 1;", "c", "chan", "1:6-1:11 Channels cannot have initialisers"},
        DeclarationCase{"meta clock x;", "x", "clock", "1:1-1:11 Invalid prefix"},
        DeclarationCase{"urgent int x;", "x", DEFAULT_INT, "1:1-1:11 Invalid prefix"},
        DeclarationCase{"const chan c;", "c", "chan", "1:1-1:11 Invalid prefix"},
        DeclarationCase{"urgent broadcast chan c;", "c", "urgent broadcast chan", ""},
        DeclarationCase{"broadcast chan c[2];", "c", "array 2 of broadcast chan", ""},
        DeclarationCase{"void v;", "v", "void", "1:6-1:7 Cannot declare variable of this type"},
        DeclarationCase{"void v = 1;", "v", "void",
                        "1:6-1:11 Cannot declare variable of this type\n"
                        "1:6-1:11 Channels cannot have initialisers"},
        DeclarationCase{"const int C;", "C", "const int",
                        "1:11-1:12 Constants must have an initialiser"},
        // The size popped first is the innermost dimension.
        DeclarationCase{"int a[2][3];", "a",
                        std::string("array 2 of array 3 of ") + DEFAULT_INT, ""},
        DeclarationCase{"const int a[2] = {1, 2};", "a", "const array 2 of const int", ""},
        DeclarationCase{"meta bool m[4];", "m", "meta array 4 of meta bool", ""},
        DeclarationCase{"typedef int[0,3] T; T x;", "x", "int[0,3]", ""},
        DeclarationCase{"typedef int[0,3] T; T x;", "T", "type int[0,3]", ""},
        // Only declarations give an integer its default range, not typedefs.
        DeclarationCase{"typedef int T[2]; const T x = {1, 2};", "x", "const array 2 of int", ""},
        DeclarationCase{"struct { int a; bool b[2]; } s;", "s",
                        std::string("struct{a:") + DEFAULT_INT + "; b:array 2 of bool}", ""},
        DeclarationCase{"struct { int a, b; } s;", "s",
                        std::string("struct{a:") + DEFAULT_INT + "; b:" + DEFAULT_INT + "}", ""},
        DeclarationCase{"struct { int[0,1] a; struct { bool c; } in; int z; } s;", "s",
                        "struct{a:int[0,1]; in:struct{c:bool}; z:" + std::string(DEFAULT_INT) + "}",
                        ""},
        DeclarationCase{"meta struct { int a; } s;", "s",
                        std::string("meta struct{a:") + DEFAULT_INT + "}", ""},
        DeclarationCase{"struct { const int a; int b; } s;", "s",
                        std::string("struct{b:") + DEFAULT_INT + "}",
                        "1:20-1:21 Constant fields not allowed in struct"},
        DeclarationCase{"struct { int b; struct { const int a; } in; } s;", "s",
                        std::string("struct{b:") + DEFAULT_INT + "; in:struct{}}",
                        "1:36-1:37 Constant fields not allowed in struct"},
        DeclarationCase{"struct { clock c; int d; } s;", "s",
                        std::string("struct{c:clock; d:") + DEFAULT_INT + "}",
                        "1:16-1:17 Invalid type in structure"},
        DeclarationCase{"int x; int x;", "x", DEFAULT_INT,
                        "1:12-1:13 Duplicate definition of identifier x"}));

// The type of a list comes from its elements, not from the variable it initialises, so the two may
// differ while the builder reports nothing.
TEST(Builder, InitialiserListTypesItsElementsAndNamesItsFields) {
    Declarations d("struct { int a; bool b; } r = { a: 1, b: true };\n"
                   "int v[2] = { 3, { 4 } };");
    ASSERT_EQ(errorList(d.errors), "");
    expression_t r = d.variable("r")->expr;
    ASSERT_EQ(r.getKind(), LIST);
    EXPECT_EQ(r.getValue(), 2);
    // Field b is declared bool, yet true counts as an int here. The names a and b come from the
    // labels in the initialiser.
    EXPECT_EQ(describe(r.getType()), "struct{a:int; b:int}");
    EXPECT_EQ(describe(r[0].getType()), "int");
    // The labels live only in the type: printing gives the bare values, and true prints as 1.
    EXPECT_EQ(r.toString(), "{ 1, 1 }");

    expression_t v = d.variable("v")->expr;
    ASSERT_EQ(v.getKind(), LIST);
    // Without labels the fields have empty names. The inner braces make a list of their own, so
    // the second field is a record although v is declared as an array of int.
    EXPECT_EQ(describe(v.getType()), "struct{:int; :struct{:int}}");
    EXPECT_EQ(v[1].getKind(), LIST);
    EXPECT_EQ(describe(v[1].getType()), "struct{:int}");
}

TEST(Builder, OldSyntaxConstantsAreConstantIntegers) {
    // The false selects the old syntax, in which a constant has neither a type nor an equals sign.
    // The type const int is supplied for it, without a default range.
    Declarations d("const N 5, M[2] { 1, 2 };", false);
    ASSERT_EQ(errorList(d.errors), "");
    EXPECT_EQ(describe(d.global("N").getType()), "const int");
    EXPECT_EQ(text(d.variable("N")->expr), "5");
    // Both the array and its element type carry the const prefix, as with an array declared const
    // in the new syntax.
    EXPECT_EQ(describe(d.global("M").getType()), "const array 2 of const int");
}

TEST(Builder, TypedefInsideTemplateIsLocal) {
    // The global B comes after the template's own B and is no duplicate, because the first one
    // lives in the template's frame. If typedefs inside a template leaked out, this text would
    // report an error.
    Declarations d("process P() { typedef bool B; B b; state s; init s; } typedef int B;");
    ASSERT_EQ(errorList(d.errors), "");
    template_t& p = d.system.getTemplates().front();
    symbol_t b;
    ASSERT_TRUE(p.frame.resolve("b", b));
    // The variable b takes the B that was visible at its declaration, so it is a bool and the
    // later global typedef does not touch it.
    EXPECT_EQ(describe(b.getType()), "bool");
    EXPECT_EQ(describe(d.global("B").getType()), "type int");
}

// Parameters are collected by declParameter until the template or function
// that takes them.
struct ParameterCase {
    // The test puts this text after "process P(", which is ten characters long, so the first
    // parameter starts in column 11. For "int &a[3]", nine characters, the error position is
    // therefore 1:11-1:20.
    const char* parameters;  // the text inside the parentheses of a template
    // Selects the grammar: the old one groups parameters with semicolons and makes plain ones
    // references.
    bool newSyntax;
    // Parameters as name:type, joined by "; " in the order of declaration.
    std::string frame;       // describeFrame of the template's parameters
    const char* errors;
};

class ParameterTable : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(ParameterTable, MakesFormalParameters) {
    const ParameterCase& c = GetParam();
    std::string text = std::string("process P(") + c.parameters + ") { state s; init s; }";
    Declarations d(text, c.newSyntax);
    EXPECT_EQ(errorList(d.errors), c.errors);
    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(d.system.getTemplates().size(), 1u);
    const template_t& p = d.system.getTemplates().front();
    EXPECT_EQ(describeFrame(p.parameters), c.frame);
    // The template's frame starts with the very same parameter symbols.
    for (int32_t i = 0; i < p.parameters.getSize(); ++i) EXPECT_EQ(p.frame[i], p.parameters[i]);
    // Types collected for parameters must all have been taken by the template, those of refused
    // parameters included.
    EXPECT_EQ(d.builder.typeCount(), 0u);
}

// A refused parameter is still added to the frame: "chan c" reports an error and yet appears as
// c:chan, so the frame keeps one entry for each parameter written. The default range goes to a
// plain int value parameter only; a const int or a reference keeps the bare int.
INSTANTIATE_TEST_SUITE_P(
    Builder, ParameterTable,
    ::testing::Values(
        ParameterCase{"int a, const int b, int &c, int[0,3] d", true,
                      std::string("a:") + DEFAULT_INT + "; b:const int; c:ref int; d:int[0,3]", ""},
        // An array parameter is a reference, and references get no default range.
        ParameterCase{"int a[3]", true, "a:ref array 3 of int", ""},
        ParameterCase{"int &a[3]", true, "a:ref array 3 of int",
                      "1:11-1:20 declaration of array of references"},
        ParameterCase{"chan &c, urgent chan &u, clock &x", true,
                      "c:ref chan; u:urgent ref chan; x:ref clock", ""},
        ParameterCase{"chan c", true, "c:chan",
                      "1:11-1:17 Value parameters of this type are not allowed"},
        ParameterCase{"clock x", true, "x:clock",
                      "1:11-1:18 Value parameters of this type are not allowed"},
        // Old syntax: without dimensions a reference, with them an array (which
        // is a reference too); const groups are constant values.
        ParameterCase{"int a, b; const N; int[0,2] c[2]; chan d", false,
                      "a:ref int; b:ref int; N:const int; c:ref array 2 of int[0,2]; d:ref chan",
                      ""}));

}  // namespace
}  // namespace TRELVO::buildertest
