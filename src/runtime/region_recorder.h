// A state view that collects, instead of applying, what invariants, clock
// guards and updates do to clocks, over copies of a state's values.
#pragma once

#include <utility>
#include <vector>

#include "state/global_state.h"

class RegionRecorder : public PublicState {
public:
    explicit RegionRecorder(GlobalState& source);
    ~RegionRecorder() noexcept override = default;

    int32_t* getIntegers() override { return integers_.data(); }
    int32_t* getMetaVariables() override { return metas_.data(); }
    bool constrain(const int32_t* constraints, int count) override;
    void resetClock(int clock, int value) override { resets_.emplace_back(clock, value); }
    ControlState* getLocation(int process) override { return source_.getLocation(process); }
    GlobalState* getGlobalState() override { return nullptr; }

    // Triples (clock i, clock j, raw bound) in the order recorded.
    const std::vector<int32_t>& getConstraints() const { return constraints_; }
    // (clock, value) in the order recorded.
    const std::vector<std::pair<int, int>>& getResets() const { return resets_; }

private:
    GlobalState& source_;
    std::vector<int32_t> integers_;
    std::vector<int32_t> metas_;
    std::vector<int32_t> constraints_;
    std::vector<std::pair<int, int>> resets_;
};
