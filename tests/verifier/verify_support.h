// Verifying small models in tests: load a model, read a query into its kind
// and expression, and a job that records what the checker answers.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.h"
#include "frontend/expression_builder.h"
#include "frontend/parser.h"
#include "frontend/text_model.h"
#include "frontend/type_checker.h"
#include "frontend/xml_reader.h"
#include "verifier/job.h"
#include "verifier/model_checker.h"

// Pieces appended one by one: operator+ on a literal trips a false
// overlapping-copy warning of the optimiser.
template <class... Parts>
std::string cat(const Parts&... parts) {
    std::string text;
    (text.append(parts), ...);
    return text;
}

struct LoadedModel {
    // A textual model (new syntax) unless the text starts with '<'.
    explicit LoadedModel(const std::string& text) {
        if (!text.empty() && text[0] == '<') TRELVO::loadXmlModel(text, errors, system, true);
        else TRELVO::loadTextModel(text.c_str(), errors, system, true);
        for (const auto& e : errors.getErrors()) ADD_FAILURE() << e.message << "\n" << text;
    }
    TRELVO::ErrorCollector errors;
    TRELVO::TimedAutomataSystem system;
};

// Reads one query and type-checks it as a property.
class QueryReader final : public TRELVO::ExpressionBuilder {
public:
    explicit QueryReader(TRELVO::TimedAutomataSystem& system) : ExpressionBuilder(system), checker(system, errors) {}

    void property(TRELVO::kind_t k, int32_t) override {
        if (k == TRELVO::LEADSTO) {
            TRELVO::expression_t q = pop(), p = pop();
            expression = TRELVO::expression_t::makeBinary(p.getPosition(), TRELVO::LEADSTO, p, q);
            kind = 4;
            return;
        }
        expression = pop();
        checker.checkProperty(expression);
        kind = k == TRELVO::AG ? 0 : k == TRELVO::EF ? 1 : k == TRELVO::EG ? 2 : 3;
    }

    TRELVO::ErrorCollector errors;
    TRELVO::TypeChecker checker;
    TRELVO::expression_t expression;
    int kind = -1;
};

inline std::pair<int, TRELVO::expression_t> readQuery(TRELVO::TimedAutomataSystem& system, const std::string& text) {
    QueryReader reader(system);
    TRELVO::parsePropertyText(text.c_str(), &reader, &reader.errors);
    if (reader.errors.hasErrors() || reader.kind < 0) throw std::runtime_error("query refused: " + text);
    return {reader.kind, reader.expression};
}

class TestJob final : public AbstractJob {
public:
    TestJob(ModelChecker& checker, std::pair<int, TRELVO::expression_t> query)
        : checker_(checker), kind_(query.first), expression_(std::move(query.second)) {}

    void setTraces(base::Ref<Trace> p, base::Ref<Trace> l) override {
        prefix = std::move(p);
        loop = std::move(l);
    }
    void setStatus(int s) override { statuses.push_back(s); }
    int kind() override { return kind_; }
    TRELVO::expression_t expression() override { return expression_; }
    StatisticsCollector* statistics() override { return collector; }
    // Breaks the search off at the transition numbered stopAt, as SIGINT
    // or a limit does.
    void progress() override {
        if (++explored == stopAt) throw std::runtime_error("stopped");
    }
    void initialState(GlobalState* state) override {
        GlobalState* start = start_ != nullptr ? start_ : checker_.startState();
        state->copyFrom(*start);
    }
    void error(const char* message) override { throw ProtocolError("%s", message); }

    // A start state other than the checker's; stays the caller's.
    void startFrom(GlobalState* state) { start_ = state; }
    int status() const { return statuses.empty() ? 0 : statuses.back(); }

    std::vector<int> statuses;
    base::Ref<Trace> prefix;
    base::Ref<Trace> loop;
    int explored = 0;
    int stopAt = -1;
    StatisticsCollector* collector = nullptr;  // the searches' figures, when set

private:
    ModelChecker& checker_;
    int kind_;
    TRELVO::expression_t expression_;
    GlobalState* start_ = nullptr;
};
