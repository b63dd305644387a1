// The variable tables, every kind of runtime variable and the variable tree.
#include <gtest/gtest.h>

#include <sstream>

#include "base/exceptions.h"
#include "runtime/variables.h"
#include "runtime_support.h"

namespace {

using VariablesTest = RuntimeTest;

// E must be named by the caller while F is deduced. An exception of another type passes through to
// the test framework, which fails the test, so the type is checked as well as the full text.
template <class E, class F>
void expectThrowWithMessage(F&& f, const std::string& message) {
    try {
        f();
        // This failure is non-fatal, so the calling test goes on with its remaining checks.
        ADD_FAILURE() << "expected an exception with: " << message;
    } catch (const E& e) {
        EXPECT_EQ(message, e.what());
    }
}

TEST_F(VariablesTest, VariableInfoNumbersEntriesAndRefusesDuplicatesAndUnknowns) {
    VariableInfo& ints = VariableInfo::integers();
    // The returned number is the position of the entry in its own table, counted from 0.
    EXPECT_EQ(ints.add("a", 0, 5, 1), 0);
    EXPECT_EQ(ints.add("b", -3, 3, 0), 1);
    EXPECT_EQ(VariableInfo::meta().add("a", 0, 1, 0), 0);  // the tables are separate
    // The size check that follows shows that a refused duplicate leaves no entry behind.
    expectThrowWithMessage<RuntimeError>([&] { ints.add("a", 0, 1, 0); },
                                         "Duplicate variables added to VariableInfo.");
    EXPECT_EQ(ints.size(), 2);

    const VariableInfo::Entry& b = ints.find("b");
    EXPECT_EQ(b.index, 1);
    EXPECT_EQ(b.lower, -3);
    EXPECT_EQ(b.upper, 3);
    EXPECT_EQ(ints.at(0).initial, 1);
    // With two entries the valid indexes are 0 and 1, so 2 is the first one past the end.
    for (int32_t bad : {2, -1, 1 << 30})
        expectThrowWithMessage<RuntimeError>([&] { ints.at(bad); }, "Index out of range in VariableInfo.");
    expectThrowWithMessage<RuntimeError>([&] { ints.find("c"); }, "Index out of range in VariableInfo.");

    // Iteration follows index order, so "a" at 0 and "b" at 1 are joined to "ab".
    std::string order;
    for (const auto& e : ints) order += e.name;
    EXPECT_EQ(order, "ab");

    // The reference taken at the top is still used after this call, so the reset has to empty the
    // table in place. Entries obtained earlier, such as b, are not touched again.
    VariableInfo::resetAll();
    EXPECT_EQ(ints.size(), 0);
    EXPECT_EQ(ints.add("a", 0, 1, 0), 0);  // a reset table takes the same names again
}

TEST_F(VariablesTest, ClockInfoIsDenseFindsByNameAndCannotRemove) {
    EXPECT_EQ(ClockInfo::addClock("t(0)"), 0);
    EXPECT_EQ(ClockInfo::addClock("x"), 1);
    EXPECT_EQ(ClockInfo::addClock("y"), 2);
    EXPECT_EQ(ClockInfo::find("y"), 2);
    // An unknown clock gives -1 instead of the exception that VariableInfo::find throws, so
    // callers have to test the result.
    EXPECT_EQ(ClockInfo::find("z"), -1);
    EXPECT_EQ(ClockInfo::at(1).name, "x");
    expectThrowWithMessage<Bug>([] { ClockInfo::removeClock(1); },
                                "Not Implemented: static void ClockInfo::removeClock(int)");
    // The reset of the variable tables has to empty the clock table too, or indexes would not
    // start at 0 for the next model.
    VariableInfo::resetAll();
    EXPECT_EQ(ClockInfo::size(), 0);
}

TEST_F(VariablesTest, EachKindReadsWritesAndNamesItsValue) {
    // Regular, meta and clock variables are created below with an index only. Their names, and the
    // ranges of the first two, come from these entries.
    VariableInfo::integers().add("i", 0, 5, 0);
    VariableInfo::meta().add("m", -1, 1, 0);
    ClockInfo::addClock("t(0)");
    ClockInfo::addClock("x");
    ControlState here, there;
    here.name = "Idle";

    TestState state;
    state.integers = {4};
    state.metas = {-1};
    // Location variables compare addresses: slot 0 holds &here and slot 1 holds &there. Both
    // variables look for &here, so idle0 reads 1 and idle1 reads 0.
    state.locations = {&here, &there};

    base::Ref<VariableTable> table(new VariableTable);
    Variable* c = table->addConstant(nullptr, {}, 17);
    Variable* x = table->addClockVariable(nullptr, {}, 1);
    Variable* i = table->addRegular(nullptr, {}, 0);
    Variable* m = table->addMeta(nullptr, {}, 0);
    Variable* idle0 = table->addLocation(nullptr, {}, 0, &here);
    Variable* idle1 = table->addLocation(nullptr, {}, 1, &here);
    // A static variable gets its name and range directly and needs no entry in the tables.
    Variable* s = table->addStatic(nullptr, {}, "s", -2, 2);

    EXPECT_EQ(c->getValue(state), 17);
    // The expected 1 is the clock index given at creation; no clock value is set in this state.
    EXPECT_EQ(x->getValue(state), 1);
    EXPECT_EQ(i->getValue(state), 4);
    EXPECT_EQ(m->getValue(state), -1);
    EXPECT_EQ(idle0->getValue(state), 1);
    EXPECT_EQ(idle1->getValue(state), 0);

    EXPECT_EQ(x->getName(), "x");
    EXPECT_EQ(i->getName(), "i");
    EXPECT_EQ(m->getName(), "m");
    EXPECT_EQ(idle0->getName(), "Idle");
    EXPECT_EQ(s->getName(), "s");
    EXPECT_EQ(c->getName(), "");  // no symbol

    // Ranged stores: the bounds themselves pass, one beyond fails and keeps the value.
    EXPECT_TRUE(i->setValue(state, 5));
    EXPECT_FALSE(i->setValue(state, 6));
    EXPECT_FALSE(i->setValue(state, -1));
    EXPECT_EQ(state.integers[0], 5);
    // The start value -1 plus 2 gives 1, the upper bound. One more step would give 2 and is
    // refused, leaving 1 in the state.
    EXPECT_TRUE(m->increment(state, 2));
    EXPECT_FALSE(m->increment(state, 1));
    EXPECT_EQ(state.metas[0], 1);
    EXPECT_TRUE(s->setValue(state, -2));
    EXPECT_FALSE(s->increment(state, -1));
    EXPECT_EQ(s->getValue(state), -2);

    // A clock is reset through the state; a negative value is refused.
    EXPECT_TRUE(x->setValue(state, 0));
    EXPECT_TRUE(x->setValue(state, 7));
    EXPECT_FALSE(x->setValue(state, -1));
    // Each pair is the clock index and the new value. The refused -1 must leave no record, so just
    // two pairs remain.
    EXPECT_EQ(state.resets, (std::vector<std::pair<int, int>>{{1, 0}, {1, 7}}));

    // Constants and location variables cannot be stored to, and trying it is a programming error
    // that throws, unlike a value out of range, which returns false.
    expectThrowWithMessage<Bug>([&] { c->setValue(state, 1); }, "Variable::setValue() should never be called.");
    expectThrowWithMessage<Bug>([&] { idle0->setValue(state, 1); },
                                "Variable::setValue() should never be called.");
}

TEST_F(VariablesTest, IncrementNearTheLimitsWrapsAndIsRefused) {
    base::Ref<VariableTable> table(new VariableTable);
    TestState state;
    Variable* full = table->addStatic(nullptr, {}, "full", INT32_MIN, INT32_MAX);
    // A fatal check, because the increments below make sense only from the maximum.
    ASSERT_TRUE(full->setValue(state, INT32_MAX));
    EXPECT_TRUE(full->increment(state, 1));  // wraps, and the full range accepts it
    EXPECT_EQ(full->getValue(state), INT32_MIN);
    Variable* narrow = table->addStatic(nullptr, {}, "narrow", 0, INT32_MAX);
    ASSERT_TRUE(narrow->setValue(state, INT32_MAX));
    // INT32_MAX + 1 wraps to INT32_MIN, which is below the lower bound 0, so the range check
    // refuses it and the old value stays.
    EXPECT_FALSE(narrow->increment(state, 1));
    EXPECT_EQ(narrow->getValue(state), INT32_MAX);
}

TEST_F(VariablesTest, StateVariablesWithAnIndexOutsideTheirTableAreRefused) {
    VariableInfo::integers().add("i", 0, 5, 0);
    base::Ref<VariableTable> table(new VariableTable);
    TestState state;
    state.integers = {1};
    // The table has a single entry, at index 0, so 1 is outside. Creating the variable succeeds;
    // the index is checked when the value is read or written.
    Variable* bad = table->addRegular(nullptr, {}, 1);
    // The meta table is empty here, so even index 0 is refused.
    Variable* meta = table->addMeta(nullptr, {}, 0);
    EXPECT_THROW(bad->getValue(state), RuntimeError);
    EXPECT_THROW(bad->setValue(state, 0), RuntimeError);
    EXPECT_THROW(meta->getValue(state), RuntimeError);
}

TEST_F(VariablesTest, TableNumbersVariablesAndLinksChildrenInOrder) {
    ClockInfo::addClock("t(0)");
    ClockInfo::addClock("x");
    ClockInfo::addClock("y");
    base::Ref<VariableTable> table(new VariableTable);
    Variable* root = table->addConstant(nullptr, {}, 0);
    Variable* arr = table->addConstant(root, {}, 0);
    // Children of arr and root are added in turn on purpose: ids count creation across the whole
    // table (e0 is 2, x is 3, e1 is 4), while sibling links join only children of the same parent.
    Variable* e0 = table->addStatic(arr, {}, "a[0]", 0, 1);
    Variable* x = table->addClockVariable(root, {}, 1);
    Variable* e1 = table->addStatic(arr, {}, "a[1]", 0, 1);
    Variable* y = table->addClockVariable(nullptr, {}, 2);

    EXPECT_EQ(table->size(), 6);
    for (int32_t id = 0; id < table->size(); ++id) EXPECT_EQ(table->at(id)->getId(), id);
    EXPECT_THROW(table->at(6), Bug);
    EXPECT_THROW(table->at(-1), Bug);

    EXPECT_EQ(root->getFirstChild(), arr);
    EXPECT_EQ(arr->getNextSibling(), x);
    // y was created later but without a parent, so it must not be linked behind x.
    EXPECT_EQ(x->getNextSibling(), nullptr);
    EXPECT_EQ(arr->getChildren(), (std::vector<Variable*>{e0, e1}));
    EXPECT_EQ(e0->getNextSibling(), e1);
    EXPECT_EQ(e1->getParent(), arr);
    EXPECT_EQ(y->getParent(), nullptr);

    // The clocks come back as table indexes, 1 for x and 2 for y. Variables of other kinds add
    // nothing.
    EXPECT_EQ(VariableTable::collectClocks({e0, x, y, arr}), (std::set<int32_t>{1, 2}));
    // root has the clock x as a child, yet the result is empty: only the listed variables are
    // looked at, not their subtrees.
    EXPECT_TRUE(VariableTable::collectClocks({root, e1}).empty());
}

TEST_F(VariablesTest, PrintShowsIdAndNameAndConstantsTheirValue) {
    base::Ref<VariableTable> table(new VariableTable);
    // Takes id 0, so the 1 printed for the next variable can be told apart from a default.
    table->addStatic(nullptr, {}, "zero", 0, 0);
    Variable* s = table->addStatic(nullptr, {}, "count", 0, 9);
    Variable* c = table->addConstant(nullptr, {}, -4);
    std::ostringstream out;
    s->print(out);
    out << '|';
    c->print(out);
    // The constant has no name, which leaves two blanks between "const" and the equals sign. The
    // static variable prints no value.
    EXPECT_EQ(out.str(), "1: count|2: const  = -4");
}

}  // namespace
