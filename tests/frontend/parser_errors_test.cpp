// Broken inputs: syntax error messages and positions, error productions and
// their recovery, builder exceptions, the stack limit, and the file entry
// points.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "parser_recorder.h"

namespace TRELVO::test {
namespace {

// Feeds malformed text to the parser and compares three things: the result code, the messages with
// their positions, and the calls that reached the builder. Most tests go through parseNew,
// parseOld or parseWith, which return an Outcome; the others call the entry points directly with a
// recording builder and an error collector. A result of 0 does not mean that no error occurred,
// since an error production may have recovered, while -1 means that the parse gave up. Later tests
// cover exceptions from the builder, the stack limit, random input, files, and the independence of
// one parse from the next.
struct BrokenCase {
    bool newSyntax;
    part_t part;
    const char* text;
    // Either -1 when the parse was abandoned, or 0 when it reached the end, even if errors were
    // reported on the way.
    int32_t result;
    // Each entry reads line:column-line:column and then the message. Columns count from 1 and the
    // end is exclusive: in "12ab" the identifier fills columns 3 and 4 and is reported as 1:3-1:5,
    // while the end of input has zero width.
    std::vector<std::string> errors;
};

TEST(ParserErrors, MessagesAndPositions) {
    // A recovered case usually lists two messages: the general syntax error and then the one from
    // the error production. For "P1 = P(1 2);" both point at the 2 in column 10. The part decides
    // which grammar entry is used, so the same kind of slip can be fatal in one row and recovered
    // in another.
    const BrokenCase cases[] = {
        // Plain syntax errors: the expecting list only up to four tokens.
        {true, PART_EXPRESSION, "x >", -1, {"1:4-1:4 syntax error, unexpected $end"}},
        {true, PART_GUARD, "x >", -1, {"1:4-1:4 syntax error, unexpected $end"}},
        {true, PART_EXPRESSION, "12ab", -1,
         {"1:3-1:5 syntax error, unexpected T_ID, expecting $end"}},
        {true, PART_EXPRESSION, "'", -1, {"1:1-1:2 syntax error, unexpected '''"}},
        {true, PART_EXPRESSION, "int", -1, {"1:1-1:4 syntax error, unexpected T_TYPENAME"}},
        {true, PART_DECLARATION, "int x", -1,
         {"1:6-1:6 syntax error, unexpected $end, expecting ';' or ','"}},
        {true, PART_MODEL, "int x;", -1,
         {"1:7-1:7 syntax error, unexpected $end, expecting T_SYSTEM"}},
        {true, PART_SELECT, "i : 3", -1,
         {"1:5-1:6 syntax error, unexpected T_NAT, expecting T_STRUCT or T_TYPENAME"}},
        {true, PART_PARAMETERS, "int", -1,
         {"1:4-1:4 syntax error, unexpected $end, expecting T_ID or '&'"}},
        // Instantiations.
        {true, PART_INSTANTIATION, "P1 = P(1 2);", 0,
         {"1:10-1:11 syntax error, unexpected T_NAT, expecting ')' or ','",
          "1:10-1:11 argument expression list expected"}},
        {true, PART_INSTANTIATION, "P1 = P(1;", 0,
         {"1:9-1:10 syntax error, unexpected ';', expecting ')' or ','", "1:9-1:10 ')' expected"}},
        {true, PART_INSTANTIATION, "P1 = P 1;", 0,
         {"1:8-1:9 syntax error, unexpected T_NAT, expecting '('", "1:8-1:9 '(' expected"}},
        {true, PART_INSTANTIATION, "P1 P;", 0,
         {"1:4-1:5 syntax error, unexpected T_ID, expecting T_ASSIGNMENT", "1:4-1:5 '=' expected"}},
        // The system line.
        {true, PART_SYSTEM, "system ;", 0,
         {"1:8-1:9 syntax error, unexpected ';', expecting T_ID",
          "1:8-1:9 process identifiers expected"}},
        {true, PART_SYSTEM, "system A B;", 0,
         {"1:10-1:11 syntax error, unexpected T_ID, expecting ';' or ','", "1:10-1:11 ';' expected"}},
        // Declarations.
        {true, PART_DECLARATION, "int a[];", 0,
         {"1:7-1:8 syntax error, unexpected ']'", "1:7-1:8 constant expression expected"}},
        {true, PART_DECLARATION, "struct { } s;", 0,
         {"1:10-1:11 syntax error, unexpected '}'", "1:10-1:11 member declarations expected"}},
        // Locations, flags and edges of a new-syntax template.
        {true, PART_DECLARATION, "process P { state A; init A; }", 0, {"1:11-1:12 '(' expected"}},
        {true, PART_DECLARATION, "process P() { state ; init A; }", 0,
         {"1:21-1:22 syntax error, unexpected ';', expecting T_ID",
          "1:21-1:22 state declaration expected"}},
        {true, PART_DECLARATION, "process P() { state A B; init A; }", 0,
         {"1:23-1:24 syntax error, unexpected T_ID, expecting ';' or ','", "1:23-1:24 ';' expected"}},
        {true, PART_DECLARATION, "process P() { state A { }; init A; }", 0,
         {"1:25-1:26 syntax error, unexpected '}'", "1:25-1:26 invariant expression expected"}},
        {true, PART_DECLARATION, "process P() { state A; commit ; init A; }", 0,
         {"1:31-1:32 syntax error, unexpected ';', expecting T_ID",
          "1:31-1:32 state identifier expected"}},
        {true, PART_DECLARATION, "process P() { state A; urgent A B; init A; }", 0,
         {"1:33-1:34 syntax error, unexpected T_ID, expecting ';' or ','", "1:33-1:34 ';' expected"}},
        {true, PART_DECLARATION, "process P() { state A; init A; trans ; }", 0,
         {"1:38-1:39 syntax error, unexpected ';', expecting T_ID", "1:38-1:39 ';' expected"}},
        // Guard and sync messages sit at the token after the error; the others
        // where the error was found.
        {true, PART_DECLARATION, "process P() { state A; init A; trans A -> A { guard ; }; }", 0,
         {"1:53-1:54 syntax error, unexpected ';'", "1:53-1:54 guard expression expected"}},
        {true, PART_DECLARATION, "process P() { state A; init A; trans A -> A { guard x y; }; }", 0,
         {"1:55-1:56 syntax error, unexpected T_ID", "1:56-1:57 ';' expected"}},
        {true, PART_DECLARATION, "process P() { state A; init A; trans A -> A { sync ; }; }", 0,
         {"1:52-1:53 syntax error, unexpected ';'",
          "1:52-1:53 synchronization expression expected"}},
        {true, PART_DECLARATION, "process P() { state A; init A; trans A -> A { sync c! x; }; }", 0,
         {"1:55-1:56 syntax error, unexpected T_ID, expecting ';'", "1:56-1:57 ';' expected"}},
        {true, PART_DECLARATION, "process P() { state A; init A; trans A -> A { sync c x!; }; }", 0,
         {"1:54-1:55 syntax error, unexpected T_ID", "1:54-1:55 '!' expected"}},
        {true, PART_DECLARATION, "process P() { state A; init A; trans A -> A { sync c x?; }; }", 0,
         {"1:54-1:55 syntax error, unexpected T_ID", "1:54-1:55 '?' expected"}},
        {true, PART_DECLARATION, "process P() { state A; init A; trans A -> A { assign ; }; }", 0,
         {"1:54-1:55 syntax error, unexpected ';'", "1:54-1:55 assignment expression expected"}},
        // Expressions.
        {true, PART_EXPRESSION, "f(,)", 0,
         {"1:4-1:5 syntax error, unexpected ')'", "1:4-1:5 argument expression list expected"}},
        {true, PART_EXPRESSION, "a[]", 0,
         {"1:3-1:4 syntax error, unexpected ']'", "1:3-1:4 expression expected"}},
        {true, PART_EXPRESSION, "()", 0,
         {"1:2-1:3 syntax error, unexpected ')'", "1:2-1:3 expression expected"}},
        // Old syntax.
        {false, PART_DECLARATION, "process P() { state A; init A; trans ; }", 0,
         {"1:38-1:39 syntax error, unexpected ';', expecting T_ID",
          "1:38-1:39 edge declaration expected"}},
        {false, PART_DECLARATION, "process P() { state A; init A; trans A -> A {} x; }", 0,
         {"1:48-1:49 syntax error, unexpected T_ID, expecting ';' or ','", "1:48-1:49 ';' expected"}},
        {false, PART_DECLARATION, "process P(int) { state A; init A; }", 0,
         {"1:14-1:15 syntax error, unexpected ')', expecting T_ID",
          "1:14-1:15 parameters expected"}},
        {false, PART_DECLARATION, "process P(int a) x { state A; init A; }", 0,
         {"1:18-1:19 syntax error, unexpected T_ID, expecting '{'", "1:18-1:19 '{' expected"}},
        {false, PART_DECLARATION, "process P x { state A; init A; }", 0,
         {"1:11-1:12 syntax error, unexpected T_ID, expecting '(' or '{'",
          "1:11-1:12 '(' or '{' expected"}},
        {false, PART_DECLARATION, "process { state A; init A; }", 0,
         {"1:9-1:10 syntax error, unexpected '{', expecting T_ID or T_TYPENAME",
          "1:9-1:10 process identifiers expected"}},
        {false, PART_DECLARATION, "process P() { state A {x < 1 y, z < 2}; init A; }", 0,
         {"1:30-1:31 syntax error, unexpected T_ID", "1:30-1:31 invariant expression expected"}},
        {false, PART_DECLARATION,
         "process P() { state A; init A; trans A -> A { guard x > 1 y; }; }", 0,
         {"1:59-1:60 syntax error, unexpected T_ID, expecting ';' or ','", "1:59-1:60 ';' expected"}},
    };
    for (const BrokenCase& c : cases) {
        // The flag picks the helper, and thereby the syntax. The text is added to each failure
        // message because the rows have no names.
        Outcome outcome = c.newSyntax ? parseNew(c.text, c.part) : parseOld(c.text, c.part);
        EXPECT_EQ(outcome.result, c.result) << c.text;
        EXPECT_EQ(outcome.errors, c.errors) << c.text;
    }
    // Properties have no recovery: one error ends the list.
    Outcome properties = parseProperty("E<> a\nE<> \nA[] b");
    EXPECT_EQ(properties.result, -1);
    EXPECT_EQ(properties.errors,
              std::vector<std::string>{"2:5-3:1 syntax error, unexpected '\\n'"});
    // The first property had already been handed to the builder before the error, and the third
    // was never reached.
    EXPECT_EQ(properties.transcript, "exprId(a) property(E<>,1)");
}

TEST(ParserErrors, RecoveryKeepsBuilding) {
    // A template without parameter list is built without parameters.
    EXPECT_EQ(parseNew("process P { state A; init A; }", PART_DECLARATION).transcript,
              "procBegin(P,0) procState(A,false) procStateInit(A) procEnd()");
    // Neutral values stand in for what could not be parsed.
    EXPECT_EQ(parseNew("int a[];", PART_DECLARATION).transcript,
              "typeName(0,int,0) exprNar(1) declVar(a,1,false) declVarEnd()");
    // The broken argument list counts as empty, so the call is complete and can still be the left
    // operand of the sum.
    EXPECT_EQ(parseNew("f(,) + 1", PART_EXPRESSION).expression, "(f() + 1)");
    // A false constant takes the place of the missing index, which gives the builder the operand
    // it needs for the rest of the expression.
    EXPECT_EQ(parseNew("a[] + 1", PART_EXPRESSION).transcript,
              "exprId(a) exprFalse() exprNar(1) exprBinary(+)");
    // The missing process name is replaced by an underscore, so the procBegin and procEnd calls
    // stay paired.
    EXPECT_EQ(parseOld("process { state A; init A; }", PART_DECLARATION).transcript,
              "procBegin(_,0) procState(A,false) procStateInit(A) procEnd()");
    // A broken declaration is skipped up to its ';' and the next one is read.
    Outcome outcome = parseNew("int x y; int z;", PART_DECLARATION);
    EXPECT_EQ(outcome.result, 0);
    // The variable x was passed on before the error at y. The input from y to the semicolon is
    // dropped, and z then follows as a normal declaration.
    EXPECT_EQ(outcome.transcript,
              "typeName(0,int,0) declVar(x,0,false) typeName(0,int,0) declVar(z,0,false) "
              "declVarEnd()");
    // Errors in one text are all reported, once three tokens were read
    // after the previous one.
    Outcome statements = parseNew("void f() { a b; c = 1; d e; }", PART_DECLARATION);
    // Between the two errors the parser reads "; c = 1 ;", more than the three tokens needed, so
    // the second error is reported as well.
    EXPECT_EQ(statements.errors,
              (std::vector<std::string>{"1:14-1:15 syntax error, unexpected T_ID",
                                        "1:26-1:27 syntax error, unexpected T_ID"}));
    // Operands of a broken statement have already been sent, so exprId(a) and exprId(d) appear
    // without a closing exprStatement. A builder that keeps a stack must cope with such leftovers.
    EXPECT_EQ(statements.transcript,
              "typeName(0,void,0) declFuncBegin(f,0) exprId(a) exprId(c) exprNar(1) "
              "exprAssignment(=) exprStatement((c = 1)) exprId(d) declFuncEnd()");
    // Only the semicolon and c are read after the first error, fewer than three tokens, so the
    // error at d is swallowed.
    EXPECT_EQ(parseNew("void f() { a b; c d; }", PART_DECLARATION).errors,
              std::vector<std::string>{"1:14-1:15 syntax error, unexpected T_ID"});
}

TEST(ParserErrors, BuilderTypeExceptionIsReportedAtTheActionAndParsingGoesOn) {
    RecordingBuilder builder;
    // Maps a name to the message with which the builder refuses it; other names are accepted.
    builder.failing["bad"] = "Unknown identifier: bad";
    builder.failing["Q"] = "No such template: Q";
    Outcome outcome = parseWith(builder, "int x = 1 +\n  bad(2, bad);\nsystem P, Q, R;", true,
                                PART_MODEL);
    EXPECT_EQ(outcome.result, 0);
    // The position is that of the grammar action that threw. The call begins once the parenthesis
    // is read, so it covers "bad(" as 2:3-2:7, while the plain argument covers just the name,
    // 2:10-2:13.
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"2:3-2:7 Unknown identifier: bad",
                                                        "2:10-2:13 Unknown identifier: bad",
                                                        "3:11-3:12 No such template: Q"}));
    // The refused calls are listed too, and the calls after them follow as if nothing had
    // happened: the call still gets its exprCallEnd(2), and R is processed after Q.
    EXPECT_EQ(outcome.transcript,
              "typeName(0,int,0) exprNar(1) exprCallBegin(bad) exprNar(2) exprArg(0) exprId(bad) "
              "exprArg(1) exprCallEnd(2) exprBinary(+) declVar(x,0,true) declVarEnd() process(P) "
              "process(Q) process(R) done()");
}

// Refuses one operation the way a builder without it does.
class RefusingBuilder : public RecordingBuilder {
public:
    // Throws a different type from the one the parser turns into a reported error, so this
    // exception has to leave the parse.
    void procGuard() override { throw NotSupportedException("procGuard is not supported"); }
};

TEST(ParserErrors, OtherBuilderExceptionsEndTheParse) {
    RefusingBuilder builder;
    ErrorCollector errors;
    // The exception passes through parseModelText to the caller instead of ending up in the
    // collector.
    EXPECT_THROW(parseModelText("x > 1", &builder, &errors, true, PART_GUARD), NotSupportedException);
    // The parser is usable again afterwards.
    RecordingBuilder fresh;
    parseWith(fresh, "y", true, PART_EXPRESSION);
    // The position 1:1 shows that neither text nor location of the abandoned parse carried over.
    EXPECT_EQ(fresh.transcriptAt(), "exprId(y)@1:1-1:2");
}

TEST(ParserErrors, DeepNestingStopsAtTheFixedStack) {
    // Puts the digit 1 inside depth pairs of parentheses, so nested(2) is "((1))".
    auto nested = [](int depth) {
        return std::string(depth, '(') + "1" + std::string(depth, ')');
    };
    // A depth of 180 lies just below the limit, so lowering the stack size noticeably makes this
    // half fail.
    Outcome fits = parseNew(nested(180), PART_EXPRESSION);
    EXPECT_EQ(fits.result, 0);
    EXPECT_EQ(fits.expression, "1");

    Outcome deep = parseNew(nested(100000), PART_EXPRESSION);
    EXPECT_EQ(deep.result, -1);
    ASSERT_EQ(deep.errors.size(), 1u);
    // The parse stops at the 198th opening parenthesis, far from the end of the input, and reports
    // exactly one error. The exact column depends on the stack size and on how many entries each
    // level takes, so a change to either moves it.
    EXPECT_EQ(deep.errors[0], "1:198-1:199 parser stack overflow");

    // Statement nesting overflows the same way inside a model.
    std::string blocks = "void f() " + std::string(300, '{') + std::string(300, '}');
    Outcome statements = parseNew(blocks, PART_DECLARATION);
    EXPECT_EQ(statements.result, -1);
    ASSERT_EQ(statements.errors.size(), 1u);
    // Here only the message is checked and not the column, so the test does not depend on the
    // stack space that a nested block needs.
    EXPECT_NE(statements.errors[0].find("parser stack overflow"), std::string::npos);
}

// Arbitrary token soup in every part and syntax: the parser answers with
// positioned errors and a result, never with a crash or a sanitizer report.
TEST(ParserErrors, TokenSoupInEveryPartIsRejectedCleanly) {
    // The pieces mix brackets, keywords of both syntaxes, property operators, comment marks, a
    // line continuation and a number too large for 32 bits.
    const char* pieces[] = {"(", ")", "{", "}", ";", ",", "[", "]", "int", "x", "1", "->",
                            "=", ":=", "process", "state", "trans", "guard", "sync", "assign",
                            "init", "commit", "urgent", "/*", "*/", "'", "?", ":", "!",
                            "struct", "typedef", "for", "while", "if", "else", "return", "do",
                            "\n", "E<>", "A[]", "-->", "quit", "deadlock", "imply", "not",
                            "+", "++", "&", "system", "const", "select", "@", "\\\n",
                            "99999999999", ".", "meta", "=<", "chan_priority", "progress"};
    const size_t count = sizeof pieces / sizeof pieces[0];
    // The fixed seed makes each run produce the same texts, as the output of mt19937 is laid down
    // by the standard. A failure can therefore be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        // Between 0 and 29 pieces are joined, so the empty text occurs as well.
        for (unsigned length = random() % 30; length > 0; --length) {
            text += pieces[random() % count];
            // About one piece in three gets no space after it and runs into the next, which makes
            // new tokens such as "intx" or "1int".
            if (random() % 3 != 0) text += ' ';
        }
        RecordingBuilder builder;
        ErrorCollector errors;
        // Modes 0 to 12 use the new syntax, 13 to 25 the old one, and 26 the property parser. The
        // remainder selects the part: mode 15 is part 2 in the old syntax.
        unsigned mode = random() % 27;
        int32_t result = mode == 26 ? parsePropertyText(text.c_str(), &builder, &errors)
                                    : parseModelText(text.c_str(), &builder, &errors, mode < 13,
                                                     static_cast<part_t>(mode % 13));
        EXPECT_GE(result, -1) << text;
        // Giving up must come with a reported error. The reverse is not checked, because a
        // recovered parse returns 0 and has errors too.
        if (result == -1) {
            EXPECT_TRUE(errors.hasErrors()) << text;
        }
        for (const error_t& error : errors.getErrors()) {
            EXPECT_GE(error.position.first_line, 1) << text;
            // Lines are compared but columns are not: a token that contains a newline can end in a
            // smaller column than it starts in.
            EXPECT_GE(error.position.last_line, error.position.first_line) << text;
        }
    }
}

// An in-memory file for the file entry points.
std::unique_ptr<FILE, int (*)(FILE*)> fileWith(const std::string& text) {
    // The file made by tmpfile has no name to clean up and is removed when it is closed, which the
    // returned pointer does.
    FILE* file = std::tmpfile();
    std::fputs(text.c_str(), file);
    // Writing leaves the position at the end, so without the rewind the parser would see an empty
    // input.
    std::rewind(file);
    return {file, &std::fclose};
}

TEST(ParserErrors, FileEntryPointsReadLongInputs) {
    // Longer than one 16384-byte read, with a token across the block border.
    std::string text;
    int count = 0;
    // Every line adds one declaration, and count ends as the number of lines written.
    while (text.size() < 40000) {
        text += "int variable_number_" + std::to_string(count++) + ";\n";
    }
    text += "system P;\n";
    auto file = fileWith(text);
    RecordingBuilder builder;
    ErrorCollector errors;
    EXPECT_EQ(parseModelFile(file.get(), &builder, &errors, true), 0);
    EXPECT_FALSE(errors.hasErrors());
    // Each declaration makes three calls: typeName, declVar and declVarEnd. The system line adds
    // process and done, hence the 2.
    ASSERT_EQ(builder.calls.size(), 3u * count + 2);
    // The last declaration starts at index 3 * (count - 1) with its typeName, so its declVar is
    // one further on, at 3 * count - 2.
    EXPECT_EQ(builder.calls[3 * count - 2],
              "declVar(variable_number_" + std::to_string(count - 1) + ",0,false)");
    // The final call spans the whole text. The system line is number count + 1 and has nine
    // characters, so the exclusive end is column 10.
    EXPECT_EQ(describe(builder.positions.back()), "1:1-" + std::to_string(count + 1) + ":10");

    auto properties = fileWith("E<> a\nx --> y\nquit\n");
    RecordingBuilder propertyBuilder;
    EXPECT_EQ(parsePropertyFile(properties.get(), &propertyBuilder, &errors), 0);
    EXPECT_EQ(propertyBuilder.transcript(),
              "exprId(a) property(E<>,1) exprId(x) exprId(y) property(-->,2) quit()");

    // A text that stops early gives the same message from a file as from a string, here with the
    // old syntax.
    auto broken = fileWith("int x");
    RecordingBuilder brokenBuilder;
    ErrorCollector brokenErrors;
    EXPECT_EQ(parseModelFile(broken.get(), &brokenBuilder, &brokenErrors, false), -1);
    EXPECT_EQ(describeErrors(brokenErrors),
              std::vector<std::string>{"1:6-1:6 syntax error, unexpected $end, expecting ';' or ','"});
}

TEST(ParserErrors, UnreadableFileIsAnErrorNotACrash) {
    // The stream is opened for writing only, so the first read fails whatever the device would
    // deliver.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen("/dev/null", "w"), &std::fclose);
    // The parser would be handed a null file if the open had failed, so the test stops here in
    // that case.
    ASSERT_NE(file, nullptr);
    RecordingBuilder builder;
    ErrorCollector errors;
    EXPECT_EQ(parseModelFile(file.get(), &builder, &errors, true), -1);
    // The scanner's failure arrives as an ordinary error at the start position, since nothing had
    // been read.
    EXPECT_EQ(describeErrors(errors),
              std::vector<std::string>{"1:1-1:1 input in flex scanner failed"});
}

TEST(ParserErrors, EachParseStartsAfresh) {
    // Positions restart at 1:1 and a comment left open does not leak.
    RecordingBuilder first;
    parseWith(first, "a\n\n/* open", true, PART_EXPRESSION);
    RecordingBuilder second;
    parseWith(second, "b", true, PART_EXPRESSION);
    EXPECT_EQ(second.transcriptAt(), "exprId(b)@1:1-1:2");
    // The collector handed to the parse reaches the builder.
    RecordingBuilder builder;
    ErrorCollector errors;
    // Even an empty text is enough for the builder to be given the collector, so it does not
    // depend on any declaration being read.
    parseModelText("", &builder, &errors, true, PART_DECLARATION);
    EXPECT_EQ(builder.collector, &errors);
}

}  // namespace
}  // namespace TRELVO::test
