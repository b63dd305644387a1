// A small compiled system for state tests: processes of two locations each,
// integer and meta variables and clocks registered in the process-wide tables,
// which are emptied around every test along with the state settings.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/state/global_state.h"
#include "runtime/system.h"
#include "runtime/variable_info.h"

class StateTest : public ::testing::Test {
public:
    void TearDown() override {
        system.reset();
        VariableInfo::resetAll();
        GlobalState::resetSettings();
    }

    // clocks counts the reference clock; every integer starts at its number.
    void build(int processes, int integers, int metas, int clocks) {
        VariableInfo::resetAll();
        GlobalState::resetSettings();
        for (int i = 0; i < integers; ++i) VariableInfo::integers().add(std::string("i").append(std::to_string(i)), -100, 100, i);
        for (int i = 0; i < metas; ++i) VariableInfo::meta().add(std::string("m").append(std::to_string(i)), -100, 100, 10 + i);
        for (int c = 0; c < clocks; ++c) ClockInfo::addClock(c == 0 ? "t(0)" : std::string("x").append(std::to_string(c)));
        system = new System(processes, 2 * processes);
        for (int p = 0; p < processes; ++p) {
            base::Ref<Process> process(new Process(p, std::string("P").append(std::to_string(p))));
            for (int l = 0; l < 2; ++l)
                process->addLocation(system->registerLocation(p, l, std::string("L").append(std::to_string(l)), false, false));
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
