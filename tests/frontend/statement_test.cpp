// Statement trees: the default walk and the collection of modified symbols.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/statement.h"
#include "model_fixture.h"

using namespace TRELVO;
using namespace TRELVO::testing;

namespace {

// Takes the expression by value and moves it into the statement, so the caller can pass a
// temporary or keep its own expression.
std::unique_ptr<Statement> exprStat(expression_t e) {
    return std::make_unique<ExprStatement>(std::move(e));
}

// A model with a global x, a record r with field f, and helpers to declare
// functions whose bodies are blocks.
struct Model {
    // Members are initialised in the order they are declared, and globals, x, y and r are all
    // built through system, so system has to stay first. A memberwise copy of a Model would leave
    // globals pointing into the source object.
    TimedAutomataSystem system;
    declarations_t* globals = &system.getGlobals();
    symbol_t x = system.addVariable(globals, INT, "x", expression_t())->symbol;
    symbol_t y = system.addVariable(globals, INT, "y", expression_t())->symbol;
    frame_t fields = frame_t::createFrame();
    // Kept as a member because an assignment to r.f is recorded under this field symbol, not under
    // r.
    symbol_t f = fields.addSymbol("f", INT);
    symbol_t r = system.addVariable(globals, type_t::createRecord(fields), "r", expression_t())->symbol;

    // Declares a function with the given parameters and a body of expression statements.
    function_t& function(const std::string& name, frame_t parameters,
                         std::vector<expression_t> body) {
        // Filled in by addFunction through its last argument, and needed afterwards to attach the
        // body and the set of changes.
        function_t* fn;
        system.addFunction(globals, type_t::createFunction(VOID_TYPE, parameters), name, fn);
        fn->body = std::make_unique<BlockStatement>(frame_t::createFrame(globals->frame));
        for (auto& e : body) fn->body->push_stat(exprStat(e));
        // The collector writes straight into the function's own set, so the set is complete when
        // the helper returns. A call to this function built later can then be charged with those
        // changes, which is why the tests create callees before their callers.
        CollectChangesVisitor collector(fn->changes);
        fn->body->accept(collector);
        return *fn;
    }
    expression_t call(const function_t& fn, std::vector<expression_t> args) {
        // Operand 0 of a FUNCALL is the function's identifier and the arguments follow it, so a
        // call without arguments still has one operand.
        args.insert(args.begin(), id(fn.symbol));
        return expression_t::makeNary(position_t(), FUNCALL, args, VOID_TYPE);
    }
};

TEST(CollectChanges, AssignmentsCallsAndReferenceParameters) {
    Model m;
    // The body is x = x + 1. The read on the right adds nothing, and the write on the left records
    // x.
    function_t& inc = m.function("inc", frame_t::createFrame(),
                                 {bin(ASSIGN, id(m.x), bin(PLUS, id(m.x), num(1)))});
    EXPECT_EQ(inc.changes.all(), std::set<symbol_t>{m.x});

    // The body holds no assignment of its own, so x can only come from the call to inc.
    function_t& caller = m.function("caller", frame_t::createFrame(), {m.call(inc, {})});
    EXPECT_EQ(caller.changes.all(), std::set<symbol_t>{m.x});

    // Writing through a parameter records the parameter itself in the function's set. What it
    // means for the argument is worked out at each call.
    frame_t refParameters = frame_t::createFrame();
    symbol_t p = refParameters.addSymbol("p", INT.setPrefix(true, PREFIX_REFERENCE));
    function_t& setRef = m.function("setRef", refParameters, {bin(ASSIGN, id(p), num(1))});
    EXPECT_EQ(setRef.changes.all(), std::set<symbol_t>{p});

    frame_t constRefParameters = frame_t::createFrame();
    // The constant prefix is what separates this case from setRef: the argument is passed by
    // reference but the call does not count as changing it.
    constRefParameters.addSymbol("q", INT.setPrefix(true, PREFIX_REFERENCE | PREFIX_CONSTANT));
    function_t& readRef = m.function("readRef", constRefParameters, {});

    // A call through a reference parameter modifies the argument.
    const std::set<symbol_t> persistent{m.y};
    // The set given to changesVariable limits the answer. The call with x as argument does modify
    // x, but x is not in persistent, so the third check is false.
    EXPECT_TRUE(m.call(setRef, {id(m.y)}).changesVariable(persistent));
    EXPECT_FALSE(m.call(readRef, {id(m.y)}).changesVariable(persistent));
    EXPECT_FALSE(m.call(setRef, {id(m.x)}).changesVariable(persistent));
    EXPECT_TRUE(m.call(inc, {}).changesVariable({m.x}));

    change_set_t changes;
    // An indexed argument is recorded as the array symbol it starts from, here y. The result also
    // holds p, because the callee's own changes are merged in as they are.
    collectChanges(m.call(setRef, {bin(INDEX, id(m.y), num(0))}), changes);
    EXPECT_EQ(changes.all(), (std::set<symbol_t>{p, m.y}));
    changes.clear();
    collectChanges(m.call(readRef, {id(m.y)}), changes);
    EXPECT_TRUE(changes.empty());

    // Only the field of a record is recorded, so a function touching r.f
    // does not count as changing r.
    function_t& field = m.function(
        "field", frame_t::createFrame(),
        {bin(ASSIGN, expression_t::makeDot(position_t(), id(m.r), 0, INT), num(1))});
    // The assignment's target is member 0 of r, which is f.
    EXPECT_EQ(field.changes.all(), std::set<symbol_t>{m.f});
    EXPECT_FALSE(m.call(field, {}).changesVariable({m.r}));

    changes.clear();
    collectChanges(bin(ASSIGN,
                       expression_t::makeTernary(position_t(), INLINEIF, num(1), id(m.x), id(m.y)),
                       num(1)),
                   changes);
    EXPECT_EQ(changes.all(), std::set<symbol_t>{m.x});
    changes.clear();
    // The expression is y++ + (x == 0): the increment records y although it is nested in a sum,
    // and the comparison only reads x.
    collectChanges(bin(PLUS, un(POSTINCREMENT, id(m.y)), bin(EQ, id(m.x), num(0))), changes);
    EXPECT_EQ(changes.all(), std::set<symbol_t>{m.y});
}

// Changes must travel through more than one level of calls: field calls both, which calls setX and
// setY, and setY calls setX again. A symbol reached along two paths still appears once in the set.
TEST(CollectChanges, CallersSeeEverythingTheirCalleesChange) {
    Model m;
    frame_t none = frame_t::createFrame();
    function_t& setX = m.function("setX", none, {bin(ASSIGN, id(m.x), num(1))});
    function_t& setY = m.function("setY", none, {bin(ASSIGN, id(m.y), num(1)), m.call(setX, {})});
    // Reaches setX directly and through setY.
    function_t& both = m.function("both", none, {m.call(setX, {}), m.call(setY, {})});
    expression_t setField = bin(ASSIGN, expression_t::makeDot(position_t(), id(m.r), 0, INT), num(1));
    function_t& field = m.function("field", none, {m.call(both, {}), setField});
    EXPECT_EQ(setY.changes.all(), (std::set<symbol_t>{m.x, m.y}));
    EXPECT_EQ(both.changes.all(), (std::set<symbol_t>{m.x, m.y}));
    EXPECT_EQ(field.changes.all(), (std::set<symbol_t>{m.x, m.y, m.f}));
    EXPECT_TRUE(field.changes.meets({m.x}));
    // One shared symbol is enough for meets. The pair r and f matches through f, while r alone in
    // the next check does not, since only the field was recorded.
    EXPECT_TRUE(field.changes.meets({m.r, m.f}));
    EXPECT_FALSE(field.changes.meets({m.r}));
    EXPECT_FALSE(setX.changes.meets({m.y}));
    EXPECT_TRUE(m.call(field, {}).changesVariable({m.x}));
    EXPECT_FALSE(m.call(setX, {}).changesVariable({m.y, m.r}));
}

// Ten symbols are assigned in ten different expression slots, so a symbol missing from the result
// points to the slot the walk left out.
TEST(CollectChanges, WalksEveryStatementKind) {
    Model m;
    frame_t frame = frame_t::createFrame(m.globals->frame);
    symbol_t a = frame.addSymbol("a", INT), b = frame.addSymbol("b", INT),
             c = frame.addSymbol("c", INT), d = frame.addSymbol("d", INT),
             e = frame.addSymbol("e", INT), g = frame.addSymbol("g", INT),
             h = frame.addSymbol("h", INT), k = frame.addSymbol("k", INT),
             l = frame.addSymbol("l", INT), n = frame.addSymbol("n", INT);
    auto set = [](const symbol_t& s) { return bin(ASSIGN, id(s), num(0)); };

    BlockStatement body(frame);
    // The three loop expressions and the body each assign a different symbol, a to d, so the walk
    // has to visit all four.
    body.push_stat(std::make_unique<ForStatement>(set(a), set(b), set(c), exprStat(set(d))));
    body.push_stat(std::make_unique<WhileStatement>(set(e), std::make_unique<EmptyStatement>()));
    body.push_stat(std::make_unique<DoWhileStatement>(std::make_unique<BreakStatement>(), set(g)));
    body.push_stat(std::make_unique<IfStatement>(set(h), std::make_unique<ContinueStatement>()));
    auto sw = std::make_unique<SwitchStatement>(frame, set(k));
    auto cs = std::make_unique<CaseStatement>(frame, num(1));
    cs->push_stat(exprStat(set(l)));
    // The case is filled before it is moved into the switch, because cs is empty afterwards. The
    // same order holds for the default branch and for the switch itself.
    sw->push_stat(std::move(cs));
    auto def = std::make_unique<DefaultStatement>(frame);
    def->push_stat(std::make_unique<ReturnStatement>(set(n)));
    sw->push_stat(std::move(def));
    body.push_stat(std::move(sw));
    // Adds nothing to the expected set: a is already there from the for loop, and the return
    // carries no expression.
    body.push_stat(std::make_unique<IterationStatement>(frame, a, std::make_unique<ReturnStatement>()));

    change_set_t changes;
    CollectChangesVisitor collector(changes);
    EXPECT_EQ(body.accept(collector), 0);
    EXPECT_EQ(changes.all(), (std::set<symbol_t>{a, b, c, d, e, g, h, k, l, n}));
}

TEST(CollectChanges, SkipsAbsentStatements) {
    // A builder that recovered from a broken statement may leave a gap.
    Model m;
    BlockStatement body(frame_t::createFrame());
    // The gap comes first and a real assignment follows, so the expected x shows that the walk
    // goes on past a null statement instead of stopping. The switch below has a gap as its only
    // entry.
    body.push_stat(nullptr);
    body.push_stat(exprStat(bin(ASSIGN, id(m.x), num(1))));
    auto sw = std::make_unique<SwitchStatement>(frame_t::createFrame(), num(0));
    sw->push_stat(nullptr);
    body.push_stat(std::move(sw));
    change_set_t changes;
    CollectChangesVisitor collector(changes);
    EXPECT_EQ(body.accept(collector), 0);
    EXPECT_EQ(changes.all(), std::set<symbol_t>{m.x});
}

// Overrides only the leaf visits, so the tests see how the inherited visits walk blocks, branches
// and loops. Each leaf logs itself and returns a value of its own, which lets the final answer be
// traced to the leaf it came from.
class Tracer : public AbstractStatementVisitor {
public:
    std::vector<std::string> seen;
    int visitStatement(Statement*) override { return 0; }
    int visitExprStatement(ExprStatement* s) override {
        seen.push_back(s->expr.toString());
        return s->expr.getValue();
    }
    int visitBreakStatement(BreakStatement*) override {
        seen.push_back("break");
        return 7;
    }
};

TEST(AbstractStatementVisitor, DefaultWalk) {
    frame_t frame = frame_t::createFrame();
    Tracer tracer;
    BlockStatement empty(frame);
    // A block with no statements answers 0, and one that holds only a null statement does the
    // same.
    EXPECT_EQ(empty.accept(tracer), 0);
    empty.push_stat(nullptr);
    EXPECT_EQ(empty.accept(tracer), 0);
    // Takes the null statement out again, so the block really is empty for the pop_stat check at
    // the end of the test.
    empty.pop_stat();

    BlockStatement body(frame);
    // Both conditions are the constant 0, yet 1, 2 and 3 are all logged: the walk visits each
    // branch and does not run the program. The conditions are not logged, since only expression
    // statements are.
    body.push_stat(std::make_unique<IfStatement>(num(0), exprStat(num(1))));  // no else
    body.push_stat(std::make_unique<IfStatement>(num(0), exprStat(num(2)), exprStat(num(3))));
    auto loop = std::make_unique<WhileStatement>(num(0), std::make_unique<BreakStatement>());
    body.push_stat(std::move(loop));
    EXPECT_EQ(body.accept(tracer), 7);  // the last statement's answer
    EXPECT_EQ(tracer.seen, (std::vector<std::string>{"1", "2", "3", "break"}));

    // Ownership passes to the caller, and the block shrinks from three statements to two. On an
    // empty block the same call returns null, as the last check expects.
    std::unique_ptr<Statement> last = body.pop_stat();
    ASSERT_NE(last, nullptr);
    EXPECT_NE(dynamic_cast<WhileStatement*>(last.get()), nullptr);
    EXPECT_EQ(body.size(), 2u);
    EXPECT_EQ(body.getFrame(), frame);
    EXPECT_EQ(empty.pop_stat(), nullptr);
}

}  // namespace
