// The deadlocked part of a state: waiting counts as a way out unless time
// cannot pass, invariants bound the wait, restriction splits a state into
// the zones of its (not) deadlocked part, and the compiler creates the
// objects through the engine's factory.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/exceptions.h"
#include "engine/deadlock.h"
#include "frontend/expression.h"
#include "runtime/deadlock_factory.h"
#include "model_support.h"

namespace {

class DeadlockTest : public ModelTest {
public:
    base::Ref<TCTLExpression> deadlock() { return builder->translate(TRELVO::expression_t::makeDeadlock({})); }

    // The zone of s with x (clock 1) bounded: lower < x <= upper (or <=
    // lower when closed), upper < 0 for none.
    Cdd interval(GlobalState* s, int lower, bool strictLower, int upper) {
        GlobalState* t = s->clone();
        const int32_t bounds[] = {0, 1, -2 * lower + (strictLower ? 0 : 1), 1, 0, 2 * upper + 1};
        t->constrain(bounds, upper < 0 ? 1 : 2);
        Cdd zone = Cdd::fromZone(t->getZoneMatrix(), t->getDimension());
        t->release();
        return zone;
    }

    static bool same(const Cdd& a, const Cdd& b) { return (a - b).isEmpty() && (b - a).isEmpty(); }

    // The union of the zones of the states.
    static Cdd unionOf(const StateList& states) {
        Cdd all;
        for (GlobalState* s : states) all = all | Cdd::fromZone(s->getZoneMatrix(), s->getDimension());
        return all;
    }

    // The states that restricting a copy of s leaves; they are kept for release.
    StateList restricted(const base::Ref<TCTLExpression>& e, GlobalState* s) {
        StateList states{s->clone()};
        e->restrict(states);
        for (GlobalState* t : states) {
            keep(t);
            EXPECT_TRUE(t->equalDiscrete(*s));
        }
        return states;
    }
};

// The only edge needs x >= 1 and the state is the point x = 0: waiting
// enables it, so nothing is deadlocked, unless the location is urgent.
TEST_F(DeadlockTest, WaitingForAnEdgeIsNoDeadlockUnlessTimeCannotPass) {
    for (bool urgent : {false, true}) {
        std::string text("clock x;\nprocess P() { state A, B; ");
        if (urgent) text += "urgent A; ";
        text += "init A; trans A -> B { guard x >= 1; }; }\nsystem P;\n";
        load(text);
        GlobalState* s = initial();
        base::Ref<TCTLExpression> e = deadlock();
        EXPECT_EQ(e->satisfies(*s), urgent);
        EXPECT_EQ(e->negate()->satisfies(*s), !urgent);
        const StateList parts = restricted(e, s);
        if (urgent) {
            ASSERT_EQ(parts.size(), 1u);
            EXPECT_TRUE(parts.front()->equals(*s));
        } else {
            EXPECT_TRUE(parts.empty());
        }
        // Delayed first, the answer is the same.
        s->delay();
        EXPECT_EQ(e->satisfies(*s), urgent);
    }
}

// x <= 5 in A and the edge needs 3 <= x <= 4: from (4, 5] nothing can be
// taken any more.
TEST_F(DeadlockTest, InvariantsBoundTheWait) {
    load("clock x;\nprocess P() { state A { x <= 5 }, B; init A; trans A -> B { guard x >= 3 && x <= 4; }; }\n"
         "system P;\n");
    GlobalState* s = initial();
    s->delay();
    ASSERT_TRUE(system->checkInvariants(*s));
    base::Ref<TCTLExpression> e = deadlock();
    EXPECT_TRUE(same(static_cast<CDDDeadlockExpr&>(*e).getHelper()->deadlockedPart(s), interval(s, 4, true, 5)));
    EXPECT_TRUE(same(unionOf(restricted(e, s)), interval(s, 4, true, 5)));
    EXPECT_TRUE(same(unionOf(restricted(e->negate(), s)), interval(s, 0, false, 4)));
    // The undelayed point x = 0 can wait for the edge.
    EXPECT_FALSE(e->satisfies(*initial()));
}

// The edge resets x and enters B only while x <= 1 there: the enabling zone
// is pulled back through the reset, so every point of A can still go.
TEST_F(DeadlockTest, ResetsAreUndoneWhenPullingBack) {
    load("clock x, y;\nprocess P() { state A { y <= 4 }, B { x <= 1 }; init A;\n"
         " trans A -> B { guard y >= 2; assign x = 0; }; }\nsystem P;\n");
    GlobalState* s = initial();
    s->delay();
    ASSERT_TRUE(system->checkInvariants(*s));
    base::Ref<TCTLExpression> e = deadlock();
    EXPECT_FALSE(e->satisfies(*s));
    // Through an urgent location nothing may wait: y < 2 is deadlocked.
    e = nullptr;
    load("clock x, y;\nprocess P() { state A { y <= 4 }, B { x <= 1 }; init A;\n"
         " trans A -> B { guard y >= 2; assign x = 0; }; }\n"
         "process U() { state W; urgent W; init W; }\nsystem P, U;\n");
    s = initial();
    const int32_t y[] = {2, 0, 2 * 4 + 1};  // y <= 4, x == y
    s->delay();
    s->constrain(y, 1);
    e = deadlock();
    const StateList parts = restricted(e, s);
    ASSERT_FALSE(parts.empty());
    for (GlobalState* t : parts) EXPECT_LE(t->getZoneMatrix()[2 * 3], 2 * 2);  // y < 2
}

TEST_F(DeadlockTest, NothingEnabledAndCommittedIsWhollyDeadlocked) {
    load("clock x; int n;\nprocess P() { state K, B; commit K; init K; trans K -> B { guard n > 0; }; }\n"
         "system P;\n");
    GlobalState* s = initial();
    base::Ref<TCTLExpression> e = deadlock();
    const StateList parts = restricted(e, s);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts.front()->equals(*s));
    EXPECT_TRUE(restricted(e->negate(), s).empty());
    s->getIntegers()[0] = 1;
    EXPECT_FALSE(e->satisfies(*s));
}

TEST_F(DeadlockTest, ModelWithoutClocks) {
    load("int n;\nprocess P() { state A, B; init A; trans A -> B { guard n == 0; }; }\nsystem P;\n");
    GlobalState* s = initial();
    base::Ref<TCTLExpression> e = deadlock();
    EXPECT_FALSE(e->satisfies(*s));
    s->getIntegers()[0] = 1;
    EXPECT_TRUE(e->satisfies(*s));
    EXPECT_EQ(restricted(e, s).size(), 1u);
}

TEST_F(DeadlockTest, EmptyZoneHasNoPieces) {
    load("clock x;\nprocess P() { state A; init A; }\nsystem P;\n");
    GlobalState* s = initial();
    const int32_t contradiction[] = {0, 1, -2 * 3 + 1};  // x >= 3 on the point x = 0
    EXPECT_FALSE(s->constrain(contradiction, 1));
    base::Ref<TCTLExpression> e = deadlock();
    EXPECT_TRUE(static_cast<CDDDeadlockExpr&>(*e).getHelper()->deadlockedPart(s).isEmpty());
    EXPECT_FALSE(e->satisfies(*s));
    EXPECT_TRUE(restricted(e, s).empty());
    EXPECT_TRUE(restricted(e->negate(), s).empty());
}

TEST_F(DeadlockTest, NegationSharesTheHelperAndPrints) {
    load("process P() { state A; init A; }\nsystem P;\n");
    base::Ref<TCTLExpression> e = deadlock();
    auto* positive = dynamic_cast<CDDDeadlockExpr*>(e.get());
    ASSERT_NE(positive, nullptr);
    base::Ref<TCTLExpression> n = e->negate();
    auto* negative = dynamic_cast<NotDeadlockExpr*>(n.get());
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(negative->getHelper(), positive->getHelper());
    base::Ref<TCTLExpression> twice = n->negate();
    auto* again = dynamic_cast<CDDDeadlockExpr*>(twice.get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getHelper(), positive->getHelper());
    std::ostringstream out;
    n->print(out);
    EXPECT_EQ(out.str(), "not deadlock");
    EXPECT_TRUE(e->kindFlag());
    EXPECT_FALSE(n->kindFlag());
    EXPECT_FALSE(e->isClockFree() || e->isConvex() || n->isClockFree() || n->isConvex());
    EXPECT_EQ(positive->self().get(), positive);
}

TEST_F(DeadlockTest, CompilerWithoutFactoryReportsABug) {
    load("process P() { state A; init A; }\nsystem P;\n");
    setDeadlockFactory(nullptr);
    EXPECT_THROW(deadlock(), Bug);
    registerEngineFilters();
    EXPECT_NE(deadlock(), nullptr);
}

}  // namespace
