// Compiling small textual models in tests: load and type-check a model,
// build it, and run its code on a hand-made state.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "frontend/text_model.h"
#include "runtime/channels.h"
#include "runtime/common_builder.h"
#include "runtime_support.h"

struct CompiledModel {
    TRELVO::TimedAutomataSystem model;
    TRELVO::ErrorCollector errors;
    base::Ref<CommonBuilder> builder;
    base::Ref<System> system;
    TestState state;

    // Loads the text; on errors `system` stays empty and `errors` tells why.
    explicit CompiledModel(const std::string& text) {
        TRELVO::loadTextModel(text.c_str(), errors, model, true);
        if (errors.hasErrors()) return;
        builder = new CommonBuilder(model);
        system = builder->build();
        initialise();
    }

    std::string errorText() const {
        std::string out;
        for (const auto& e : errors.getErrors()) out += e.message + "\n";
        return out;
    }

    // Initial locations and values, then the initialiser.
    void initialise() {
        state.integers.clear();
        for (const auto& entry : VariableInfo::integers()) state.integers.push_back(entry.initial);
        state.metas.assign(size_t(VariableInfo::meta().size()), 0);
        state.locations.clear();
        for (int32_t p = 0; p < system->getProcessCount(); ++p)
            state.locations.push_back(system->getProcess(p)->getInitial());
        system->getInitialiser()->evaluate(state);
    }

    int32_t& integer(const std::string& name) {
        return state.integers.at(size_t(VariableInfo::integers().find(name).index));
    }
    const std::vector<base::Ref<Edge>>& edges(int32_t process = 0) const {
        return system->getProcess(process)->getEdges();
    }
    Edge& edge(int32_t k, int32_t process = 0) const { return *edges(process).at(size_t(k)); }
    int32_t guard(int32_t k, int32_t process = 0) { return edge(k, process).guard->evaluate(state); }
    void update(int32_t k, int32_t process = 0) { edge(k, process).update->evaluate(state); }
};

class CompilerTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ChannelTable::clearChannels();
    }
    // A compiled model that must load without errors.
    CompiledModel& compile(const std::string& text) {
        compiled_ = std::make_unique<CompiledModel>(text);
        // Ends the test: nothing of a refused model can be looked at.
        if (compiled_->errors.hasErrors())
            throw std::runtime_error(std::string("refused: ").append(compiled_->errorText()).append(text));
        return *compiled_;
    }
    // One template P with locations A and B and one edge A -> B.
    static std::string oneEdge(const std::string& globals, const std::string& edge,
                               const std::string& locals = "", const std::string& invariant = "") {
        std::string text = globals;
        text.append("\nprocess P() {\n").append(locals).append("\nstate A");
        if (!invariant.empty()) text.append(" { ").append(invariant).append(" }");
        text.append(", B;\ninit A;\ntrans A -> B {\n").append(edge).append("\n};\n}\nsystem P;\n");
        return text;
    }

private:
    std::unique_ptr<CompiledModel> compiled_;
};
