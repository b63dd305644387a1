// Deciding reachability and safety properties: verdicts under every order
// and representation, counterexamples that replay to a goal as real runs,
// trace options, continuing a search, and the query filter.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/pipeline/keys.h"
#include "engine/statistics.h"
#include "runtime/system.h"
#include "runtime/tctl_expressions.h"
#include "verifier/reachability.h"
#include "verifier/replay.h"
#include "verify_support.h"

namespace {

// A waits at most 5 and leaves after 3, so C (x < 2 after that) is out of
// reach; D is reachable only through a synchronisation with Q.
const char* const WAITING = R"(
clock x; int n; chan go;
process P() {
  state A { x <= 5 }, B, C, D;
  init A;
  trans A -> B { guard x >= 3; assign n = 1; },
        B -> C { guard x < 2; },
        B -> D { sync go!; assign n = n + 1; };
}
process Q() {
  state I, J;
  init I;
  trans I -> J { guard n == 1; sync go?; };
}
system P, Q;
)";

// Three routes to G: through D (first in depth-first order, 3 steps, 9 time
// units), through B (2 steps, 7 units) and through C (4 steps, 1 unit).
const char* const ROUTES = R"(
clock x;
process P() {
  state A, B, C, D, E, F, H, G;
  init A;
  trans A -> B {}, A -> C {}, A -> D {},
        D -> E {}, E -> G { guard x >= 9; },
        B -> G { guard x >= 7; },
        C -> F {}, F -> H {}, H -> G { guard x >= 1; };
}
system P;
)";

// A chain without loops: aggressive reduction keeps none of B, C, D stored.
const char* const CHAIN = R"(
int n;
process P() {
  state A, B, C, D;
  init A;
  trans A -> B { assign n = 1; }, B -> C { assign n = 2; }, C -> D { assign n = 3; };
}
system P;
)";

// x == y throughout, and Q's invariant stops time at y == 5, so P can
// always leave A (x <= 5). Lower/upper widening forgets x <= y at A and sees
// a deadlocked valuation there that no run reaches. %s is B's way on: with a
// loop nothing deadlocks, without one B deadlocks once y == 5.
const char* const TIMED_EXIT = R"(
clock x, y;
process P() {
  state A, B;
  init A;
  trans A -> B { guard x <= 5; }%s;
}
process Q() {
  state C { y <= 5 };
  init C;
  trans C -> C { guard y > 5; };
}
system P, Q;
)";

std::string timedExit(const char* onward) {
    char text[512];
    std::snprintf(text, sizeof text, TIMED_EXIT, onward);
    return text;
}

CheckerOptions optionsOf(int representation, int order, int trace = 0) {
    CheckerOptions options;
    options.representation = representation;
    options.order = order;
    options.trace = trace;
    return options;
}

struct Verification {
    int status;
    base::Ref<Trace> prefix;
    base::Ref<Trace> loop;
};

Verification check(ModelChecker& checker, LoadedModel& model, const std::string& query) {
    TestJob job(checker, readQuery(model.system, query));
    checker.verify(&job);
    EXPECT_EQ(job.statuses.front(), AbstractJob::RUNNING);
    EXPECT_EQ(job.statuses.size(), 2u);
    return {job.status(), job.prefix, job.loop};
}

std::vector<std::string> targets(Trace& trace) {
    std::vector<std::string> names;
    for (trace.reset(); !trace.atEnd(); trace.next()) {
        std::string step;
        for (ConstEdgeArray e = trace.current(); *e != nullptr; ++e) {
            if (!step.empty()) step += '+';
            step += (*e)->target->name;
        }
        names.push_back(step);
    }
    return names;
}

// Every step of the replayed run is enabled in the state before it: the
// edges leave the current locations, their guards hold and their clock
// guards leave some valuation, the channels match, the others stay put.
void expectRealRun(Path* first, int steps) {
    int count = 0;
    for (Path* step = first; step->next != nullptr; step = step->next, ++count) {
        GlobalState* before = step->state;
        GlobalState* after = step->next->state;
        ConstEdgeArray edges = step->next->edges;
        ASSERT_GT(edgeCount(edges), 0u);
        GlobalState* probe = before->clone();
        std::vector<bool> moved(size_t(before->getProcessCount()), false);
        for (ConstEdgeArray e = edges; *e != nullptr; ++e) {
            Edge& edge = const_cast<Edge&>(**e);  // evaluation does not change the edge
            EXPECT_EQ(before->getControl()[edge.processIndex], edge.source) << "step " << count;
            EXPECT_TRUE(edge.guardHolds(*probe)) << "step " << count;
            EXPECT_TRUE(edge.applyClockGuard(*probe)) << "step " << count;
            EXPECT_EQ(after->getControl()[edge.processIndex], edge.target) << "step " << count;
            moved[size_t(edge.processIndex)] = true;
        }
        probe->release();
        if (edgeCount(edges) == 2) {
            EXPECT_EQ(const_cast<Edge*>(edges[0])->syncValue(*before), -const_cast<Edge*>(edges[1])->syncValue(*before));
        }
        for (int32_t p = 0; p < before->getProcessCount(); ++p) {
            if (!moved[size_t(p)]) {
                EXPECT_EQ(before->getControl()[p], after->getControl()[p]);
            }
        }
    }
    EXPECT_EQ(count, steps);
}

// Replays the trace from the checker's start state to a state satisfying goal.
void expectReplaysTo(ModelChecker& checker, LoadedModel& model, Trace& trace, const std::string& goal) {
    base::Ref<TCTLExpression> target = checker.compilerContext()->translate(readQuery(model.system, "E<> " + goal).second);
    base::Ref<Path> last = replay(checker.configuration(), checker.startState(), trace, target.get());
    ASSERT_TRUE(last) << goal;
    expectRealRun(link(last.get()), trace.length());
    StateList end{last->state->clone()};
    target->restrict(end);
    ASSERT_EQ(end.size(), 1u);
    end.front()->release();
}

TEST(Reachability, VerdictsUnderEveryOrderAndExactRepresentation) {
    LoadedModel model(WAITING);
    struct Case {
        const char* query;
        int status;
    };
    const Case cases[] = {
        {"E<> P.B", AbstractJob::SATISFIED},
        {"E<> P.C", AbstractJob::NOT_SATISFIED},
        {"E<> P.D && Q.J && n == 2", AbstractJob::SATISFIED},
        {"E<> P.B && x > 100", AbstractJob::SATISFIED},
        {"E<> P.A && x > 5", AbstractJob::NOT_SATISFIED},
        {"E<> P.B && x < 3", AbstractJob::NOT_SATISFIED},
        {"A[] not P.C", AbstractJob::SATISFIED},
        {"A[] n <= 2", AbstractJob::SATISFIED},
        {"A[] P.A imply x <= 5", AbstractJob::SATISFIED},
        {"A[] n == 0", AbstractJob::NOT_SATISFIED},
        {"A[] not P.D", AbstractJob::NOT_SATISFIED},
    };
    for (int representation : {0, 1})
        for (int order : {0, 1, 2}) {
            base::Ref<ModelChecker> checker(new ModelChecker(&model.system, optionsOf(representation, order)));
            for (const Case& c : cases)
                EXPECT_EQ(check(*checker, model, c.query).status, c.status)
                    << c.query << " representation " << representation << " order " << order;
        }
}

// A first search under lower/upper widening may only prove a deadlock absent
// or a leads-to property true: what it finds is decided again exactly, and
// the figures reported are those of the search that decided.
TEST(Reachability, WideningFirstSearchesKeepTheExactVerdicts) {
    LoadedModel looping(timedExit(", B -> B {}"));
    LoadedModel stuck(timedExit(""));
    struct Case {
        LoadedModel* model;
        const char* query;
        int status;
    };
    const Case cases[] = {
        {&looping, "A[] not deadlock", AbstractJob::SATISFIED},
        {&looping, "E<> deadlock", AbstractJob::NOT_SATISFIED},
        {&looping, "E<> deadlock || P.B && x >= 5", AbstractJob::SATISFIED},
        {&stuck, "A[] not deadlock", AbstractJob::NOT_SATISFIED},
        {&stuck, "E<> deadlock && P.B && y == 5", AbstractJob::SATISFIED},
        {&stuck, "E<> deadlock && P.A", AbstractJob::NOT_SATISFIED},
        {&stuck, "A[] deadlock imply P.B", AbstractJob::SATISFIED},
        // The widened zones at A seem to deadlock; no run stays in A.
        {&looping, "P.A --> P.B", AbstractJob::SATISFIED},
        {&stuck, "P.A --> P.B", AbstractJob::SATISFIED},
        {&looping, "P.A --> y > 5", AbstractJob::NOT_SATISFIED},
        {&stuck, "P.A && x < 1 --> P.B && y == 5", AbstractJob::NOT_SATISFIED},
        // The same artefact looks like a run that stays in A.
        {&looping, "E[] P.A", AbstractJob::NOT_SATISFIED},
        {&looping, "A<> P.B", AbstractJob::SATISFIED},
        {&stuck, "E[] P.A || P.B", AbstractJob::SATISFIED},
        // Liveness with the deadlock keyword keeps the exact search: widened,
        // this one missed the loop at B.
        {&looping, "P.A --> deadlock", AbstractJob::NOT_SATISFIED},
        {&looping, "E[] not deadlock", AbstractJob::SATISFIED},
        {&stuck, "A<> deadlock", AbstractJob::SATISFIED},
    };
    for (int representation : {0, 1})
        for (int order : {0, 1, 2})
            for (const Case& c : cases) {
                base::Ref<ModelChecker> checker(new ModelChecker(&c.model->system, optionsOf(representation, order, 1)));
                base::Ref<StatisticsCollector> figures(new StatisticsCollector());
                TestJob job(*checker, readQuery(c.model->system, c.query));
                job.collector = figures.get();
                checker->verify(&job);
                EXPECT_EQ(job.status(), c.status) << c.query << " representation " << representation << " order " << order;
                // Read through the collector: providers of a dropped search would be gone.
                int stored = 0;
                for (const StatisticsCollector::Entry& e : figures->entries())
                    if (e.name == "Size" || e.name == "Stored") stored += e.provider->statistic(e.id);
                EXPECT_GT(stored, 0) << c.query;
                if (c.status == AbstractJob::SATISFIED && c.query[0] == 'E') {
                    ASSERT_TRUE(job.prefix) << c.query;
                    expectReplaysTo(*checker, *c.model, *job.prefix, std::string(c.query).substr(4));
                }
            }
}

TEST(Reachability, CounterexamplesReplayAsRealRuns) {
    LoadedModel model(WAITING);
    for (int order : {0, 1, 2}) {
        base::Ref<ModelChecker> checker(new ModelChecker(&model.system, optionsOf(1, order, 1)));
        Verification v = check(*checker, model, "A[] not (P.D && Q.J)");
        ASSERT_EQ(v.status, AbstractJob::NOT_SATISFIED);
        ASSERT_TRUE(v.prefix);
        EXPECT_EQ(targets(*v.prefix), (std::vector<std::string>{"B", "D+J"}));
        EXPECT_EQ(v.loop->length(), 0);
        expectReplaysTo(*checker, model, *v.prefix, "P.D && Q.J && n == 2");

        Verification reach = check(*checker, model, "E<> P.B && x > 4");
        ASSERT_EQ(reach.status, AbstractJob::SATISFIED);
        expectReplaysTo(*checker, model, *reach.prefix, "P.B && x > 4");
        // A property that holds has no trace.
        EXPECT_FALSE(check(*checker, model, "A[] n <= 2").prefix);
    }
    // Without the trace option nothing is recorded.
    base::Ref<ModelChecker> plain(new ModelChecker(&model.system, optionsOf(1, 0)));
    Verification v = check(*plain, model, "E<> P.D");
    EXPECT_EQ(v.status, AbstractJob::SATISFIED);
    EXPECT_FALSE(v.prefix);
    EXPECT_FALSE(plain->traceStore());
}

// The successor computation trusts its edges, so the replay must itself
// refuse a step that the state it starts from does not enable: a client's
// start state may be anywhere.
TEST(Reachability, ReplayFollowsOnlyTransitionsEnabledOnTheWay) {
    LoadedModel model(WAITING);
    base::Ref<ModelChecker> checker(new ModelChecker(&model.system, optionsOf(1, 0, 1)));
    Verification v = check(*checker, model, "E<> P.D && Q.J");
    ASSERT_TRUE(v.prefix);
    ASSERT_EQ(targets(*v.prefix), (std::vector<std::string>{"B", "D+J"}));
    v.prefix->reset();
    ConstEdgeArray toB = v.prefix->current();
    v.prefix->next();
    ConstEdgeArray handshake = v.prefix->current();
    base::Ref<MTSTrace> last(new MTSTrace());
    last->prepend(handshake);

    GlobalState* atB = checker->startState()->clone();
    atB->getControl()[toB[0]->processIndex] = toB[0]->target;
    // P is past the source of the first edge.
    EXPECT_FALSE(replay(checker->configuration(), atB, *v.prefix));
    // Q's guard n == 1 does not hold yet, then it does.
    atB->getIntegers()[0] = 0;
    EXPECT_FALSE(replay(checker->configuration(), atB, *last));
    atB->getIntegers()[0] = 1;
    base::Ref<Path> run = replay(checker->configuration(), atB, *last);
    ASSERT_TRUE(run);
    expectRealRun(link(run.get()), 1);
    atB->release();
}

TEST(Reachability, SomeShortestAndFastestTraces) {
    LoadedModel model(ROUTES);
    struct Case {
        int trace;
        int order;
        std::vector<std::string> route;
    };
    const Case cases[] = {
        {1, 1, {"D", "E", "G"}},  // the first found, depth first
        {2, 1, {"B", "G"}},
        {2, 0, {"B", "G"}},
        {3, 1, {"C", "F", "H", "G"}},
        {3, 0, {"C", "F", "H", "G"}},
    };
    for (const Case& c : cases) {
        base::Ref<ModelChecker> checker(new ModelChecker(&model.system, optionsOf(1, c.order, c.trace)));
        Verification v = check(*checker, model, "E<> P.G");
        ASSERT_EQ(v.status, AbstractJob::SATISFIED);
        ASSERT_TRUE(v.prefix);
        EXPECT_EQ(targets(*v.prefix), c.route) << "trace " << c.trace << " order " << c.order;
        expectReplaysTo(*checker, model, *v.prefix, "P.G");
    }
}

TEST(Reachability, ApproximationsAnswerMaybe) {
    LoadedModel model(WAITING);
    base::Ref<ModelChecker> over(new ModelChecker(&model.system, optionsOf(3, 0, 1)));
    Verification found = check(*over, model, "E<> P.D");
    EXPECT_EQ(found.status, AbstractJob::MAYBE_SATISFIED);
    EXPECT_FALSE(found.prefix);
    EXPECT_EQ(check(*over, model, "E<> P.C").status, AbstractJob::NOT_SATISFIED);
    EXPECT_EQ(check(*over, model, "A[] not P.C").status, AbstractJob::SATISFIED);
    EXPECT_EQ(check(*over, model, "A[] not P.D").status, AbstractJob::MAYBE_SATISFIED);
    over = nullptr;

    base::Ref<ModelChecker> under(new ModelChecker(&model.system, optionsOf(2, 1, 1)));
    EXPECT_EQ(check(*under, model, "E<> P.C").status, AbstractJob::MAYBE_SATISFIED);
    Verification reached = check(*under, model, "E<> P.D");
    EXPECT_EQ(reached.status, AbstractJob::SATISFIED);
    ASSERT_TRUE(reached.prefix);
    expectReplaysTo(*under, model, *reached.prefix, "P.D");
    EXPECT_EQ(check(*under, model, "A[] not P.D").status, AbstractJob::NOT_SATISFIED);
    EXPECT_EQ(check(*under, model, "A[] not P.C").status, AbstractJob::MAYBE_SATISFIED);
}

TEST(Reachability, SearchStopsAtAStartStateThatSatisfies) {
    LoadedModel model(WAITING);
    base::Ref<ModelChecker> checker(new ModelChecker(&model.system, optionsOf(1, 0, 1)));
    Verification v = check(*checker, model, "E<> P.A && n == 0");
    EXPECT_EQ(v.status, AbstractJob::SATISFIED);
    ASSERT_TRUE(v.prefix);
    EXPECT_EQ(v.prefix->length(), 0);
    PassedWaitingList* list = checker->reachability()->list();
    EXPECT_EQ(list->storedCount(), 1);
    EXPECT_EQ(list->waitingCount(), 1);  // never expanded
    expectReplaysTo(*checker, model, *v.prefix, "P.A");
}

TEST(Reachability, ReuseContinuesTheList) {
    LoadedModel model(WAITING);
    CheckerOptions options = optionsOf(1, 0, 1);
    options.reuse = 1;
    base::Ref<ModelChecker> checker(new ModelChecker(&model.system, options));
    EXPECT_EQ(check(*checker, model, "E<> P.B").status, AbstractJob::SATISFIED);
    ReachabilityFilter* search = checker->reachability();
    EXPECT_FALSE(checker->resumed());
    const int waiting = search->list()->waitingCount();
    EXPECT_GT(waiting, 0);

    Verification v = check(*checker, model, "A[] not P.D");
    EXPECT_TRUE(checker->resumed());
    EXPECT_EQ(checker->reachability(), search);
    EXPECT_EQ(v.status, AbstractJob::NOT_SATISFIED);
    expectReplaysTo(*checker, model, *v.prefix, "P.D");
    // States found by the first query are found again from the list.
    Verification again = check(*checker, model, "E<> P.B && n == 1");
    EXPECT_TRUE(checker->resumed());
    EXPECT_EQ(again.status, AbstractJob::SATISFIED);
    expectReplaysTo(*checker, model, *again.prefix, "P.B");
    EXPECT_EQ(check(*checker, model, "E<> P.C").status, AbstractJob::NOT_SATISFIED);
    EXPECT_TRUE(checker->resumed());

    // A query with other clock constants starts afresh.
    EXPECT_EQ(check(*checker, model, "E<> P.B && x > 7").status, AbstractJob::SATISFIED);
    EXPECT_FALSE(checker->resumed());

    // A different start state starts afresh.
    GlobalState* moved = checker->startState()->clone();
    moved->getIntegers()[0] = 1;
    TestJob job(*checker, readQuery(model.system, "E<> P.A && n == 1"));
    job.startFrom(moved);
    checker->verify(&job);
    EXPECT_FALSE(checker->resumed());
    EXPECT_EQ(job.status(), AbstractJob::SATISFIED);
    moved->release();
}

// A search its job broke off has half-filled lists: the next query, even
// one that could continue it, searches afresh, and answers right.
TEST(Reachability, BrokenOffSearchIsNeverContinued) {
    LoadedModel model(WAITING);
    CheckerOptions options = optionsOf(1, 0, 1);
    options.reuse = 1;
    options.progress = 1;
    base::Ref<ModelChecker> checker(new ModelChecker(&model.system, options));
    EXPECT_EQ(check(*checker, model, "E<> P.B").status, AbstractJob::SATISFIED);
    TestJob broken(*checker, readQuery(model.system, "A[] not P.D"));
    broken.stopAt = 1;
    EXPECT_THROW(checker->verify(&broken), std::runtime_error);
    EXPECT_GT(broken.explored, 0);

    Verification v = check(*checker, model, "A[] not P.D");
    EXPECT_FALSE(checker->resumed());
    EXPECT_EQ(v.status, AbstractJob::NOT_SATISFIED);
    expectReplaysTo(*checker, model, *v.prefix, "P.D");
    // Once afresh, continuing works again.
    EXPECT_EQ(check(*checker, model, "E<> P.C").status, AbstractJob::NOT_SATISFIED);
    EXPECT_TRUE(checker->resumed());
}

// With progress asked for, every search tells the job of each transition it
// follows, the liveness searches too; without, none does.
TEST(Reachability, ProgressReachesTheJobOnlyWhenAsked) {
    LoadedModel model(WAITING);
    for (const char* query : {"E<> P.D", "A<> P.D", "E[] P.A", "P.B --> P.D"}) {
        for (const uint8_t progress : {0, 1}) {
            CheckerOptions options;
            options.progress = progress;
            base::Ref<ModelChecker> checker(new ModelChecker(&model.system, options));
            TestJob job(*checker, readQuery(model.system, query));
            checker->verify(&job);
            if (progress != 0) EXPECT_GT(job.explored, 0) << query;
            else EXPECT_EQ(job.explored, 0) << query;
        }
    }
}

TEST(Reachability, CostsAndNoReuseNeverContinue) {
    LoadedModel model(WAITING);
    for (int trace : {2, 3}) {
        CheckerOptions options = optionsOf(1, 0, trace);
        options.reuse = 1;
        base::Ref<ModelChecker> checker(new ModelChecker(&model.system, options));
        EXPECT_EQ(check(*checker, model, "E<> P.B").status, AbstractJob::SATISFIED);
        EXPECT_EQ(check(*checker, model, "E<> P.D").status, AbstractJob::SATISFIED);
        EXPECT_FALSE(checker->resumed()) << trace;
    }
    base::Ref<ModelChecker> checker(new ModelChecker(&model.system, optionsOf(1, 0, 1)));
    check(*checker, model, "E<> P.B");
    EXPECT_EQ(check(*checker, model, "E<> P.D").status, AbstractJob::SATISFIED);
    EXPECT_FALSE(checker->resumed());
}

// States the reduction did not keep are regenerated from the stored ones
// when a later query continues the search.
TEST(Reachability, ContinuedSearchRegeneratesUnstoredStates) {
    LoadedModel model(CHAIN);
    for (int reduction : {0, 2}) {
        CheckerOptions options = optionsOf(1, 0, 1);
        options.reuse = 1;
        options.reduction = reduction;
        base::Ref<ModelChecker> checker(new ModelChecker(&model.system, options));
        EXPECT_EQ(check(*checker, model, "E<> P.D").status, AbstractJob::SATISFIED);
        EXPECT_EQ(checker->reachability()->list()->storedCount(), reduction == 2 ? 2 : 4);
        for (const char* goal : {"P.B && n == 1", "P.C && n == 2"}) {
            Verification v = check(*checker, model, std::string("E<> ") + goal);
            EXPECT_TRUE(checker->resumed());
            EXPECT_EQ(v.status, AbstractJob::SATISFIED) << goal << " reduction " << reduction;
            ASSERT_TRUE(v.prefix);
            expectReplaysTo(*checker, model, *v.prefix, goal);
        }
        EXPECT_EQ(check(*checker, model, "A[] n <= 3").status, AbstractJob::SATISFIED);
    }
}

class Recorder final : public pipeline::Sink<GlobalState> {
public:
    bool put(GlobalState* state) override {
        const RawBound* zone = state->getZoneMatrix();
        // Entry (1, 0) bounds x from above, (0, 1) from below.
        bounds.emplace_back(zone[state->getDimension()], zone[1]);
        return true;
    }
    std::vector<std::pair<RawBound, RawBound>> bounds;
};

TEST(Reachability, QueryPassesAStateOncePerSatisfiedDisjunct) {
    LoadedModel model("clock x; int n; process P() { state A; init A; } system P;");
    base::Ref<ModelChecker> checker(new ModelChecker(&model.system, CheckerOptions()));
    QueryFilter query;
    Recorder recorder;
    query.connect(&recorder);
    auto property = [&](const char* text) {
        base::Ref<TCTLExpression> e = checker->compilerContext()->translate(readQuery(model.system, text).second);
        query.set(pipeline::keys::EXPRESSION, e.get());
        recorder.bounds.clear();
        GlobalState* state = checker->initialState();
        state->delay();
        query.put(state);
    };
    property("E<> x <= 1 || x >= 4");
    const RawBound unbounded = recorder.bounds.empty() ? 0 : recorder.bounds[0].second;
    ASSERT_EQ(recorder.bounds.size(), 2u);
    EXPECT_EQ(recorder.bounds[0].first, 2 * 1 + 1);   // x <= 1
    EXPECT_EQ(recorder.bounds[1].second, -2 * 4 + 1);  // x >= 4, restricted afresh
    EXPECT_NE(recorder.bounds[1].first, 2 * 1 + 1);
    EXPECT_EQ(unbounded, 1);                          // 0 - x <= 0

    property("E<> x >= 2 && n == 1 || n == 0");
    EXPECT_EQ(recorder.bounds.size(), 1u);
    property("E<> n == 1");
    EXPECT_TRUE(recorder.bounds.empty());
    // A condition that cannot be evaluated counts as false.
    property("E<> 1 / n == 0 || x <= 2");
    ASSERT_EQ(recorder.bounds.size(), 1u);
    EXPECT_EQ(recorder.bounds[0].first, 2 * 2 + 1);
}

TEST(Reachability, RefusalsOfTheSetUp) {
    LoadedModel model("clock x, y; process P() { state A, B; init A; trans A -> B { guard x - y > 2; assign x = 3; }; } system P;");
    CheckerOptions local = optionsOf(0, 0);
    local.normalisation = 2;
    base::Ref<ModelChecker> checker(new ModelChecker(&model.system, local));
    try {
        check(*checker, model, "E<> P.B");
        ADD_FAILURE() << "local extrapolation with differences";
    } catch (const SystemException& e) {
        EXPECT_STREQ(e.what(), "Need difference extrapolation for system with difference constraints");
    }
    checker = nullptr;
    base::Ref<ModelChecker> under(new ModelChecker(&model.system, optionsOf(2, 0)));
    try {
        check(*under, model, "E<> P.B");
        ADD_FAILURE() << "under-approximation with differences and clock assignments";
    } catch (const ProtocolError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot use under-approximation", 0), 0u);
    }
    under = nullptr;

    LoadedModel plain(CHAIN);
    for (int representation : {-1, 4}) {
        base::Ref<ModelChecker> odd(new ModelChecker(&plain.system, optionsOf(representation, 0)));
        EXPECT_THROW(check(*odd, plain, "E<> P.B"), InvalidOptionsException);
    }
    base::Ref<ModelChecker> order(new ModelChecker(&plain.system, optionsOf(1, 3)));
    EXPECT_THROW(check(*order, plain, "E<> P.B"), InvalidOptionsException);
    order = nullptr;
    CheckerOptions lu = optionsOf(1, 0);
    lu.normalisation = 3;
    base::Ref<ModelChecker> liveness(new ModelChecker(&plain.system, lu));
    try {
        check(*liveness, plain, "E[] n < 3");
        ADD_FAILURE() << "LU extrapolation for a liveness property";
    } catch (const SystemException& e) {
        EXPECT_STREQ(e.what(), "Cannot use LU extrapolation for this property");
    }
    // A refused query leaves nothing to be continued by the next one.
    EXPECT_EQ(liveness->reachability(), nullptr);
    EXPECT_EQ(check(*liveness, plain, "E<> P.D").status, AbstractJob::SATISFIED);
}

}  // namespace
