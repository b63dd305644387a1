// Protocol helpers: escaped fields, bodies, short lines, integers, flags.
#include <gtest/gtest.h>

#include <sstream>

#include "base/exceptions.h"
#include "server/protocol.h"

using namespace server;

// Doubling keeps a dot in the text distinct from the single terminating one: "end." becomes "end",
// two dots for its own and one to terminate. Newlines pass through unchanged.
TEST(WriteEscaped, DoublesEveryDotAndTerminates) {
    struct Case {
        std::string text, wire;
    } cases[] = {
        {"", ".\n"},
        {"a.b", "a..b.\n"},
        {"...", "......" ".\n"},
        {"end.", "end...\n"},
        {"two\nlines.", "two\nlines...\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        writeEscaped(out, c.text);
        EXPECT_EQ(out.str(), c.wire) << c.text;
    }
}

// The terminator is a line holding a single dot once carriage returns are dropped, so ".\r\n"
// counts. "two." and ".." are ordinary content, and the doubled dot is not reduced. A final dot
// without its newline leaves the body incomplete.
TEST(ReadBody, StopsAtDotLineAndDropsCarriageReturns) {
    struct Case {
        std::string input;
        bool complete;
        std::string body;
        std::string rest;  // what the next reader sees
    } cases[] = {
        {"<nta/>\n.\nversion\n", true, "<nta/>\n", "version\n"},
        {"a\r\n\r\r.\r\nnext", true, "a\n", "next"},
        {"one\ntwo.\n..\n.\n", true, "one\ntwo.\n..\n", ""},
        {"x\n.\n", true, "x\n", ""},
        {"no terminator\n", false, "", ""},
        {"cut\n.", false, "", ""},
        {"ab", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream body;
        EXPECT_EQ(readBody(in, body), c.complete) << c.input;
        // For an incomplete body only the return value is checked; what was written to the stream
        // is left open.
        if (!c.complete) continue;
        EXPECT_EQ(body.str(), c.body) << c.input;
        // Reading through the buffer iterators keeps whitespace, which shows that nothing after
        // the terminator line was consumed. The extra parentheses stop this from being parsed as a
        // function declaration.
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, c.rest) << c.input;
    }
}

TEST(ReadLine, KeepsLimitAndDropsRestOfLine) {
    std::istringstream in(std::string(120, 'x') + "\nshort\r\n\nlast");
    // The default limit keeps 98 of the 120 characters. The other 22 are discarded, so the next
    // call starts at "short".
    EXPECT_EQ(readLine(in), std::string(98, 'x'));
    // Unlike readBody, readLine keeps the carriage return.
    EXPECT_EQ(readLine(in), "short\r");
    EXPECT_EQ(readLine(in), "");
    // An empty line and the end of input both return an empty string; only the stream state tells
    // them apart.
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(readLine(in), "last");
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(readLine(in), "");

    std::istringstream command("getOptionsInfoAndMore\nversion\n");
    // The command limit keeps 18 characters, and the cut remainder must not be taken for the next
    // command.
    EXPECT_EQ(readLine(command, kCommandLineLength), "getOptionsInfoAndM");
    EXPECT_EQ(readLine(command, kCommandLineLength), "version");
}

// Leading whitespace and one sign are accepted, and reading stops at the first character that is
// not a digit, so "12abc" gives 12.
TEST(ParseInteger, ReadsLeadingIntegerOrRefuses) {
    struct Case {
        std::string text;
        int value;
    } good[] = {
        {"0", 0},          {"  42", 42},       {"-7", -7},       {"+3", 3},
        {"12abc", 12},     {"\t5 6", 5},       {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},      {"007", 7},
    };
    for (const Case& c : good) EXPECT_EQ(parseInteger(c.text), c.value) << c.text;

    // The sign must be followed directly by a digit. Both values just beyond the int range are
    // refused, as is one too large even for 64 bits.
    for (std::string bad : {"", "   ", "abc", "-", "+ 1", "--1", "2147483648", "-2147483649",
                            "99999999999999999999"}) {
        try {
            parseInteger(bad);
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const ProtocolError& e) {
            EXPECT_STREQ(e.what(), "Bad integer value");
        }
    }
}

TEST(ParseFlag, AcceptsOnlyTheFourCharacters) {
    EXPECT_FALSE(parseFlag('0'));
    EXPECT_FALSE(parseFlag('F'));
    EXPECT_TRUE(parseFlag('1'));
    EXPECT_TRUE(parseFlag('T'));
    // Lower-case letters are refused too, as is the zero character, which is why the failure
    // message prints the character as a number.
    for (char c : {'t', 'f', 'y', ' ', '2', '\0'}) {
        try {
            parseFlag(c);
            ADD_FAILURE() << "accepted " << int(c);
        } catch (const ProtocolError& e) {
            EXPECT_STREQ(e.what(), "Protocol violation: T, F, 0 or 1 expected");
        }
    }
}

TEST(Exceptions, MessagesAreCutTo255Characters) {
    std::string longText(400, 'a');
    // The cut applies to the formatted text, so a long argument pushes the rest of the message
    // out.
    EXPECT_EQ(std::string(ProtocolError("%s: Unknown command", longText.c_str()).what()).size(), 255u);
    EXPECT_EQ(std::string(Bug(longText).what()).size(), 255u);
    EXPECT_STREQ(ProtocolError("%s: Unknown command", "Quit").what(), "Quit: Unknown command");
}
