// Property texts read against a compiled model: the kind and TCTL object of
// each record, leads-to pairs, several properties, and texts that yield no
// record.
#include <gtest/gtest.h>

#include <string>

#include "frontend/errors.h"
#include "frontend/system.h"
#include "frontend/xml_reader.h"
#include "runtime/tctl_expressions.h"
#include "verifier/model_checker.h"
#include "verifier/property_builder.h"

namespace {

// Parses short property texts against one tiny model and checks what the builder holds afterwards.
// The fixture loads the model, creates a checker over it and takes the builder from that checker;
// each test then calls parse() and reads the records, the error list or the quit flag. These
// results belong to the latest parse, so they must be read before the next one. The expected truth
// values rest on the model's start: v is 4, x is 0 and T is in s, with u one transition away.
const char* const kModel =
    "<nta><declaration>int v = 4; clock x;</declaration>"
    "<template><name>T</name><location id=\"a\"><name>s</name></location>"
    "<location id=\"b\"><name>u</name></location><init ref=\"a\"/>"
    "<transition><source ref=\"a\"/><target ref=\"b\"/></transition></template>"
    "<system>system T;</system></nta>\n";

// The checker is given the address of model, so model is declared before the two references:
// members are destroyed in reverse order, and builder and checker let go before the model
// disappears.
struct Fixture : ::testing::Test {
    Fixture() {
        TRELVO::loadXmlModel(kModel, loadErrors, model, true);
        // A fatal ASSERT cannot be used in a constructor, so a load error is reported here but the
        // set-up carries on.
        EXPECT_FALSE(loadErrors.hasErrors());
        checker = new ModelChecker(&model, CheckerOptions());
        builder = checker->propertyBuilder();
    }

    // Whether the record's TCTL object holds in the initial state (all clocks 0).
    bool holdsInitially(TCTLExpression& tctl) {
        GlobalState* state = checker->initialState();
        bool holds = tctl.satisfies(*state);
        // The verdict is already copied into a bool, so the state can be given up here; releasing
        // it any earlier would leave satisfies() without its argument.
        state->release();
        return holds;
    }

    TRELVO::ErrorCollector loadErrors;
    TRELVO::TimedAutomataSystem model;
    base::Ref<ModelChecker> checker;
    base::Ref<PropertyBuilder> builder;
};

using PropertyBuilderTest = Fixture;

TEST_F(PropertyBuilderTest, RecordsEachQuantifierWithItsKindAndATranslationOverTheModel) {
    struct Case {
        const char* text;
        int32_t kind;
        bool clockFree;
        bool holdsInitially;
    };
    // The last column judges the operand alone, in the initial state. For example, x > 3 is false
    // at x = 0 even though letting time pass would make E<> x > 3 true, and T.u is false because T
    // starts in s.
    const Case cases[] = {
        {"A[] v == 4", PROPERTY_AG, true, true},
        {"E<> x > 3", PROPERTY_EF, false, false},
        {"E[] v != 4", PROPERTY_EG, true, false},
        {"A<> T.u", PROPERTY_AF, true, false},
        {"E<> T.s and x <= 0", PROPERTY_EF, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(builder->parse(c.text), 0);
        EXPECT_FALSE(builder->hasErrors());
        ASSERT_EQ(builder->properties().size(), 1u);
        const PropertyRecord& record = builder->properties()[0];
        EXPECT_EQ(record.kind, c.kind);
        // One builder parses all the cases, so index 0 and a size of 1 also show that numbering
        // restarts with each parse.
        EXPECT_EQ(record.index, 0);
        EXPECT_EQ(record.line, 1);
        ASSERT_TRUE(record.tctl);
        EXPECT_EQ(record.tctl->isClockFree(), c.clockFree);
        EXPECT_EQ(holdsInitially(*record.tctl), c.holdsInitially);
        EXPECT_EQ(builder->fragmentCount(), 0u);
    }
}

TEST_F(PropertyBuilderTest, LeadsToPairsTheTranslationsOfBothOperands) {
    ASSERT_EQ(builder->parse("v == 4 --> x > 2"), 0);
    ASSERT_EQ(builder->properties().size(), 1u);
    const PropertyRecord& record = builder->properties()[0];
    EXPECT_EQ(record.kind, PROPERTY_LEADSTO);
    ASSERT_EQ(record.expression.getKind(), TRELVO::LEADSTO);
    EXPECT_EQ(record.expression[0].getKind(), TRELVO::EQ);
    EXPECT_EQ(record.expression[1].getKind(), TRELVO::GT);
    // An OrExpr serves as the holder of the two operands. The left one, v == 4, has no clock and
    // is wrapped in an adaptor, while x > 2 becomes a ClockExpr.
    auto* pair = dynamic_cast<OrExpr*>(record.tctl.get());
    ASSERT_NE(pair, nullptr);
    EXPECT_NE(dynamic_cast<TCTLExpressionAdaptor*>(pair->getLeft().get()), nullptr);
    EXPECT_NE(dynamic_cast<ClockExpr*>(pair->getRight().get()), nullptr);
    EXPECT_EQ(builder->fragmentCount(), 0u);
}

TEST_F(PropertyBuilderTest, PropertiesOnSeveralLinesAreRecordedInOrder) {
    ASSERT_EQ(builder->parse("E<> T.u\n\nA[] v >= 0\n"), 0);
    ASSERT_EQ(builder->properties().size(), 2u);
    EXPECT_EQ(builder->properties()[0].index, 0);
    EXPECT_EQ(builder->properties()[0].line, 1);
    EXPECT_EQ(builder->properties()[0].kind, PROPERTY_EF);
    EXPECT_EQ(builder->properties()[1].index, 1);
    EXPECT_EQ(builder->properties()[1].line, 3);
    EXPECT_EQ(builder->properties()[1].kind, PROPERTY_AG);

    // A new parse starts from an empty list.
    ASSERT_EQ(builder->parse("E<> v == 1"), 0);
    ASSERT_EQ(builder->properties().size(), 1u);
    EXPECT_EQ(builder->properties()[0].index, 0);
}

TEST_F(PropertyBuilderTest, TextsWithErrorsRecordNothingAndListTheFirstError) {
    struct Case {
        const char* text;
        const char* firstError;
        // Counts the properties recorded before the first error, hence 1 when the faulty text
        // comes second.
        size_t records;
    };
    const Case cases[] = {
        {"E<> v = 1", "Property must be side effect free", 0},
        {"E<> x - x", "Property must be a constraint", 0},
        {"E<> w > 1", "Unknown identifier: w", 0},
        {"v = 1 --> T.u", "Property must be side effect free", 0},
        {"T.u --> x", "Property must be a constraint", 0},
        {"E<> (v", nullptr, 0},
        // Once an error is listed, later properties are not recorded either.
        {"E<> v++\nA[] v == 4", "Property must be side effect free", 0},
        {"A[] v == 4\nE<> v++", "Property must be side effect free", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        builder->parse(c.text);
        // Must be fatal, since front() on an empty list is undefined.
        ASSERT_TRUE(builder->hasErrors());
        if (c.firstError != nullptr) {
            EXPECT_EQ(builder->errorList().front().message, c.firstError);
        }
        EXPECT_EQ(builder->properties().size(), c.records);
    }
    // The errors of one parse do not outlive it.
    builder->parse("E<> T.u");
    EXPECT_FALSE(builder->hasErrors());
    EXPECT_EQ(builder->properties().size(), 1u);
}

// The command leaves neither a record nor an error and parse() still returns 0, so a caller has to
// ask quitRequested() to notice it.
TEST_F(PropertyBuilderTest, QuitIsNotAProperty) {
    EXPECT_FALSE(builder->quitRequested());
    EXPECT_EQ(builder->parse("quit"), 0);
    EXPECT_TRUE(builder->quitRequested());
    EXPECT_TRUE(builder->properties().empty());
    EXPECT_FALSE(builder->hasErrors());
}

}  // namespace
