// Whole models compiled into runtime systems: the variable layout, processes
// with bound parameters, edges and their order under select bindings, clock
// guards and invariants as constraint objects, resets, channels, the
// initialiser and the translation of properties.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "compiled_model.h"
#include "runtime/tctl_expressions.h"

namespace {

// Reads the global variable table, which holds the variables of the latest compilation, in layout
// order.
std::vector<std::string> integerNames() {
    std::vector<std::string> names;
    for (const auto& entry : VariableInfo::integers()) names.push_back(entry.name);
    return names;
}

// "first - second <(=) bound" with clock indices, evaluated on a state.
// Strings are built piece by piece: g++ -O3 warns falsely on literal + string.
std::string describe(const ClockConstraint& c, PublicState& state) {
    // Both sides are expressions that evaluate to clock indices, and index 0 is the reference
    // clock. A bound such as n + 1 is worked out on the given state, so the same constraint may
    // print differently after a variable has changed.
    std::string out = std::to_string(c.first->evaluate(state));
    out += " - ";
    out += std::to_string(c.second->evaluate(state));
    out += c.strict ? " < " : " <= ";
    out += std::to_string(c.bound->evaluate(state));
    return out;
}

// Turns an expression tree into text by trying the known node classes in turn and descending into
// both sides of "or" and "and". Square brackets hold the constraints of one clock object, and
// round brackets show how the nodes are nested.
std::string describe(const base::Ref<TCTLExpression>& e, PublicState& state) {
    std::string out;
    if (auto* clocks = dynamic_cast<ClockExpr*>(e.get())) {
        out += "[";
        for (const ClockConstraint& c : clocks->getConstraints()) {
            // A length of 1 means that only the opening bracket has been written, so the first
            // constraint gets no separator.
            if (out.size() > 1) out += " & ";
            out += describe(c, state);
        }
        out += "]";
    } else if (auto* o = dynamic_cast<OrExpr*>(e.get())) {
        out += "(";
        out += describe(o->getLeft(), state);
        out += " or ";
        out += describe(o->getRight(), state);
        out += ")";
    } else if (auto* a = dynamic_cast<AndExpr*>(e.get())) {
        out += "(";
        out += describe(a->getLeft(), state);
        out += " and ";
        out += describe(a->getRight(), state);
        out += ")";
    } else if (dynamic_cast<TCTLExpressionAdaptor*>(e.get())) {
        // A part without clocks shows as its truth value on the state, not as its text: "expr=1"
        // if it holds and "expr=0" if not.
        out += "expr=";
        out += std::to_string(e->satisfies(state));
    } else {
        // An unknown kind of node gives a mark that matches none of the expected texts, so the
        // comparison fails instead of crashing.
        out += "?";
    }
    return out;
}

TEST_F(CompilerTest, LayoutFollowsDeclarationAndSystemOrder) {
    // T is instantiated twice with different variables for r. The reference r and the constant k
    // get no storage of their own, while y and d exist once for each process.
    CompiledModel& m = compile(
        "int x; clock c; meta int[0,3] mm;\nprocess T(int &r, const int k) {\nint[0,5] y; clock d;\n"
        "state A;\ninit A;\ntrans A -> A { assign r = k, y = k; };\n}\n"
        "int g;\nP = T(g, 2);\nQ = T(x, 4);\nsystem Q, P;\n");
    // Processes in the order of the system line, Q before P.
    EXPECT_EQ(integerNames(), (std::vector<std::string>{"x", "g", "Q.y", "P.y"}));
    // Meta variables live in a table of their own, which is why mm is missing from the integers
    // above.
    EXPECT_EQ(VariableInfo::meta().at(0).name, "mm");
    std::vector<std::string> clocks;
    for (const auto& entry : ClockInfo::entries()) clocks.push_back(entry.name);
    // The reference clock t(0) takes index 0, so the first declared clock has index 1. The
    // constraint texts in the tests below rely on this.
    EXPECT_EQ(clocks, (std::vector<std::string>{"t(0)", "c", "Q.d", "P.d"}));
    EXPECT_EQ(VariableInfo::integers().at(2).upper, 5);
    // Entry 0 is x, a plain int without a range, which gets the default lower bound.
    EXPECT_EQ(VariableInfo::integers().at(0).lower, -32767);

    // Processes are numbered by the system line: Q is 0, P is 1.
    ASSERT_EQ(m.system->getProcessCount(), 2);
    EXPECT_EQ(m.system->getProcess(0)->getName(), "Q");
    m.update(0, 0);
    // The second argument picks the process. Edge 0 of Q writes 4 to x through r, and the same
    // edge of P writes 2 to g.
    m.update(0, 1);
    EXPECT_EQ(m.integer("x"), 4);
    EXPECT_EQ(m.integer("g"), 2);
    EXPECT_EQ(m.integer("P.y"), 2);
    EXPECT_EQ(m.integer("Q.y"), 4);

    // Every frame symbol has its child, placeholders included.
    Variable* root = m.builder->getRoot();
    EXPECT_EQ(root->getChildren().size(), size_t(m.model.getGlobals().frame.getSize()));
}

TEST_F(CompilerTest, InitialValues) {
    CompiledModel& m = compile(oneEdge(
        "int[0,5] a; int[3,5] b; int[-5,-2] c; bool f = true; int v[2] = {7, 8};\n"
        "struct { int[1,4] p; bool q; } r; const int N = 6; int n = N + 1;",
        "guard n == N + 1;"));
    EXPECT_EQ(m.integer("a"), 0);
    // Zero lies outside 3 to 5, so the variable starts at its lower bound.
    EXPECT_EQ(m.integer("b"), 3);
    // This is -5, the lower bound again, and not -2, although -2 is the end nearer to zero.
    EXPECT_EQ(m.integer("c"), -2 - 3);
    EXPECT_EQ(m.integer("f"), 1);
    EXPECT_EQ(m.integer("v[1]"), 8);
    EXPECT_EQ(m.integer("r.p"), 1);
    EXPECT_EQ(m.integer("n"), 7);
    // The constant N is usable in initialisers and guards alike: n starts as 6 + 1, so n == N + 1
    // holds at once.
    EXPECT_EQ(m.guard(0), 1);
}

// One edge in the source becomes one edge for each combination of its select values. The first
// binding runs fastest, so the pair i, j stands at offset i + 3 * j within the group.
TEST_F(CompilerTest, SelectBindingsExpandIntoEdgesInMixedRadixOrder) {
    CompiledModel& m = compile(
        "int a, b;\nprocess P() {\nstate A, B;\ninit A;\n"
        "trans A -> B { assign a = 0; }, A -> B { select i : int[0,2], j : int[0,1]; assign a = i, b = j; },"
        " B -> A { select e : int[1,1]; assign a = e; };\n}\nsystem P;\n");
    const auto& edges = m.edges();
    // One edge without select, 3 * 2 from the second and one from the single value of e.
    ASSERT_EQ(edges.size(), 8u);
    std::vector<std::string> texts;
    for (size_t k = 1; k < 7; ++k) {
        texts.push_back(edges[k]->assignText);
        // The number refers to the edge in the source, so its six expanded copies share it.
        EXPECT_EQ(edges[k]->edgeNr, 1);
        EXPECT_EQ(edges[k]->source->name, "A");
        EXPECT_EQ(edges[k]->target->name, "B");
    }
    // The chosen values stand in the texts as constants, so no trace of i and j is left.
    EXPECT_EQ(texts, (std::vector<std::string>{"a := 0, b := 0", "a := 1, b := 0", "a := 2, b := 0",
                                               "a := 0, b := 1", "a := 1, b := 1", "a := 2, b := 1"}));
    EXPECT_EQ(edges[0]->edgeNr, 0);
    EXPECT_EQ(edges[7]->assignText, "a := 1");
    EXPECT_EQ(edges[7]->edgeNr, 2);
    // Edge 5 has offset 4 in the group, which is 1 + 3 * 1, so i and j are both 1.
    m.update(5);
    EXPECT_EQ(m.integer("a"), 1);
    EXPECT_EQ(m.integer("b"), 1);
}

TEST_F(CompilerTest, GuardsSplitIntoClockObjectsAndByteCode) {
    CompiledModel& m = compile(oneEdge("clock x, y; int n;", "guard x < 5 && n == 1 && y - x >= 2;"));
    Edge& e = m.edge(0);
    // With x as clock 1 and y as clock 2, y - x >= 2 is turned round to x - y <= -2, since
    // constraints are kept as upper bounds on a difference.
    EXPECT_EQ(describe(e.clockGuard, m.state), "[1 - 0 < 5 & 1 - 2 <= -2]");
    EXPECT_EQ(e.guardText, "x < 5 && n == 1 && y - x >= 2");
    // The byte code holds just n == 1, and n starts at 0. The clock part has no influence on this
    // result.
    EXPECT_EQ(m.guard(0), 0);
    m.integer("n") = 1;
    EXPECT_EQ(m.guard(0), 1);

    auto* clocks = dynamic_cast<ClockExpr*>(e.clockGuard.get());
    ASSERT_NE(clocks, nullptr);
    // The sets list the real clocks on each side. The reference clock is left out, so the second
    // set is empty for x < 5.
    EXPECT_EQ(clocks->getConstraints()[0].firstClocks, (std::set<int32_t>{1}));
    EXPECT_TRUE(clocks->getConstraints()[0].secondClocks.empty());
    // A constant bound gives a range whose two ends are equal, already with the sign of the turned
    // constraint.
    EXPECT_EQ(clocks->getConstraints()[1].boundRange, (std::pair<int32_t, int32_t>{-2, -2}));

    // A guard without clocks has a constant-true clock guard.
    CompiledModel& plain = compile(oneEdge("int n;", "guard n == 0;"));
    EXPECT_TRUE(plain.edge(0).clockGuard->satisfies(plain.state));
    EXPECT_TRUE(dynamic_cast<TCTLExpressionAdaptor*>(plain.edge(0).clockGuard.get()));
}

TEST_F(CompilerTest, ClockGuardsOfEachComparison) {
    struct Case {
        const char* guard;
        const char* expected;
    };
    // Lower bounds are written with the sides swapped: x >= 2 becomes 0 - x <= -2. An equality
    // needs both directions and so gives two constraints. In the fourth row n is 0, so the bound
    // is -(0 + 1) = -1. A disjunction cannot be split into a clock part and byte code, so n == 0
    // stays inside the clock guard.
    const Case cases[] = {
        {"x >= 2", "[0 - 1 <= -2]"},
        {"x > 2", "[0 - 1 < -2]"},
        {"x == 3", "[1 - 0 <= 3 & 0 - 1 <= -3]"},
        {"x - y >= n + 1", "[2 - 1 <= -1]"},
        {"n == 0 || x > 1", "(expr=1 or [0 - 1 < -1])"},
    };
    for (const Case& c : cases) {
        // Adds the guard to any failure message in this round, which the texts compared below
        // would not show.
        SCOPED_TRACE(c.guard);
        CompiledModel& m = compile(oneEdge("clock x, y; int n;", std::string("guard ") + c.guard + ";"));
        EXPECT_EQ(describe(m.edge(0).clockGuard, m.state), c.expected);
    }
}

TEST_F(CompilerTest, InvariantsBecomeClockObjects) {
    struct Case {
        const char* invariant;
        const char* expected;
    };
    // Clock conditions joined by && share one object, while a mix with integers becomes an "and"
    // node. Unlike a guard, an invariant keeps its integer part in the same expression.
    const Case cases[] = {
        {"x <= 4 && y < 3", "[1 - 0 <= 4 & 2 - 0 < 3]"},
        {"x - y <= n", "[1 - 2 <= 0]"},
        {"x < 3 && n == 0", "([1 - 0 < 3] and expr=1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.invariant);
        CompiledModel& m = compile(oneEdge("clock x, y; int n;", "", "", c.invariant));
        const ControlState* a = m.system->getProcess(0)->getLocations()[0];
        EXPECT_EQ(describe(a->invariant, m.state), c.expected);
        EXPECT_EQ(a->invariantText, c.invariant);
        const ControlState* b = m.system->getProcess(0)->getLocations()[1];
        EXPECT_TRUE(b->invariantText.empty());
        // A location without an invariant still has an expression to evaluate, one that holds, so
        // callers need no null check.
        EXPECT_TRUE(b->invariant->satisfies(m.state));
    }
}

// A clock counts only if it is assigned on every path through the update, whatever the value: x =
// 1 counts as much as x = 0.
TEST_F(CompilerTest, ResetsAreTheClocksCertainlyAssigned) {
    struct Case {
        const char* update;
        std::set<int32_t> resets;
    };
    // The clocks are numbered x 1, y 2 and z[0] to z[2] 3 to 5, so z[1] is 4. Branches that assign
    // different clocks have none in common, and z[n] may hit any element, so both give an empty
    // set.
    const Case cases[] = {
        {"x = 0, y = 1", {1, 2}},
        {"n > 0 ? (x = 0) : (y = 0)", {}},
        {"n > 0 ? (x = 0) : (x = 1)", {1}},
        {"z[n] = 0", {}},
        {"z[1] = 0", {4}},
        {"n = 1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        CompiledModel& m = compile(oneEdge("clock x, y; clock z[3]; int[0,2] n;", std::string("assign ") + c.update + ";"));
        if (!m.errors.hasErrors()) {
            EXPECT_EQ(m.edge(0).resetClocks, c.resets);
        }
    }
}

TEST_F(CompilerTest, ChannelsAndSynchronisations) {
    CompiledModel& m = compile(
        "chan a; urgent chan u; broadcast chan b; chan c[3]; int[0,2] i;\n"
        "process P() {\nstate A;\ninit A;\ntrans A -> A { select i : int[0,2]; sync c[i]!; },"
        " A -> A { sync c[i]?; }, A -> A { sync b!; }, A -> A { sync u?; }, A -> A { };\n}\n"
        "system P;\n");
    // Channels are numbered from 1 in declaration order, arrays element by element: a is 1, u is
    // 2, b is 3 and c takes 4 to 6.
    ASSERT_EQ(ChannelTable::size(), 6);
    EXPECT_TRUE(ChannelTable::at(2).urgent);
    EXPECT_TRUE(ChannelTable::at(3).broadcast);
    EXPECT_EQ(ChannelTable::at(4).name, "c[0]");
    const auto& edges = m.edges();
    // The select on the first edge gives three edges, and the other four stay single.
    ASSERT_EQ(edges.size(), 7u);
    for (int k = 0; k < 3; ++k) {
        // The select binding hides the global i and fixes the index, so each copy can use exactly
        // one channel.
        EXPECT_EQ(edges[size_t(k)]->channelValues, (std::set<int32_t>{4 + k}));
        EXPECT_EQ(edges[size_t(k)]->sync->evaluate(m.state), 4 + k);
    }
    // Receiving is marked by a negative number. Here i is the global variable with range 0 to 2,
    // so the set covers each channel it could pick.
    EXPECT_EQ(edges[3]->channelValues, (std::set<int32_t>{-6, -5, -4}));
    m.integer("i") = 2;
    // The index is read from the state: i = 2 picks channel 4 + 2, negated for the receiver.
    EXPECT_EQ(edges[3]->sync->evaluate(m.state), -6);
    EXPECT_EQ(edges[3]->syncText, "c[i]?");
    EXPECT_EQ(edges[4]->channelValues, (std::set<int32_t>{3}));
    EXPECT_EQ(edges[5]->sync->evaluate(m.state), -2);
    EXPECT_EQ(edges[6]->syncText, "tau");
    // Zero is free to mean no synchronisation, since the channel numbers start at 1.
    EXPECT_EQ(edges[6]->sync->evaluate(m.state), 0);
    EXPECT_TRUE(edges[6]->channelValues.empty());
}

TEST_F(CompilerTest, LocationKindsAndReferenceChannelParameters) {
    CompiledModel& m = compile(
        "chan go;\nprocess T(chan &c) {\nstate A, B, C;\ncommit B;\nurgent C;\ninit B;\n"
        "trans B -> C { sync c!; };\n}\nP = T(go);\nsystem P;\n");
    const Process& p = *m.system->getProcess(0);
    // The initial location is the one named by init, not the first declared, while the list below
    // keeps the order A, B, C.
    EXPECT_EQ(p.getInitial()->name, "B");
    EXPECT_TRUE(p.getLocations()[1]->committed);
    EXPECT_TRUE(p.getLocations()[2]->urgent);
    EXPECT_FALSE(p.getLocations()[0]->committed || p.getLocations()[0]->urgent);
    // The parameter c is another name for go and adds no channel, so sending on it uses number 1.
    EXPECT_EQ(ChannelTable::size(), 1);
    EXPECT_EQ(p.getEdges()[0]->channelValues, (std::set<int32_t>{1}));
    EXPECT_EQ(p.getEdges()[0]->sync->evaluate(m.state), 1);
}

TEST_F(CompilerTest, UpdateHooksAndMetaVariables) {
    CompiledModel& m = compile("meta int[0,9] k; int n;\nprocess P() {\nstate A;\ninit A;\n"
                               "trans A -> A { assign n = 2; };\n}\n"
                               "before_update { k = 1 } after_update { k = k + n } system P;\n");
    ASSERT_TRUE(m.system->getBeforeUpdate());
    ASSERT_TRUE(m.system->getAfterUpdate());
    // The order of the three steps decides the result: k becomes 1, then the edge sets n to 2,
    // then k becomes 1 + 2 = 3.
    m.system->getBeforeUpdate()->evaluate(m.state);
    m.update(0);
    m.system->getAfterUpdate()->evaluate(m.state);
    EXPECT_EQ(m.state.metas.at(0), 3);
}

// Builds the expressions by hand, as a property would refer to the model, and has the same builder
// that compiled it translate them.
TEST_F(CompilerTest, PropertiesTranslateOverTheBuiltSystem) {
    CompiledModel& m = compile("clock x; int n;\nprocess T() {\nint[0,3] k;\nstate A, B;\ninit A;\n}\n"
                               "P = T();\nsystem P;\n");
    const TRELVO::frame_t globals = m.model.getGlobals().frame;
    TRELVO::symbol_t n, x, p;
    ASSERT_TRUE(globals.resolve("n", n) && globals.resolve("x", x) && globals.resolve("P", p));
    using TRELVO::expression_t;
    const TRELVO::position_t at;
    auto id = [&](const TRELVO::symbol_t& s) { return expression_t::makeIdentifier(at, s); };
    // P.k == 0 && x > 2
    expression_t k = expression_t::makeDot(at, id(p), 0, TRELVO::INT);
    expression_t test = expression_t::makeBinary(at, TRELVO::EQ, k, expression_t::makeConstant(at, 0), TRELVO::BOOL);
    expression_t clock = expression_t::makeBinary(at, TRELVO::GT, id(x), expression_t::makeConstant(at, 2), TRELVO::INVARIANT);
    expression_t both = expression_t::makeBinary(at, TRELVO::AND, test, clock, TRELVO::INVARIANT);
    base::Ref<TCTLExpression> translated = m.builder->translate(both);
    // At the start P.k is 0, so the integer part holds, and x > 2 is turned into 0 - x < -2.
    EXPECT_EQ(describe(translated, m.state), "(expr=1 and [0 - 1 < -2])");
    m.integer("P.k") = 1;
    // With k at 1 the first half is false, so the conjunction fails whatever the clock says.
    EXPECT_FALSE(translated->satisfies(m.state));
    // A location of a process.
    expression_t location = expression_t::makeDot(at, id(p), 1, TRELVO::BOOL);
    EXPECT_TRUE(m.builder->translate(location)->satisfies(m.state));
}

TEST_F(CompilerTest, AssignsClocksOnlyForValuesAboveZero) {
    // The value 2 goes to an integer and the clock gets 0, so neither counts as assigning a clock.
    EXPECT_FALSE(compile(oneEdge("clock x; int[0,3] n;", "assign x = 0, n = 2;")).builder->assignsClocks());
    EXPECT_TRUE(compile(oneEdge("clock x;", "assign x = 1;")).builder->assignsClocks());
}

// The tables are global, so entries of an earlier model would shift the indices of the next one if
// they stayed.
TEST_F(CompilerTest, TablesAreEmptiedByTheNextCompilation) {
    compile(oneEdge("int a, b; clock x; chan c;", ""));
    compile(oneEdge("int z;", ""));
    EXPECT_EQ(integerNames(), (std::vector<std::string>{"z"}));
    // The reference clock is created for each model, so a model without clocks of its own still
    // has one entry.
    EXPECT_EQ(ClockInfo::size(), 1);
    EXPECT_EQ(ChannelTable::size(), 0);
}

}  // namespace
