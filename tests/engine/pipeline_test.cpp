// The pipeline framework: life cycle and ownership of collections and
// compounds, configuration keys, the generic filters, the filter registry,
// and states released exactly once by a pipeline ending in a sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "engine/pipeline/deallocation_sink.h"
#include "engine/pipeline/filter_configuration.h"
#include "engine/pipeline/filters.h"
#include "engine/pipeline/keys.h"
#include "state/state_pool.h"
#include "state_support.h"

namespace {

using namespace pipeline;

struct Token {
    int id;
};

using Log = std::vector<std::string>;

// Logs every call; passes items on when connected, else answers `answer`.
class Recorder : public AbstractFilter<Token, Token> {
public:
    // Keeps a reference to the log, which must outlive the recorder because even the destructor
    // writes to it.
    Recorder(Log& log, std::string name, bool answer = true) : log(log), name(std::move(name)), answer(answer) {}
    ~Recorder() override { log.push_back("delete " + name); }
    void init() override { log.push_back("init " + name); }
    void finish() override { log.push_back("finish " + name); }
    // Keys and values go to their own vectors and not to the log, so handing out keys does not
    // disturb the expected call sequences.
    void set(const void* key, void* value) override {
        keys.push_back(key);
        values.push_back(value);
    }
    // Logs before passing the item on, so the entries of a chain appear in the order the item
    // travels, while the answer comes back from the last recorder.
    bool put(Token* item) override {
        log.push_back("put " + name + " " + std::to_string(item->id));
        return output != nullptr ? output->put(item) : answer;
    }

    Log& log;
    std::string name;
    bool answer;
    std::vector<const void*> keys;
    std::vector<void*> values;
};

// A compound of the stages "first", "second" and "third" that its
// configuration offers, wired in init in that order, and of an unwired
// "nested" compound; it counts the stop key itself before passing keys on.
class Chain : public CompoundFilter<Token, Token> {
public:
    // Stages that the configuration does not offer come back null and are skipped, so `stages`
    // holds only real ones. `nested` stays null when no such factory is registered, which also
    // ends the recursion: each nested chain is built from its own configuration.
    Chain(const FilterConfiguration& configuration, Log& log) : log(log) {
        for (const char* name : {"first", "second", "third"})
            if (auto* stage = configuration.createAs<Recorder>(name)) stages.push_back(members.adopt(stage));
        nested = members.adopt(configuration.createAs<Chain>("nested"));
    }
    // Compares the key's address, not its text. The base call then forwards the key to the
    // members, among them the nested chain, which counts for itself.
    void set(const void* key, void* value) override {
        if (key == keys::STOP) ++stops;
        CompoundFilter::set(key, value);
    }
    // Walks the stages from last to first so that each one can be connected to a successor already
    // known. With "first" and "third" present, third is connected to output, first to third, and
    // head becomes first. Without stages, head is output itself. The base init runs last, so the
    // members are initialised only once they are wired.
    void init() override {
        log.push_back("wire chain");
        Sink<Token>* next = output;
        for (auto stage = stages.rbegin(); stage != stages.rend(); ++stage) {
            (*stage)->connect(next);
            next = *stage;
        }
        head = next;
        CompoundFilter::init();
    }
    // Needs init to have run, since head is null until then.
    bool put(Token* item) override { return head->put(item); }

    Log& log;
    std::vector<Recorder*> stages;
    Chain* nested = nullptr;
    Sink<Token>* head = nullptr;
    int stops = 0;
};

class PipelineTest : public ::testing::Test {
protected:
    // The factory keeps the fixture's `this` and the bare name pointer, so it may be called only
    // while the fixture lives, and the name should be a literal. Each call makes a new recorder,
    // which belongs to the caller.
    FilterConfiguration::Factory recorder(const char* name, bool answer = true) {
        return [this, name, answer] { return new Recorder(log, name, answer); };
    }

    // Being a fixture member, it outlives everything local to a test body, so recorders destroyed
    // at the end of a test can still write to it.
    Log log;
};

TEST_F(PipelineTest, CollectionForwardsNewestFirstAndDeletesEveryMemberOnce) {
    {
        ConnectableCollection collection;
        Recorder* a = collection.adopt(new Recorder(log, "a"));
        collection.add(nullptr);  // a stage the configuration did not offer
        collection.add(new Recorder(log, "b"));
        Recorder* c = collection.adopt(new Recorder(log, "c"));
        // Skips b on purpose: items follow the connections, not the membership, so b shows up in
        // the life cycle entries but gets no put.
        a->connect(c);
        collection.init();
        Token t{7};
        EXPECT_TRUE(a->put(&t));
        collection.finish();
    }
    // Members were added in the order a, b, c; init, finish and deletion each run c, b, a. The
    // null that was added leaves no entry.
    EXPECT_EQ(log, (Log{"init c", "init b", "init a", "put a 7", "put c 7", "finish c", "finish b",
                        "finish a", "delete c", "delete b", "delete a"}));
}

TEST_F(PipelineTest, AnUnconnectedFilterHasNoOutputAndAFalseAnswerTravelsBack) {
    Recorder head(log, "head"), refusing(log, "tail", false);
    EXPECT_EQ(head.getOutput(), nullptr);
    head.connect(&refusing);
    EXPECT_EQ(head.getOutput(), &refusing);
    Token t{1};
    EXPECT_FALSE(head.put(&t));
    // Both recorders live on the stack, so their "delete" entries are written only after this
    // comparison.
    EXPECT_EQ(log, (Log{"put head 1", "put tail 1"}));
}

TEST_F(PipelineTest, KeysReachEveryFilterOfCollectionsAndNestedCompounds) {
    FilterConfiguration inner;
    inner.set("first", recorder("inner first"));
    inner.set("third", recorder("inner third"));
    FilterConfiguration outer;
    outer.set("first", recorder("first"));
    // Holds `inner` by reference, so `inner` must still exist when `outer` is asked for the nested
    // chain.
    outer.set("nested", [&] { return new Chain(inner, log); });

    ConnectableCollection collection;
    Recorder* plain = collection.adopt(new Recorder(log, "plain"));
    Chain* chain = collection.adopt(new Chain(outer, log));
    Chain* nested = chain->nested;
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(chain->stages.size(), 1u);  // "second" and "third" are not registered
    ASSERT_EQ(nested->stages.size(), 2u);

    int value = 0;
    for (const char* key : keys::ALL) collection.set(key, &value);
    const std::vector<const void*> all(std::begin(keys::ALL), std::end(keys::ALL));
    // One filter from each level: a direct member, a stage of the compound, and both stages of the
    // compound within it. Comparing whole vectors checks that each key arrived once and in order,
    // with its value.
    for (Recorder* stage : {plain, chain->stages[0], nested->stages[0], nested->stages[1]}) {
        EXPECT_EQ(stage->keys, all) << stage->name;
        EXPECT_EQ(stage->values, std::vector<void*>(all.size(), &value)) << stage->name;
    }
    // A count of one shows that the key passed through each compound a single time on its way
    // down.
    EXPECT_EQ(chain->stops, 1);
    EXPECT_EQ(nested->stops, 1);

    // Identity, not text: a copy of a key's text is another key.
    const std::string copy = keys::STOP;
    collection.set(copy.c_str(), &value);
    EXPECT_EQ(chain->stops, 1);
    EXPECT_EQ(nested->stops, 1);
    // The unknown key is still forwarded: filters get whatever pointer was set, and only a filter
    // comparing addresses ignores it.
    EXPECT_EQ(nested->stages[1]->keys.back(), copy.c_str());
    // rfind with position 0 can match only at the start of the text, so a result of 0 means that
    // the key begins with this prefix.
    for (const std::string text : keys::ALL) EXPECT_EQ(text.rfind("old-quarvel:", 0), 0u) << text;
}

TEST_F(PipelineTest, CompoundWiresItsStagesInInitThenRunsTheLifeCycleInOrder) {
    FilterConfiguration configuration;
    configuration.set("first", recorder("first"));
    configuration.set("third", recorder("third"));
    // Lives outside the collection and is merely connected to it. That is why the expected log has
    // puts for "sink" but no init, finish or delete.
    Recorder sink(log, "sink");
    {
        ConnectableCollection collection;
        Chain* chain = collection.adopt(new Chain(configuration, log));
        chain->connect(&sink);
        // Before init the stages exist but are not connected, although the compound already has
        // its output.
        for (Recorder* stage : chain->stages) EXPECT_EQ(stage->getOutput(), nullptr);
        collection.set(keys::SYSTEM, nullptr);
        collection.init();
        Token a{1}, b{2};
        EXPECT_TRUE(chain->put(&a));
        EXPECT_TRUE(chain->put(&b));
        collection.finish();
    }
    // The compound logs its wiring before any member is initialised. Init, finish and deletion
    // visit third before first, while items run first, third, sink.
    EXPECT_EQ(log, (Log{"wire chain", "init third", "init first", "put first 1", "put third 1",
                        "put sink 1", "put first 2", "put third 2", "put sink 2", "finish third",
                        "finish first", "delete third", "delete first"}));
}

TEST_F(PipelineTest, ExceptionsTravelUpAndTheCollectionStillDeletesItsMembers) {
    struct Throwing : Recorder {
        using Recorder::Recorder;
        // Replaces the logging put, so the throwing stage leaves no "put" entry.
        bool put(Token*) override { throw CannotEvaluateExpression("Division by zero"); }
    };
    try {
        ConnectableCollection collection;
        Recorder* head = collection.adopt(new Recorder(log, "head"));
        // The thrower is adopted after head, so it is deleted before it.
        head->connect(collection.adopt(new Throwing(log, "thrower")));
        collection.init();
        Token t{3};
        head->put(&t);
        // Reached only if put returns normally.
        FAIL() << "the exception was swallowed";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "Division by zero");
    }
    // Unwinding destroys the collection before the handler runs, so both deletions are in the log
    // by now, newest member first, although finish was never called.
    EXPECT_EQ(log.back(), "delete head");
    EXPECT_EQ(log[log.size() - 2], "delete thrower");
}

TEST_F(PipelineTest, WhileGivesTheSameItemToItsSinksUntilOneRefuses) {
    struct Case {
        std::vector<bool> answers;
        bool expected;
        size_t called;
    };
    // Without sinks the answer is true. For {true, false, true} the second sink refuses, so the
    // third is not called: two calls, answer false.
    const Case cases[] = {
        {{}, true, 0},
        {{true, true, true}, true, 3},
        {{true, false, true}, false, 2},
        {{false, true}, false, 1},
    };
    for (const Case& c : cases) {
        Log calls;
        std::vector<Token*> seen;
        // Owns the function sinks; the fan only refers to them. Declared before the fan, it is
        // destroyed after it.
        ConnectableCollection sinks;
        While<Token> fan;
        for (bool answer : c.answers)
            fan.connect(sinks.adopt(makeFunctionSink<Token>([&calls, &seen, answer](Token* t) {
                calls.push_back(std::to_string(calls.size()));
                seen.push_back(t);
                return answer;
            })));
        Token t{5};
        EXPECT_EQ(fan.put(&t), c.expected) << c.answers.size();
        EXPECT_EQ(calls.size(), c.called);
        // Compares addresses, so handing the sinks copies of the token would fail here.
        for (Token* s : seen) EXPECT_EQ(s, &t);
    }
}

TEST_F(PipelineTest, IfThenForkCallsThenOnlyWhenTheConditionAccepts) {
    for (bool accepts : {false, true}) {
        for (bool thenAnswer : {false, true}) {
            // The recorders of the previous round logged their deletion when they went out of
            // scope, and those entries must not reach this round's comparison.
            log.clear();
            Recorder condition(log, "condition", accepts), then(log, "then", thenAnswer);
            IfThenFork<Token> fork;
            fork.connect(&condition);
            fork.setThen(&then);
            Token t{4};
            // The answer is true only if both accept. With accepting condition and refusing
            // `then`, both are called and the answer is false; with a refusing condition, `then`
            // is not called at all.
            EXPECT_EQ(fork.put(&t), accepts && thenAnswer);
            EXPECT_EQ(log, (accepts ? Log{"put condition 4", "put then 4"} : Log{"put condition 4"}));
        }
    }
}

// Collects what it lets through and emits it, reversed, once the stage
// behind it has answered: the shape of the sorting filters.
class Collector : public ObservableFilter<Token>::Observer {
public:
    // Refuses negative ids; zero and above pass.
    bool before(Token* item) override { return item->id >= 0; }
    // Records the downstream answer and returns true whatever it was, so the test can tell a
    // rewritten answer from a forwarded one.
    bool after(bool result) override {
        answers.push_back(result);
        return true;
    }
    std::vector<bool> answers;
};

TEST_F(PipelineTest, ObservableFilterAsksItsObserverBeforeAndAfter) {
    Collector collector;
    ObservableFilter<Token> observed(&collector);
    Recorder refusing(log, "next", false);
    observed.connect(&refusing);
    Token refused{-1}, passed{2};
    // With id -1 the observer refuses first: neither the next stage nor `after` is called, as the
    // empty log and the empty answers show.
    EXPECT_FALSE(observed.put(&refused));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(collector.answers.empty());
    // The observer rewrites the downstream answer.
    EXPECT_TRUE(observed.put(&passed));
    EXPECT_EQ(log, Log{"put next 2"});
    EXPECT_EQ(collector.answers, std::vector<bool>{false});

    // The default observer lets everything through and keeps the answer.
    struct Plain : ObservableFilter<Token>::Observer {
    } plain;
    // Replaces the collector on the same filter. The token with id -1, refused before, now reaches
    // the next stage, whose false comes back unchanged; that makes the second log entry.
    observed.setObserver(&plain);
    EXPECT_FALSE(observed.put(&refused));
    EXPECT_EQ(log.size(), 2u);
}

bool isEven(Token* t) { return t->id % 2 == 0; }

TEST_F(PipelineTest, FunctionsAndBoundMembersBecomeSinks) {
    struct Checker {
        int seen = 0;
        bool receive(Token* t) {
            seen += t->id;
            return true;
        }
    } checker;
    FunctionToSinkAdapter<bool (*)(Token*), Token> free(&isEven);
    // Binds the member function to `checker` by reference, so the adapter works on this object and
    // not on a copy.
    auto member = [&checker](Token* t) { return checker.receive(t); };
    FunctionToSinkAdapter<decltype(member), Token> bound(member);
    Token odd{3}, even{4};
    EXPECT_FALSE(free.put(&odd));
    EXPECT_TRUE(free.put(&even));
    EXPECT_TRUE(bound.put(&odd));
    EXPECT_TRUE(bound.put(&even));
    // Both tokens reached the same checker: 3 + 4 = 7.
    EXPECT_EQ(checker.seen, 7);
}

TEST_F(PipelineTest, ConfigurationCreatesReplacesRemovesAndAliases) {
    FilterConfiguration configuration;
    // Nothing has been set on this configuration, so the factory comes from the defaults. The
    // created filter belongs to the caller.
    std::unique_ptr<Connectable> sink(configuration.create("deallocation-sink"));
    EXPECT_NE(dynamic_cast<DeallocationSink*>(sink.get()), nullptr);

    // Unknown names answer null and leave the map as it was.
    EXPECT_EQ(configuration.create("no-such-filter"), nullptr);
    // For create and remove a null name is just an unknown one, unlike set and alias below, which
    // throw on it.
    EXPECT_EQ(configuration.create(nullptr), nullptr);
    EXPECT_EQ(configuration.remove("no-such-filter"), 0u);
    EXPECT_EQ(configuration.remove(nullptr), 0u);

    configuration.set("stage", recorder("one"));
    configuration.set("stage", recorder("two"));  // replaces
    std::unique_ptr<Recorder> made(configuration.createAs<Recorder>("stage"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "two");

    // An alias takes the factory registered now; later changes do not follow.
    configuration.alias("renamed", "stage");
    configuration.set("stage", recorder("three"));
    made.reset(configuration.createAs<Recorder>("renamed"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "two");

    // Aliasing an unregistered name gives null factories to both names.
    configuration.alias("renamed", "missing");
    EXPECT_EQ(configuration.create("renamed"), nullptr);
    EXPECT_EQ(configuration.create("missing"), nullptr);
    // The count of one shows that the alias really entered "missing" into the map, even though
    // create answers null for it.
    EXPECT_EQ(configuration.remove("missing"), 1u);
    EXPECT_EQ(configuration.remove("renamed"), 1u);
    EXPECT_EQ(configuration.remove("renamed"), 0u);

    configuration.set("empty", nullptr);
    EXPECT_EQ(configuration.create("empty"), nullptr);

    // Names compare byte by byte.
    EXPECT_EQ(configuration.create("Stage"), nullptr);
    EXPECT_EQ(configuration.create("stage "), nullptr);

    EXPECT_THROW(configuration.set(nullptr, recorder("x")), Bug);
    EXPECT_THROW(configuration.alias(nullptr, "stage"), Bug);
    EXPECT_THROW(configuration.alias("x", nullptr), Bug);
    // The failed alias threw without leaving an entry for "x".
    EXPECT_EQ(configuration.remove("x"), 0u);
}

TEST_F(PipelineTest, AStageOfAnotherKindCountsAsAbsentAndIsDeleted) {
    FilterConfiguration configuration;
    configuration.set("stage", recorder("wrong"));
    // The factory does build a recorder, but it is not of the requested type. createAs deletes it
    // and answers null, so the caller cannot tell it from a missing stage and has nothing to free.
    EXPECT_EQ(configuration.createAs<DeallocationSink>("stage"), nullptr);
    EXPECT_EQ(log, Log{"delete wrong"});
    EXPECT_EQ(configuration.createAs<DeallocationSink>("missing"), nullptr);
}

TEST_F(PipelineTest, DefaultsRegisteredByALayerReachLaterConfigurationsOnly) {
    FilterConfiguration before;
    // The defaults are shared by all configurations, so this entry must be removed again within
    // the test, the more so as its factory refers to this fixture.
    FilterConfiguration::setDefault("layer-filter", recorder("layer"));
    FilterConfiguration after;
    // `after` keeps its own copy of the factory and can still create the filter once the default
    // is gone; `restored`, made afterwards, cannot.
    EXPECT_EQ(FilterConfiguration::removeDefault("layer-filter"), 1u);
    FilterConfiguration restored;

    EXPECT_EQ(before.create("layer-filter"), nullptr);
    std::unique_ptr<Connectable> made(after.create("layer-filter"));
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(restored.create("layer-filter"), nullptr);
    EXPECT_EQ(FilterConfiguration::removeDefault("layer-filter"), 0u);
    EXPECT_THROW(FilterConfiguration::setDefault(nullptr, nullptr), Bug);

    // A configuration is counted: the last reference deletes it.
    base::Ref<FilterConfiguration> shared(new FilterConfiguration);
    base::Ref<FilterConfiguration> copy = shared;
    // `shared` and `copy` each hold one reference to the same object.
    EXPECT_EQ(shared->references(), 2);
}

// A pass-through stage for states.
class Pass : public AbstractFilter<GlobalState, GlobalState> {
public:
    // Forwards without checking output, so the stage must be connected before the first put.
    bool put(GlobalState* s) override { return output->put(s); }
};

TEST_F(StateTest, StatesPutThroughAPipelineAreReleasedExactlyOnce) {
    build(2, 1, 0, 2);
    StatePool& pool = system->getPool();
    {
        FilterConfiguration configuration;
        ConnectableCollection collection;
        auto* head = collection.adopt(new Pass);
        auto* middle = collection.adopt(new Pass);
        auto* sink = configuration.createAs<DeallocationSink>("deallocation-sink");
        ASSERT_NE(sink, nullptr);
        // The sink comes from the configuration as a bare pointer; adding it here gives it to the
        // collection, which deletes it with the two stages.
        collection.add(sink);
        head->connect(middle);
        middle->connect(sink);
        collection.init();
        std::vector<GlobalState*> states;
        // All five states are created before any is put, so that five blocks are in use at once.
        // Creating and putting them in turn could reuse a single block and would prove less.
        for (int i = 0; i < 5; ++i) states.push_back(system->newState());
        // The sink releases the state, so the pointers in `states` must not be used after this
        // loop.
        for (GlobalState* s : states) EXPECT_TRUE(head->put(s));
        collection.finish();
    }
    // Every block is back exactly once: a second release would count twice,
    // and the pool hands each one out again.
    EXPECT_EQ(pool.allocatedCount(), 5u);
    EXPECT_EQ(pool.freeCount(), 5u);
    std::vector<GlobalState*> again;
    for (int i = 0; i < 5; ++i) again.push_back(system->newState());
    // unique drops only adjacent duplicates, hence the sort. If it returns the end, all five
    // pointers differ, so no block was handed out twice.
    std::sort(again.begin(), again.end());
    EXPECT_EQ(std::unique(again.begin(), again.end()), again.end());
    // Still five: the new states came from the freed blocks and the pool did not have to grow.
    EXPECT_EQ(pool.allocatedCount(), 5u);
}

}  // namespace
