// Scanner behaviour seen through the parser: numbers, identifiers, keywords
// by syntax mode, type names, comments, line ends and token positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser_recorder.h"

namespace TRELVO::test {
namespace {

// The tree text puts brackets round each operator with its operands, so a case checks grouping as
// well as tokens: a|b||c&&d&e^f must come back as ((a | b) || (c && ((d & e) ^ f))).
struct ExpressionCase {
    const char* text;
    bool newSyntax;
    const char* tree;
};

// Operators written without blanks show that the longest token wins: a---b scans as a-- followed
// by -, not as a minus with a prefix decrement. Integer literals are clamped instead of wrapped,
// so 2147483648 and a 23-digit number both give 2147483647.
TEST(ParserScanner, TokensOfEachSyntax) {
    const ExpressionCase cases[] = {
        {"07", true, "7"},
        {"2147483647", true, "2147483647"},
        {"2147483648", true, "2147483647"},
        {"99999999999999999999999", true, "2147483647"},
        {"a$b#1 + _x9", true, "(a$b#1 + _x9)"},
        // Another syntax's keywords are names with a leading '_'.
        {"select + for + do", false, "((_select + _for) + _do)"},
        {"deadlock + quit", true, "(_deadlock + _quit)"},
        {"break + switch + case", true, "((break + switch) + case)"},
        {"a =< b", false, "(a <= b)"},
        {"a => b", false, "(a >= b)"},
        {"a := b", true, "(a = b)"},
        {"a<<=b>>=c", true, "(a <<= (b >>= c))"},
        {"a|=b&=c^=d", true, "(a |= (b &= (c ^= d)))"},
        {"a|b||c&&d&e^f", true, "((a | b) || (c && ((d & e) ^ f)))"},
        {"a<?b>?c", true, "((a <? b) >? c)"},
        {"a---b", true, "((a--) - b)"},
        {"a!=b==c", true, "((a != b) == c)"},
        {"a /* x \n y */ + // z\n b", true, "(a + b)"},
        {"a +\\\n b", true, "(a + b)"},
        {"a\r\n\r\n+\tb", true, "(a + b)"},
        {"true || false", false, "(true || false)"},
    };
    for (const ExpressionCase& c : cases) {
        Outcome outcome = c.newSyntax ? parseNew(c.text, PART_EXPRESSION)
                                      : parseOld(c.text, PART_EXPRESSION);
        EXPECT_EQ(outcome.result, 0) << c.text;
        EXPECT_EQ(outcome.expression, c.tree) << c.text;
        // The streamed text is evaluated only when the check fails, which means errors has an
        // element, so reading errors[0] is within bounds.
        EXPECT_TRUE(outcome.errors.empty()) << c.text << ": " << outcome.errors[0];
    }
}

// The old form names no type and has no equals sign, yet both forms must reach the builder as the
// same calls: an int type, the value 5, then the declaration of N.
TEST(ParserScanner, OldConstAndNewConstAreDifferentTokens) {
    EXPECT_EQ(parseOld("const N 5;", PART_DECLARATION).transcript,
              "typeName(1,int,0) exprNar(5) declVar(N,0,true) declVarEnd()");
    EXPECT_EQ(parseNew("const int N = 5;", PART_DECLARATION).transcript,
              "typeName(1,int,0) exprNar(5) declVar(N,0,true) declVarEnd()");
    // The old form is not a new-syntax declaration.
    EXPECT_EQ(parseNew("const N 5;", PART_DECLARATION).errors,
              std::vector<std::string>{
                  "1:7-1:8 syntax error, unexpected T_ID, expecting T_STRUCT or T_TYPENAME"});
}

// With no such type known, old syntax turns select into the name _select. Here the builder lists
// select as a type, and the transcript keeps the plain spelling, so the type lookup has to come
// before the renaming.
TEST(ParserScanner, TypeNamesComeFromTheBuilderBeforeTheKeywordRename) {
    RecordingBuilder builder;
    builder.types.insert("select");
    Outcome outcome = parseWith(builder, "select x;", false, PART_DECLARATION);
    EXPECT_EQ(outcome.transcript, "typeName(0,select,0) declVar(x,0,false) declVarEnd()");

    // A typedef makes the name a type for the rest of the text.
    EXPECT_EQ(parseNew("typedef int T; T y;", PART_DECLARATION).transcript,
              "typeName(0,int,0) declTypeDef(T,0) declTypeDefEnd() typeName(0,T,0) "
              "declVar(y,0,false) declVarEnd()");
}

TEST(ParserScanner, IdentifiersAreCutTo63CharactersBeforeLookup) {
    std::string prefix(63, 'a');
    // 63 characters plus 17 more make 80, so the cut has to drop the whole run of b's.
    std::string longName = prefix + std::string(17, 'b');
    EXPECT_EQ(parseNew(longName, PART_EXPRESSION).transcript, "exprId(" + prefix + ")");

    RecordingBuilder builder;
    // Only the 63-character name is registered as a type. Looking up the uncut 80-character name
    // would miss it, and the declaration would not parse.
    builder.types.insert(prefix);
    Outcome outcome = parseWith(builder, longName + " x;", true, PART_DECLARATION);
    EXPECT_EQ(outcome.transcript, "typeName(0," + prefix + ",0) declVar(x,0,false) declVarEnd()");
}

// Positions are line:column counted from 1, with the end column just past the token: ab after two
// blanks covers columns 3 and 4 and is reported as 1:3-1:5. A binary expression runs from the
// start of its left operand to the end of its right one.
TEST(ParserScanner, TokenPositions) {
    RecordingBuilder builder;
    parseWith(builder, "  ab +\n\t/* c\n */ cd", true, PART_EXPRESSION);
    EXPECT_EQ(builder.transcriptAt(),
              "exprId(ab)@1:3-1:5 exprId(cd)@3:5-3:7 exprBinary(+)@1:3-3:7");

    // A continued line still counts as a line.
    RecordingBuilder continued;
    parseWith(continued, "a +\\\n b", true, PART_EXPRESSION);
    EXPECT_EQ(continued.transcriptAt(),
              "exprId(a)@1:1-1:2 exprId(b)@2:2-2:3 exprBinary(+)@1:1-2:3");

    RecordingBuilder crlf;
    parseWith(crlf, "a\r\n\r\n+ b", true, PART_EXPRESSION);
    EXPECT_EQ(crlf.transcriptAt(), "exprId(a)@1:1-1:2 exprId(b)@3:3-3:4 exprBinary(+)@1:1-3:4");
}

TEST(ParserScanner, LineEndsAreTokensOnlyInProperties) {
    EXPECT_EQ(parseNew("a\n+\nb", PART_EXPRESSION).expression, "(a + b)");
    // The same kind of line break that the expression above skips is a token here. It starts after
    // a at 1:2 and ends at the start of the next line, hence 1:2-2:1.
    Outcome property = parseProperty("a\n--> b");
    EXPECT_EQ(property.result, -1);
    EXPECT_EQ(property.errors, std::vector<std::string>{"1:2-2:1 syntax error, unexpected '\\n'"});
}

TEST(ParserScanner, LeadsToAndQuantifiersScanInEverySyntax) {
    EXPECT_EQ(parseProperty("x-->y").transcript, "exprId(x) exprId(y) property(-->,1)");
    // The text could also be read as x-- followed by > y, but the three characters are taken as
    // one token covering columns 2 to 4, which the expression grammar then refuses.
    EXPECT_EQ(parseNew("x-->y", PART_EXPRESSION).errors,
              std::vector<std::string>{"1:2-1:5 syntax error, unexpected T_LEADSTO, expecting $end"});
    EXPECT_EQ(parseOld("E<>", PART_EXPRESSION).errors,
              std::vector<std::string>{"1:1-1:4 syntax error, unexpected T_EF"});
}

// An unknown symbol is reported twice at the same place: first by the scanner, then by the parser
// when it meets the T_ERROR token. The errors are compared as a list, so this order matters.
TEST(ParserScanner, UnknownSymbolsAndUnclosedComments) {
    struct Case {
        const char* text;
        bool newSyntax;
        int32_t result;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"a @ b", true, -1,
         {"1:3-1:4 Unknown symbol", "1:3-1:4 syntax error, unexpected T_ERROR, expecting $end"}},
        {"a =< b", true, -1,
         {"1:3-1:5 Unknown symbol", "1:3-1:5 syntax error, unexpected T_ERROR, expecting $end"}},
        {"a => b", true, -1,
         {"1:3-1:5 Unknown symbol", "1:3-1:5 syntax error, unexpected T_ERROR, expecting $end"}},
        {"a \r b", true, -1,
         {"1:3-1:4 Unknown symbol", "1:3-1:4 syntax error, unexpected T_ERROR, expecting $end"}},
        // The comment ends the input: complete text, only the comment is reported.
        {"a /* x\n y", true, 0, {"2:3-2:3 Unclosed comment."}},
        {"a + /* x", false, -1,
         {"1:9-1:9 Unclosed comment.", "1:9-1:9 syntax error, unexpected $end"}},
    };
    for (const Case& c : cases) {
        Outcome outcome = c.newSyntax ? parseNew(c.text, PART_EXPRESSION)
                                      : parseOld(c.text, PART_EXPRESSION);
        EXPECT_EQ(outcome.result, c.result) << c.text;
        EXPECT_EQ(outcome.errors, c.errors) << c.text;
    }
}

}  // namespace
}  // namespace TRELVO::test
