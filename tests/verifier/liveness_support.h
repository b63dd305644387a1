// Running liveness and leads-to searches on small textual models in tests,
// and checking the traces they report against a replay of the model.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/engine_filters.h"
#include "engine/normalisation.h"
#include "engine/pipeline/keys.h"
#include "runtime/tctl_expressions.h"
#include "runtime/variable_info.h"
#include "verifier/liveness_checker.h"
#include "verifier/list_factories.h"
#include "verifier/replay.h"
#include "verifier/sinks.h"
#include "verifier/trace_store.h"
#include "verify_support.h"

// The pair of trace entries a search reported, and whether there was one.
struct Outcome {
    bool found = false;
    int first = -1;
    int second = -1;
};

// One model, its checker and a trace store; searches start from the initial state.
class LivenessFixture {
public:
    explicit LivenessFixture(const std::string& text) : loaded_(text) {
        registerEngineFilters();
        registerTraceStoreFilter();
        checker_ = new ModelChecker(&loaded_.system, CheckerOptions{});
        checker_->configuration().alias("normalisation-filter", "local-normalisation-filter");
    }

    ModelChecker& checker() { return *checker_; }
    const base::Ref<MemoryTraceStore>& store() const { return store_; }

    // The search's expression: kinds 2 (E[]) and 3 (A<>, negated), or the
    // pair of operands of a leads-to.
    base::Ref<TCTLExpression> expression(int kind, const TRELVO::expression_t& e) {
        CommonBuilder& context = *checker_->compilerContext();
        if (kind == 4) return base::Ref<TCTLExpression>(new OrExpr(context.translate(e[0]), context.translate(e[1])));
        base::Ref<TCTLExpression> t = context.translate(e);
        return kind == 3 ? t->negate() : t;
    }

    // E[] p and A<> p by the liveness checker alone.
    Outcome liveness(const std::string& query) {
        auto [kind, e] = readQuery(loaded_.system, query);
        EXPECT_TRUE(kind == 2 || kind == 3) << query;
        base::Ref<TCTLExpression> property = expression(kind, e);
        LivenessChecker search(checker_->configuration());
        return run(search, *property);
    }

    // Runs a built search (its pipeline unconnected) from the initial state.
    template <class Search>
    Outcome run(Search& search, TCTLExpression& property) {
        store_ = new MemoryTraceStore();
        NormalisationInfo info(ClockInfo::size());
        property.accept(info);
        checker_->compiledSystem()->accept(info);
        GlobalState* start = checker_->startState();
        start->traceIndex = store_->add(emptyEdgeArray(), -1);
        TraceStopSink sink(&search);
        search.connect(&sink);
        PublishedPassedListFactory factory;
        int passedSize = checker_->options().passedSize;
        search.set(pipeline::keys::PASSEDLISTFACTORY, &factory);
        search.set(pipeline::keys::SYSTEM, checker_->compiledSystem().get());
        search.set(pipeline::keys::TRACESTORE, store_.get());
        search.set(pipeline::keys::EXPRESSION_INFO, &info);
        search.set(pipeline::keys::EXPRESSION, &property);
        search.set(pipeline::keys::PASSEDSIZE, &passedSize);
        search.init();
        search.put(start);
        search.finish();
        return Outcome{sink.found, sink.first, sink.second};
    }

    // The verdict's run replayed from the initial state: null when the
    // stored edges cannot be followed. loopStart gets the step where the
    // loop begins.
    base::Ref<Path> replayed(const Outcome& outcome, Path** loopStart) {
        base::Ref<Trace> prefix = store_->createTrace(outcome.first);
        base::Ref<Trace> loop = store_->createTrace(outcome.first, outcome.second);
        base::Ref<Path> toStart = replay(checker_->configuration(), checker_->startState(), *prefix);
        if (!toStart) return nullptr;
        base::Ref<Path> whole = replay(checker_->configuration(), checker_->startState(), *concat(prefix, loop));
        if (!whole) return nullptr;
        Path* step = link(whole.get());
        for (int i = 0; i < prefix->length(); ++i) step = step->next;
        *loopStart = step;
        return whole;
    }

private:
    LoadedModel loaded_;
    base::Ref<ModelChecker> checker_;
    base::Ref<MemoryTraceStore> store_;
};
