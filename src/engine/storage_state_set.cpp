// The exact state set whose entries hold only handles into the compact
// discrete and zone storages.
#include "base/words.h"
#include "engine/pipeline/keys.h"
#include "state/global_state.h"
#include "engine/state_sets.h"

namespace {

constexpr uint32_t CONTROL_WORDS = sizeof(void*) / sizeof(uint32_t);

const int32_t* controlWords(const GlobalState& state) {
    return reinterpret_cast<const int32_t*>(state.getControl());
}

uint32_t hashValues(const int32_t* values, uint32_t n) {
    return hashWords(reinterpret_cast<const uint32_t*>(values), n, 0);
}

}  // namespace

struct StorageStateSet::Stored {
    storage::DiscreteHandle control, integers, metas;
    storage::ZoneHandle zone;
    uint64_t signature;  // dbmOrderSignature of the zone
    int32_t traceIndex, rank, keep;
};

StorageStateSet::~StorageStateSet() = default;  // entries go with the pool and the allocator

size_t StorageStateSet::payloadBytes() const { return sizeof(Stored); }

void StorageStateSet::set(const void* key, void* value) {
    AbstractStateSet::set(key, value);
    if (key == pipeline::keys::SIMULATION) simulation_ = static_cast<ZoneSimulation*>(value);
    if (key != pipeline::keys::REDUCE || value == nullptr) return;
    reduce_ = *static_cast<const bool*>(value);
    // Entries cannot outlive the storages they point into.
    releaseAll();
    zones_.reset();
    discrete_.reset();
    allocator_.reset();
}

void StorageStateSet::init() {
    if (zones_ != nullptr) return;
    if (allocator_ == nullptr) allocator_ = std::make_unique<DataAllocator>();
    discrete_ = storage::makeDiscreteStorage(*allocator_, 0, reduce_ ? 1 : 0);
    zones_ = storage::makeZoneStorage(*allocator_, 0, reduce_ ? 4 : 2);
}

std::unique_ptr<AbstractStateSet::StateSet> StorageStateSet::cloneEmpty() {
    auto clone = std::make_unique<StorageStateSet>();
    copyConfiguration(*clone);
    clone->simulation_ = simulation_;
    if (zones_ != nullptr) clone->init();
    return clone;
}

AbstractStateSet::Entry* StorageStateSet::encode(GlobalState* state) {
    init();
    const uint32_t controlCount = uint32_t(processes_) * CONTROL_WORDS;
    const int32_t* integers = state->getIntegers();
    const int32_t* metas = state->getMetaVariables();
    const RawBound* zone = state->getZoneMatrix();
    const uint32_t dim = uint32_t(dimension_);
    Entry* entry = newEntry();
    auto* stored = reinterpret_cast<Stored*>(entry + 1);
    stored->control = discrete_->store(controlWords(*state), controlCount,
                                       hashValues(controlWords(*state), controlCount));
    stored->integers = discrete_->store(integers, uint32_t(integers_), hashValues(integers, uint32_t(integers_)));
    stored->metas = discrete_->store(metas, uint32_t(metas_), hashValues(metas, uint32_t(metas_)));
    stored->zone = zones_->store(zone, dim, hashWords(reinterpret_cast<const uint32_t*>(zone), dim * dim, 0));
    stored->signature = dbmOrderSignature(zone, dim);
    stored->traceIndex = state->traceIndex;
    stored->rank = state->rank();
    stored->keep = state->keep;
    return entry;
}

void StorageStateSet::releaseEntry(Entry* entry) {
    if (zones_ != nullptr) zones_->release(reinterpret_cast<Stored*>(entry + 1)->zone);
    AbstractStateSet::releaseEntry(entry);
}

uint64_t StorageStateSet::zoneSignature(Entry* entry) const {
    return reinterpret_cast<const Stored*>(entry + 1)->signature;
}

bool StorageStateSet::sameDiscrete(const Stored& stored, const GlobalState& state) {
    if (matchedLookup_ == lookups_ && stored.control == matchedControl_ && stored.integers == matchedIntegers_)
        return true;
    if (!discrete_->equals(controlWords(state), uint32_t(processes_) * CONTROL_WORDS, stored.control) ||
        !discrete_->equals(state.getIntegers(), uint32_t(integers_), stored.integers))
        return false;
    matchedLookup_ = lookups_;
    matchedControl_ = stored.control;
    matchedIntegers_ = stored.integers;
    return true;
}

int StorageStateSet::compare(Entry* entry, GlobalState* state) {
    const Stored& stored = *reinterpret_cast<Stored*>(entry + 1);
    if (simulation_ == nullptr && !mayContain(signature_, stored.signature) && !mayContain(stored.signature, signature_))
        return NOT_COVERED;
    if (!sameDiscrete(stored, *state)) return NOT_COVERED;
    ZoneRelation r = zones_->relation(state->getZoneMatrix(), uint32_t(dimension_), stored.zone);
    if ((r & Subset) == 0 && simulation_ != nullptr) r = simulationRelation(stored, *state, r);
    return judge(entry, r, state->rank(), stored.rank);
}

bool StorageStateSet::coveredBy(Entry* entry, GlobalState* state) {
    const Stored& stored = *reinterpret_cast<Stored*>(entry + 1);
    if (simulation_ == nullptr && !mayContain(stored.signature, signature_)) return false;
    if (!sameDiscrete(stored, *state)) return false;
    ZoneRelation r = zones_->relation(state->getZoneMatrix(), uint32_t(dimension_), stored.zone);
    if ((r & Subset) == 0 && simulation_ != nullptr) r = simulationRelation(stored, *state, r);
    return (r & Subset) != 0 && state->rank() >= stored.rank;
}

ZoneRelation StorageStateSet::simulationRelation(const Stored& stored, GlobalState& state, ZoneRelation inclusion) {
    // Every entry compared in one lookup has the state's discrete part.
    if (preparedLookup_ != lookups_) {
        simulation_->prepare(state);
        preparedLookup_ = lookups_;
    }
    const uint32_t dim = uint32_t(dimension_);
    decoded_.resize(size_t(dim) * dim);
    const RawBound* zone = zones_->closed(stored.zone, dim, decoded_.data());
    // Covering goes first, even where the state's zone includes the stored
    // one: replacing would let a chain of ever larger zones that the first
    // simulates replace each other for ever, where unwidened zones keep
    // growing.
    if (simulation_->simulated(state.getZoneMatrix(), zone, dim)) return ZoneRelation(inclusion | Subset);
    if (inclusion == Different && simulation_->simulated(zone, state.getZoneMatrix(), dim)) return Superset;
    return inclusion;
}

void StorageStateSet::decodeEntry(Entry* entry, GlobalState* target) {
    const Stored& stored = *reinterpret_cast<Stored*>(entry + 1);
    discrete_->decode(reinterpret_cast<int32_t*>(target->getControl()), stored.control);
    discrete_->decode(target->getIntegers(), stored.integers);
    discrete_->decode(target->getMetaVariables(), stored.metas);
    zones_->decode(target->getZoneMatrix(), stored.zone);
    target->traceIndex = stored.traceIndex;
    target->keep = stored.keep;
}
