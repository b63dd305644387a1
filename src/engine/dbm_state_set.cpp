// The exact state set whose entries carry their discrete part inline and a
// zone encoded on their own, without sharing.
#include "base/words.h"
#include "engine/pipeline/keys.h"
#include "state/global_state.h"
#include "engine/state_sets.h"

namespace {

constexpr uint32_t CONTROL_WORDS = sizeof(void*) / sizeof(uint32_t);

}  // namespace

// Followed by the control vector words, the integer and the meta values.
struct DBMStateSet::Stored {
    // A separate heap block owned by the entry: encode allocates it and releaseEntry frees it.
    EncodedDbm zone;
    int32_t traceIndex, rank, keep;

    uint32_t* words() { return reinterpret_cast<uint32_t*>(this + 1); }
    const uint32_t* words() const { return reinterpret_cast<const uint32_t*>(this + 1); }
};

DBMStateSet::DBMStateSet() : scratch_(size_t(dimension_) * size_t(dimension_)) {}

// Entries own heap blocks, so they must be released here, while releaseEntry still resolves to
// this class; once the base destructor runs, the override is out of reach.
DBMStateSet::~DBMStateSet() { releaseAll(); }

// The encoded zone is not part of the payload, because its size differs from entry to entry;
// zoneBytes_ accounts for it instead.
size_t DBMStateSet::payloadBytes() const {
    return sizeof(Stored) + sizeof(uint32_t) * (size_t(processes_) * CONTROL_WORDS + size_t(integers_) + size_t(metas_));
}

// A null value leaves reduce_ as it was. The flag is copied and read by encode, so a change
// affects zones stored from then on and not those already encoded.
void DBMStateSet::set(const void* key, void* value) {
    AbstractStateSet::set(key, value);
    if (key == pipeline::keys::REDUCE && value != nullptr) reduce_ = *static_cast<const bool*>(value);
}

std::unique_ptr<AbstractStateSet::StateSet> DBMStateSet::cloneEmpty() {
    auto clone = std::make_unique<DBMStateSet>();
    copyConfiguration(*clone);
    // The clone's constructor ran before copyConfiguration, so its buffer is sized again from this
    // set's dimension. Comparisons are handed this buffer and need room for dim * dim bounds.
    clone->scratch_.resize(size_t(dimension_) * size_t(dimension_));
    return clone;
}

size_t DBMStateSet::memoryBytes() const { return AbstractStateSet::memoryBytes() + zoneBytes_; }

AbstractStateSet::Entry* DBMStateSet::encode(GlobalState* state) {
    // The zone first: should it fail, no entry is left half made.
    uint32_t* zone = dbmEncode(state->getZoneMatrix(), uint32_t(dimension_), reduce_, true, heapWordAllocator(), 0);
    Entry* entry = newEntry();
    auto* stored = reinterpret_cast<Stored*>(entry + 1);
    stored->zone = zone;
    // Counted in bytes at 4 per word, so a 10-word encoding adds 40. releaseEntry subtracts the
    // same amount, as the size is read back from the encoding itself.
    zoneBytes_ += size_t(dbmEncodedSize(zone)) * 4;
    const uint32_t controlCount = uint32_t(processes_) * CONTROL_WORDS;
    uint32_t* words = stored->words();
    copyWords(words, reinterpret_cast<const uint32_t*>(state->getControl()), controlCount);
    copyWords(words + controlCount, reinterpret_cast<const uint32_t*>(state->getIntegers()), uint32_t(integers_));
    copyWords(words + controlCount + integers_, reinterpret_cast<const uint32_t*>(state->getMetaVariables()),
              uint32_t(metas_));
    stored->traceIndex = state->traceIndex;
    stored->rank = state->rank();
    stored->keep = state->keep;
    return entry;
}

// The order matters: the size is read from the block before the block is freed, and the entry goes
// last because the zone pointer lives inside it.
void DBMStateSet::releaseEntry(Entry* entry) {
    auto* zone = const_cast<uint32_t*>(reinterpret_cast<Stored*>(entry + 1)->zone);
    const uint32_t words = dbmEncodedSize(zone);
    zoneBytes_ -= size_t(words) * 4;
    freeWords(zone, words);
    AbstractStateSet::releaseEntry(entry);
}

// Metas are not compared, so they never keep two states apart.
bool DBMStateSet::sameDiscrete(const Stored& stored, const GlobalState& state) const {
    const uint32_t controlCount = uint32_t(processes_) * CONTROL_WORDS;
    return equalWords(stored.words(), reinterpret_cast<const uint32_t*>(state.getControl()), controlCount) &&
           equalWords(stored.words() + controlCount, reinterpret_cast<const uint32_t*>(state.getIntegers()),
                      uint32_t(integers_));
}

// The relation is that of the state's zone to the stored one, and judge weighs it together with
// both ranks. The shared scratch_ is overwritten by each comparison, so nothing in it survives to
// the next.
int DBMStateSet::compare(Entry* entry, GlobalState* state) {
    const Stored& stored = *reinterpret_cast<Stored*>(entry + 1);
    if (!sameDiscrete(stored, *state)) return NOT_COVERED;
    const ZoneRelation r =
        dbmCompareEncoded(state->getZoneMatrix(), uint32_t(dimension_), stored.zone, scratch_.data());
    return judge(entry, r, state->rank(), stored.rank);
}

// Inclusion of the zone is not enough: the state's rank must also be no lower than the stored one.
// Against a stored rank of 3, an included state of rank 5 is covered and one of rank 2 is not.
bool DBMStateSet::coveredBy(Entry* entry, GlobalState* state) {
    const Stored& stored = *reinterpret_cast<Stored*>(entry + 1);
    if (!sameDiscrete(stored, *state)) return false;
    const ZoneRelation r =
        dbmCompareEncoded(state->getZoneMatrix(), uint32_t(dimension_), stored.zone, scratch_.data());
    return (r & Subset) != 0 && state->rank() >= stored.rank;
}

// The zone is expanded from its encoding into the full matrix, while the other parts are plain
// copies. The stored rank is not written back to the target.
void DBMStateSet::decodeEntry(Entry* entry, GlobalState* target) {
    const Stored& stored = *reinterpret_cast<Stored*>(entry + 1);
    const uint32_t controlCount = uint32_t(processes_) * CONTROL_WORDS;
    copyWords(reinterpret_cast<uint32_t*>(target->getControl()), stored.words(), controlCount);
    copyWords(reinterpret_cast<uint32_t*>(target->getIntegers()), stored.words() + controlCount, uint32_t(integers_));
    copyWords(reinterpret_cast<uint32_t*>(target->getMetaVariables()), stored.words() + controlCount + integers_,
              uint32_t(metas_));
    dbmDecode(target->getZoneMatrix(), stored.zone);
    target->traceIndex = stored.traceIndex;
    target->keep = stored.keep;
}
