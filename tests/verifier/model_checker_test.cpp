// Checker construction: the process-wide tables it installs and tears down,
// the options it turns into clocks, counters and cost functions, and the
// refusals a user's model or options can cause.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "frontend/system.h"
#include "frontend/xml_reader.h"
#include "engine/deadlock.h"
#include "engine/edge_array.h"
#include "engine/pipeline/keys.h"
#include "engine/sorting_filter.h"
#include "engine/successor_filter.h"
#include "runtime/variable_info.h"
#include "verifier/job.h"
#include "verifier/model_checker.h"

namespace {

// Builds a network of one template with a single location and no edges, so only the declarations
// differ between tests. They are spliced into the XML as they stand, so a character such as < or &
// in them would have to be written escaped.
std::string model(const std::string& declarations) {
    std::string text = "<nta><declaration>";
    text += declarations;
    text += "</declaration><template><name>T</name><location id=\"a\"><name>s</name></location>"
            "<init ref=\"a\"/></template><system>system T;</system></nta>\n";
    return text;
}

// Parses the model and keeps the system that checkers receive by address, so a test declares its
// Loaded before the checkers built on it and destroys it after them. A parse error is recorded as
// a failure here but does not end the test.
struct Loaded {
    explicit Loaded(const std::string& declarations) {
        TRELVO::loadXmlModel(model(declarations), errors, system, true);
        EXPECT_FALSE(errors.hasErrors());
    }
    TRELVO::ErrorCollector errors;
    TRELVO::TimedAutomataSystem system;
};

// In the tests below, 0 adds nothing, 2 adds the #depth counter and 3 adds the #tau clock.
CheckerOptions withTrace(int trace) {
    CheckerOptions options;
    options.trace = trace;
    return options;
}

// Names come in index order, so a position in this list can be compared with a clock index such as
// timeClock().
std::vector<std::string> clockNames() {
    std::vector<std::string> names;
    for (const ClockInfo::Entry& entry : ClockInfo::entries()) names.push_back(entry.name);
    return names;
}

// Holds only once the last reference to a checker is gone, which is why callers close a block or
// let a constructor throw first. With no checker even the clock table is empty, whereas a checker
// for a model without clocks has one entry.
void expectNothingInstalled() {
    EXPECT_EQ(ZeltraSystem::installed(), nullptr);
    EXPECT_EQ(ClockInfo::size(), 0);
    EXPECT_EQ(VariableInfo::integers().size(), 0);
    EXPECT_EQ(VariableInfo::meta().size(), 0);
    EXPECT_EQ(GlobalState::getTimeClock(), -1);
    EXPECT_EQ(GlobalState::getOrderFunction(), nullptr);
    EXPECT_EQ(ModelChecker::publishedSystem(), nullptr);
}

TEST(ModelChecker, TraceOptionsAddTheHiddenClockOrTheStepCounter) {
    Loaded loaded("int v = 4; clock x;");
    {
        base::Ref<ModelChecker> plain(new ModelChecker(&loaded.system, withTrace(0)));
        // One declared clock gives two entries, because index 0 is taken by an entry that the
        // model does not declare.
        EXPECT_EQ(clockNames().size(), 2u);
        EXPECT_EQ(ZeltraSystem::timeClock(), -1);
        EXPECT_EQ(VariableInfo::meta().size(), 0);
        EXPECT_EQ(plain->orderFunction(), nullptr);
        EXPECT_EQ(plain->costFunction(), nullptr);
        EXPECT_EQ(ModelChecker::publishedSystem(), plain->compiledSystem().get());
        EXPECT_EQ(plain->startState()->getIntegers()[0], 4);
    }
    expectNothingInstalled();
    {
        base::Ref<ModelChecker> shortest(new ModelChecker(&loaded.system, withTrace(2)));
        ASSERT_EQ(VariableInfo::meta().size(), 1);
        EXPECT_EQ(VariableInfo::meta().at(0).name, "#depth");
        ASSERT_NE(shortest->orderFunction(), nullptr);
        EXPECT_EQ(GlobalState::getOrderFunction(), shortest->orderFunction());
        GlobalState* state = shortest->initialState();
        // The counter is the only meta variable, hence slot 0. Writing 17 by hand shows that the
        // cost is read from this slot, without running a search.
        state->getMetaVariables()[0] = 17;
        EXPECT_EQ(shortest->costFunction()(state), 17);
        // The state goes back to the checker that supplied it, before the block ends and that
        // checker is destroyed.
        shortest->release(state);
    }
    expectNothingInstalled();
    {
        base::Ref<ModelChecker> fastest(new ModelChecker(&loaded.system, withTrace(3)));
        // The first name is taken from the list itself, so this pins down the number of clocks and
        // that #tau follows x, not what entry 0 is called.
        EXPECT_EQ(clockNames(), (std::vector<std::string>{clockNames()[0], "x", "#tau"}));
        EXPECT_EQ(ZeltraSystem::timeClock(), 2);
        // The test sets no normalisation of its own; an explicit 1 with this trace option is
        // refused in RefusalsLeaveNothingInstalled.
        EXPECT_EQ(fastest->options().normalisation, 3);
        EXPECT_EQ(GlobalState::getOrderFunction(), nullptr);
        GlobalState* state = fastest->initialState();
        ASSERT_EQ(state->getDimension(), 3u);
        // With dimension 3, element 2 is row 0, column 2. A bound is stored doubled, plus 1 when
        // it is not strict, so <= -5 becomes -9, and the cost is the lower bound 5 on #tau.
        state->getZoneMatrix()[2] = -2 * 5 + 1;  // 0 - tau <= -5: at least 5 elapsed
        EXPECT_EQ(fastest->costFunction()(state), 5);
        fastest->release(state);
    }
    expectNothingInstalled();
}

TEST(ModelChecker, OnlyOneCheckerAtATime) {
    Loaded first("int a; clock x;");
    Loaded second("int b, c;");
    base::Ref<ModelChecker> checker(new ModelChecker(&first.system, CheckerOptions()));
    EXPECT_THROW(ModelChecker(&second.system, CheckerOptions()), Bug);
    // The first compilation is untouched by the refused second one.
    EXPECT_EQ(ZeltraSystem::installed(), checker.get());
    // The second model declares two integers, so a table it had overwritten would show a size of 2
    // here.
    ASSERT_EQ(VariableInfo::integers().size(), 1);
    EXPECT_EQ(VariableInfo::integers().at(0).name, "a");
    EXPECT_EQ(ClockInfo::size(), 2);
    GlobalState* state = checker->initialState();
    EXPECT_EQ(state->getDimension(), 2u);
    checker->release(state);
    // Drops the only reference and so destroys the first checker; while it lived, the next
    // construction would throw Bug as above.
    checker = nullptr;
    base::Ref<ModelChecker> next(new ModelChecker(&second.system, CheckerOptions()));
    EXPECT_EQ(VariableInfo::integers().size(), 2);
    EXPECT_EQ(ClockInfo::size(), 1);
}

// Whatever a user's model or options make construction refuse leaves no
// compilation installed, so the next checker can be built.
TEST(ModelChecker, RefusalsLeaveNothingInstalled) {
    Loaded good("int v;");
    // This model and the next one load without errors, so what refuses them is the checker's
    // constructor and not the parser.
    Loaded huge("int big[2000000];");
    Loaded divides("const int zero = 0; int v[2] = {1, 1 / zero};");
    EXPECT_THROW(ModelChecker(&huge.system, CheckerOptions()), base::RecoverableError);
    expectNothingInstalled();
    EXPECT_THROW(ModelChecker(&divides.system, CheckerOptions()), CannotEvaluateExpression);
    expectNothingInstalled();
    CheckerOptions options = withTrace(3);
    options.normalisation = 1;
    // A try block instead of EXPECT_THROW, because the message is compared too, character by
    // character; rewording it in the checker means changing it here.
    try {
        ModelChecker checker(&good.system, options);
        ADD_FAILURE() << "fastest traces need LU normalisation";
    } catch (const InvalidOptionsException& e) {
        EXPECT_STREQ(e.what(), "Must use LU normalisation for continous cost");
    }
    expectNothingInstalled();
    // The same model is accepted with default options, so the refusal above came from the options
    // alone.
    base::Ref<ModelChecker> checker(new ModelChecker(&good.system, CheckerOptions()));
    EXPECT_EQ(VariableInfo::integers().size(), 1);
}

// Only progress() has an effect; the other overrides exist to make the class concrete.
class CountingJob final : public AbstractJob {
public:
    void setTraces(base::Ref<Trace>, base::Ref<Trace>) override {}
    void setStatus(int) override {}
    int kind() override { return 0; }
    TRELVO::expression_t expression() override { return {}; }
    StatisticsCollector* statistics() override { return nullptr; }
    void progress() override { ++steps; }
    void initialState(GlobalState*) override {}
    void error(const char*) override {}
    int steps = 0;
};

// Stands in for the next stage: it keeps the addresses it is given without owning them, and the
// test sets answer to choose what put returns.
class Recorder final : public pipeline::Sink<Transition> {
public:
    bool put(Transition* item) override {
        received.push_back(item);
        return answer;
    }
    std::vector<Transition*> received;
    bool answer = true;
};

// The checker's configuration makes the progress filter, which counts every
// transition on the job and hands back its consumer's answer.
TEST(ModelChecker, ConfigurationMakesTheProgressFilter) {
    Loaded loaded("int v;");
    base::Ref<ModelChecker> checker(new ModelChecker(&loaded.system, CheckerOptions()));
    std::unique_ptr<JobProgressFilter> filter(checker->configuration().createAs<JobProgressFilter>("progress-filter"));
    ASSERT_NE(filter, nullptr);
    CountingJob job;
    Recorder recorder;
    filter->connect(&recorder);
    filter->set(pipeline::keys::JOB, &job);
    Transition first{nullptr, nullptr}, second{nullptr, nullptr};
    EXPECT_TRUE(filter->put(&first));
    recorder.answer = false;
    // The consumer's refusal comes back through the filter, yet the transition still counts, so
    // steps reaches 2.
    EXPECT_FALSE(filter->put(&second));
    EXPECT_EQ(job.steps, 2);
    EXPECT_EQ(recorder.received, (std::vector<Transition*>{&first, &second}));
    // A key with the same text at another address is not the job key.
    std::string copy = pipeline::keys::JOB;
    CountingJob other;
    filter->set(copy.c_str(), &other);
    // The first job is still the one in use, so its count goes from 2 to 3 while the other stays
    // at 0.
    filter->put(&first);
    EXPECT_EQ(other.steps, 0);
    EXPECT_EQ(job.steps, 3);
}

// What a checker's configuration offers beyond the defaults follows the
// options; the engine's stages and the deadlock keyword are there for every
// checker.
TEST(ModelChecker, OptionsChooseTheSortingFilterAndTheReduction) {
    Loaded loaded("int v;");
    // One value drives both options. Each checker is local to the loop body, so it is gone before
    // the next iteration constructs another.
    for (int order : {0, 2}) {
        CheckerOptions options;
        options.order = order;
        options.reduction = order;
        base::Ref<ModelChecker> checker(new ModelChecker(&loaded.system, options));
        std::unique_ptr<RandomSortingFilter<ConstEdgeArray>> sorting(
            checker->configuration().createAs<RandomSortingFilter<ConstEdgeArray>>("sorting-filter"));
        // With order 0 the configuration yields null for this name, so asking for the filter is
        // also how to find out whether sorting was chosen.
        EXPECT_EQ(sorting != nullptr, order == 2);
        EXPECT_EQ(SuccessorToGlobalStateFilter::getReduction(), order);
        for (const char* name : {"new-transition-filter", "new-successor-filter", "delay-filter"}) {
            std::unique_ptr<pipeline::Connectable> stage(checker->configuration().create(name));
            EXPECT_NE(stage, nullptr) << name;
        }
        base::Ref<TCTLExpression> deadlock =
            checker->compilerContext()->translate(TRELVO::expression_t::makeDeadlock({}));
        EXPECT_NE(dynamic_cast<CDDDeadlockExpr*>(deadlock.get()), nullptr);
        // The one location has no edge and time passes: wholly deadlocked.
        EXPECT_TRUE(deadlock->satisfies(*checker->startState()));
    }
    // The reduction is process-wide state. After the last checker it reads 1, a value neither
    // iteration used, so a setting left behind would show.
    EXPECT_EQ(SuccessorToGlobalStateFilter::getReduction(), 1);
}

}  // namespace
