// The runtime system: construction limits, preparation (edge lists, channel
// sets, urgent edges, loop entries), the urgency, committed, invariant and
// enabling-zone questions, update hooks, the depth counter and traversal.
#include "runtime/system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/exceptions.h"
#include "state/region.h"
#include "runtime/channels.h"
#include "runtime/expressions.h"
#include "runtime/region_recorder.h"
#include "runtime/tctl_expressions.h"
#include "runtime_support.h"

namespace {

// A value, or an evaluation error when fail is set.
struct Value : Expression {
    // The tests also pass bool guards here, so true is stored as 1 and false as 0. With fail set,
    // the stored value is never returned.
    explicit Value(int32_t v, bool f = false) : value(v), fail(f) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState&) override {
        if (fail) throw CannotEvaluateExpression("Division by zero at line %d", 3);
        return value;
    }
    int32_t value;
    bool fail;
};

// x_i - x_j bounded by a raw bound, applied through constrain.
struct Bound : ClockExpr {
    // Raw bounds double the constant and add one for "<=", so this type can express only
    // non-strict bounds. Bound(1, 0, 10) gives {1, 0, 21}, x <= 10; Bound(0, 1, -3) gives {0, 1,
    // -5}, that is 0 - x <= -3 or x >= 3.
    Bound(int i, int j, int c, bool fail = false) : triple{i, j, 2 * c + 1}, fail(fail) {}
    bool satisfies(PublicState& state) override {
        if (fail) throw CannotEvaluateExpression("Negative array index at line %d", 4);
        return state.constrain(triple, 1);
    }
    int32_t triple[3];
    bool fail;
};

// Resets a clock and stores a value in integer 0.
struct Update : Expression {
    Update(int c, int v) : clock(c), value(v) {}
    void accept(ExpressionVisitor&) override {}
    // The 9 is a marker: ClockSystemTest starts integer 0 at 1, so a test can tell whether an
    // update ran on the state itself or on a copy. Integer 0 must exist in the view, as nothing
    // checks it.
    int32_t evaluate(PublicState& state) override {
        state.resetClock(clock, value);
        state.getIntegers()[0] = 9;
        return 0;
    }
    int clock, value;
};

// Appends its id on evaluation and returns it, which shows both the order of evaluation and which
// operand a comma expression yields. The vector is held by reference and must outlive the last
// evaluation.
struct Log : Expression {
    Log(std::vector<int>& l, int i) : log(l), id(i) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState&) override {
        log.push_back(id);
        return id;
    }
    std::vector<int>& log;
    int id;
};

// RuntimeTest empties the variable tables; channels and the GlobalState settings are process-wide
// too and would carry over from one test to the next, so this fixture resets them as well. Channel
// ids restart at 1 after clearing, which tests with literal values such as 1 and -2 depend on.
class SystemTest : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        ChannelTable::clearChannels();
        GlobalState::resetSettings();
    }
    void TearDown() override {
        system.reset();
        ChannelTable::clearChannels();
        RuntimeTest::TearDown();
    }

    // Processes of the given numbers of locations, each starting in its first.
    void make(const std::vector<int>& locations) {
        // The total must be exact: registerLocation returns null once the announced number of
        // locations is used up, and the loop below passes its result on unchecked.
        int total = 0;
        for (int n : locations) total += n;
        system = new System(int32_t(locations.size()), total);
        for (size_t p = 0; p < locations.size(); ++p) {
            base::Ref<Process> process(new Process(int32_t(p), numbered("P", int64_t(p))));
            // Ids run on across processes while the second argument restarts at 0: make({2, 1})
            // gives P0 the ids 0 and 1 and P1 the id 2, which is then at(1, 0). The two false
            // flags mean neither committed nor urgent.
            for (int l = 0; l < locations[p]; ++l)
                process->addLocation(system->registerLocation(int32_t(p), l, numbered("L", l), false, false));
            process->setInitial(process->getLocations()[0]);
            system->setProcess(int32_t(p), process);
        }
    }

    ControlState* at(int process, int location) {
        return system->getProcess(process)->getLocations()[size_t(location)];
    }

    // An edge with an optional synchronisation value and a guard.
    Edge* edge(int process, int from, int to, int32_t sync = 0, Expression* guard = nullptr) {
        // A positive sync sends on the channel with that id, a negative one receives on it. The
        // value is supplied twice, as expression and in channelValues, and the two must agree. The
        // returned pointer is borrowed; the process's edge list keeps the edge alive. Add edges
        // before prepare, which builds its lists from them.
        base::Ref<Edge> e(new Edge);
        e->source = at(process, from);
        e->target = at(process, to);
        e->processIndex = process;
        if (sync != 0) {
            e->sync = new Value(sync);
            e->channelValues.insert(sync);
        }
        e->guard = guard;
        system->getProcess(process)->addEdge(e);
        return e.get();
    }

    base::Ref<System> system;
};

TEST_F(SystemTest, LocationCountLimit) {
    struct Case {
        int32_t locations;
        bool refused;
    };
    // 65535 is the last count accepted. With INT32_MAX the refusal has to come before memory is
    // reserved, or an exception other than RuntimeError could escape the try block.
    for (const Case& c : {Case{65535, false}, Case{65536, true}, Case{INT32_MAX, true}}) {
        SCOPED_TRACE(c.locations);
        try {
            base::Ref<System> s(new System(1, c.locations));
            EXPECT_FALSE(c.refused);
            EXPECT_EQ(s->getLocations().capacity(), size_t(c.locations));
        } catch (const RuntimeError& error) {
            EXPECT_TRUE(c.refused);
            EXPECT_STREQ(error.what(), "Cannot handle systems with more than 65535 locations");
        }
    }
}

TEST_F(SystemTest, LocationsStayWhereTheyWereRegistered) {
    // Room for two locations, so the third registration is refused with null instead of growing
    // the vector, which would invalidate first and second. The id follows the order of
    // registration (B gets 1), while locationIndex is the 3 passed in.
    system = new System(2, 2);
    ControlState* first = system->registerLocation(0, 0, "A", true, false);
    ControlState* second = system->registerLocation(1, 3, "B", false, true);
    EXPECT_EQ(system->registerLocation(1, 4, "C", false, false), nullptr);
    EXPECT_EQ(first, &system->getLocations()[0]);
    EXPECT_EQ(second, &system->getLocations()[1]);
    EXPECT_EQ(second->id, 1);
    EXPECT_EQ(second->processIndex, 1);
    EXPECT_EQ(second->locationIndex, 3);
    EXPECT_TRUE(first->committed);
    EXPECT_TRUE(second->urgent);
    EXPECT_EQ(second->name, "B");
    EXPECT_EQ(first->invariant, ConstantTrue::instance());  // no invariant given
}

TEST_F(SystemTest, PrepareSortsEdgesAndChannels) {
    const int c = ChannelTable::addChannel(true, false, "c", 0);   // urgent binary
    const int d = ChannelTable::addChannel(false, false, "d", 0);  // binary
    const int b = ChannelTable::addChannel(true, true, "b", 0);    // urgent broadcast
    const int e = ChannelTable::addChannel(false, true, "e", 0);   // broadcast
    EXPECT_EQ(ChannelTable::urgentCount(), 2);
    make({3});
    Edge* sendC = edge(0, 0, 1, c);
    Edge* receiveD = edge(0, 0, 2, -d);
    Edge* sendB = edge(0, 0, 1, b);
    Edge* receiveB = edge(0, 0, 1, -b);
    Edge* sendE = edge(0, 0, 1, e);
    Edge* tau = edge(0, 1, 2);
    system->prepare();

    const ControlState& from = *at(0, 0);
    EXPECT_TRUE(from.channels.send.test(c));
    EXPECT_FALSE(from.channels.send.test(d));
    // The edge carries -d, but the set is indexed by the positive channel id; direction is told by
    // the choice between send and receive.
    EXPECT_TRUE(from.channels.receive.test(d));
    EXPECT_FALSE(from.channels.send.test(b));  // broadcast channels are left out
    EXPECT_FALSE(from.channels.send.test(e));
    EXPECT_TRUE(from.urgentChannels.send.test(c));
    EXPECT_FALSE(from.urgentChannels.receive.any());
    EXPECT_EQ(from.urgentBinaryEdges, std::vector<Edge*>{sendC});
    EXPECT_EQ(from.urgentBroadcastSenders, std::vector<Edge*>{sendB});
    EXPECT_FALSE(at(0, 1)->channels.send.any());

    const Process& process = *system->getProcess(0);
    ASSERT_EQ(process.getOutgoing(0).size(), 5u);
    EXPECT_EQ(process.getOutgoing(0)[3].get(), receiveB);
    EXPECT_EQ(process.getOutgoing(1).size(), 1u);
    EXPECT_EQ(process.getIncoming(2).size(), 2u);
    EXPECT_EQ(process.getIncoming(2)[0].get(), receiveD);
    EXPECT_EQ(process.getIncoming(2)[1].get(), tau);
    EXPECT_EQ(sendE->process, &process);
}

TEST_F(SystemTest, LoopEntriesAreTargetsOfBackEdges) {
    // Seen depth-first from location 0, the edge from 2 to 1 returns to a location still on the
    // path, and so does the self-loop on 2, which marks 1 and 2. Location 4 has a self-loop too,
    // but is not reached from the initial location and stays unmarked.
    make({5});
    edge(0, 0, 1);
    edge(0, 1, 2);
    edge(0, 2, 1);  // closes the cycle 1 2
    edge(0, 2, 2);  // self-loop
    edge(0, 0, 3);
    edge(0, 1, 3);  // 3 is reached twice, but on no cycle
    edge(0, 4, 4);  // unreachable
    system->prepare();
    const bool expected[] = {false, true, true, false, false};
    for (int l = 0; l < 5; ++l) EXPECT_EQ(at(0, l)->loopEntry, expected[l]) << "location " << l;
}

TEST_F(SystemTest, UrgentSynchronisation) {
    struct Case {
        const char* name;
        bool urgent, broadcast;
        int32_t first, second;  // sync values of the two processes' edges, 0 for none
        bool firstGuard, secondGuard;
        bool expected;
    };
    // Channels c and d have ids 1 and 2. A binary channel needs a sender and a receiver in
    // different processes with both guards true; a broadcast sender needs no partner, so it is
    // enough alone, while a broadcast receiver is not.
    const Case cases[] = {
        {"no urgent channel", false, false, 1, -1, true, true, false},
        {"urgent pair", true, false, 1, -1, true, true, true},
        {"urgent pair, receiver first", true, false, -1, 1, true, true, true},
        {"sender guard false", true, false, 1, -1, false, true, false},
        {"receiver guard false", true, false, 1, -1, true, false, false},
        {"different channels", true, false, 1, -2, true, true, false},
        {"both send", true, false, 1, 1, true, true, false},
        {"sender alone", true, false, 1, 0, true, true, false},
        {"broadcast sender alone", true, true, 1, 0, true, true, true},
        {"broadcast sender guard false", true, true, 1, -1, false, true, false},
        {"broadcast receiver alone", true, true, 0, -1, true, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ChannelTable::clearChannels();
        ChannelTable::addChannel(k.urgent, k.broadcast, "c", 0);
        ChannelTable::addChannel(k.urgent, k.broadcast, "d", 0);
        make({2, 2});
        if (k.first != 0) edge(0, 0, 1, k.first, new Value(k.firstGuard));
        if (k.second != 0) edge(1, 0, 1, k.second, new Value(k.secondGuard));
        system->prepare();
        GlobalState* s = system->initialState();
        EXPECT_EQ(system->urgentSyncEnabled(*s), k.expected);
        s->release();
    }
}

TEST_F(SystemTest, GuardsThatCannotBeEvaluatedAreFalse) {
    ChannelTable::addChannel(true, false, "c", 0);
    make({2, 2});
    // The sender throws when evaluated while the receiver is ready; the error has to be caught and
    // read as "not enabled". The edge called open has neither guard nor clock guard, and a missing
    // guard holds.
    Edge* sender = edge(0, 0, 1, 1, new Value(0, true));
    edge(1, 0, 1, -1, new Value(1));
    Edge* open = edge(0, 1, 0);
    system->prepare();
    GlobalState* s = system->initialState();
    EXPECT_FALSE(sender->guardHolds(*s));
    EXPECT_TRUE(open->guardHolds(*s));
    EXPECT_FALSE(system->urgentSyncEnabled(*s));
    sender->clockGuard = new Bound(0, 0, 0, true);
    EXPECT_FALSE(sender->applyClockGuard(*s));
    EXPECT_TRUE(open->applyClockGuard(*s));
}

TEST_F(SystemTest, CommittedAndUrgentLocations) {
    system = new System(3, 9);
    for (int p = 0; p < 3; ++p) {
        base::Ref<Process> process(new Process(p, "P"));
        process->addLocation(system->registerLocation(p, 0, "plain", false, false));
        process->addLocation(system->registerLocation(p, 1, "committed", true, false));
        process->addLocation(system->registerLocation(p, 2, "urgent", false, true));
        process->setInitial(process->getLocations()[0]);
        system->setProcess(p, process);
    }
    system->prepare();
    GlobalState* s = system->initialState();
    EXPECT_EQ(system->committedCount(*s), 0);
    EXPECT_FALSE(system->inUrgentLocation(*s));
    // The control vector is written directly, without taking transitions. Two processes in
    // committed locations count as 2 and do not make the state urgent; the location flagged urgent
    // does.
    s->getControl()[0] = at(0, 1);
    s->getControl()[2] = at(2, 1);
    EXPECT_EQ(system->committedCount(*s), 2);
    EXPECT_FALSE(system->inUrgentLocation(*s));
    s->getControl()[1] = at(1, 2);
    EXPECT_TRUE(system->inUrgentLocation(*s));
}

class ClockSystemTest : public SystemTest {
public:
    // Two processes; clocks x and y; P0 waits in 0 under x <= 10 and moves to 1
    // when x >= 3, resetting x to 0.
    void SetUp() override {
        SystemTest::SetUp();
        // Variables and clocks have to be registered before prepare. The clock indices are 0 for
        // the reference, 1 for x and 2 for y, so in the 3 by 3 matrix entry 3 bounds x - 0, entry
        // 6 bounds y - 0 and entry 1 bounds 0 - x.
        VariableInfo::integers().add("i", 0, 10, 1);
        ClockInfo::addClock("t(0)");
        ClockInfo::addClock("x");
        ClockInfo::addClock("y");
        make({2, 1});
        at(0, 0)->invariant = new Bound(1, 0, 10);
        move = edge(0, 0, 1);
        move->clockGuard = new Bound(0, 1, -3);
        move->update = new Update(1, 0);
        system->prepare();
    }
    Edge* move = nullptr;
};

TEST_F(ClockSystemTest, InvariantsRestrictTheZone) {
    GlobalState* s = system->initialState();
    // Delay lifts the upper bounds but keeps x = y from the initial state, which is how the
    // invariant on x also bounds y. The 21 below is 2 * 10 + 1.
    s->delay();
    EXPECT_TRUE(system->checkInvariants(*s));
    EXPECT_EQ(s->getZoneMatrix()[3], 21);  // x <= 10
    EXPECT_EQ(s->getZoneMatrix()[6], 21);  // and so y <= 10

    GlobalState* late = system->initialState();
    late->delay();
    const int32_t lower[] = {0, 1, 2 * -11 + 1};  // x >= 11
    ASSERT_TRUE(late->constrain(lower, 1));
    EXPECT_FALSE(system->checkInvariants(*late));

    at(1, 0)->invariant = new Bound(0, 0, 0, true);
    EXPECT_FALSE(system->checkInvariants(*s));
}

TEST_F(ClockSystemTest, EnablingZoneUndoesResetsAndAppliesGuardsAndInvariants) {
    GlobalState* s = system->initialState();
    GlobalState* before = s->clone();
    const Edge* edges[] = {move, nullptr};

    int32_t* zone = region::create(3, true);
    // Worked backwards from an unconstrained target zone: undoing x := 0 frees x, the guard then
    // gives x >= 3 (raw 2 * -3 + 1 = -5) and the source invariant x <= 10. The matrix starts one
    // integer into the region, hence the + 1 below.
    EXPECT_TRUE(system->enablingZone(*s, edges, zone));
    const RawBound* z = zone + 1;
    EXPECT_EQ(z[1], -5);   // x >= 3
    EXPECT_EQ(z[3], 21);   // x <= 10
    EXPECT_EQ(z[6], RAW_INFINITY);  // y stays unbounded
    EXPECT_FALSE(dbmIsEmpty(z, 3));

    // A target in which x is never 0 cannot be reached by resetting x.
    int32_t* late = region::create(3, true);
    ASSERT_TRUE(region::constrain(late, 0, 1, -5, false));
    system->enablingZone(*s, edges, late);
    EXPECT_TRUE(dbmIsEmpty(late + 1, 3));

    // The state itself is only read.
    EXPECT_TRUE(s->equals(*before));
    // The update of move writes 9 into integer 0, so a 1 here shows that it was not run on s.
    EXPECT_EQ(s->getIntegers()[0], 1);
    region::free(zone);
    region::free(late);
}

TEST_F(ClockSystemTest, RecorderCollectsWithoutTouchingTheState) {
    GlobalState* s = system->initialState();
    RegionRecorder recorder(*s);
    EXPECT_EQ(recorder.getGlobalState(), nullptr);
    EXPECT_EQ(recorder.getLocation(1), at(1, 0));
    // Guard and update go to the recorder instead of a zone: the guard leaves its triple, the
    // update its pair (clock 1, value 0), and the 9 lands in the recorder's own copy of the
    // integers.
    move->clockGuard->satisfies(recorder);
    move->applyUpdate(recorder);
    EXPECT_EQ(recorder.getConstraints(), (std::vector<int32_t>{0, 1, -5}));
    EXPECT_EQ(recorder.getResets(), (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(recorder.getIntegers()[0], 9);
    EXPECT_EQ(s->getIntegers()[0], 1);
}

TEST_F(SystemTest, UpdateHooksRunInOrderAppended) {
    make({1});
    std::vector<int> log;
    system->appendBeforeUpdate(new Log(log, 1));
    // A single hook is evaluated on its own. Later ones are joined by comma expressions, so three
    // hooks make two commas and the value is that of the last. This evaluation logs a 1, which is
    // why the log is cleared below.
    EXPECT_EQ(system->getBeforeUpdate()->evaluate(*system->initialState()), 1);
    system->appendBeforeUpdate(new Log(log, 2));
    system->appendBeforeUpdate(new Log(log, 3));
    system->appendAfterUpdate(new Log(log, 4));
    log.clear();
    GlobalState* s = system->initialState();
    EXPECT_EQ(system->getBeforeUpdate()->evaluate(*s), 3);
    system->getAfterUpdate()->evaluate(*s);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4}));

    struct Count : ExpressionVisitor {
        int commas = 0;
        void visitCommaExpression(CommaExpression&) override { ++commas; }
    } count;
    system->getBeforeUpdate()->accept(count);
    EXPECT_EQ(count.commas, 2);
}

TEST_F(SystemTest, DepthCounterIsRegisteredOnce) {
    VariableInfo::meta().add("m", 0, 5, 2);
    make({1});
    system->enableDepthCounter();
    system->enableDepthCounter();
    // The entry m was there before, so the counter takes index 1. A second registration would make
    // three entries, and a second increment would leave a joined expression in the hook instead of
    // the bare IncrementMeta checked below.
    ASSERT_EQ(VariableInfo::meta().size(), 2);
    const VariableInfo::Entry& depth = VariableInfo::meta().at(1);
    EXPECT_EQ(depth.name, "#depth");
    EXPECT_EQ(depth.lower, 0);
    EXPECT_EQ(depth.upper, 0x7FFFFFFF);
    EXPECT_EQ(depth.initial, 0);
    ASSERT_NE(dynamic_cast<IncrementMeta*>(system->getAfterUpdate().get()), nullptr);

    system->prepare();
    GlobalState* s = system->initialState();
    EXPECT_EQ(s->getMetaVariables()[1], 0);
    system->getAfterUpdate()->evaluate(*s);
    system->getAfterUpdate()->evaluate(*s);
    EXPECT_EQ(s->getMetaVariables()[1], 2);
    EXPECT_EQ(s->getMetaVariables()[0], 2);
    RegionRecorder view(*s);
    system->getAfterUpdate()->evaluate(view);
    EXPECT_EQ(view.getMetaVariables()[1], 2);  // views are not counted
}

TEST_F(SystemTest, ClockCountLimit) {
    for (int clocks : {255, 256}) {
        SCOPED_TRACE(clocks);
        // Clocks add up in a process-wide table, so the second round would otherwise start from
        // 255. The table includes the reference clock: 255 entries are that one and 254 others,
        // the limit named in the message, and 256 are one too many.
        VariableInfo::resetAll();
        for (int c = 0; c < clocks; ++c) ClockInfo::addClock(numbered("x", c));
        make({1});
        if (clocks == 255) {
            system->prepare();
            GlobalState* s = system->initialState();
            EXPECT_EQ(s->getDimension(), 255u);
            continue;
        }
        try {
            system->prepare();
            FAIL() << "no RuntimeError";
        } catch (const RuntimeError& error) {
            EXPECT_STREQ(error.what(), "Cannot handle systems with more than 254 clocks");
        }
    }
}

TEST_F(SystemTest, TraversalIsPostOrder) {
    make({2, 1});
    edge(0, 0, 1);
    edge(0, 1, 0);
    struct Trail : ModelVisitor {
        std::string text;
        void visitSystem(System&) override { text += "S"; }
        // The += operators group from the right, so the space is appended to the temporary string
        // before the whole goes to text.
        void visitProcess(Process& p) override { text += numbered("P", p.getIndex()) += " "; }
        void visitLocation(ControlState& l) override { text += numbered("L", l.id); }
        void visitEdge(Edge& e) override { text += numbered("E", e.source->id); }
    } trail;
    system->accept(trail);
    // Within a process the locations come first, then the edges, printed with the id of their
    // source, then the process itself; the system closes the walk.
    EXPECT_EQ(trail.text, "L0L1E0E1P0 L2P1 S");
}

}  // namespace
