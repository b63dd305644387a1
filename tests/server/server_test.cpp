// The command loop's failure handling and the option command, driven through
// in-memory streams.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "base/exceptions.h"
#include "frontend/system.h"
#include "frontend/xml_reader.h"
#include "server/commands.h"
#include "server/server.h"

using namespace server;

namespace {

// Runs the command server on string streams and compares the exact text it answers, its exit
// status and the state it leaves behind. serve() sends a whole session through the command loop,
// using either the real command table or one whose handlers throw on purpose. giveChecker() loads
// a one-location model, so that a test can see whether a failure or an option change drops the
// checker. Several option tests call handleSetOptions directly, so a refusal reaches them as a
// ProtocolError rather than as an error answer.
struct Served {
    std::string output;
    int status;
};

Served serve(const std::string& input, std::span<const Command> table = commandTable(),
          std::function<void(Server&)> prepare = {}) {
    std::istringstream in(input);
    std::ostringstream out;
    Server server(in, out, table);
    // The hook runs before the loop starts, so a checker created here is already in place for the
    // first command.
    if (prepare) prepare(server);
    int status = server.run();
    return {out.str(), status};
}

// A failed ASSERT returns from this helper alone, which must therefore be void. The calling test
// goes on even when the setup failed.
void giveChecker(Server& s) {
    s.currentModel = std::make_shared<TRELVO::TimedAutomataSystem>();
    TRELVO::ErrorCollector errors;
    TRELVO::loadXmlModel("<nta><template><name>T</name><location id=\"a\"/><init ref=\"a\"/></template>"
                         "<system>system T;</system></nta>\n",
                         errors, *s.currentModel, true);
    ASSERT_FALSE(errors.hasErrors());
    s.ensureChecker();
    ASSERT_TRUE(s.currentChecker);
    ASSERT_NE(s.currentState, nullptr);
}

// "bug" and "evaluate" write "ok" before they throw, to show that text already written stays in
// front of the error. "quit" has a null handler, so the loop has to stop on it without calling
// one.
const Command kFailingCommands[] = {
    {"bug", 1, [](Server& s) { s.out() << "ok\n"; throw Bug("lost track of %d states", 3); }},
    {"model", 2, [](Server&) { throw RuntimeError("Too many locations"); }},
    {"options", 3, [](Server&) { throw InvalidOptionsException("Cannot combine these options"); }},
    {"memory", 4, [](Server&) { throw std::bad_alloc(); }},
    {"logic", 5, [](Server&) { throw std::logic_error("broken invariant"); }},
    {"hasChecker", 6, [](Server& s) { s.out() << (s.currentChecker ? "yes\n" : "no\n"); }},
    {"quit", 7, nullptr},
    {"evaluate", 8, [](Server& s) { s.out() << "ok\n"; throw CannotEvaluateExpression("Division by zero at line %d", 4); }},
};

}  // namespace

TEST(CommandLoop, UnexpectedExceptionsEndTheProcessWithStatusOne) {
    // The leading "ok" and "." are the greeting. No yes or no follows the error, because the loop
    // ends before it reads hasChecker.
    Served bug = serve("bug\nhasChecker\n", kFailingCommands);
    EXPECT_EQ(bug.output, "ok\n.\nok\nerror\nCAUGHT EXCEPTION: lost track of 3 states\n.\n");
    EXPECT_EQ(bug.status, 1);

    Served logic = serve("logic\nhasChecker\n", kFailingCommands);
    EXPECT_EQ(logic.output, "ok\n.\nerror\nCAUGHT EXCEPTION: broken invariant\n.\n");
    EXPECT_EQ(logic.status, 1);
}

TEST(CommandLoop, ModelAndOptionFailuresAreAnsweredAndDropTheChecker) {
    // The checker exists at first ("yes") and is gone after the model failure ("no"). Status 0 and
    // the later answers show that the loop kept reading after three failures.
    Served run = serve("hasChecker\nmodel\nhasChecker\noptions\nmemory\nhasChecker\n", kFailingCommands, giveChecker);
    EXPECT_EQ(run.output,
              "ok\n.\n"
              "yes\n"
              "error\nToo many locations\n.\n"
              "no\n"
              "error\nCannot combine these options\n.\n"
              "error\nOut of memory. See \nREADME.md#running-out-of-memory\nfor more information.\n.\n"
              "no\n");
    EXPECT_EQ(run.status, 0);
}

// The model's code failing on a state is the user's fault: answered after
// what was written, the checker dropped, the server serving on.
TEST(CommandLoop, EvaluationFailuresAreAnsweredAndDropTheChecker) {
    Served run = serve("hasChecker\nevaluate\nhasChecker\n", kFailingCommands, giveChecker);
    EXPECT_EQ(run.output, "ok\n.\nyes\nok\nerror\nDivision by zero at line 4\n.\nno\n");
    EXPECT_EQ(run.status, 0);
}

TEST(CommandLoop, QuitAndEndOfInput) {
    // The unanswered hasChecker proves that quit ends the loop at once. Running out of input, as
    // in the empty session below, ends it with status 0 too.
    Served quit = serve("quit\nhasChecker\n", kFailingCommands, giveChecker);
    EXPECT_EQ(quit.output, "ok\n.\n");
    EXPECT_EQ(quit.status, 0);

    Served greetingOnly = serve("");
    EXPECT_EQ(greetingOnly.output, "ok\n.\n");
    EXPECT_EQ(greetingOnly.status, 0);
}

namespace {

struct OptionCase {
    const char* lines;  // between "setOptions" and "."
    std::function<bool(const Options&)> holds;
    const char* error;  // nullptr when accepted
};

}  // namespace

TEST(SetOptions, MapsStoresAndRefusesValues) {
    // An order outside the accepted values falls back to 0 instead of being refused: "order 1"
    // then "order 7" ends at 0, not 1. Other options throw on a bad value. An unknown name such as
    // "ordr" is skipped and the next line still counts. Several blanks may separate name and
    // value, but a tab may not.
    OptionCase cases[] = {
        {"", [](const Options& o) { return o.checker.order == 0 && o.checker.representation == 1 &&
                                           o.checker.reduction == 1 && o.checker.trace == 0 &&
                                           !o.checker.reuse && o.zoneFormat == 1 && !o.normalise &&
                                           !o.storeFlag && o.checker.passedSize == 134217728; }, nullptr},
        {"order 1\n", [](const Options& o) { return o.checker.order == 1; }, nullptr},
        {"order 2\n", [](const Options& o) { return o.checker.order == 2; }, nullptr},
        {"order 1\norder 7\n", [](const Options& o) { return o.checker.order == 0; }, nullptr},
        {"order -1\n", [](const Options& o) { return o.checker.order == 0; }, nullptr},
        {"reduction 2\n", [](const Options& o) { return o.checker.reduction == 2; }, nullptr},
        {"reduction 3\n", nullptr, "Invalid reduction"},
        {"representation 5\n", [](const Options& o) { return o.checker.representation == 5; }, nullptr},
        {"reuse True\n", [](const Options& o) { return o.checker.reuse == 1; }, nullptr},
        {"reuse yes\n", nullptr, "Protocol violation: T, F, 0 or 1 expected"},
        {"trace 3\n", [](const Options& o) { return o.checker.trace == 3; }, nullptr},
        {"trace 5\n", nullptr, "Invalid setting for trace option"},
        {"trace -1\n", nullptr, "Invalid setting for trace option"},
        {"normalise 1\nstoreFlag T\n", [](const Options& o) { return o.normalise && o.storeFlag; }, nullptr},
        {"zoneFormat 0\n", [](const Options& o) { return o.zoneFormat == 0; }, nullptr},
        {"zoneFormat 2\n", nullptr, "Invalid zone format"},
        {"ordr 1\ntrace 2\n", [](const Options& o) { return o.checker.trace == 2 && o.checker.order == 0; }, nullptr},
        {"trace    1\n", [](const Options& o) { return o.checker.trace == 1; }, nullptr},
        {"trace\t1\n", nullptr, "Syntax error"},
        {"trace\n", nullptr, "Syntax error"},
        {"trace   \n", nullptr, "Syntax error"},
        {"trace x\n", nullptr, "Bad integer value"},
        {"\n", nullptr, "Syntax error"},
    };
    for (const OptionCase& c : cases) {
        std::istringstream in(std::string(c.lines) + ".\n");
        std::ostringstream out;
        // A new server for each case starts from the default options, so no value carries over
        // from the case before.
        Server server(in, out);
        try {
            handleSetOptions(server);
            EXPECT_EQ(c.error, nullptr) << c.lines;
            EXPECT_EQ(out.str(), "ok\n.\n") << c.lines;
            EXPECT_TRUE(c.holds(server.options)) << c.lines;
        } catch (const ProtocolError& e) {
            ASSERT_NE(c.error, nullptr) << c.lines << " refused: " << e.what();
            EXPECT_STREQ(e.what(), c.error) << c.lines;
            // "ok" may be written only once the whole block is accepted, so a refused block leaves
            // the output empty.
            EXPECT_EQ(out.str(), "") << c.lines;
        }
    }
}

TEST(SetOptions, RefusedLineKeepsEarlierLinesAndLeavesTheRest) {
    // The refusal stops reading at "reduction 9", so the loop takes the remaining lines, even the
    // closing ".", as commands. hasChecker is unknown here because this session uses the real
    // table.
    Served run = serve("setOptions\ntrace 2\nreduction 9\ntrace 1\n.\nhasChecker\n",
                    commandTable(), [](Server& s) { giveChecker(s); });
    EXPECT_EQ(run.output,
              "ok\n.\n"
              "error\nInvalid reduction\n.\n"
              "error\ntrace 1: Unknown command\n.\n"
              "error\n.: Unknown command\n.\n"
              "error\nhasChecker: Unknown command\n.\n");

    std::istringstream in("trace 2\nreduction 9\n.\n");
    std::ostringstream out;
    Server server(in, out);
    EXPECT_THROW(handleSetOptions(server), ProtocolError);
    // Lines are stored as they are read, with no rollback: trace keeps its new 2 while reduction
    // stays at its default 1.
    EXPECT_EQ(server.options.checker.trace, 2);
    EXPECT_EQ(server.options.checker.reduction, 1);
}

TEST(SetOptions, OnlyARealChangeDropsTheChecker) {
    // The first block repeats the defaults and the second changes order from 0 to 1. Each call
    // stops at its own ".", so two calls consume the one stream in turn.
    std::istringstream in("order 0\nreduction 1\nrepresentation 1\nreuse F\ntrace 0\nzoneFormat 1\n.\n"
                          "order 1\n.\n");
    std::ostringstream out;
    Server server(in, out);
    giveChecker(server);
    handleSetOptions(server);
    EXPECT_TRUE(server.currentChecker) << "values equal to the stored ones keep the checker";
    handleSetOptions(server);
    EXPECT_FALSE(server.currentChecker);
    EXPECT_EQ(server.options.checker.order, 1);
}
