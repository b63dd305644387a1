// GlobalState: the block and its pool, copies, identity, hashing, the zone
// relation with and without a state order, time, deletion, zone areas.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "base/exceptions.h"
#include "state/region.h"
#include "state/state_pool.h"
#include "runtime/program.h"
#include "state_support.h"

namespace {

// The pool hands blocks out last in, first out. Here a is released before b, so the next
// newState() returns b and the one after it a. CopiesTakeEverythingButCloneDiscreteLeavesTheZone
// relies on this order to know which block a clone receives.
TEST_F(StateTest, PoolRecyclesLastReleasedFirstAndKeepsTheBlocks) {
    build(2, 1, 1, 2);
    StatePool& pool = system->getPool();
    GlobalState* a = system->newState();
    GlobalState* b = system->newState();
    EXPECT_EQ(a->getOwner(), system.get());
    EXPECT_EQ(a->keep, 0);
    // These start values belong to a block handed out for the first time. A recycled one keeps its
    // old keep and traceIndex, so code that takes a state from newState() must not count on 0 and
    // -1.
    EXPECT_EQ(a->traceIndex, -1);
    a->keep = 1;
    a->traceIndex = 7;
    a->release();
    b->release();
    EXPECT_EQ(system->newState(), b);
    GlobalState* again = system->newState();
    EXPECT_EQ(again, a);
    // A recycled block is handed out as it was left.
    EXPECT_EQ(again->keep, 1);
    EXPECT_EQ(again->traceIndex, 7);
    EXPECT_EQ(pool.allocatedCount(), 2u);
    EXPECT_EQ(pool.freeCount(), 0u);
    // Both recycled blocks are in use again and the free list is empty, so this call has to
    // allocate, which raises the count to 3.
    EXPECT_NE(system->newState(), a);
    EXPECT_EQ(pool.allocatedCount(), 3u);
}

// Pins the memory layout, since the accessors are plain offsets into one block. Each area after
// the control vector has its count in the cell before it. With 2 integers, 1 meta value and
// integers starting at cell I, the meta values start at I + 3, the zone area (its dimension cell)
// at I + 4 and the matrix at I + 5.
TEST_F(StateTest, AreasLieBehindTheirCountsInOneBlock) {
    struct Case {
        int processes, integers, metas, clocks;
    };
    for (const Case& c : {Case{3, 2, 1, 3}, Case{1, 0, 0, 1}, Case{10, 10, 2, 11}}) {
        SCOPED_TRACE(testing::Message() << c.processes << " " << c.integers << " " << c.metas << " " << c.clocks);
        build(c.processes, c.integers, c.metas, c.clocks);
        GlobalState* s = system->initialState();
        EXPECT_EQ(s->getProcessCount(), c.processes);
        EXPECT_EQ(s->getIntegerCount(), c.integers);
        EXPECT_EQ(s->getMetaCount(), c.metas);
        EXPECT_EQ(s->getDimension(), uint32_t(c.clocks));
        EXPECT_EQ(s->getIntegers(), s->getZoneArea() - 1 - c.integers - c.metas);
        EXPECT_EQ(s->getMetaVariables(), s->getIntegers() + c.integers + 1);
        EXPECT_EQ(s->getZoneMatrix(), s->getMetaVariables() + c.metas + 1);
        const char* begin = reinterpret_cast<const char*>(s);
        const char* end = reinterpret_cast<const char*>(s->getZoneMatrix() + c.clocks * c.clocks);
        // The matrix is the last area, so its end must meet the end of the block exactly. A larger
        // block would leave unused bytes, and a smaller one would let the matrix run past it.
        EXPECT_EQ(size_t(end - begin), system->getPool().blockBytes());
        for (int p = 0; p < c.processes; ++p) EXPECT_EQ(s->getLocation(p), location(p, 0));
        for (int i = 0; i < c.integers; ++i) EXPECT_EQ(s->getIntegers()[i], i);
        for (int m = 0; m < c.metas; ++m) EXPECT_EQ(s->getMetaVariables()[m], 10 + m);
        // All clocks start at 0, so each difference of two clocks is bounded by <= 0, on the
        // diagonal as well as off it.
        for (int e = 0; e < c.clocks * c.clocks; ++e) EXPECT_EQ(s->getZoneMatrix()[e], RAW_LE_ZERO);
        EXPECT_EQ(s->getGlobalState(), s);
        EXPECT_EQ(s->getZone().matrix, s->getZoneMatrix());
        EXPECT_EQ(s->getZone().dimension, uint32_t(c.clocks));
        // The state goes back before the system is dropped, because the pool it came from is
        // reached through that system.
        s->release();
        system.reset();
    }
}

// Integer i starts as i (see the layout test above), so reading 42 instead of 1 shows that the
// initialiser runs after the start values are filled in and is not overwritten by them.
TEST_F(StateTest, InitialiserRunsOnTheInitialState) {
    build(1, 2, 0, 1);
    struct Set : Expression {
        void accept(ExpressionVisitor&) override {}
        int32_t evaluate(PublicState& s) override { return s.getIntegers()[1] = 42; }
    };
    system->setInitialiser(new Set);
    GlobalState* s = system->initialState();
    EXPECT_EQ(s->getIntegers()[0], 0);
    EXPECT_EQ(s->getIntegers()[1], 42);
}

TEST_F(StateTest, CopiesTakeEverythingButCloneDiscreteLeavesTheZone) {
    build(2, 2, 1, 3);
    GlobalState* s = system->initialState();
    s->getControl()[1] = location(1, 1);
    s->getIntegers()[0] = -5;
    s->getMetaVariables()[0] = 99;
    s->delay();
    ASSERT_TRUE(bound(s, 1, 2, 4));
    s->keep = 1;
    s->traceIndex = 12;

    GlobalState* c = s->clone();
    EXPECT_NE(c, s);
    EXPECT_TRUE(c->equals(*s));
    EXPECT_EQ(c->getMetaVariables()[0], 99);
    EXPECT_EQ(c->keep, 1);
    EXPECT_EQ(c->traceIndex, 12);

    // copyFrom writes into a state that already exists and has its own values, while clone takes a
    // new block.
    GlobalState* target = system->initialState();
    target->copyFrom(*s);
    EXPECT_TRUE(target->equals(*s));
    EXPECT_EQ(target->traceIndex, 12);

    // The block cloneDiscrete receives still holds the zone of its last use.
    GlobalState* stale = system->initialState();
    // The mark -9 differs from the cell in s, where 0 - x <= 0 is stored as 1. Finding it later
    // proves that the zone was not copied.
    stale->getZoneMatrix()[1] = -9;
    stale->release();
    // Released just before, stale is the block the pool hands out next. The caller of
    // cloneDiscrete has to write a zone before using the result as a full state.
    GlobalState* d = s->cloneDiscrete();
    ASSERT_EQ(d, stale);
    EXPECT_TRUE(d->equalDiscrete(*s));
    EXPECT_EQ(d->getMetaVariables()[0], 99);
    EXPECT_EQ(d->keep, 1);
    EXPECT_EQ(d->traceIndex, 12);
    EXPECT_EQ(d->getZoneMatrix()[1], -9);
}

// Each change is made to a clone of the same state.
struct Change {
    const char* name;
    std::function<void(StateTest&, GlobalState*)> apply;
    // The expected answer of equalDiscrete, which compares locations and integers. The field after
    // it is the answer of equals, which compares the zone too.
    bool equalDiscrete;
    bool equals;
};

TEST_F(StateTest, IdentityAndHashIgnoreOnlyTheMetaValues) {
    build(3, 2, 2, 3);
    GlobalState* s = system->initialState();
    // Without the delay the zone is the single point 0, and the lower bound below (second clock >
    // 1) would empty it instead of giving another valid zone.
    s->delay();
    const Change changes[] = {
        {"nothing", [](StateTest&, GlobalState*) {}, true, true},
        {"meta value", [](StateTest&, GlobalState* c) { c->getMetaVariables()[1] = 77; }, true, true},
        {"keep and trace index", [](StateTest&, GlobalState* c) { c->keep = 1; c->traceIndex = 4; }, true, true},
        {"last location", [](StateTest& t, GlobalState* c) { c->getControl()[2] = t.location(2, 1); }, false, false},
        {"last integer", [](StateTest&, GlobalState* c) { c->getIntegers()[1] = 50; }, false, false},
        {"lower bound", [](StateTest&, GlobalState* c) { ASSERT_TRUE(bound(c, 0, 2, -1, true)); }, true, false},
        {"upper bound", [](StateTest&, GlobalState* c) { ASSERT_TRUE(bound(c, 1, 0, 3, true)); }, true, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        GlobalState* c = s->clone();
        change.apply(*this, c);
        EXPECT_EQ(c->equalDiscrete(*s), change.equalDiscrete);
        EXPECT_EQ(s->equalDiscrete(*c), change.equalDiscrete);
        EXPECT_EQ(c->equals(*s), change.equals);
        // Equal states must have equal hashes, or a hash lookup would miss them. Unequal hashes
        // are not owed by unequal states in general. They are asked of these few changes to show
        // that locations, integers and zone all enter the hash.
        if (change.equals)
            EXPECT_EQ(c->hash(), s->hash());
        else
            EXPECT_NE(c->hash(), s->hash());
        c->release();
    }
}

// With no integers and only the reference clock, the control vector alone tells the states apart.
// The meta value changes neither equality nor hash.
TEST_F(StateTest, WithoutIntegersOnlyTheControlVectorIsDiscrete) {
    build(2, 0, 1, 1);
    GlobalState* a = system->initialState();
    GlobalState* b = a->clone();
    b->getMetaVariables()[0] = 3;
    EXPECT_TRUE(a->equals(*b));
    EXPECT_EQ(a->hash(), b->hash());
    b->getControl()[0] = location(0, 1);
    EXPECT_FALSE(a->equalDiscrete(*b));
}

// Ranks by a meta value, as shortest traces do, so that ranks differ between
// states of equal identity.
int rankByFirstMeta(const GlobalState* s) { return s->getMetaVariables()[0]; }

TEST_F(StateTest, RelationFollowsZonesThenRanks) {
    build(1, 1, 1, 2);
    struct Case {
        int lowerA, lowerB;  // x >= lower in a and in b
        // The smaller rank is the better one. A state covers another only if its zone includes the
        // other's and its rank is no worse, so rank 3 against 4 on equal zones gives Superset.
        int rankA, rankB;
        bool ordered;
        ZoneRelation expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0, false, Equal},
        {0, 2, 0, 0, false, Superset},
        {2, 0, 0, 0, false, Subset},
        {0, 2, 5, 9, false, Superset},  // ranks count only with an order
        {0, 0, 3, 3, true, Equal},
        {0, 0, 3, 4, true, Superset},   // equal zones: the better rank covers
        {0, 0, 4, 3, true, Subset},
        {0, 2, 3, 4, true, Superset},
        {0, 2, 3, 3, true, Superset},
        {0, 2, 4, 3, true, Different},  // the larger zone has the worse rank
        {2, 0, 4, 3, true, Subset},
        {2, 0, 3, 4, true, Different},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lowerA << " " << c.lowerB << " " << c.rankA << " "
                                        << c.rankB << " " << c.ordered);
        // The order function is shared by all states, so each case sets it anew. Passing nullptr
        // clears what the case before left behind.
        GlobalState::setOrderFunction(c.ordered ? rankByFirstMeta : nullptr);
        GlobalState* a = system->initialState();
        a->delay();
        GlobalState* b = a->clone();
        // x >= lower is written as 0 - x <= -lower, a bound on the reference clock minus x.
        ASSERT_TRUE(bound(a, 0, 1, -c.lowerA));
        ASSERT_TRUE(bound(b, 0, 1, -c.lowerB));
        a->getMetaVariables()[0] = c.rankA;
        b->getMetaVariables()[0] = c.rankB;
        EXPECT_EQ(a->rank(), c.ordered ? c.rankA : 0);
        EXPECT_EQ(a->relation(*b), c.expected);
        // A differing integer makes the states incomparable, whatever their zones and ranks say.
        b->getIntegers()[0] = 1;
        EXPECT_EQ(a->relation(*b), Different);
        a->release();
        b->release();
    }
}

}  // namespace

namespace {

TEST_F(StateTest, DelayRemovesUpperBoundsOnly) {
    build(1, 0, 0, 1);
    GlobalState* bare = system->initialState();
    EXPECT_TRUE(bare->isUnbounded());  // no clock but the reference clock
    bare->delay();
    EXPECT_EQ(bare->getZoneMatrix()[0], RAW_LE_ZERO);

    build(1, 0, 0, 3);
    GlobalState* s = system->initialState();
    EXPECT_FALSE(s->isUnbounded());
    s->delay();
    EXPECT_TRUE(s->isUnbounded());
    ASSERT_TRUE(bound(s, 0, 1, -2));  // x >= 2, so y >= 2
    ASSERT_TRUE(bound(s, 2, 0, 9));   // y <= 9
    // One bounded clock is enough to end unboundedness. Since x == y here, the bound on y limits x
    // as well.
    EXPECT_FALSE(s->isUnbounded());
    s->delay();
    EXPECT_TRUE(s->isUnbounded());
    const RawBound* z = s->getZoneMatrix();
    // A raw bound is twice the value, plus 1 when it is weak, so <= -2 is 2 * -2 + 1 = -3. Cell i
    // * dimension + j bounds clock i minus clock j.
    EXPECT_EQ(z[1], -3);            // 0 - x <= -2 kept
    EXPECT_EQ(z[2], -3);
    EXPECT_EQ(z[1 * 3 + 2], RAW_LE_ZERO);  // x - y <= 0 kept
}

TEST_F(StateTest, ConstrainTightensOrEmptiesAndResetAssigns) {
    build(1, 0, 0, 3);
    GlobalState* s = system->initialState();
    s->delay();
    GlobalState* before = s->clone();
    EXPECT_TRUE(bound(s, 1, 2, 0));  // x - y <= 0 holds already
    EXPECT_TRUE(s->equals(*before));

    // Constraints come as triples of row clock, column clock and raw bound. The second argument of
    // constrain counts triples, not array cells.
    const int32_t list[] = {1, 0, 2 * 5 + 1, 0, 1, 2 * -3 + 1};  // 3 <= x <= 5
    EXPECT_TRUE(s->constrain(list, 2));
    EXPECT_EQ(s->getZoneMatrix()[3], 11);
    EXPECT_EQ(s->getZoneMatrix()[1], -5);
    EXPECT_EQ(s->getZoneMatrix()[2 * 3], 11);  // y = x, closed

    // Only x moves to 0. y keeps its range from 3 to 5, which the contradiction below depends on.
    s->resetClock(1, 0);
    EXPECT_EQ(s->getZoneMatrix()[3], RAW_LE_ZERO);
    EXPECT_EQ(s->getZoneMatrix()[1], RAW_LE_ZERO);

    EXPECT_FALSE(bound(s, 2, 0, 2, true));  // y < 2 against y >= 3
    // A first diagonal cell below <= 0 marks an empty zone. The other cells should not be read as
    // bounds after that.
    EXPECT_LT(s->getZoneMatrix()[0], RAW_LE_ZERO);
}

TEST_F(StateTest, ClockTestsOfByteCodeReadTheStateZone) {
    build(1, 0, 0, 2);
    base::Ref<VariableTable> table(new VariableTable);
    table->addConstant(nullptr, {}, 0);                           // id 0, the reference clock
    table->addClockVariable(table->at(0), {}, 1);                 // id 1, x
    base::Ref<Program> program(new Program(table));
    // Appends a small program that pushes two variable ids and a constant, then compares the clock
    // difference with it. It returns the start label, so several tests can live in one Program and
    // be run separately.
    auto test = [&](int c, bool strict) {
        const int32_t start = program->label();
        program->emit(1, Op::Push, 1);
        program->emit(1, Op::Push, 0);
        program->emit(1, Op::Push, c);
        program->emit(1, Op::Cexpr, strict ? 1 : 0);
        program->emit(1, Op::Halt);
        return start;
    };
    GlobalState* s = system->initialState();
    s->delay();
    ASSERT_TRUE(bound(s, 0, 1, -4));  // x >= 4
    // The comparison asks whether some point of the zone satisfies it, not whether all do. With x
    // >= 4, the point x = 4 meets x <= 4 but none meets x < 4.
    EXPECT_EQ(program->execute(test(4, false), *s), 1);  // x <= 4 possible
    EXPECT_EQ(program->execute(test(4, true), *s), 0);   // x < 4 impossible
    EXPECT_EQ(program->execute(test(100, true), *s), 1);
}

// States are given back with release(). Deleting one, even through a PublicState pointer, throws
// instead of freeing memory that the pool still counts.
TEST_F(StateTest, DeletingAStateIsABug) {
    build(1, 0, 0, 1);
    PublicState* s = system->newState();
    try {
        delete s;
        FAIL() << "no Bug";
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "delete called on GlobalState");
    }
    EXPECT_EQ(system->getPool().allocatedCount(), 1u);  // the block stays with the pool
}

// These settings outlive any single state or system, so a test that changes them must reset them
// or later tests would see its values.
TEST_F(StateTest, SettingsAreProcessWideAndReset) {
    EXPECT_EQ(GlobalState::getTimeClock(), -1);
    EXPECT_EQ(GlobalState::getOrderFunction(), nullptr);
    GlobalState::setTimeClock(3);
    GlobalState::setOrderFunction(rankByFirstMeta);
    GlobalState::resetSettings();
    EXPECT_EQ(GlobalState::getTimeClock(), -1);
    EXPECT_EQ(GlobalState::getOrderFunction(), nullptr);
}

TEST(StatePoolTest, RefusesMoreClocksThanAStateHolds) {
    StatePool pool(nullptr);
    // The dimension includes the reference clock, so 255 is the largest one accepted and stands
    // for 254 real clocks.
    EXPECT_NO_THROW(StatePool::checkDimension(255));
    try {
        pool.setLayout(1, 0, 0, 256);
        FAIL() << "no RuntimeError";
    } catch (const RuntimeError& error) {
        EXPECT_STREQ(error.what(), "Cannot handle systems with more than 254 clocks");
    }
    // The check comes before the layout is recorded, so a refused call leaves the pool without
    // one.
    EXPECT_FALSE(pool.hasLayout());
}

// An area is a dimension cell followed by the matrix, hence the 1 + in each index. Areas made by
// create or copy belong to the caller, who must free them.
TEST(RegionTest, AreasOutsideStates) {
    int32_t* a = region::create(3, true);
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(a[1 + 1], RAW_LE_ZERO);         // 0 - x <= 0
    EXPECT_EQ(a[1 + 3], RAW_INFINITY);        // x unbounded
    int32_t* b = region::copy(a);
    EXPECT_EQ(region::relation(a, b), Equal);
    EXPECT_TRUE(region::constrain(b, 1, 0, 5, true));  // x < 5
    // Strict bounds carry no extra 1, so x < 5 is stored as 2 * 5 = 10.
    EXPECT_EQ(b[1 + 3], 10);
    EXPECT_EQ(region::relation(a, b), Superset);
    EXPECT_EQ(region::relation(b, a), Subset);
    // The first argument receives the intersection and the second stays as it is. The result tells
    // whether any point is left.
    EXPECT_TRUE(region::intersect(a, b));
    EXPECT_EQ(region::relation(a, b), Equal);

    int32_t* c = region::create(3, true);
    EXPECT_TRUE(region::constrain(c, 0, 1, -7, false));  // x >= 7
    EXPECT_EQ(region::relation(c, b), Different);
    region::assign(b, c);
    EXPECT_EQ(region::relation(b, c), Equal);
    // c holds x >= 7 and a by now x < 5, so nothing is left. The first matrix cell becomes 0, the
    // raw form of < 0, which marks c as empty.
    EXPECT_FALSE(region::intersect(c, a));
    EXPECT_EQ(c[1], 0);
    EXPECT_FALSE(region::constrain(a, 0, 1, -9, false));
    EXPECT_LT(a[1], RAW_LE_ZERO);
    region::free(a);
    region::free(b);
    region::free(c);
    region::free(nullptr);
}

}  // namespace
