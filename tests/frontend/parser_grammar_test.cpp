// What the grammar hands the builder for each construct: declarations,
// functions and statements, templates in both syntaxes, the system, every
// part's entry, properties, and operator precedence and associativity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser_recorder.h"

namespace TRELVO::test {
namespace {

// Turns a nonzero result and each collected error into a separate failure that quotes the parsed
// text, so one run shows them all. The checks are nonfatal, so the transcript comparison that
// follows still runs. It does not suit PART_PARAMETERS, whose successful result is the number of
// parameters and not zero.
void expectClean(const Outcome& outcome, const std::string& text) {
    EXPECT_EQ(outcome.result, 0) << text;
    for (const std::string& error : outcome.errors) ADD_FAILURE() << text << ": " << error;
}

// The transcript is compared as one string, so the order of the calls is pinned as tightly as
// their arguments. Operands come before the call that uses them: array sizes, then the
// initialiser, then declVar. Declarators that share a type share one typeName and one closing
// declVarEnd.
TEST(ParserGrammar, Declarations) {
    // The line with S s relies on the typedef before it: declTypeDef adds S to the recorder's type
    // set, and from then on isType answers true for S. Moving the typedef below its use would
    // change what the builder answers.
    const std::string text =
        "const int N = 5;\n"
        "int[0,N] x, y[2][3] = {1, b: 2};\n"
        "typedef struct { int a; bool b[2], c; } S;\n"
        "S s;\n"
        "urgent broadcast chan c; urgent chan u; broadcast chan b; meta int m;\n"
        "typedef int[1,3] R[2], Q;";
    Outcome outcome = parseNew(text, PART_DECLARATION);
    expectClean(outcome, text);
    // The first argument of typeName adds up the prefixes: const gives 1, urgent 2, broadcast 4
    // and meta 8, so urgent broadcast gives 6. The last argument counts the range bounds already
    // sent, 2 for int[0,N] and 0 for a plain int. An initialiser without a field name shows as
    // declFieldInit() with an empty argument.
    EXPECT_EQ(outcome.transcript,
              "typeName(1,int,0) exprNar(5) declVar(N,0,true) declVarEnd() "
              "exprNar(0) exprId(N) typeName(0,int,2) declVar(x,0,false) "
              "exprNar(2) exprNar(3) exprNar(1) declFieldInit() exprNar(2) declFieldInit(b) "
              "declInitialieserList(2) declVar(y,2,true) declVarEnd() "
              "typeName(0,int,0) structField(a,0) structFieldEnd() "
              "typeName(0,bool,0) exprNar(2) structField(b,1) structField(c,0) structFieldEnd() "
              "typeStruct(0,3) declTypeDef(S,0) declTypeDefEnd() "
              "typeName(0,S,0) declVar(s,0,false) declVarEnd() "
              "typeName(6,chan,0) declVar(c,0,false) declVarEnd() "
              "typeName(2,chan,0) declVar(u,0,false) declVarEnd() "
              "typeName(4,chan,0) declVar(b,0,false) declVarEnd() "
              "typeName(8,int,0) declVar(m,0,false) declVarEnd() "
              "exprNar(1) exprNar(3) typeName(0,int,2) exprNar(2) declTypeDef(R,1) "
              "declTypeDef(Q,0) declTypeDefEnd()");
}

// Each loop form places its condition differently, and the recorder's pops depend on that
// placement, so a grammar change that moves a call shows up here.
TEST(ParserGrammar, FunctionsAndStatements) {
    const std::string text =
        "void f(int a, int &b[2]) {\n"
        "  int i; i = 0;\n"
        "  for (i = 0; i < 3; i++) ;\n"
        "  for (j : int[0,2]) { break; }\n"
        "  while (i) i--;\n"
        "  do { } while (i > 0);\n"
        "  if (a) return 1; else return;\n"
        "  if (a) if (b) ; else ;\n"
        "}";
    Outcome outcome = parseNew(text, PART_DECLARATION);
    expectClean(outcome, text);
    // All three for expressions come before forBegin, even the step i++, which is written before
    // the body but runs after it. A while condition follows whileBegin, and a do-while condition
    // comes after the body, just before doWhileEnd. The function body opens no block of its own,
    // while nested braces give blockBegin and blockEnd.
    EXPECT_EQ(outcome.transcript,
              "typeName(0,void,0) typeName(0,int,0) declParameter(a,false,0) declParameterEnd() "
              "typeName(0,int,0) exprNar(2) declParameter(b,true,1) declParameterEnd() "
              "declFuncBegin(f,2) typeName(0,int,0) declVar(i,0,false) declVarEnd() "
              "exprId(i) exprNar(0) exprAssignment(=) exprStatement((i = 0)) "
              "exprId(i) exprNar(0) exprAssignment(=) exprId(i) exprNar(3) exprBinary(<) "
              "exprId(i) exprPostIncrement() forBegin() emptyStatement() forEnd() "
              "exprNar(0) exprNar(2) typeName(0,int,2) iterationBegin(j) "
              "blockBegin() exprId(break) exprStatement(break) blockEnd() iterationEnd(j) "
              "whileBegin() exprId(i) exprId(i) exprPostDecrement() exprStatement((i--)) whileEnd() "
              "doWhileBegin() blockBegin() blockEnd() exprId(i) exprNar(0) exprBinary(>) doWhileEnd() "
              "ifBegin() exprId(a) exprNar(1) returnStatement(true) ifElse() returnStatement(false) "
              "ifEnd(true) "
              // The else belongs to the inner if.
              "ifBegin() exprId(a) ifBegin() exprId(b) emptyStatement() ifElse() emptyStatement() "
              "ifEnd(true) ifEnd(false) "
              "declFuncEnd()");
}

// Runs a whole model through the default PART_MODEL, so the transcript ends with done(), which the
// transcripts of the smaller parts lack.
TEST(ParserGrammar, NewSyntaxModel) {
    // The second edge leaves out its source and takes that of the edge before it, so it is
    // reported as procEdgeBegin(A,A). The third names B again, which shows that the carried source
    // can be replaced.
    const std::string text =
        "typedef int[0,3] S;\n"
        "process P(int a, const int &b[2]) {\n"
        "  clock x;\n"
        "  state A { x <= 2 }, B;\n"
        "  commit A; urgent B;\n"
        "  init A;\n"
        "  trans A -> B { select i : int[0,3], j : S; guard x > 1; sync c[i]!; assign x = 0, y++; },\n"
        "        -> A { sync c?; },\n"
        "        B -> A { };\n"
        "}\n"
        "Q = P(1, 2);\n"
        "chan_priority a < b == c;\n"
        "proc_priority p;\n"
        "system Q, R;\n"
        "progress { x : y; z; }";
    Outcome outcome = parseNew(text);
    expectClean(outcome, text);
    // An invariant is sent before its state, and the flag in procState(A,true) tells the builder
    // that one is waiting; B has none and gets false. Two updates arrive as one expression joined
    // by exprComma, so there is a single procUpdate per edge. Both priority lists use the same
    // calls: a < b == c gives priorityFirst(a), priorityLess(b), priorityEqual(c), and the lone p
    // gives another priorityFirst.
    EXPECT_EQ(outcome.transcript,
              "exprNar(0) exprNar(3) typeName(0,int,2) declTypeDef(S,0) declTypeDefEnd() "
              "typeName(0,int,0) declParameter(a,false,0) declParameterEnd() "
              "typeName(1,int,0) exprNar(2) declParameter(b,true,1) declParameterEnd() "
              "procBegin(P,2) typeName(0,clock,0) declVar(x,0,false) declVarEnd() "
              "exprId(x) exprNar(2) exprBinary(<=) procState(A,true) procState(B,false) "
              "procStateCommit(A) procStateUrgent(B) procStateInit(A) "
              "procEdgeBegin(A,B) exprNar(0) exprNar(3) typeName(0,int,2) procSelect(i) "
              "typeName(0,S,0) procSelect(j) exprId(x) exprNar(1) exprBinary(>) procGuard((x > 1)) "
              "exprId(c) exprId(i) exprArray() procSync(c[i]!) "
              "exprId(x) exprNar(0) exprAssignment(=) exprId(y) exprPostIncrement() exprComma() "
              "procUpdate(((x = 0), (y++))) procEdgeEnd(A,B) "
              "procEdgeBegin(A,A) exprId(c) procSync(c?) procEdgeEnd(A,A) "
              "procEdgeBegin(B,A) procEdgeEnd(B,A) procEnd() "
              "instantiationBegin(Q,P) exprNar(1) exprArg(0) exprNar(2) exprArg(1) "
              "instantiationEnd(Q,P,2) "
              "priorityFirst(a) priorityLess(b) priorityEqual(c) priorityFirst(p) "
              "process(Q) process(R) exprId(x) exprId(y) declProgress(true) exprId(z) "
              "declProgress(false) done()");
}

// A block with one assignment passes it on unchanged, while b = 2, c = 3 is first folded by
// exprComma. Either way the builder gets exactly one beforeUpdate or afterUpdate call with one
// expression on its stack.
TEST(ParserGrammar, BeforeAndAfterUpdate) {
    const std::string text = "before_update { a = 1 } after_update { b = 2, c = 3 } system P;";
    Outcome outcome = parseNew(text);
    expectClean(outcome, text);
    EXPECT_EQ(outcome.transcript,
              "exprId(a) exprNar(1) exprAssignment(=) beforeUpdate((a = 1)) "
              "exprId(b) exprNar(2) exprAssignment(=) exprId(c) exprNar(3) exprAssignment(=) "
              "exprComma() afterUpdate(((b = 2), (c = 3))) process(P) done()");
}

// Old syntax must reach the builder through the same calls as new syntax. Constants written
// without a type are reported as const int, and := is reported as the same assignment kind as =.
TEST(ParserGrammar, OldSyntaxModel) {
    const std::string text =
        "const N 5, M[2] {1,2};\n"
        "int x;\n"
        "process P(int a, b[3]; const k, l) {\n"
        "  clock c;\n"
        "  const L 1;\n"
        "  state A {c < 2, y < 3}, B;\n"
        "  commit A;\n"
        "  init A;\n"
        "  trans A -> B { guard c > 1, y < 2; sync ch!; assign c := 0; }, -> A {};\n"
        "}\n"
        "system P;";
    Outcome outcome = parseOld(text);
    expectClean(outcome, text);
    // A comma in an old invariant or guard means conjunction, so c > 1, y < 2 becomes one &&
    // expression and one procGuard. In procBegin(P,4) the count covers a, b, k and l, across both
    // parameter groups. The constants N and M share one typeName, as typed declarators do.
    EXPECT_EQ(outcome.transcript,
              "typeName(1,int,0) exprNar(5) declVar(N,0,true) exprNar(2) exprNar(1) "
              "declFieldInit() exprNar(2) declFieldInit() declInitialieserList(2) "
              "declVar(M,1,true) declVarEnd() typeName(0,int,0) declVar(x,0,false) declVarEnd() "
              // Plain old parameters are references, array parameters values.
              "typeName(0,int,0) declParameter(a,true,0) exprNar(3) declParameter(b,false,1) "
              "declParameterEnd() typeName(1,int,0) declParameter(k,false,0) "
              "declParameter(l,false,0) declParameterEnd() procBegin(P,4) "
              "typeName(0,clock,0) declVar(c,0,false) declVarEnd() "
              "typeName(1,int,0) exprNar(1) declVar(L,0,true) declVarEnd() "
              "exprId(c) exprNar(2) exprBinary(<) exprId(y) exprNar(3) exprBinary(<) "
              "exprBinary(&&) procState(A,true) procState(B,false) procStateCommit(A) "
              "procStateInit(A) procEdgeBegin(A,B) exprId(c) exprNar(1) exprBinary(>) exprId(y) "
              "exprNar(2) exprBinary(<) exprBinary(&&) procGuard(((c > 1) && (y < 2))) exprId(ch) "
              "procSync(ch!) exprId(c) exprNar(0) exprAssignment(=) procUpdate((c = 0)) "
              "procEdgeEnd(A,B) procEdgeBegin(A,A) procEdgeEnd(A,A) procEnd() process(P) done()");
}

// Parses each part on its own, mostly in both syntaxes, to pin the calls it makes and the value it
// returns.
TEST(ParserGrammar, PartsAndTheirResults) {
    struct Case {
        bool newSyntax;
        part_t part;
        const char* text;
        // Zero for each row but the two PART_PARAMETERS ones, which return how many parameters
        // were read: 2 for int a, chan &b and 3 for int a, b; const c.
        int32_t result;
        const char* transcript;
    };
    // An invariant parsed alone has no closing call and just leaves its expression with the
    // builder, whereas guard, sync and assign end in procGuard, procSync and procUpdate. Only the
    // PART_MODEL row ends in done().
    const Case cases[] = {
        {true, PART_LOCAL_DECL, "int x; void f() {}", 0,
         "typeName(0,int,0) declVar(x,0,false) declVarEnd() typeName(0,void,0) "
         "declFuncBegin(f,0) declFuncEnd()"},
        {false, PART_LOCAL_DECL, "int x; const c 1;", 0,
         "typeName(0,int,0) declVar(x,0,false) declVarEnd() typeName(1,int,0) exprNar(1) "
         "declVar(c,0,true) declVarEnd()"},
        {true, PART_INSTANTIATION, "P1 = P(); P2 = Q(1);", 0,
         "instantiationBegin(P1,P) instantiationEnd(P1,P,0) instantiationBegin(P2,Q) "
         "exprNar(1) exprArg(0) instantiationEnd(P2,Q,1)"},
        {false, PART_INSTANTIATION, "P1 := P();", 0,
         "instantiationBegin(P1,P) instantiationEnd(P1,P,0)"},
        {true, PART_SYSTEM, "system A, B;", 0, "process(A) process(B)"},
        {false, PART_SYSTEM, "system A;", 0, "process(A)"},
        {true, PART_PARAMETERS, "int a, chan &b", 2,
         "typeName(0,int,0) declParameter(a,false,0) declParameterEnd() typeName(0,chan,0) "
         "declParameter(b,true,0) declParameterEnd()"},
        {false, PART_PARAMETERS, "int a, b; const c", 3,
         "typeName(0,int,0) declParameter(a,true,0) declParameter(b,true,0) declParameterEnd() "
         "typeName(1,int,0) declParameter(c,false,0) declParameterEnd()"},
        {true, PART_INVARIANT, "x <= 3", 0, "exprId(x) exprNar(3) exprBinary(<=)"},
        {false, PART_INVARIANT, "x < 3, y < 4", 0,
         "exprId(x) exprNar(3) exprBinary(<) exprId(y) exprNar(4) exprBinary(<) exprBinary(&&)"},
        {true, PART_SELECT, "i : int[0,3], j : bool", 0,
         "exprNar(0) exprNar(3) typeName(0,int,2) procSelect(i) typeName(0,bool,0) procSelect(j)"},
        {true, PART_GUARD, "x > 1", 0, "exprId(x) exprNar(1) exprBinary(>) procGuard((x > 1))"},
        {false, PART_GUARD, "x > 1, y", 0,
         "exprId(x) exprNar(1) exprBinary(>) exprId(y) exprBinary(&&) procGuard(((x > 1) && y))"},
        {true, PART_SYNC, "c[1]?", 0, "exprId(c) exprNar(1) exprArray() procSync(c[1]?)"},
        {false, PART_SYNC, "c!", 0, "exprId(c) procSync(c!)"},
        {true, PART_ASSIGN, "x = 1, y", 0,
         "exprId(x) exprNar(1) exprAssignment(=) exprId(y) exprComma() procUpdate(((x = 1), y))"},
        {false, PART_ASSIGN, "x := 1", 0, "exprId(x) exprNar(1) exprAssignment(=) procUpdate((x = 1))"},
        {true, PART_EXPRESSION, "f(1)", 0, "exprCallBegin(f) exprNar(1) exprArg(0) exprCallEnd(1)"},
        {true, PART_MODEL, "system P;", 0, "process(P) done()"},
        {true, PART_PROPERTY, "A<> x", 0, "exprId(x) property(A<>,1)"},
    };
    // The checks are nonfatal and quote the row's text, so a broken row does not hide the ones
    // after it.
    for (const Case& c : cases) {
        Outcome outcome = c.newSyntax ? parseNew(c.text, c.part) : parseOld(c.text, c.part);
        EXPECT_EQ(outcome.result, c.result) << c.text;
        EXPECT_EQ(outcome.transcript, c.transcript) << c.text;
        // Reading errors[0] is fine here because gtest evaluates the streamed message only when
        // the check fails, which means the list has at least one entry.
        EXPECT_TRUE(outcome.errors.empty()) << c.text << ": " << outcome.errors[0];
    }
}

// Each row pairs an input with the fully parenthesised text that the recorder rebuilds from the
// calls. Brackets in the source make no call of their own, so they show only through the grouping
// they force.
TEST(ParserGrammar, PrecedenceAndAssociativity) {
    // The word operators bind more loosely than the symbols: not a || b negates the whole
    // disjunction, while not a and b negates only a. imply is sent as a negation and an ||, and it
    // groups to the left, so with a, b and c all false, a imply b imply c is false, where grouping
    // to the right would give true. Indexing, member access and calls add no brackets of their
    // own, hence a.b.c[1].
    const std::pair<const char*, const char*> cases[] = {
        {"a + b * c - d", "((a + (b * c)) - d)"},
        {"a - b - c", "((a - b) - c)"},
        {"a / b % c * d", "(((a / b) % c) * d)"},
        {"a << b + c", "(a << (b + c))"},
        {"a << b << c", "((a << b) << c)"},
        {"a >> b >> c", "((a >> b) >> c)"},
        {"a >> b << c", "((a >> b) << c)"},
        {"a <? b << c", "(a <? (b << c))"},
        {"a < b <? c", "(a < (b <? c))"},
        {"a == b < c", "(a == (b < c))"},
        {"a & b == c", "(a & (b == c))"},
        {"a ^ b & c", "(a ^ (b & c))"},
        {"a | b ^ c", "(a | (b ^ c))"},
        {"a && b | c", "(a && (b | c))"},
        {"a || b && c", "(a || (b && c))"},
        {"a ? b : c || d", "(a ? b : (c || d))"},
        {"a ? b : c ? d : e", "(a ? b : (c ? d : e))"},
        {"a = b ? c : d", "(a = (b ? c : d))"},
        {"x = y = 3", "(x = (y = 3))"},
        {"x += y -= 1", "(x += (y -= 1))"},
        {"not a = b", "(!(a = b))"},
        {"a and b or c", "((a && b) || c)"},
        {"a or b and c", "(a || (b && c))"},
        {"not a and b", "((!a) && b)"},
        {"not a || b", "(!(a || b))"},
        {"a imply b", "((!a) || b)"},
        {"a imply b imply c", "((!((!a) || b)) || c)"},
        {"a or b imply c", "((!(a || b)) || c)"},
        {"-a * b", "((-a) * b)"},
        {"+a - -b", "((+a) - (-b))"},
        {"-a[1]", "(-a[1])"},
        {"!b'", "(!(b'))"},
        {"-a++", "(-(a++))"},
        {"++a[1]", "(++a[1])"},
        {"--a.b", "(--a.b)"},
        {"a.b.c[1]", "a.b.c[1]"},
        {"f(1, g(2)) + h()", "(f(1,g(2)) + h())"},
        {"(a + b) * c", "((a + b) * c)"},
        {"true && false", "(true && false)"},
    };
    for (const auto& [text, tree] : cases) {
        // PART_EXPRESSION leaves the finished tree on the recorder's stack, which is where
        // outcome.expression is read from.
        Outcome outcome = parseNew(text, PART_EXPRESSION);
        EXPECT_EQ(outcome.result, 0) << text;
        EXPECT_EQ(outcome.expression, tree) << text;
    }
    // The transcript of imply: the negation comes before the right operand.
    EXPECT_EQ(parseNew("a imply b", PART_EXPRESSION).transcript,
              "exprId(a) exprUnary(!) exprId(b) exprBinary(||)");
}

// Properties go through their own entry, one property per line. The second argument of property is
// the line on which the property starts.
TEST(ParserGrammar, Properties) {
    struct Case {
        const char* text;
        const char* transcript;
    };
    const Case cases[] = {
        {"E<> a\nA[] b\n", "exprId(a) property(E<>,1) exprId(b) property(A[],2)"},
        {"\n\nE[] a and deadlock\n\nA<> not b", 
         "exprId(a) exprDeadlock() exprBinary(&&) property(E[],3) exprId(b) exprUnary(!) "
         "property(A<>,5)"},
        {"a --> b\nquit\n\n", "exprId(a) exprId(b) property(-->,1) quit()"},
        {"x > 1 \\\n  --> y", "exprId(x) exprNar(1) exprBinary(>) exprId(y) property(-->,1)"},
        {"", ""},
    };
    for (const Case& c : cases) {
        Outcome outcome = parseProperty(c.text);
        // Empty text and a trailing quit must also return zero without errors.
        expectClean(outcome, c.text);
        EXPECT_EQ(outcome.transcript, c.transcript) << c.text;
    }
    // Model keywords are names in properties, property keywords names in models.
    EXPECT_EQ(parseProperty("E<> select").transcript, "exprId(_select) property(E<>,1)");
    // A keyword that belongs only to the other language comes through as a name with an underscore
    // in front, so deadlock gives exprId(_deadlock) here but exprDeadlock() in a property.
    EXPECT_EQ(parseNew("deadlock", PART_EXPRESSION).transcript, "exprId(_deadlock)");
}

}  // namespace
}  // namespace TRELVO::test
