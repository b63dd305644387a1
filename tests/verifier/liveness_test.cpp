// Liveness searches on small models: verdicts through cycles, deadlocks and
// unbounded delays, the shortcut of the deadlock test, delay across touching
// disjuncts, and reported runs replayed to check that they are real and that
// their loops return to where they start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/region.h"
#include "liveness_support.h"

namespace {

std::string process(const std::string& globals, const std::string& body) {
    std::string text = globals;
    text += "\nprocess P() {\n";
    text += body;
    text += "\n}\nsystem P;\n";
    return text;
}

// a and b alternate for ever unless b moves on to c, which it need not.
const std::string CYCLE = process("clock x;",
                                  "state a { x <= 2 }, b { x <= 2 }, c;\ninit a;\n"
                                  "trans a -> b { guard x >= 1; assign x = 0; }, b -> a { guard x >= 1; assign x = 0; },"
                                  " b -> c { guard x >= 1; };");
// a must be left by x = 2, but its edge needs x >= 3: a time-lock.
const std::string TIMELOCK = process("clock x;", "state a { x <= 2 }, b;\ninit a;\ntrans a -> b { guard x >= 3; };");
// a may be left at any time from x = 1 on, but need not be.
const std::string LAZY = process("clock x;", "state a, b;\ninit a;\ntrans a -> b { guard x >= 1; };");

enum class Shape { None, Cycle, Dead };

struct Case {
    const std::string* model;
    std::string query;
    Shape shape;
};

Shape shapeOf(const Outcome& o) {
    if (!o.found) return Shape::None;
    return o.first == o.second ? Shape::Dead : Shape::Cycle;
}

TEST(Liveness, VerdictsThroughCyclesDeadlocksAndUnboundedDelays) {
    const std::vector<Case> cases = {
        {&CYCLE, "A<> P.c", Shape::Cycle},  // a, b, a, ... never reaches c
        {&CYCLE, "E[] !P.c", Shape::Cycle},
        {&CYCLE, "A<> P.b", Shape::None},  // the invariant of a forces the move
        {&CYCLE, "E[] P.a", Shape::None},
        {&CYCLE, "E[] x <= 2", Shape::Cycle},
        {&TIMELOCK, "A<> P.b", Shape::Dead},
        {&TIMELOCK, "E[] P.a", Shape::Dead},
        {&LAZY, "A<> P.b", Shape::Dead},  // waiting for ever in a
        {&LAZY, "A<> x >= 5", Shape::None},
        {&LAZY, "E[] x < 5", Shape::None},
        // The deadlock keyword: every valuation of a is stuck in TIMELOCK.
        {&CYCLE, "E[] !deadlock", Shape::Cycle},
        {&TIMELOCK, "E[] !deadlock", Shape::None},
        {&TIMELOCK, "A<> deadlock", Shape::None},
    };
    for (const Case& c : cases) {
        LivenessFixture f(*c.model);
        EXPECT_EQ(int(shapeOf(f.liveness(c.query))), int(c.shape)) << c.query << "\n" << *c.model;
    }
}

TEST(Liveness, ReportedRunsAreRealAndTheirLoopsReturn) {
    for (const char* query : {"A<> P.c", "E[] !P.c", "E[] x <= 2"}) {
        LivenessFixture f(CYCLE);
        const Outcome o = f.liveness(query);
        ASSERT_TRUE(o.found && o.first != o.second) << query;
        Path* loopStart = nullptr;
        base::Ref<Path> run = f.replayed(o, &loopStart);
        ASSERT_TRUE(run) << query;
        ASSERT_NE(loopStart, run.get()) << "a loop of no steps: " << query;
        EXPECT_TRUE(run->state->equalDiscrete(*loopStart->state)) << query;
        GlobalState* common = run->state->clone();
        EXPECT_TRUE(region::intersect(common->getZoneArea(), loopStart->state->getZoneArea())) << query;
        common->release();
    }
    // A deadlock ends the run at the offending state: a prefix and no loop.
    LivenessFixture f(TIMELOCK);
    const Outcome o = f.liveness("A<> P.b");
    ASSERT_TRUE(o.found);
    EXPECT_EQ(f.store()->createTrace(o.first, o.second)->length(), 0);
    EXPECT_EQ(f.store()->createTrace(o.first)->length(), 0);
}

// A transition without clock guard moves every valuation only when no
// invariant of the locations it enters can cut one off.
TEST(Liveness, GuardFreeTransitionsIntoInvariants) {
    struct Entry {
        std::string target;
        Shape shape;
    };
    const std::vector<Entry> entries = {
        {"b { x <= 1 }", Shape::Dead},  // from x in (1, 2] neither move nor wait
        {"b { x <= 5 }", Shape::None},  // constrains x but cuts nothing
        {"b", Shape::None},
    };
    for (const Entry& e : entries) {
        std::string body = "state a { x <= 2 }, ";
        body += e.target;
        body += ";\ninit a;\ntrans a -> b { };";
        const std::string model = process("clock x;", body);
        LivenessFixture f(model);
        EXPECT_EQ(int(shapeOf(f.liveness("A<> P.b"))), int(e.shape)) << model;
    }
    // Where time cannot pass, a state without moves is deadlocked; it is never unbounded.
    const std::string committed = process("clock x;", "state a, b;\ncommit a;\ninit a;");
    LivenessFixture f(committed);
    EXPECT_EQ(int(shapeOf(f.liveness("A<> P.b"))), int(Shape::Dead));
}

TEST(Liveness, DelayCrossesOnlyDisjunctsThatTouch) {
    // Time passes for ever in a; the loop needs x >= 4.
    const std::string model = process("clock x;", "state a;\ninit a;\ntrans a -> a { guard x >= 4; assign x = 0; };");
    const std::vector<std::pair<std::string, bool>> queries = {
        {"E[] (x <= 1 || x >= 1)", true},
        {"E[] (x < 1 || x > 1)", false},  // x = 1 is in neither
        {"E[] (x <= 1 || x >= 3)", false},
        {"E[] (x <= 1 || x >= 2 && x <= 5 || x >= 5)", false},
        {"E[] (x <= 2 || x >= 2 && x <= 5 || x >= 5)", true},
    };
    for (const auto& [query, found] : queries) {
        LivenessFixture f(model);
        EXPECT_EQ(f.liveness(query).found, found) << query;
    }
}

// The path lives on the heap: a search many thousand steps deep neither
// recurses per step nor keeps more than the path and the passed states.
TEST(Liveness, DeepPathsIterate) {
    const std::string model = process("clock x; int[0,20000] i;",
                                      "state a { x <= 1 };\ninit a;\n"
                                      "trans a -> a { guard i < 20000; assign i = i + 1, x = 0; };");
    LivenessFixture f(model);
    EXPECT_FALSE(f.liveness("A<> i == 20000").found);
    EXPECT_TRUE(f.liveness("E[] i < 20000 || i == 20000").found);  // deadlock at the end
}

}  // namespace
