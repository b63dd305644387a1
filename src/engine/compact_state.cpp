// Encoding a state into the compact storages and back.
#include "engine/compact_state.h"

#include "base/words.h"

namespace {

// The control vector is handled as 32-bit words, with one pointer-sized entry per process, so on a
// 64-bit platform three processes give 3 * 2 = 6 words.
constexpr uint32_t CONTROL_WORDS = sizeof(void*) / sizeof(uint32_t);

const int32_t* controlWords(const GlobalState& s) { return reinterpret_cast<const int32_t*>(s.getControl()); }

uint32_t controlCount(const GlobalState& s) { return uint32_t(s.getProcessCount()) * CONTROL_WORDS; }

uint32_t hashValues(const int32_t* values, uint32_t n) {
    return hashWords(reinterpret_cast<const uint32_t*>(values), n, 0);
}

}  // namespace

// The three discrete parts are stored separately, each under a hash of its own words, and each
// yields its own handle. The handles mean something only together with the storages passed here,
// so the same two must be given to sameDiscrete and decode.
CompactState CompactState::store(storage::DiscreteStorage& discrete, storage::ZoneStorage& zones, const GlobalState& s) {
    const uint32_t controls = controlCount(s);
    const auto integers = uint32_t(s.getIntegerCount()), metas = uint32_t(s.getMetaCount());
    const uint32_t dim = s.getDimension();
    const RawBound* zone = s.getZoneMatrix();
    CompactState stored;
    stored.control = discrete.store(controlWords(s), controls, hashValues(controlWords(s), controls));
    stored.integers = discrete.store(s.getIntegers(), integers, hashValues(s.getIntegers(), integers));
    stored.metas = discrete.store(s.getMetaVariables(), metas, hashValues(s.getMetaVariables(), metas));
    stored.zone = zones.store(zone, dim, hashWords(reinterpret_cast<const uint32_t*>(zone), dim * dim, 0));
    return stored;
}

// Locations are compared first, and the integers are looked at only if those match.
bool CompactState::sameDiscrete(const storage::DiscreteStorage& discrete, const GlobalState& s) const {
    return discrete.equals(controlWords(s), controlCount(s), control) &&
           discrete.equals(s.getIntegers(), uint32_t(s.getIntegerCount()), integers);
}

// The target must already have the process, variable and clock counts of the stored state, since
// no sizes are passed for the discrete parts. Without withZone its zone matrix keeps its old
// contents.
void CompactState::decode(const storage::DiscreteStorage& discrete, const storage::ZoneStorage& zones,
                          GlobalState& into, bool withZone) const {
    discrete.decode(reinterpret_cast<int32_t*>(into.getControl()), control);
    discrete.decode(into.getIntegers(), integers);
    discrete.decode(into.getMetaVariables(), metas);
    if (withZone) zones.decode(into.getZoneMatrix(), zone);
}
