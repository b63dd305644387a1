// Small textual models compiled for engine tests, with the clock-diagram
// package set up for them, and helpers that run the successor stages on a
// state and name the transitions that come out.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cdd/cdd.h"
#include "engine/edge_array.h"
#include "engine/engine_filters.h"
#include "engine/pipeline/connectable.h"
#include "engine/pipeline/keys.h"
#include "frontend/text_model.h"
#include "runtime/channels.h"
#include "runtime/common_builder.h"
#include "runtime/expressions.h"
#include "runtime/system.h"
#include "runtime/variable_info.h"

// Collects what reaches the end of a pipeline and releases the states.
template <class Item>
class Collector;

template <>
class Collector<Transition> : public pipeline::Sink<Transition> {
public:
    explicit Collector(bool answer = true) : answer_(answer) {}
    ~Collector() override {
        for (const Transition& item : items)
            if (owns) item.first->release();
    }
    bool put(Transition* item) override {
        items.push_back(*item);
        return answer_;
    }
    std::vector<Transition> items;
    bool owns = true;  // false when the producer keeps the states

private:
    bool answer_;
};

class ModelTest : public ::testing::Test {
public:
    void SetUp() override { registerEngineFilters(); }

    void TearDown() override {
        for (GlobalState* s : states_) s->release();
        states_.clear();
        system.reset();
        builder.reset();
        model.reset();
        cddDone();
        VariableInfo::resetAll();
        ChannelTable::clearChannels();
        GlobalState::resetSettings();
        Diagnostics::verbose = false;
    }

    // Compiles the text (processes with "state", "init", "commit", "urgent"
    // and "trans" lists); a refused model ends the test.
    void load(const std::string& text) {
        TearDown();
        model = std::make_unique<TRELVO::TimedAutomataSystem>();
        TRELVO::ErrorCollector errors;
        TRELVO::loadTextModel(text.c_str(), errors, *model, true);
        if (errors.hasErrors()) {
            std::string message("refused: ");
            for (const auto& e : errors.getErrors()) message.append(e.message).append("\n");
            throw std::runtime_error(message);
        }
        builder = new CommonBuilder(*model);
        system = builder->build();
        system->prepare();
        if (cddInit(64, 10000, 10000) != 0 || cddAddClocks(ClockInfo::size()) < 0)
            throw std::runtime_error("no clock diagrams");
    }

    // The initial state, released at the end of the test.
    GlobalState* initial() { return keep(system->initialState()); }
    GlobalState* keep(GlobalState* s) {
        states_.push_back(s);
        return s;
    }

    // Processes and locations by name.
    int32_t process(const std::string& name) const {
        for (int32_t p = 0; p < system->getProcessCount(); ++p)
            if (system->getProcess(p)->getName() == name) return p;
        throw std::runtime_error("no process " + name);
    }
    ControlState* location(const std::string& processName, const std::string& name) const {
        for (ControlState* l : system->getProcess(process(processName))->getLocations())
            if (l->name == name) return l;
        throw std::runtime_error("no location " + name);
    }
    void moveTo(GlobalState* s, const std::string& processName, const std::string& name) const {
        s->getControl()[process(processName)] = location(processName, name);
    }

    // "P1": edge 1 of process P (declaration order); a transition is its
    // edges joined by spaces.
    std::string name(ConstEdgeArray edges) const {
        std::string text;
        for (ConstEdgeArray e = edges; *e != nullptr; ++e) {
            const Process& p = *(*e)->process;
            int32_t k = 0;
            while (p.getEdges().at(size_t(k)).get() != *e) ++k;
            if (!text.empty()) text += ' ';
            text += p.getName();
            text += std::to_string(k);
        }
        return text;
    }
    std::vector<std::string> names(const std::vector<Transition>& items) const {
        std::vector<std::string> out;
        for (const Transition& item : items) out.push_back(name(item.second));
        return out;
    }

    // Wires the stages in order behind each other and into sink, hands them
    // the system and initialises them; the collection owns the stages.
    template <class First>
    First* wire(pipeline::ConnectableCollection& stages, First* first,
                std::vector<pipeline::AbstractFilter<Transition, Transition>*> rest,
                pipeline::Sink<Transition>* sink) {
        stages.add(first);
        pipeline::Sink<Transition>* next = sink;
        for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
            stages.add(*it);
            (*it)->connect(next);
            next = *it;
        }
        first->connect(next);
        stages.set(pipeline::keys::SYSTEM, system.get());
        stages.init();
        return first;
    }

    std::unique_ptr<TRELVO::TimedAutomataSystem> model;
    base::Ref<CommonBuilder> builder;
    base::Ref<System> system;

private:
    std::vector<GlobalState*> states_;
};
