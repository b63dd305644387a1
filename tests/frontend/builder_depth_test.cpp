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

namespace {

struct Loaded {
    ErrorCollector errors;
    TimedAutomataSystem system;
    std::string messages;
    explicit Loaded(const std::string& declarations) {
        std::string model = declarations + " process P() { state A; init A; } system P;";
        loadTextModel(model.c_str(), errors, system, true);
        for (const TRELVO::error_t& e : errors.getErrors()) messages += e.message + "\n";
    }
};

std::string dimensions(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "[1]";
    return out;
}

// A record type nested `levels` deep: T1 holds a T0, T2 a T1, and so on.
std::string recordChain(int levels) {
    std::string out = "typedef struct { int a; } T1;";
    for (int i = 2; i <= levels; ++i)
        out += " typedef struct { T" + std::to_string(i - 1) + " a; } T" + std::to_string(i) + ";";
    return out;
}

}  // namespace

TEST(TypeDepth, DeepTypesAreRefusedNotCrashed) {
    // Array dimensions cost three characters each; every walk over the type
    // (type checker, compiler, release) recurses once per level.
    EXPECT_EQ(Loaded("int a" + dimensions(20000) + ";").messages, "Type is nested too deeply\n");
    EXPECT_EQ(Loaded("void f(int a" + dimensions(20000) + ") { }").messages,
              "Type is nested too deeply\n");
    EXPECT_EQ(Loaded("struct { int f" + dimensions(20000) + "; } s;").messages,
              "Type is nested too deeply\n");
    // Records nest through typedefs; the one that would pass the limit is refused.
    EXPECT_EQ(Loaded(recordChain(1200) + " T1200 v;").messages, "Type is nested too deeply\n");
    // Once a thousand levels or so: the chain goes on from the refused field.
    Loaded chain(recordChain(20000) + " T20000 v;");
    EXPECT_EQ(chain.messages.substr(0, 26), "Type is nested too deeply\n");
    EXPECT_LE(chain.errors.getErrors().size(), 20u);
    EXPECT_EQ(Loaded(recordChain(500) + " T500 v" + dimensions(700) + ";").messages,
              "Type is nested too deeply\n");
    // A record just past the limit may still be declared, but not in an array.
    EXPECT_EQ(Loaded(recordChain(1000) + " T1000 v;").messages, "");
    EXPECT_EQ(Loaded(recordChain(1000) + " T1000 v[1];").messages, "Type is nested too deeply\n");
}

TEST(TypeDepth, DeepButWithinTheLimitIsAnOrdinaryType) {
    // An integer inside 999 arrays, and a record chain of the same depth.
    EXPECT_EQ(Loaded("int a" + dimensions(999) + ";").messages, "");
    EXPECT_EQ(Loaded(recordChain(998) + " T998 v[1];").messages, "");
}
