// The trace store and traces: entries, the paths rebuilt from them, their
// concatenation, and the filter that records an entry per stored state.
#include <gtest/gtest.h>

#include <vector>

#include "base/exceptions.h"
#include "engine/pipeline/keys.h"
#include "verifier/trace_store.h"
#include "verify_support.h"

namespace {

// Stand-ins for interned transitions: the store never looks inside them.
const Edge* const T1[] = {reinterpret_cast<const Edge*>(0x10), nullptr};
// Each array ends in a null pointer, as an edge list does. The addresses are made up, so nothing
// here may dereference them.
const Edge* const T2[] = {reinterpret_cast<const Edge*>(0x20), nullptr};
const Edge* const T3[] = {reinterpret_cast<const Edge*>(0x30), nullptr};
const Edge* const T4[] = {reinterpret_cast<const Edge*>(0x40), nullptr};

// Collects the steps of a trace from its start. The reset lets the same trace be walked
// repeatedly, and the checks tie the number of steps seen to length().
std::vector<ConstEdgeArray> walk(Trace& trace) {
    std::vector<ConstEdgeArray> steps;
    for (trace.reset(); !trace.atEnd(); trace.next()) steps.push_back(trace.current());
    trace.next();  // no effect at the end
    EXPECT_TRUE(trace.atEnd());
    EXPECT_EQ(int(steps.size()), trace.length());
    return steps;
}

// A trace that cannot be built comes back as a NullTrace object, not as a null pointer; for a null
// pointer this would return false.
bool isNull(const base::Ref<Trace>& trace) { return dynamic_cast<NullTrace*>(trace.get()) != nullptr; }

// The entries form a tree: root 0 has the children a (1) and side (3), b (2) hangs under a, and c
// (4) under b.
TEST(TraceStore, TracesFollowParentsFromTheRoot) {
    base::Ref<MemoryTraceStore> store(new MemoryTraceStore());
    const int root = store->add(emptyEdgeArray(), -1);
    const int a = store->add(T1, root);
    const int b = store->add(T2, a);
    const int side = store->add(T4, root);
    const int c = store->add(T3, b);
    // Indices are handed out in the order of the add calls, starting at 0, whatever the parent is.
    EXPECT_EQ((std::vector<int>{root, a, b, side, c}), (std::vector<int>{0, 1, 2, 3, 4}));

    // The parents of c lead back through 4, 2, 1, 0, yet the steps come out root first. The root's
    // own empty edge array is not a step.
    EXPECT_EQ(walk(*store->createTrace(c)), (std::vector<ConstEdgeArray>{T1, T2, T3}));
    EXPECT_EQ(walk(*store->createTrace(side)), (std::vector<ConstEdgeArray>{T4}));
    // The root's own trace is empty, but a real one.
    base::Ref<Trace> atRoot = store->createTrace(root);
    EXPECT_FALSE(isNull(atRoot));
    EXPECT_EQ(atRoot->length(), 0);
    EXPECT_TRUE(atRoot->atEnd());

    // With two arguments the first entry is excluded: from a to c the trace starts with T2, the
    // step after a.
    EXPECT_EQ(walk(*store->createTrace(a, c)), (std::vector<ConstEdgeArray>{T2, T3}));
    EXPECT_EQ(walk(*store->createTrace(root, c)), (std::vector<ConstEdgeArray>{T1, T2, T3}));
    // Equal ends, a negative index or one beyond the store give a NullTrace on either side,
    // without throwing.
    for (auto [e, b2] : std::vector<std::pair<int, int>>{{c, c}, {a, -1}, {-1, c}, {a, 99}, {99, a}})
        EXPECT_TRUE(isNull(store->createTrace(e, b2))) << e << " " << b2;
    // The store holds five entries, so 5 is the first index past the end.
    for (int e : {-1, 5, 1000}) EXPECT_TRUE(isNull(store->createTrace(e))) << e;
    try {
        // Both indices are valid and side (3) is smaller than c (4), but the parents of c pass 2,
        // 1 and 0 and never meet 3. This throws instead of giving a NullTrace.
        store->createTrace(side, c);
        ADD_FAILURE() << "side is not an ancestor of c";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Invalid arguments in call to MemoryTraceStore::createTrace");
    }
    // A parent that is not an earlier entry would let a walk run in circles.
    EXPECT_THROW(store->add(T1, store->size()), Bug);
    // A parent of -1 marks a root, so -2 is the nearest negative value that must be refused.
    EXPECT_THROW(store->add(T1, -2), Bug);

    store->removeLast();
    // Removing the last entry frees index 4, and the next add gets it again. The path of c then
    // runs through side, so nothing of the old parent chain may remain.
    EXPECT_EQ(store->add(T1, side), c);
    EXPECT_EQ(walk(*store->createTrace(c)), (std::vector<ConstEdgeArray>{T4, T1}));
}

// A path longer than several blocks comes back whole and in order.
TEST(TraceStore, LongPathsCrossBlocks) {
    base::Ref<MemoryTraceStore> store(new MemoryTraceStore());
    int last = store->add(emptyEdgeArray(), -1);
    const ConstEdgeArray cycle[] = {T1, T2, T3};
    for (int i = 0; i < 300; ++i) {
        // The siblings take the odd indices, so the path lies at 2, 4, up to 600 and parents are
        // never simply the preceding entry.
        store->add(T4, 0);  // a sibling between every step
        last = store->add(cycle[i % 3], last);
    }
    std::vector<ConstEdgeArray> steps = walk(*store->createTrace(last));
    ASSERT_EQ(steps.size(), 300u);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(steps[size_t(i)], cycle[i % 3]) << i;
}

TEST(TraceStore, ConcatenationSkipsEmptyParts) {
    base::Ref<MemoryTraceStore> store(new MemoryTraceStore());
    const int root = store->add(emptyEdgeArray(), -1);
    const int p2 = store->add(T2, store->add(T1, root));
    // One chain of five steps, cut at p2: the prefix holds T1, T2 and the loop T3, T4, T1.
    const int l3 = store->add(T1, store->add(T4, store->add(T3, p2)));
    base::Ref<Trace> prefix = store->createTrace(p2);
    base::Ref<Trace> loop = store->createTrace(p2, l3);
    base::Ref<Trace> empty = store->createTrace(root);

    // When one part is empty, concat hands back the other part itself instead of wrapping it.
    EXPECT_EQ(concat(prefix, empty), prefix);
    EXPECT_EQ(concat(empty, loop), loop);
    EXPECT_EQ(concat(prefix, new NullTrace()), prefix);
    base::Ref<Trace> both = concat(prefix, loop);
    ASSERT_TRUE(dynamic_cast<ConcatTrace*>(both.get()));
    EXPECT_EQ(both->length(), 5);
    EXPECT_EQ(walk(*both), (std::vector<ConstEdgeArray>{T1, T2, T3, T4, T1}));
    EXPECT_EQ(walk(*both), (std::vector<ConstEdgeArray>{T1, T2, T3, T4, T1}));  // again after reset

    // Built directly around an empty part it still yields only real elements.
    ConcatTrace around(new NullTrace(), loop);
    EXPECT_EQ(walk(around), (std::vector<ConstEdgeArray>{T3, T4, T1}));
    // With both parts empty the trace must be at its end right after reset, or walk would read a
    // step that does not exist.
    ConcatTrace none(empty, new NullTrace());
    EXPECT_TRUE(walk(none).empty());
}

// The end of the pipeline behind the filter. It notes the trace index each state arrives with and
// then accepts or refuses as told. It takes over the state either way: refused ones are released
// here, accepted ones stay in kept until the test releases them.
class Answering final : public pipeline::Sink<Transition> {
public:
    explicit Answering(TraceStore& store) : store(store) {}
    bool put(Transition* item) override {
        indices.push_back(item->first->traceIndex);
        // Imitates a search that stores a successor while the filter's put is still running: the
        // new entry becomes a child of the state's own entry.
        if (nested) store.add(T4, item->first->traceIndex);
        const bool answer = accept;
        if (!answer) item->first->release();
        else kept.push_back(item->first);
        return answer;
    }
    TraceStore& store;
    std::vector<int> indices;
    std::vector<GlobalState*> kept;
    bool accept = true;
    bool nested = false;
};

TEST(TraceStore, FilterGivesEveryStateAnEntryAndTakesBackRefusedOnes) {
    LoadedModel model("clock x; process P() { state A; init A; } system P;");
    base::Ref<ModelChecker> checker(new ModelChecker(&model.system, CheckerOptions()));
    base::Ref<MemoryTraceStore> store(new MemoryTraceStore());
    TraceStoreFilter filter;
    Answering sink(*store);
    filter.connect(&sink);
    filter.set(pipeline::keys::TRACESTORE, store.get());

    GlobalState* start = checker->newState();
    start->traceIndex = store->add(emptyEdgeArray(), -1);
    // The clone carries the parent's trace index, here 0, and the filter replaces it with that of
    // the new entry. A clone is passed because the sink takes the state over.
    Transition first{start->clone(), T1};
    EXPECT_TRUE(filter.put(&first));
    sink.accept = false;
    // This state briefly gets entry 2 under entry 1; the refusal takes it back, leaving the size
    // at 2.
    Transition refused{sink.kept[0]->clone(), T2};
    EXPECT_FALSE(filter.put(&refused));
    EXPECT_EQ(store->size(), 2);
    sink.accept = true;
    Transition second{sink.kept[0]->clone(), T3};
    EXPECT_TRUE(filter.put(&second));
    EXPECT_EQ(sink.indices, (std::vector<int>{1, 2, 2}));  // the refused entry was reused
    EXPECT_EQ(walk(*store->createTrace(sink.kept[1]->traceIndex)), (std::vector<ConstEdgeArray>{T1, T3}));

    // Entries added further down stay valid when the state is then refused.
    sink.accept = false;
    sink.nested = true;
    // The state gets entry 3 and the sink adds entry 4 below it before refusing. Entry 3 is then
    // no longer the last one, so removing the last would drop 4 instead; both stay, making five.
    Transition third{sink.kept[1]->clone(), T1};
    EXPECT_FALSE(filter.put(&third));
    ASSERT_EQ(store->size(), 5);
    EXPECT_EQ(walk(*store->createTrace(4)), (std::vector<ConstEdgeArray>{T1, T3, T1, T4}));

    // Without a store states pass untouched.
    TraceStoreFilter bare;
    bare.connect(&sink);
    sink.accept = true;
    sink.nested = false;
    // Here start itself is handed over, not a clone, so the loop below releases it with the other
    // kept states. Its index stays at 0, the root entry.
    Transition plain{start, T1};
    EXPECT_TRUE(bare.put(&plain));
    EXPECT_EQ(sink.indices.back(), 0);
    for (GlobalState* s : sink.kept) s->release();
}

}  // namespace
