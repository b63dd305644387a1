// The over-approximating state set: per discrete part one entry holding the
// convex hull of every zone added for it.
#include "base/words.h"
#include "state/global_state.h"
#include "engine/state_sets.h"

namespace {

constexpr uint32_t CONTROL_WORDS = sizeof(void*) / sizeof(uint32_t);

}  // namespace

// Followed by the state's areas: control vector words, integer values, meta
// values, the zone matrix.
struct ConvexHullStateSet::Stored {
    // Both are set by encode and left alone when the hull grows, so an entry keeps the trace index
    // of the state that created it.
    int32_t traceIndex, keep;

    uint32_t* words() { return reinterpret_cast<uint32_t*>(this + 1); }
    const uint32_t* words() const { return reinterpret_cast<const uint32_t*>(this + 1); }
};

// Word counts of the areas and where they start.
struct ConvexHullStateSet::Layout {
    // The first three count 32-bit words, while dim is the side of the zone matrix, which takes
    // dim * dim words. With control 4, integers 3 and metas 2, the metas start at word 7 and the
    // zone at word 9.
    uint32_t control, integers, metas, dim;
    uint32_t metaOffset() const { return control + integers; }
    uint32_t zoneOffset() const { return control + integers + metas; }
};

ConvexHullStateSet::Layout ConvexHullStateSet::layout() const {
    return {uint32_t(processes_) * CONTROL_WORDS, uint32_t(integers_), uint32_t(metas_), uint32_t(dimension_)};
}

ConvexHullStateSet::~ConvexHullStateSet() = default;  // entries go with the pool

// Must agree with what encode writes behind the entry header. On a 64-bit platform, two processes,
// three integers, one meta and dimension 3 give 8 + 4 * (4 + 3 + 1 + 9) = 76 bytes.
size_t ConvexHullStateSet::payloadBytes() const {
    const Layout l = layout();
    return sizeof(Stored) + sizeof(uint32_t) * (size_t(l.zoneOffset()) + size_t(l.dim) * l.dim);
}

// Passes on the configuration but none of the entries.
std::unique_ptr<AbstractStateSet::StateSet> ConvexHullStateSet::cloneEmpty() {
    auto clone = std::make_unique<ConvexHullStateSet>();
    copyConfiguration(*clone);
    return clone;
}

// The first zone seen for a discrete part is copied in unchanged and serves as the initial hull,
// which compare then widens in place.
AbstractStateSet::Entry* ConvexHullStateSet::encode(GlobalState* state) {
    const Layout l = layout();
    Entry* entry = newEntry();
    auto* stored = reinterpret_cast<Stored*>(entry + 1);
    uint32_t* words = stored->words();
    copyWords(words, reinterpret_cast<const uint32_t*>(state->getControl()), l.control);
    copyWords(words + l.control, reinterpret_cast<const uint32_t*>(state->getIntegers()), l.integers);
    copyWords(words + l.metaOffset(), reinterpret_cast<const uint32_t*>(state->getMetaVariables()), l.metas);
    copyWords(words + l.zoneOffset(), reinterpret_cast<const uint32_t*>(state->getZoneMatrix()), l.dim * l.dim);
    stored->traceIndex = state->traceIndex;
    stored->keep = state->keep;
    return entry;
}

// Metas are left out, so states that differ only there share an entry, which keeps the metas of
// the first one.
bool ConvexHullStateSet::sameDiscrete(const Stored& stored, const GlobalState& state) const {
    const Layout l = layout();
    return equalWords(stored.words(), reinterpret_cast<const uint32_t*>(state.getControl()), l.control) &&
           equalWords(stored.words() + l.control, reinterpret_cast<const uint32_t*>(state.getIntegers()), l.integers);
}

// Changes its arguments as well as comparing them: on ENLARGED the stored hull and the state's
// zone hold the same matrix afterwards, so whoever goes on with the state works on the whole hull.
// On COVERED and NOT_COVERED both are left as they were.
int ConvexHullStateSet::compare(Entry* entry, GlobalState* state) {
    Stored& stored = *reinterpret_cast<Stored*>(entry + 1);
    if (!sameDiscrete(stored, *state)) return NOT_COVERED;
    const Layout l = layout();
    auto* hull = reinterpret_cast<RawBound*>(stored.words() + l.zoneOffset());
    RawBound* zone = state->getZoneMatrix();
    switch (dbmCompare(zone, l.dim, hull)) {
        // The state's zone contains the hull, so it is itself the union, and copying it one way is
        // enough.
        case Superset:
            copyWords(hull, zone, l.dim * l.dim);
            return ENLARGED;
        case Subset:
        case Equal: return COVERED;
        case Different: break;
    }
    // Neither zone contains the other. With a hull of x in [0,2] and a state with x in [3,5], both
    // end up as [0,5], including the values between 2 and 3 that neither had; this is where the
    // over-approximation comes from.
    dbmConvexUnion(hull, l.dim, zone);
    copyWords(zone, hull, l.dim * l.dim);
    return ENLARGED;
}

// The query counterpart of compare: it neither widens the hull nor writes to the state.
bool ConvexHullStateSet::coveredBy(Entry* entry, GlobalState* state) {
    const Stored& stored = *reinterpret_cast<Stored*>(entry + 1);
    if (!sameDiscrete(stored, *state)) return false;
    const Layout l = layout();
    const auto* hull = reinterpret_cast<const RawBound*>(stored.words() + l.zoneOffset());
    return (dbmCompare(state->getZoneMatrix(), l.dim, hull) & Subset) != 0;
}

// The target receives the hull as it stands now, which may be larger than the zone of any state
// that was added. The areas are read in the order encode laid them out.
void ConvexHullStateSet::decodeEntry(Entry* entry, GlobalState* target) {
    const Stored& stored = *reinterpret_cast<Stored*>(entry + 1);
    const Layout l = layout();
    copyWords(reinterpret_cast<uint32_t*>(target->getControl()), stored.words(), l.control);
    copyWords(reinterpret_cast<uint32_t*>(target->getIntegers()), stored.words() + l.control, l.integers);
    copyWords(reinterpret_cast<uint32_t*>(target->getMetaVariables()), stored.words() + l.metaOffset(), l.metas);
    copyWords(reinterpret_cast<uint32_t*>(target->getZoneMatrix()), stored.words() + l.zoneOffset(), l.dim * l.dim);
    target->traceIndex = stored.traceIndex;
    target->keep = stored.keep;
}
