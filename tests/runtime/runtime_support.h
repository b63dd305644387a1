// A hand-made state view for running byte code in tests, and a fixture that
// empties the process-wide variable tables around every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "state/public_state.h"
#include "runtime/control_state.h"
#include "runtime/variable_info.h"

// Areas in plain vectors; it records what byte code does to clocks. With a
// zone it poses as a real state, so that clock tests consult the zone.
class TestState : public PublicState {
public:
    std::vector<int32_t> integers;
    std::vector<int32_t> metas;
    std::vector<const ControlState*> locations;
    std::vector<std::pair<int, int>> resets;
    std::vector<int32_t> constraints;
    std::vector<RawBound> zone;
    uint32_t dimension = 0;

    ~TestState() noexcept override = default;
    int32_t* getIntegers() override { return integers.data(); }
    int32_t* getMetaVariables() override { return metas.data(); }
    bool constrain(const int32_t* triples, int count) override {
        constraints.insert(constraints.end(), triples, triples + 3 * count);
        return true;
    }
    void resetClock(int clock, int value) override { resets.emplace_back(clock, value); }
    ControlState* getLocation(int process) override {
        return const_cast<ControlState*>(locations.at(process));
    }
    GlobalState* getGlobalState() override {
        // Never dereferenced: only its being non-null matters.
        return zone.empty() ? nullptr : reinterpret_cast<GlobalState*>(this);
    }
    ZoneView getZone() override { return zone.empty() ? ZoneView{} : ZoneView{zone.data(), dimension}; }
};

// prefix followed by the number, built piece by piece: g++ 12 at -O3 warns
// falsely about "literal" + std::string.
inline std::string numbered(const char* prefix, long long number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { VariableInfo::resetAll(); }
    void TearDown() override { VariableInfo::resetAll(); }
};
