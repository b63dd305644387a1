// TCTL expression objects on real states: negation, normal form, satisfaction
// and restriction of random and hand-made trees checked against a direct
// evaluation on a grid of integer and half-integer clock values; the overlap
// removal of disjunctions; printing, visiting, evaluation errors.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/exceptions.h"
#include "runtime/expressions.h"
#include "runtime/model_visitor.h"
#include "runtime/program.h"
#include "runtime/system.h"
#include "runtime/tctl_expressions.h"
#include "runtime_support.h"

namespace {

using Ref = base::Ref<TCTLExpression>;
// Matrix indices of the clocks; 0 is the reference clock, so DIM counts it too, and entry i * DIM
// + j bounds x_i - x_j.
constexpr int32_t X = 1, Y = 2, DIM = 3;
constexpr int32_t N_ID = 1;  // variable id of the integer n
constexpr int32_t GRID = 16;  // half-units 0 .. 15 per clock

// Twice the value of each clock, the reference clock first (always 0).
using Point = std::array<int32_t, DIM>;

bool inZone(const GlobalState& s, const Point& h) {
    const RawBound* m = s.getZoneMatrix();
    // A contradicted zone is marked in the first diagonal entry, so that is tested before the
    // bounds are read. For c = 5 the raw bounds are 10 (<) and 11 (<=): a difference of 5 is 10
    // half-units, which fails 10 < 10 and passes 10 < 11.
    if (m[0] < RAW_LE_ZERO) return false;
    // On half-units both x_i - x_j < c and <= c read h_i - h_j < raw bound.
    for (int i = 0; i < DIM; ++i)
        for (int j = 0; j < DIM; ++j)
            if (int64_t(h[i]) - h[j] >= m[i * DIM + j]) return false;
    return true;
}

// The meaning of a tree at one valuation, read from its data alone.
bool holds(TCTLExpression& f, GlobalState& s, const Point& h) {
    // Finds the truth value without satisfies, restrict or toDNF, so that those can be checked
    // against it. The last cast is to a reference: a node of another kind, such as a deadlock
    // expression, throws std::bad_cast instead of passing unnoticed.
    if (auto* a = dynamic_cast<AndExpr*>(&f)) return holds(*a->getLeft(), s, h) && holds(*a->getRight(), s, h);
    if (auto* o = dynamic_cast<OrExpr*>(&f)) return holds(*o->getLeft(), s, h) || holds(*o->getRight(), s, h);
    if (auto* e = dynamic_cast<TCTLExpressionAdaptor*>(&f)) return e->getExpression()->evaluate(s) != 0;
    auto& clock = dynamic_cast<ClockExpr&>(f);
    for (const ClockConstraint& k : clock.getConstraints()) {
        const int32_t i = k.first->evaluate(s), j = k.second->evaluate(s), c = k.bound->evaluate(s);
        if (int64_t(h[i]) - h[j] >= 2 * int64_t(c) + (k.strict ? 0 : 1)) return false;
    }
    return true;
}

template <class F>
void forGrid(F f) {
    // Visits 16 * 16 = 256 points, from 0 to 7.5 per clock. That reaches past the limit of 6 that
    // state() sets by default, so a zone that became too large can show up.
    for (int32_t x = 0; x < GRID; ++x)
        for (int32_t y = 0; y < GRID; ++y) f(Point{0, x, y});
}

std::string show(const Point& h) {
    std::ostringstream out;
    out << "x=" << h[X] / 2.0 << " y=" << h[Y] / 2.0;
    return out.str();
}

std::string text(const TCTLExpression& f) {
    std::ostringstream out;
    out << f;
    return out.str();
}

// Records nodes in the order accept reaches them. A clock expression carries its number of
// constraints, so "clock2" reveals a merged one.
struct Names : TCTLVisitor {
    std::vector<std::string> seen;
    void visitCDDDeadlockExpr(CDDDeadlockExpr&) override { seen.push_back("deadlock"); }
    void visitNotDeadlockExpr(NotDeadlockExpr&) override { seen.push_back("not deadlock"); }
    void visitClockExpr(ClockExpr& c) override { seen.push_back(numbered("clock", int64_t(c.getConstraints().size()))); }
    void visitAndExpr(AndExpr&) override { seen.push_back("and"); }
    void visitOrExpr(OrExpr&) override { seen.push_back("or"); }
    void visitTCTLExpressionAdaptor(TCTLExpressionAdaptor&) override { seen.push_back("expr"); }
};

// One process, an integer n, clocks x and y; states built directly.
class TCTLTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        GlobalState::resetSettings();
        VariableInfo::integers().add("n", -100, 100, 0);
        for (const char* name : {"t(0)", "x", "y"}) ClockInfo::addClock(name);
        // The second location exists so that a state can be moved to it and differ in its discrete
        // part. Variables and clocks are registered above because prepare needs them in place.
        system = new System(1, 2);
        base::Ref<Process> process(new Process(0, "P"));
        for (int l = 0; l < 2; ++l) process->addLocation(system->registerLocation(0, l, "L", false, false));
        process->setInitial(process->getLocations()[0]);
        system->setProcess(0, process);
        system->prepare();

        base::Ref<VariableTable> table(new VariableTable);
        // The byte code names n by variable id. The root is added first and so takes id 0, which
        // leaves 1, the value of N_ID, for n.
        Variable* root = table->addConstant(nullptr, {}, 0);
        table->addRegular(root, {}, 0);
        program = new Program(table);
    }
    void TearDown() override {
        system.reset();
        GlobalState::resetSettings();
        RuntimeTest::TearDown();
    }

    // States in use: those taken from the pool and not yet given back. Comparing the number before
    // and after an operation finds leaked states as well as double releases.
    size_t live() { return system->getPool().allocatedCount() - system->getPool().freeCount(); }

    // Clocks non-negative, at most 6 unless bounds given (i, j, c, strict) say more.
    GlobalState* state(int32_t n, std::vector<std::array<int32_t, 4>> bounds = {}, bool box = true) {
        GlobalState* s = system->initialState();
        s->getIntegers()[0] = n;
        dbmInitUnconstrained(s->getZoneMatrix(), DIM);
        if (box) {
            const std::array<int32_t, 4> limits[] = {{X, 0, 6, 0}, {Y, 0, 6, 0}};
            bounds.insert(bounds.begin(), std::begin(limits), std::end(limits));
        }
        // The result of constrain is ignored, so contradictory bounds yield a state with an empty
        // zone; randomState tests for that. An entry {1, 2, 3, 0} becomes the raw bound 7, x - y
        // <= 3, and with 1 in the last place 6, x - y < 3.
        for (const auto& b : bounds) {
            const int32_t triple[] = {b[0], b[1], 2 * b[2] + (b[3] ? 0 : 1)};
            s->constrain(triple, 1);
        }
        return s;
    }

    // Byte code over n: n op k, with op one of "==", "<", "+", "/".
    base::Ref<Expression> code(const std::string& op, int32_t k) {
        // Fragments are appended to one shared program and end with Halt, so an expression needs
        // only its start label. An operator other than the first three falls through to Div; with
        // k = 0 the expression then fails when evaluated, which the error test uses.
        const int32_t start = program->label();
        program->emit(1, Op::Lid, N_ID);
        program->emit(1, Op::Push, k);
        program->emit(1, op == "==" ? Op::Eq : op == "<" ? Op::Lt : op == "+" ? Op::Plus : Op::Div);
        program->emit(1, Op::Halt);
        return new ProgramExpression(program, start);
    }

    static ClockConstraint constraint(base::Ref<Expression> i, base::Ref<Expression> j,
                                      base::Ref<Expression> c, bool strict, int32_t lo, int32_t hi) {
        ClockConstraint k;
        k.first = std::move(i);
        k.second = std::move(j);
        k.bound = std::move(c);
        k.strict = strict;
        // Clocks given as constants are known statically.
        if (auto* c = dynamic_cast<Constant*>(k.first.get()); c && c->getValue() != 0) k.firstClocks = {c->getValue()};
        // The c declared here hides the parameter, which has been moved from by now. Clock 0 is
        // left out because it is only the reference, and a clock computed by byte code leaves the
        // set empty, since its index is known only on evaluation. The range lo .. hi is taken over
        // as declared, without comparing it with the bound.
        if (auto* c = dynamic_cast<Constant*>(k.second.get()); c && c->getValue() != 0) k.secondClocks = {c->getValue()};
        k.boundRange = {lo, hi};
        return k;
    }
    // x_i - x_j < c or <= c with constant clocks and bound.
    static Ref clock(int32_t i, int32_t j, int32_t c, bool strict) {
        return new ClockExpr(constraint(sharedConstant(i), sharedConstant(j), sharedConstant(c), strict, c, c));
    }
    Ref test(const std::string& op, int32_t k) { return new TCTLExpressionAdaptor(code(op, k)); }

    Ref randomAtom(std::mt19937& rng) {
        if (rng() % 2 == 0) {
            switch (rng() % 4) {
                case 0: return test("==", int32_t(rng() % 4));
                case 1: return test("<", int32_t(rng() % 4));
                case 2: return new TCTLExpressionAdaptor(sharedConstant(int32_t(rng() % 2)));
                default: return ConstantTrue::instance();
            }
        }
        auto* expr = new ClockExpr;
        const int count = 1 + int(rng() % 2);
        for (int c = 0; c < count; ++c) {
            // The offset is 1 or 2 modulo 3, so j differs from i: i = 1 gives 2 or 0.
            const int32_t i = int32_t(rng() % DIM), j = (i + 1 + int32_t(rng() % (DIM - 1))) % DIM;
            const bool strict = rng() % 2 == 0;
            if (rng() % 4 == 0) {
                const int32_t k = int32_t(rng() % 4) - 1;  // bound n + k, n in 0 .. 3
                expr->addConstraint(constraint(sharedConstant(i), sharedConstant(j), code("+", k), strict, k, k + 3));
            } else {
                const int32_t c = int32_t(rng() % 10) - 3;
                expr->addConstraint(constraint(sharedConstant(i), sharedConstant(j), sharedConstant(c), strict, c, c));
            }
        }
        return expr;
    }

    Ref randomTree(std::mt19937& rng, int depth) {
        // Depth 0 forces an atom and so ends the recursion; a deeper call may stop early as well.
        // The function conjunction can merge clock expressions into its left operand, while new
        // AndExpr keeps the two nodes apart, so both shapes occur.
        switch (depth == 0 ? 0 : rng() % 6) {
            case 0: return randomAtom(rng);
            case 1: return conjunction(randomTree(rng, depth - 1), randomTree(rng, depth - 1));
            case 2: return new AndExpr(randomTree(rng, depth - 1), randomTree(rng, depth - 1));
            case 3:
            case 4: return new OrExpr(randomTree(rng, depth - 1), randomTree(rng, depth - 1));
            default: return randomTree(rng, depth - 1)->negate();
        }
    }

    // A state with n in 0 .. 3 and up to three further random bounds.
    GlobalState* randomState(std::mt19937& rng) {
        // Draws again until the zone is not empty, since an empty one would make the comparisons
        // trivial. One draw in four adds no bounds, and the box alone is not empty, so the loop
        // finds a state soon.
        for (;;) {
            std::vector<std::array<int32_t, 4>> bounds;
            for (int b = int(rng() % 4); b > 0; --b) {
                const int32_t i = int32_t(rng() % DIM), j = (i + 1 + int32_t(rng() % (DIM - 1))) % DIM;
                bounds.push_back({i, j, int32_t(rng() % 9) - 3, int32_t(rng() % 2)});
            }
            GlobalState* s = state(int32_t(rng() % 4), bounds);
            if (s->getZoneMatrix()[0] >= RAW_LE_ZERO) return s;
            s->release();
        }
    }

    // First grid point where the union of the states differs from the
    // valuations of s for which expected holds; "" when none.
    template <class Expected>
    std::string compareUnion(GlobalState* s, const StateList& parts, Expected expected) {
        // A restriction may split or shrink zones, but variables, locations and the trace index
        // must come through unchanged.
        for (GlobalState* t : parts) {
            if (!t->equalDiscrete(*s) || t->traceIndex != s->traceIndex) return "a part changed its discrete part";
        }
        std::string error;
        forGrid([&](const Point& h) {
            bool got = false;
            for (GlobalState* t : parts) got = got || inZone(*t, h);
            // Parts may overlap without being noticed here, as only their union counts. Points
            // outside s must not appear either, so want includes s.
            const bool want = inZone(*s, h) && expected(h);
            if (error.empty() && got != want) error = show(h) + (want ? " missing" : " extra");
        });
        return error;
    }

    // A StateList holds bare pointers, so clearing it alone would not give the states back to the
    // pool.
    static void releaseAll(StateList& states) {
        for (GlobalState* t : states) t->release();
        states.clear();
    }

    // Every property checked on one tree and one state.
    void check(TCTLExpression& f, GlobalState* s, const std::string& where) {
        SCOPED_TRACE(where + std::string(": ") + text(f));
        const size_t before = live();

        // The list is changed in place, and its states may be released or replaced, hence the
        // clone; s stays as the reference for the later comparisons.
        StateList parts{s->clone()};
        f.restrict(parts);
        EXPECT_EQ(compareUnion(s, parts, [&](const Point& h) { return holds(f, *s, h); }), "");
        releaseAll(parts);

        const Ref negation = f.negate();
        std::string error;
        forGrid([&](const Point& h) {
            if (error.empty() && holds(*negation, *s, h) == holds(f, *s, h)) error = show(h);
        });
        EXPECT_EQ(error, "") << "negation is not the complement";
        parts = {s->clone()};
        negation->restrict(parts);
        EXPECT_EQ(compareUnion(s, parts, [&](const Point& h) { return !holds(f, *s, h); }), "");
        releaseAll(parts);

        // satisfies keeps only satisfying valuations, and all of them when convex.
        GlobalState* c = s->clone();
        const bool satisfied = f.satisfies(*c);
        EXPECT_TRUE(c->equalDiscrete(*s));
        error.clear();
        // Points outside the formula are an error in any case. Missing points are one only when
        // isConvex promises that a single zone can hold the result; for x <= 2 or x >= 4 satisfies
        // may keep just one half.
        forGrid([&](const Point& h) {
            const bool kept = satisfied && inZone(*c, h), want = inZone(*s, h) && holds(f, *s, h);
            if (error.empty() && kept && !want) error = show(h) + " extra";
            if (error.empty() && f.isConvex() && want && !kept) error = show(h) + " missing";
        });
        EXPECT_EQ(error, "") << "satisfies";
        c->release();

        DNF dnf;
        f.toDNF(dnf);
        StateList pieces;
        // Atoms are bare pointers into f and live only as long as it does. They narrow the same
        // clone one after the other, and after the first that fails the rest are skipped, because
        // the conjunction is lost.
        for (const auto& conj : dnf) {
            GlobalState* piece = s->clone();
            bool ok = true;
            for (TCTLExpression* atom : conj) {
                EXPECT_TRUE(dynamic_cast<AndExpr*>(atom) == nullptr && dynamic_cast<OrExpr*>(atom) == nullptr);
                ok = ok && atom->satisfies(*piece);
            }
            if (ok) pieces.push_back(piece); else piece->release();
        }
        EXPECT_EQ(compareUnion(s, pieces, [&](const Point& h) { return holds(f, *s, h); }), "")
            << "the normal form applied conjunction by conjunction";
        error.clear();
        // The same equivalence without zones: it tells a wrong normal form from a wrong satisfies
        // when the comparison above fails.
        forGrid([&](const Point& h) {
            bool any = false;
            for (const auto& conj : dnf) {
                bool all = true;
                for (TCTLExpression* atom : conj) all = all && holds(*atom, *s, h);
                any = any || all;
            }
            if (error.empty() && any != holds(f, *s, h)) error = show(h);
        });
        EXPECT_EQ(error, "") << "normal form not equivalent";
        releaseAll(pieces);

        Names names;
        f.accept(names);
        bool clocks = false;
        // Calling rfind with position 0 makes it a prefix test, which catches "clock1" as well as
        // "clock2". The answer of isClockFree must agree with what a traversal finds.
        for (const auto& n : names.seen) clocks = clocks || n.rfind("clock", 0) == 0;
        EXPECT_EQ(f.isClockFree(), !clocks);
        if (f.isClockFree()) {
            const bool value = holds(f, *s, Point{0, 0, 0});
            error.clear();
            forGrid([&](const Point& h) {
                if (error.empty() && holds(f, *s, h) != value) error = show(h);
            });
            EXPECT_EQ(error, "") << "a clock-free expression depends on clocks";
        }
        EXPECT_EQ(live(), before) << "states leaked or released twice";
    }

    base::Ref<System> system;
    base::Ref<Program> program;
};

TEST_F(TCTLTest, RandomTreesAgreeWithDirectEvaluation) {
    // A fixed seed makes the run repeatable. Depths cycle through 1 .. 4, and the three states of
    // a tree get different trace indices, so a lost index is noticed.
    std::mt19937 rng(20240614);
    for (int round = 0; round < 250; ++round) {
        const Ref f = randomTree(rng, 1 + round % 4);
        for (int k = 0; k < 3; ++k) {
            GlobalState* s = randomState(rng);
            s->traceIndex = k;
            check(*f, s, numbered("round ", round));
            s->release();
        }
        if (HasFailure()) break;
    }
}

TEST_F(TCTLTest, HandMadeTreesAgreeWithDirectEvaluation) {
    const Ref trees[] = {
        clock(X, 0, 5, false),                                            // x <= 5
        clock(0, X, -5, true),                                            // x > 5
        conjunction(clock(X, Y, 1, true), clock(Y, X, 1, true)),          // |x - y| < 1
        new OrExpr(test("==", 1), clock(X, 0, 5, true)),                  // convex
        new OrExpr(clock(X, 0, 5, true), test("==", 1)),                  // not convex
        new OrExpr(clock(X, 0, 2, false), clock(0, X, -4, false)),        // x <= 2 or x >= 4
        new AndExpr(new OrExpr(clock(X, 0, 1, true), clock(Y, 0, 1, true)),
                    new OrExpr(clock(0, X, -3, false), test("<", 2))),
        conjunction(clock(X, 0, 4, false), clock(0, Y, -2, true))->negate(),
        new AndExpr(ConstantTrue::instance(), clock(X, Y, 0, false)),
    };
    // The tests on n change with the state: n == 1 holds only for 1, n < 2 for 0 and 1, and
    // neither for 3.
    for (const Ref& f : trees)
        for (int32_t n : {0, 1, 3}) {
            GlobalState* s = state(n, {{X, Y, 3, 0}});
            check(*f, s, numbered("n = ", n));
            s->release();
        }
}

TEST_F(TCTLTest, ConjunctionMergesOnlyExactClockExpressions) {
    const Ref a = clock(X, 0, 3, false), b = conjunction(clock(Y, 0, 4, true), clock(0, X, -1, false));
    // A copy, taken before the merge, since conjunction appends to the left operand in place and
    // returns it. The right operand must keep its own two constraints.
    const auto added = dynamic_cast<ClockExpr&>(*b).getConstraints();
    ASSERT_EQ(added.size(), 2u);
    const Ref merged = conjunction(a, b);
    EXPECT_EQ(merged, a);
    const auto& ks = dynamic_cast<ClockExpr&>(*merged).getConstraints();
    ASSERT_EQ(ks.size(), 3u);
    EXPECT_EQ(ks[1].bound, added[0].bound);
    EXPECT_EQ(ks[2].bound, added[1].bound);
    EXPECT_TRUE(ks[2].firstClocks.empty());
    EXPECT_EQ(ks[2].secondClocks, std::set<int32_t>{X});
    EXPECT_EQ(dynamic_cast<ClockExpr&>(*b).getConstraints().size(), 2u);

    const Ref self = clock(X, 0, 3, false);
    // The list is appended to itself, so the merge must not walk over elements it is just adding:
    // one constraint becomes two.
    EXPECT_EQ(dynamic_cast<ClockExpr&>(*conjunction(self, self)).getConstraints().size(), 2u);

    // Merging goes by exact type. A subclass might mean more than its constraint list says, so it
    // has to be kept as a node of its own, on either side.
    struct Derived : ClockExpr {};
    const Ref mixed[][2] = {{clock(X, 0, 1, false), test("==", 1)},
                            {test("==", 1), clock(X, 0, 1, false)},
                            {clock(X, 0, 1, false), new Derived},
                            {new Derived, clock(X, 0, 1, false)},
                            {ConstantTrue::instance(), clock(X, 0, 1, false)}};
    for (const auto& pair : mixed) {
        const Ref result = conjunction(pair[0], pair[1]);
        auto* both = dynamic_cast<AndExpr*>(result.get());
        ASSERT_NE(both, nullptr);
        EXPECT_EQ(both->getLeft(), pair[0]);
        EXPECT_EQ(both->getRight(), pair[1]);
        if (auto* c = dynamic_cast<ClockExpr*>(pair[0].get())) {
            EXPECT_LE(c->getConstraints().size(), 1u);
        }
    }
}

TEST_F(TCTLTest, NegatedClockConstraintSwapsClocksAndNegatesTheBound) {
    // x <= 5 becomes 0 - x < -5, that is x > 5.
    ClockConstraint k = constraint(sharedConstant(X), sharedConstant(0), sharedConstant(5), false, 2, 7);
    // The negated expression is a temporary, so the result must not refer back to it. The declared
    // range 2 .. 7 is wider than the bound 5 to show how a range turns: negated and with its ends
    // swapped, -7 .. -2.
    const Ref negation = ClockExpr(k).negate();
    ASSERT_EQ(typeid(*negation), typeid(ClockExpr));
    const auto& ks = dynamic_cast<ClockExpr&>(*negation).getConstraints();
    ASSERT_EQ(ks.size(), 1u);
    TestState view;
    EXPECT_EQ(ks[0].first->evaluate(view), 0);
    EXPECT_EQ(ks[0].second->evaluate(view), X);
    EXPECT_EQ(ks[0].bound->evaluate(view), -5);
    EXPECT_TRUE(ks[0].strict);
    auto* product = dynamic_cast<Product*>(ks[0].bound.get());
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(dynamic_cast<Constant&>(*product->getLeft()).getValue(), -1);
    // The bound is not folded into a constant but kept as -1 times the original expression, which
    // is shared; the same form serves bounds computed from variables.
    EXPECT_EQ(product->getRight(), k.bound);
    EXPECT_TRUE(ks[0].firstClocks.empty());
    EXPECT_EQ(ks[0].secondClocks, std::set<int32_t>{X});
    EXPECT_EQ(ks[0].boundRange, (std::pair<int32_t, int32_t>{-7, -2}));

    GlobalState* s = state(0, {{X, 0, 10, 0}}, false);
    EXPECT_TRUE(negation->satisfies(*s));
    EXPECT_EQ(s->getZoneMatrix()[0 * DIM + X], -10);  // 0 - x < -5
    EXPECT_EQ(s->getZoneMatrix()[X * DIM + 0], 21);   // x <= 10
    s->release();

    // The negation of INT32_MIN does not fit into int32_t, so the upper end is capped at
    // INT32_MAX.
    k.boundRange = {INT32_MIN, 0};
    EXPECT_EQ(k.negated().boundRange, (std::pair<int32_t, int32_t>{0, INT32_MAX}));

    // Several constraints negate into a left-nested disjunction.
    const Ref three = conjunction(conjunction(clock(X, 0, 1, false), clock(Y, 0, 2, false)), clock(X, Y, 3, false));
    EXPECT_EQ(text(*three->negate()), "((clock or clock) or clock)");
    Names names;
    three->negate()->accept(names);
    // Children come before their parent, so nesting to the left shows as two clocks, an or, the
    // third clock and the outer or.
    EXPECT_EQ(names.seen, (std::vector<std::string>{"clock1", "clock1", "or", "clock1", "or"}));

    // De Morgan: a negated disjunction of clock constraints is one ClockExpr.
    const Ref either = new OrExpr(clock(X, 0, 3, true), clock(Y, 0, 2, true));
    const Ref neither = either->negate();
    ASSERT_EQ(typeid(*neither), typeid(ClockExpr));
    // The negation of x < 3 or y < 2 is x >= 3 and y >= 2, and the two merge into one node.
    EXPECT_EQ(dynamic_cast<ClockExpr&>(*neither).getConstraints().size(), 2u);
    EXPECT_EQ(typeid(*Ref(new AndExpr(test("==", 1), clock(X, 0, 1, true)))->negate()), typeid(OrExpr));
    const Ref notTest = test("==", 1)->negate();
    ASSERT_EQ(typeid(*notTest), typeid(TCTLExpressionAdaptor));
    EXPECT_NE(dynamic_cast<NotExpression*>(dynamic_cast<TCTLExpressionAdaptor&>(*notTest).getExpression().get()), nullptr);
}

TEST_F(TCTLTest, SatisfiesEncodesAllConstraintsAndEmptiesAContradictedZone) {
    // On a recording view the triples arrive in order with their raw bounds.
    TestState view;
    view.integers = {2};
    // With n = 2 the second bound is 2 - 4 = -2, non-strict, so -3 in raw form; the first is
    // strict, so 6. The declared range 0 .. 0 plays no part: satisfies goes by the evaluated
    // bound.
    const Ref f = conjunction(clock(X, Y, 3, true), new ClockExpr(constraint(sharedConstant(0), sharedConstant(X), code("+", -4), false, 0, 0)));
    EXPECT_TRUE(f->satisfies(view));
    EXPECT_EQ(view.constraints, (std::vector<int32_t>{X, Y, 6, 0, X, -3}));

    GlobalState* s = state(0, {{X, 0, 2, 0}});
    EXPECT_FALSE(clock(0, X, -4, false)->satisfies(*s));  // x >= 4 against x <= 2
    EXPECT_LT(s->getZoneMatrix()[0], RAW_LE_ZERO);
    EXPECT_FALSE(clock(X, 0, 10, false)->satisfies(*s));  // and it stays empty
    s->release();
}

TEST_F(TCTLTest, ConvexityOfADisjunctionDependsOnTheOrderOfItsOperands) {
    const Ref test1 = test("==", 1), below5 = clock(X, 0, 5, true);
    struct Case {
        Ref f;
        bool clockFree, convex;
    };
    // With a clock-free left operand, a disjunction leaves either the whole zone or what the right
    // operand leaves, here one zone in both cases. With x < 5 on the left the result may be a real
    // union, so it does not count as convex. A conjunction needs both operands convex.
    const Case cases[] = {
        {new OrExpr(test1, below5), false, true},
        {new OrExpr(below5, test1), false, false},
        {new OrExpr(test1, test("<", 3)), true, true},
        {new OrExpr(below5, below5), false, false},
        {new AndExpr(below5, test1), false, true},
        {new AndExpr(new OrExpr(below5, test1), test1), false, false},
        {test1, true, true},
        {below5, false, true},
        {ConstantTrue::instance(), true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.f->isClockFree(), c.clockFree) << text(*c.f);
        EXPECT_EQ(c.f->isConvex(), c.convex) << text(*c.f);
    }

    // The operands swapped: satisfies then keeps only the clock part.
    GlobalState* s = state(1);
    // Since n is 1, the whole zone satisfies the formula, yet the left operand x < 5 succeeds
    // first and has already cut it.
    EXPECT_TRUE(cases[1].f->satisfies(*s));
    EXPECT_EQ(s->getZoneMatrix()[X * DIM], 10);  // x < 5
    s->release();
    s = state(1);
    EXPECT_TRUE(cases[0].f->satisfies(*s));
    EXPECT_EQ(s->getZoneMatrix()[X * DIM], 13);  // x <= 6 untouched
    s->release();
}

// A disjunction of the two operands restricts each input state; parts that
// a part of the other operand of the same trace index covers disappear.
TEST_F(TCTLTest, DisjunctionRemovesOverlapsByTraceIndexAndRelation) {
    // An n of -1 is a code for n = 0 in the second location. Equal trace indices are what allows
    // parts of different input states to cover each other.
    struct Part {
        int32_t n, trace, xMax;
    };
    struct Case {
        const char* name;
        std::function<Ref()> formula;
        std::vector<Part> input, output;
    };
    // In the first case, the left operand keeps n = 0 with x <= 2 and drops n = 1; the right gives
    // x <= 2 again and x <= 3 for n = 1. The duplicate goes, which leaves two states.
    const std::vector<Case> cases = {
        {"equal parts of one state leave a single copy",
         [&] { return Ref(new OrExpr(test("==", 0), clock(X, 0, 3, false))); },
         {{0, -1, 2}, {1, -1, 10}},
         {{0, -1, 2}, {1, -1, 3}}},
        {"a right part covering a left part replaces it",
         [&] { return Ref(new OrExpr(clock(X, 0, 3, false), clock(X, 0, 5, false))); },
         {{0, 1, 2}, {0, 2, 10}},
         {{0, 1, 2}, {0, 2, 5}}},
        {"without distinct trace indices parts of different states cover each other",
         [&] { return Ref(new OrExpr(clock(X, 0, 3, false), clock(X, 0, 5, false))); },
         {{0, -1, 2}, {0, -1, 10}},
         {{0, -1, 5}}},
        {"a left part covering a right part removes it",
         [&] { return Ref(new OrExpr(clock(X, 0, 5, false), clock(X, 0, 3, false))); },
         {{0, 7, 10}},
         {{0, 7, 5}}},
        {"one right part removes several left parts",
         [&] {
             // The two left parts, x <= 1 and x <= 2 with y <= 1, do not cover each other, so both
             // survive the inner disjunction; x <= 4 then covers both.
             return Ref(new OrExpr(new OrExpr(clock(X, 0, 1, false), conjunction(clock(X, 0, 2, false), clock(Y, 0, 1, false))),
                                   clock(X, 0, 4, false)));
         },
         {{0, -1, 10}},
         {{0, -1, 4}}},
        {"an empty side adds nothing",
         [&] { return Ref(new OrExpr(test("==", 5), clock(X, 0, 4, false))); },
         {{0, -1, 10}, {1, -1, 1}},
         {{0, -1, 4}, {1, -1, 1}}},
        {"different locations never cover each other",
         [&] { return Ref(new OrExpr(clock(X, 0, 3, false), clock(X, 0, 5, false))); },
         {{0, -1, 10}, {-1, -1, 10}},
         {{0, -1, 5}, {-1, -1, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateList states;
        for (const Part& p : c.input) {
            // The default box is switched off, as it would cap x at 6 and make an xMax of 10
            // meaningless; y stays unbounded.
            GlobalState* s = state(p.n < 0 ? 0 : p.n, {{X, 0, p.xMax, 0}}, false);
            if (p.n < 0) s->getControl()[0] = system->getProcess(0)->getLocations()[1];
            s->traceIndex = p.trace;
            states.push_back(s);
        }
        c.formula()->restrict(states);
        ASSERT_EQ(states.size(), c.output.size());
        auto it = states.begin();
        for (const Part& p : c.output) {
            GlobalState* expected = state(p.n < 0 ? 0 : p.n, {{X, 0, p.xMax, 0}}, false);
            if (p.n < 0) expected->getControl()[0] = system->getProcess(0)->getLocations()[1];
            EXPECT_TRUE((*it)->equals(*expected)) << "x <= " << p.xMax;
            EXPECT_EQ((*it)->traceIndex, p.trace);
            expected->release();
            ++it;
        }
        // The expected states are gone again, so what is in use must be exactly the list: parts
        // removed as covered were released, and only once.
        EXPECT_EQ(live(), states.size());
        releaseAll(states);
    }
}

TEST_F(TCTLTest, NormalFormListsConjunctionsInOrder) {
    const Ref a = clock(X, 0, 1, false), b = test("==", 1), c = clock(Y, 0, 2, true), d = test("<", 2);
    struct Case {
        Ref f;
        std::vector<std::vector<TCTLExpression*>> dnf;
    };
    // The left operand's choice varies slowest. The expected entries are pointers to the very
    // atoms of the tree, not copies; the references a to d keep them alive.
    const Case cases[] = {
        {new AndExpr(new OrExpr(a, b), new OrExpr(c, d)),
         {{a.get(), c.get()}, {a.get(), d.get()}, {b.get(), c.get()}, {b.get(), d.get()}}},
        {new AndExpr(a, new AndExpr(b, new OrExpr(c, d))), {{a.get(), b.get(), c.get()}, {a.get(), b.get(), d.get()}}},
        {new OrExpr(new OrExpr(a, b), new AndExpr(c, d)), {{a.get()}, {b.get()}, {c.get(), d.get()}}},
        {a, {{a.get()}}},
        {ConstantTrue::instance(), {{ConstantTrue::instance().get()}}},
    };
    for (const Case& k : cases) {
        DNF dnf{{b.get()}};  // appended to, not replaced
        k.f->toDNF(dnf);
        dnf.erase(dnf.begin());
        EXPECT_EQ(dnf, k.dnf) << text(*k.f);
    }
}

TEST_F(TCTLTest, PrintingVisitingAndKindFlags) {
    const Ref c = clock(X, 0, 1, false), e = test("==", 1);
    struct Case {
        Ref f;
        const char* printed;
        std::vector<std::string> visited;
        bool kind;
    };
    // An empty visited list marks trees with a null operand: they are printed, but not traversed
    // below.
    const Case cases[] = {
        {new AndExpr(new OrExpr(c, e), conjunction(clock(Y, 0, 1, true), clock(X, Y, 0, true))),
         "((clock or expr) and clock)", {"clock1", "expr", "or", "clock2", "and"}, false},
        {new OrExpr(nullptr, c), "((NULL) or clock)", {}, false},
        {new OrExpr(e, nullptr), "(expr or (NULL))", {}, false},
        {e, "expr", {"expr"}, true},
        {c, "clock", {"clock1"}, false},
        {ConstantTrue::instance(), "expr", {"expr"}, true},
        {e->negate(), "expr", {"expr"}, true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(text(*k.f), k.printed);
        EXPECT_EQ(k.f->kindFlag(), k.kind) << k.printed;
        if (k.visited.empty()) continue;
        Names names;
        k.f->accept(names);
        EXPECT_EQ(names.seen, k.visited) << k.printed;
    }
}

TEST_F(TCTLTest, ConstantTrueIsASharedAdaptorOfOne) {
    const Ref& t = ConstantTrue::instance();
    EXPECT_EQ(ConstantTrue::instance(), t);
    auto* adaptor = dynamic_cast<TCTLExpressionAdaptor*>(t.get());
    ASSERT_NE(adaptor, nullptr);
    EXPECT_EQ(adaptor->getExpression(), base::Ref<Expression>(sharedConstant(1)));
    GlobalState* s = state(0, {{X, 0, 2, 0}});
    GlobalState* copy = s->clone();
    EXPECT_TRUE(t->satisfies(*s));
    EXPECT_TRUE(s->equals(*copy));
    EXPECT_FALSE(t->negate()->satisfies(*s));
    // The list takes over s: restricting by false releases it, so the test must not, and only copy
    // is left to give back.
    StateList states{s};
    t->negate()->restrict(states);
    EXPECT_TRUE(states.empty());
    copy->release();
    EXPECT_EQ(live(), 0u);
}

TEST_F(TCTLTest, EvaluationErrorsLeaveTheListConsistent) {
    const Ref divides = new TCTLExpressionAdaptor(code("/", 0));
    const Ref badBound = new ClockExpr(constraint(sharedConstant(X), sharedConstant(0), code("/", 0), false, 0, 0));
    const Ref badClock = clock(DIM, 0, 1, false);
    const Ref negativeClock = new ClockExpr(constraint(code("+", -1), sharedConstant(0), sharedConstant(1), false, 0, 0));
    const Ref hugeBound = clock(X, 0, RAW_INFINITY >> 1, false);
    // The failures are a division by zero, in a test and in a bound, a clock index of 3 where only
    // 0 .. 2 exist, an index n - 1 = -1 for n = 0, and bounds too large to be encoded. In the
    // first disjunction n == 5 is false, so that the failing right operand is reached.
    const Ref failing[] = {divides, badBound, badClock, negativeClock, hugeBound,
                           new OrExpr(test("==", 5), badBound),
                           new OrExpr(badBound, clock(X, 0, 3, false)),
                           new AndExpr(clock(X, 0, 3, false), divides),
                           conjunction(clock(X, 0, 3, false), clock(0, X, -(RAW_INFINITY >> 1), false))};
    for (const Ref& f : failing) {
        SCOPED_TRACE(text(*f));
        GlobalState* s = state(0);
        EXPECT_THROW(f->satisfies(*s), CannotEvaluateExpression);
        s->release();
        // An exception midway must leave states in the list that the caller can still release, and
        // no clones outside it; the count of states in use shows both.
        StateList states{state(0), state(1)};
        EXPECT_THROW(f->restrict(states), CannotEvaluateExpression);
        EXPECT_EQ(live(), states.size());
        releaseAll(states);
    }
    // The largest bound that can be encoded still works.
    GlobalState* s = state(0);
    // One below the refused value. The matching lower bound can be encoded as well, so it is
    // answered with false, as x is at most 6, instead of an exception.
    EXPECT_TRUE(clock(X, 0, (RAW_INFINITY >> 1) - 1, false)->satisfies(*s));
    EXPECT_FALSE(clock(0, X, -(RAW_INFINITY >> 1) + 1, false)->satisfies(*s));
    s->release();
}

}  // namespace
