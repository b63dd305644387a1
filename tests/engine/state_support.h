// A small compiled system for state tests: processes of two locations each,
// integer and meta variables and clocks registered in the process-wide tables,
// which are emptied around every test along with the state settings.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "state/global_state.h"
#include "runtime/system.h"
#include "runtime/variable_info.h"

class StateTest : public ::testing::Test {
public:
    void TearDown() override {
        system.reset();
        VariableInfo::resetAll();
        GlobalState::resetSettings();
    }

    // prefix followed by the number, built piece by piece: g++ 12 at -O3
    // warns falsely about "literal" + std::string.
    static std::string numbered(const char* prefix, int number) {
        std::string text(prefix);
        text += std::to_string(number);
        return text;
    }

    // clocks counts the reference clock; every integer starts at its number.
    void build(int processes, int integers, int metas, int clocks) {
        VariableInfo::resetAll();
        GlobalState::resetSettings();
        for (int i = 0; i < integers; ++i) VariableInfo::integers().add(numbered("i", i), -100, 100, i);
        for (int i = 0; i < metas; ++i) VariableInfo::meta().add(numbered("m", i), -100, 100, 10 + i);
        for (int c = 0; c < clocks; ++c) ClockInfo::addClock(c == 0 ? "t(0)" : numbered("x", c));
        system = new System(processes, 2 * processes);
        for (int p = 0; p < processes; ++p) {
            base::Ref<Process> process(new Process(p, numbered("P", p)));
            for (int l = 0; l < 2; ++l)
                process->addLocation(system->registerLocation(p, l, numbered("L", l), false, false));
            process->setInitial(process->getLocations()[0]);
            system->setProcess(p, process);
        }
        system->prepare();
    }

    ControlState* location(int process, int number) {
        return system->getProcess(process)->getLocations()[size_t(number)];
    }

    // Tightens x_i - x_j <= c (or < c).
    static bool bound(GlobalState* s, int i, int j, int c, bool strict = false) {
        const int32_t triple[] = {i, j, 2 * c + (strict ? 0 : 1)};
        return s->constrain(triple, 1);
    }

    base::Ref<System> system;
};
