// Extrapolation: the collection rule on hand-built guards, invariants and
// properties, merge and equality, and the zones the normalisation filters make
// of states crossing the constants (expected zones worked out by hand), with
// every state handed back to its pool.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <tuple>
#include <vector>

#include "engine/normalisation.h"
#include "engine/pipeline/filter_configuration.h"
#include "engine/pipeline/keys.h"
#include "runtime/expressions.h"
#include "runtime/tctl_expressions.h"
#include "state_support.h"

namespace {

constexpr int32_t NO = NormalisationInfo::NO_BOUND;
using Triple = std::tuple<int, int, int>;  // clock i, clock j, raw bound
using Diffs = std::set<DifferenceConstraint>;

// x_i - x_j < c or <= c, c ranging over [d, e]; clock 0 stands for no clock.
ClockConstraint constraint(int i, int j, int d, int e, bool strict = false) {
    ClockConstraint k;
    k.first = sharedConstant(i);
    k.second = sharedConstant(j);
    k.bound = sharedConstant(d);
    k.strict = strict;
    if (i != 0) k.firstClocks = {i};
    if (j != 0) k.secondClocks = {j};
    k.boundRange = {d, e};
    return k;
}

base::Ref<TCTLExpression> clocks(std::initializer_list<ClockConstraint> constraints) {
    return base::Ref<TCTLExpression>(new ClockExpr(std::vector<ClockConstraint>(constraints)));
}

// Keeps what reaches the end of a pipeline and releases it afterwards.
class Collector : public pipeline::Sink<GlobalState> {
public:
    ~Collector() override { clear(); }
    bool put(GlobalState* state) override {
        states.push_back(state);
        return answer;
    }
    void clear() {
        for (GlobalState* s : states) s->release();
        states.clear();
    }
    std::vector<GlobalState*> states;
    bool answer = true;
};

class NormalisationTest : public StateTest {
public:
    // One process of two locations over `clocks` clocks (reference included).
    void model(int clockCount) { build(1, 0, 0, clockCount); }

    Edge* edge(int from, int to, base::Ref<TCTLExpression> guard = ConstantTrue::instance(),
               std::set<int32_t> resets = {}) {
        base::Ref<Edge> e(new Edge);
        e->source = location(0, from);
        e->target = location(0, to);
        e->processIndex = 0;
        e->clockGuard = std::move(guard);
        e->resetClocks = std::move(resets);
        system->getProcess(0)->addEdge(e);
        return e.get();
    }

    // A state at the given location whose zone is the closure of the bounds.
    GlobalState* state(int at, std::initializer_list<Triple> bounds) {
        GlobalState* s = system->initialState();
        s->getControl()[0] = location(0, at);
        dbmInitUnconstrained(s->getZoneMatrix(), s->getDimension());
        tighten(s->getZoneMatrix(), s->getDimension(), bounds);
        return s;
    }

    static void tighten(RawBound* dbm, uint32_t dim, std::initializer_list<Triple> bounds) {
        for (auto [i, j, c] : bounds) ASSERT_TRUE(dbmTighten(dbm, dim, uint32_t(i), uint32_t(j), c));
    }

    static std::vector<RawBound> zone(const GlobalState& s) {
        return {s.getZoneMatrix(), s.getZoneMatrix() + s.getDimension() * s.getDimension()};
    }
    std::vector<RawBound> expected(std::initializer_list<Triple> bounds) {
        const uint32_t dim = uint32_t(ClockInfo::size());
        std::vector<RawBound> m(dim * dim);
        dbmInitUnconstrained(m.data(), dim);
        tighten(m.data(), dim, bounds);
        return m;
    }

    size_t statesInUse() { return system->getPool().allocatedCount() - system->getPool().freeCount(); }

    // Wires f into a collector and hands it the system and the property info.
    template <class F>
    void setUp(F& f, Collector& out, NormalisationInfo* property = nullptr) {
        f.connect(&out);
        f.set(pipeline::keys::SYSTEM, system.get());
        if (property != nullptr) f.set(pipeline::keys::EXPRESSION_INFO, property);
        f.init();
    }
};

// ---- collection rule

struct RuleCase {
    const char* name;
    ClockConstraint k;
    std::vector<int32_t> lower, upper;
    Diffs differences;
};

TEST_F(NormalisationTest, CollectionRuleTable) {
    model(3);
    ClockConstraint indexed = constraint(1, 0, 0, 4);
    indexed.firstClocks = {1, 2};  // x[i] with i in 0..1
    const std::vector<RuleCase> cases = {
        {"upper bound", constraint(1, 0, 5, 5), {0, NO, NO}, {0, 5, NO}, {}},
        {"negative upper bound", constraint(1, 0, -2, -2), {0, NO, NO}, {0, -2, NO}, {}},
        {"lower bound", constraint(0, 1, -3, -3), {0, 3, NO}, {0, NO, NO}, {}},
        {"ranged upper, ends reversed", constraint(1, 0, 7, 2, true), {0, NO, NO}, {0, 7, NO}, {}},
        {"ranged lower", constraint(0, 2, -4, -1), {0, NO, 4}, {0, NO, NO}, {}},
        {"indexed clock", indexed, {0, NO, NO}, {0, 4, 4}, {}},
        {"difference 1..3, no negation", constraint(1, 2, 1, 3), {0, 3, NO}, {0, 3, NO},
         {{1, 2, 3}, {1, 2, 5}, {1, 2, 7}}},
        {"strict difference -1..1 and negations", constraint(1, 2, -1, 1, true), {0, 1, 1}, {0, 1, 1},
         {{1, 2, -2}, {1, 2, 0}, {1, 2, 2}, {2, 1, 3}, {2, 1, 1}, {2, 1, -1}}},
        {"difference with only negative constants", constraint(2, 1, -3, -2), {0, 3, NO}, {0, 3, NO},
         {{1, 2, 6}, {1, 2, 4}}},
        {"difference range reversed: bounds only", constraint(1, 2, 3, 1), {0, 3, NO}, {0, 3, NO}, {}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        NormalisationInfo info(3);
        clocks({c.k})->accept(info);
        EXPECT_EQ(info.lowerBounds, c.lower);
        EXPECT_EQ(info.upperBounds, c.upper);
        EXPECT_EQ(info.differences, c.differences);
    }
}

TEST_F(NormalisationTest, ConstantsOutsideRawBoundsAndForeignClocksAreHarmless) {
    model(3);
    NormalisationInfo info(3);
    ClockConstraint huge = constraint(1, 0, 0x7FFFFFFF, INT32_MIN);
    ClockConstraint reference = constraint(1, 0, 9, 9);
    reference.firstClocks = {0, -1, 300};
    clocks({huge, constraint(0, 2, INT32_MIN, INT32_MIN), reference})->accept(info);
    EXPECT_EQ(info.lowerBounds, (std::vector<int32_t>{0, NO, 0x3FFFFFFE}));
    EXPECT_EQ(info.upperBounds, (std::vector<int32_t>{0, 0x3FFFFFFE, NO}));
}

TEST_F(NormalisationTest, SystemAndPropertyContributeTheirClockConstraints) {
    model(4);
    location(0, 0)->invariant = clocks({constraint(1, 0, 5, 5)});
    // A guard of two conjuncts and an update that is walked but counts for nothing.
    Edge* e = edge(0, 1, clocks({constraint(0, 2, -3, -3), constraint(2, 3, 1, 1)}));
    e->update = base::Ref<Expression>(new Product(sharedConstant(-1), sharedConstant(40)));
    NormalisationInfo info(4);
    system->accept(info);
    EXPECT_EQ(info.lowerBounds, (std::vector<int32_t>{0, NO, 3, NO}));
    EXPECT_EQ(info.upperBounds, (std::vector<int32_t>{0, 5, 1, NO}));
    EXPECT_EQ(info.differences, (Diffs{{2, 3, 3}}));

    // A property reaches its clock constraints through conjunctions and
    // disjunctions; discrete tests count for nothing.
    base::Ref<TCTLExpression> adaptor(new TCTLExpressionAdaptor(sharedConstant(1)));
    AndExpr property(base::Ref<TCTLExpression>(new OrExpr(adaptor, clocks({constraint(3, 0, 8, 8)}))),
                     clocks({constraint(0, 1, -7, -7)}));
    property.accept(info);
    EXPECT_EQ(info.lowerBounds, (std::vector<int32_t>{0, 7, 3, NO}));
    EXPECT_EQ(info.upperBounds, (std::vector<int32_t>{0, 5, 1, 8}));
}

TEST_F(NormalisationTest, MergeAndEquality) {
    model(3);
    NormalisationInfo a(3), b(4);
    clocks({constraint(1, 0, 5, 5), constraint(1, 2, 0, 0)})->accept(a);
    clocks({constraint(1, 0, 2, 2), constraint(0, 3, -6, -6), constraint(2, 1, 4, 4)})->accept(b);
    NormalisationInfo ab = a, ba = b;
    ab.merge(b);
    ba.merge(a);
    EXPECT_EQ(ab.lowerBounds, (std::vector<int32_t>{0, 0, 4, 6}));
    EXPECT_EQ(ab.upperBounds, (std::vector<int32_t>{0, 5, 4, NO}));
    EXPECT_EQ(ab.differences, (Diffs{{1, 2, 1}, {2, 1, 0}, {2, 1, 9}}));
    EXPECT_TRUE(ab == ba);
    NormalisationInfo again = ab;
    again.merge(b);
    EXPECT_TRUE(again == ab);  // idempotent

    NormalisationInfo lower = ab, upper = ab, diffs = ab;
    lower.lowerBounds[3] = 7;
    upper.upperBounds[3] = 0;
    diffs.differences.insert({3, 1, 1});
    for (const NormalisationInfo* other : {&lower, &upper, &diffs}) EXPECT_FALSE(*other == ab);
    EXPECT_FALSE(NormalisationInfo(3) == NormalisationInfo(4));
}

// ---- NormalisationFilter: active clocks, splits, global constants

TEST_F(NormalisationTest, NoComparisonsLeavesOnlyLowerBoundsZero) {
    model(3);
    NormalisationFilter f;
    Collector out;
    setUp(f, out);
    EXPECT_TRUE(f.put(state(0, {{0, 1, -5}, {1, 0, 11}, {0, 2, -1}, {2, 0, 5}, {1, 2, 7}})));
    ASSERT_EQ(out.states.size(), 1u);
    EXPECT_EQ(zone(*out.states[0]), expected({}));
}

TEST_F(NormalisationTest, GlobalConstantsWidenTheZone) {
    model(3);
    edge(0, 1, clocks({constraint(1, 0, 4, 4), constraint(0, 2, -2, -2)}));  // x1 <= 4, x2 >= 2
    edge(1, 0);
    NormalisationFilter f;
    Collector out;
    setUp(f, out);
    // x1 in [5, 7], x2 in [1, 3]: x1 beyond 4 keeps only x1 > 4, x2 loses its
    // upper bound 3 > 2, the difference x2 - x1 <= -2 stays (within the constants).
    f.put(state(0, {{0, 1, -9}, {1, 0, 15}, {0, 2, -1}, {2, 0, 7}}));
    ASSERT_EQ(out.states.size(), 1u);
    EXPECT_EQ(zone(*out.states[0]), expected({{0, 1, -8}, {0, 2, -1}, {2, 1, -3}}));
}

TEST_F(NormalisationTest, ZoneStraddlingADifferenceIsSplitAndEachPieceExtrapolated) {
    model(3);
    edge(0, 1, clocks({constraint(1, 2, 2, 2)}));  // x1 - x2 <= 2: M = (0, 2, none)
    edge(1, 0);
    NormalisationFilter f;
    Collector out;
    setUp(f, out);
    // x1 in [1, 5], x2 in [0, 1].
    EXPECT_TRUE(f.put(state(0, {{0, 1, -1}, {1, 0, 11}, {2, 0, 3}})));
    ASSERT_EQ(out.states.size(), 2u);
    EXPECT_EQ(zone(*out.states[0]), expected({{0, 1, -1}, {1, 2, 5}}));   // x1 - x2 <= 2
    EXPECT_EQ(zone(*out.states[1]), expected({{0, 1, -4}, {2, 1, -4}}));  // x1 - x2 > 2
    EXPECT_EQ(statesInUse(), 2u);

    // Already on one side: no split, and the side is re-imposed after the
    // extrapolation dropped it.
    out.clear();
    // x1 in [3, 4], x2 in [2, 3], x1 - x2 <= 2: x1 > 2 and x1 - x2 <= 2 remain,
    // which implies x2 > 0.
    f.put(state(0, {{0, 1, -5}, {1, 0, 9}, {0, 2, -3}, {2, 0, 7}, {1, 2, 5}}));
    ASSERT_EQ(out.states.size(), 1u);
    EXPECT_EQ(zone(*out.states[0]), expected({{0, 1, -4}, {1, 2, 5}}));
    EXPECT_EQ(out.states[0]->getZoneMatrix()[2], 0);
}

TEST_F(NormalisationTest, SplitAnswersTrueWhenEitherPieceIsAccepted) {
    model(3);
    SplitFilter split({1, 2, 5});
    struct Second : pipeline::Sink<GlobalState> {
        int seen = 0;
        bool put(GlobalState* s) override {
            s->release();
            return ++seen == 2;
        }
    } second;
    split.connect(&second);
    EXPECT_TRUE(split.put(state(0, {{1, 0, 11}, {2, 0, 3}})));
    EXPECT_EQ(second.seen, 2);
    second.seen = 2;  // refuses both now
    EXPECT_FALSE(split.put(state(0, {{1, 0, 11}, {2, 0, 3}})));
    EXPECT_EQ(statesInUse(), 0u);
}

// L0 (x1 <= 5) --reset x1, x2--> L1 --x2 >= 3, reset x2--> L0; x3 is never compared.
TEST_F(NormalisationTest, ActiveClockReductionReleasesInactiveClocks) {
    model(4);
    location(0, 0)->invariant = clocks({constraint(1, 0, 5, 5)});
    edge(0, 1, ConstantTrue::instance(), {1, 2});
    edge(1, 0, clocks({constraint(0, 2, -3, -3)}), {2});
    const std::initializer_list<Triple> equalUpTo2 = {{1, 0, 5}, {1, 2, 1}, {2, 1, 1}, {1, 3, 1}, {3, 1, 1}};

    ActiveClockReductionFilter f;
    Collector out;
    setUp(f, out);
    f.put(state(0, equalUpTo2));  // x1 = x2 = x3 in [0, 2]
    f.put(state(1, equalUpTo2));
    ASSERT_EQ(out.states.size(), 2u);
    EXPECT_EQ(zone(*out.states[0]), expected({{1, 0, 5}}));  // L0: only x1
    EXPECT_EQ(zone(*out.states[1]), expected({{1, 0, 5}, {1, 2, 1}, {2, 1, 1}}));  // L1: x1 from L0, x2

    // A property clock and the hidden time clock stay everywhere.
    NormalisationInfo property(4);
    clocks({constraint(3, 0, 1, 1)})->accept(property);
    ActiveClockReductionFilter withProperty;
    Collector out2;
    setUp(withProperty, out2, &property);
    GlobalState::setTimeClock(2);
    withProperty.put(state(0, equalUpTo2));
    ASSERT_EQ(out2.states.size(), 1u);
    EXPECT_EQ(zone(*out2.states[0]), expected(equalUpTo2));
}

// ---- per-location constants

// L0 (x2 <= 3) --reset x1--> L1 --x1 >= 10--> L0: x1 is compared only after
// L1, and L0, resetting x1 on its only edge, inherits nothing of it.
class LocalTest : public NormalisationTest {
public:
    void SetUp() override {
        model(3);
        location(0, 0)->invariant = clocks({constraint(2, 0, 3, 3)});
        edge(0, 1, ConstantTrue::instance(), {1});
        edge(1, 0, clocks({constraint(0, 1, -10, -10)}));
    }
    // x1 in [12, 15], x2 in [1, 3].
    GlobalState* crossing(int at) { return state(at, {{0, 1, -23}, {1, 0, 31}, {0, 2, -1}, {2, 0, 7}}); }
};

TEST_F(LocalTest, MaximalConstantsPerLocation) {
    LocalNormalisationFilter f;
    Collector out;
    setUp(f, out);
    f.put(crossing(0));
    f.put(crossing(1));
    ASSERT_EQ(out.states.size(), 2u);
    EXPECT_EQ(zone(*out.states[0]), expected({{0, 2, -1}, {2, 0, 7}}));              // x1 free
    EXPECT_EQ(zone(*out.states[1]), expected({{0, 1, -20}, {0, 2, -1}, {2, 0, 7}}));  // x1 > 10
}

TEST_F(LocalTest, PropertyConstantsCountInEveryLocation) {
    NormalisationInfo property(3);
    clocks({constraint(1, 0, 20, 20)})->accept(property);
    LocalNormalisationFilter f;
    Collector out;
    setUp(f, out, &property);
    // x1 <= 20 now matters in L0 too: nothing in the zone exceeds a constant.
    f.put(crossing(0));
    ASSERT_EQ(out.states.size(), 1u);
    GlobalState* untouched = crossing(0);
    EXPECT_EQ(zone(*out.states[0]), zone(*untouched));
    untouched->release();
}

TEST_F(NormalisationTest, LowerAndUpperConstantsPerLocation) {
    model(3);
    edge(0, 0, clocks({constraint(0, 1, -4, -4), constraint(2, 0, 6, 6)}));  // L = (0, 4, -), U = (0, -, 6)
    LULocalNormalisationFilter f;
    Collector out;
    setUp(f, out);
    // x1 in [2, 5], x2 in [7, 9]: x1 <= 5 exceeds L1 = 4, x1 - x2 goes as x2 > U2,
    // x2 has no lower constant, x1's lower bound has no upper constant.
    f.put(state(0, {{0, 1, -3}, {1, 0, 11}, {0, 2, -13}, {2, 0, 19}}));
    ASSERT_EQ(out.states.size(), 1u);
    EXPECT_EQ(zone(*out.states[0]), expected({{0, 2, -12}}));
}

// ---- registry and ownership

TEST_F(NormalisationTest, RegisteredNamesMakeTheFilters) {
    registerNormalisationFilters();
    FilterConfiguration configuration;
    auto made = [&](const char* name) { return std::unique_ptr<pipeline::Connectable>(configuration.create(name)); };
    EXPECT_NE(dynamic_cast<NormalisationFilter*>(made("normalisation-filter").get()), nullptr);
    EXPECT_NE(dynamic_cast<NormalisationFilter*>(made("difference-normalisation-filter").get()), nullptr);
    EXPECT_NE(dynamic_cast<LocalNormalisationFilter*>(made("local-normalisation-filter").get()), nullptr);
    EXPECT_NE(dynamic_cast<LULocalNormalisationFilter*>(made("lu-local-normalisation-filter").get()), nullptr);
    configuration.alias("normalisation-filter", "lu-local-normalisation-filter");
    EXPECT_NE(dynamic_cast<LULocalNormalisationFilter*>(made("normalisation-filter").get()), nullptr);
}

TEST_F(NormalisationTest, EveryStateIsPassedOnAndOwnedOnceWhateverTheAnswer) {
    model(3);
    edge(0, 1, clocks({constraint(1, 2, -1, 1)}));
    edge(1, 0, clocks({constraint(1, 0, 3, 3)}), {2});
    NormalisationFilter global;
    LocalNormalisationFilter local;
    LULocalNormalisationFilter lu;
    for (bool answer : {true, false}) {
        for (pipeline::AbstractFilter<GlobalState, GlobalState>* f :
             std::initializer_list<pipeline::AbstractFilter<GlobalState, GlobalState>*>{&global, &local, &lu}) {
            Collector out;
            out.answer = answer;
            setUp(*f, out);
            f->init();  // a second init rebuilds
            for (int c = 0; c < 6; ++c) {
                EXPECT_EQ(f->put(state(c % 2, {{1, 0, 2 * c + 1}})), answer);
                EXPECT_EQ(statesInUse(), out.states.size());
            }
            EXPECT_GE(out.states.size(), 6u);
            for (GlobalState* s : out.states) EXPECT_FALSE(dbmIsEmpty(s->getZoneMatrix(), s->getDimension()));
        }
    }
    EXPECT_EQ(statesInUse(), 0u);
}

}  // namespace
