// Deeply nested expressions in a user's model are refused when built, so that
// no later walk over them can exhaust the stack.
#include <gtest/gtest.h>

#include <string>

#include "frontend/system.h"
#include "frontend/text_model.h"

using namespace TRELVO;

TEST(ExpressionDepth, LongChainsAreRefusedNotCrashed) {
    std::string sum = "1";
    for (int i = 0; i < 20000; ++i) sum += "+1";
    std::string subscripts;
    for (int i = 0; i < 20000; ++i) subscripts += "[0]";
    const std::string cases[] = {
        "int i; bool b = i > " + sum + "; system ;",
        "int a[1]; int i = a" + subscripts + "; system ;",
        "int i; void f() { i = " + sum + "; } system ;",
    };
    for (const std::string& text : cases) {
        ErrorCollector errors;
        TimedAutomataSystem system;
        loadTextModel(text.c_str(), errors, system, true);
        ASSERT_FALSE(errors.getErrors().empty());
        EXPECT_EQ(errors.getErrors().front().message, "Expression is nested too deeply") << text.substr(0, 40);
        EXPECT_LE(errors.getErrors().size(), 3u);
    }

    // Deep but within the limit is an ordinary expression.
    std::string fine = "1";
    for (int i = 0; i < 990; ++i) fine += "+1";
    ErrorCollector errors;
    TimedAutomataSystem system;
    std::string model = "int i; process P() { state A; init A; trans A -> A { guard i < " + fine +
                        "; assign i = " + fine + "; }; } system P;";
    loadTextModel(model.c_str(), errors, system, true);
    EXPECT_TRUE(errors.getErrors().empty()) << errors.getErrors().front().message;
}
