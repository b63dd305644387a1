// Covering by simulation, for searches whose zones are not extrapolated: a
// zone covers another of the same discrete part when every valuation of the
// other is simulated by one of it, by the lower/upper bounds of the
// locations and their clock differences. Lets models with clock differences
// be searched without widening zones, which is not exact for them, and
// without splitting zones at every difference.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dbm/dbm.h"
#include "engine/normalisation.h"
#include "state/global_state.h"

class System;

class ZoneSimulation {
public:
    // property: the constants and differences the property compares clocks with.
    ZoneSimulation(System& system, const NormalisationInfo& property);

    // Takes the bounds and differences of the state's locations for the calls below.
    void prepare(const GlobalState& state);
    // Whether every valuation of a is simulated by one of b; both closed,
    // non-empty and of the prepared state's dimension.
    bool simulated(const RawBound* a, const RawBound* b, uint32_t dim);

private:
    bool simulatedFrom(const RawBound* a, const RawBound* b, uint32_t dim, size_t k);

    int32_t clocks_ = 1;
    std::vector<int32_t> lower_, upper_;               // clocks_ constants per location id
    std::vector<DifferenceConstraint> differences_;    // i < j, each split once
    size_t words_ = 0;                                 // words of one set of differences
    std::vector<uint64_t> relevant_;                   // a set of differences per location id

    std::array<int32_t, GlobalState::MAX_DIMENSION + 1> l_{}, u_{};
    std::vector<uint64_t> relevantNow_;
    std::vector<DifferenceConstraint> active_;
    std::vector<std::vector<RawBound>> scratch_;  // per level of simulatedFrom
};
