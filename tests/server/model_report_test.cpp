// The error and warning report of the upload answers.
#include <gtest/gtest.h>

#include <sstream>

#include "server/model_report.h"

using namespace server;

namespace {
// A path whose text the test sets directly, standing in for a position in a parsed document.
struct FixedPath : TRELVO::XPath {
    std::string path;
    std::string get() override { return path; }
};
}  // namespace

TEST(WriteProblems, ErrorsBeforeWarningsWithEscapedFields) {
    TRELVO::ErrorCollector errors;
    FixedPath path;
    path.path = "/nta/template[1]/transition[2]/label[3]";
    errors.reportWarning("Expression has no effect");  // before any path: empty path, no position
    errors.setCurrentPath(&path);
    // The four numbers appear in the report in the same order as they are passed here.
    errors.setCurrentPosition(1, 3, 1, 7);
    errors.reportError("Unknown identifier: %s", "x.y");
    // Clearing the path also drops the position: the next error is written with an empty path and
    // four times -1, not with 1 3 1 7.
    errors.setCurrentPath(nullptr);
    errors.reportError("Missing system tag");

    std::ostringstream out;
    writeProblems(out, errors);
    // Errors come first although the warning was reported earliest. Each text field ends with a
    // dot and a newline, so the dot in "x.y" is doubled, and a lone dot closes the whole report.
    EXPECT_EQ(out.str(),
              "error\n/nta/template[1]/transition[2]/label[3].\n1 3 1 7\nUnknown identifier: x..y.\n"
              "error\n.\n-1 -1 -1 -1\nMissing system tag.\n"
              "warning\n.\n-1 -1 -1 -1\nExpression has no effect.\n"
              ".\n");

    // Without problems only the closing dot line is written.
    std::ostringstream empty;
    writeProblems(empty, TRELVO::ErrorCollector());
    EXPECT_EQ(empty.str(), ".\n");
}

TEST(WriteNameList, BlankAfterEachName) {
    std::ostringstream out;
    // The blank also follows the last name, so it stands before the closing dot. An empty list is
    // just the dot line.
    writeNameList(out, {"t(0)", "x", "y"});
    writeNameList(out, {});
    EXPECT_EQ(out.str(), "t(0) x y .\n.\n");
}
