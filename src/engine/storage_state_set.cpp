// The exact state set whose entries hold only handles into the compact
// discrete and zone storages.
#include "engine/compact_state.h"
#include "engine/pipeline/keys.h"
#include "state/global_state.h"
#include "engine/state_sets.h"

// Keeps each state as a pool entry whose payload sits directly behind the header, so the methods
// here reach it through entry + 1. encode fills that payload once, and lookups and decodeEntry
// read it back. A lookup goes from cheap to costly: order signatures, discrete handles, the zone
// relation, and simulation only where inclusion does not already cover the state. Two caches keyed
// by lookups_ spare repeated discrete comparisons and repeated preparation of the simulation
// within one lookup.
struct StorageStateSet::Stored {
    CompactState handles;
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
    // Storages go before the allocator that holds their data. A null zones_ also makes the next
    // init build the kinds chosen by the new reduce_.
    zones_.reset();
    discrete_.reset();
    allocator_.reset();
}

void StorageStateSet::init() {
    // zones_ is built last, so once it is set the other two exist as well; this lets encode call
    // init for every entry.
    if (zones_ != nullptr) return;
    if (allocator_ == nullptr) allocator_ = std::make_unique<DataAllocator>();
    discrete_ = storage::makeDiscreteStorage(*allocator_, 0, reduce_ ? 1 : 0);
    zones_ = storage::makeZoneStorage(*allocator_, 0, reduce_ ? 4 : 2);
}

std::unique_ptr<AbstractStateSet::StateSet> StorageStateSet::cloneEmpty() {
    auto clone = std::make_unique<StorageStateSet>();
    copyConfiguration(*clone);
    clone->simulation_ = simulation_;
    // Must follow copyConfiguration, because init chooses the storage kinds by reduce_.
    if (zones_ != nullptr) clone->init();
    return clone;
}

AbstractStateSet::Entry* StorageStateSet::encode(GlobalState* state) {
    init();
    Entry* entry = newEntry();
    auto* stored = reinterpret_cast<Stored*>(entry + 1);
    stored->handles = CompactState::store(*discrete_, *zones_, *state);
    stored->signature = dbmOrderSignature(state->getZoneMatrix(), uint32_t(dimension_));
    stored->traceIndex = state->traceIndex;
    stored->rank = state->rank();
    stored->keep = state->keep;
    return entry;
}

void StorageStateSet::releaseEntry(Entry* entry) {
    // The zone handle is read from the payload before the base class takes the entry back.
    if (zones_ != nullptr) zones_->release(reinterpret_cast<Stored*>(entry + 1)->handles.zone);
    AbstractStateSet::releaseEntry(entry);
}

uint64_t StorageStateSet::zoneSignature(Entry* entry) const {
    return reinterpret_cast<const Stored*>(entry + 1)->signature;
}

bool StorageStateSet::sameDiscrete(const Stored& stored, const GlobalState& state) {
    const CompactState& handles = stored.handles;
    // A hit proves equality, but a miss proves nothing: other handles still go through the full
    // comparison below.
    if (matchedLookup_ == lookups_ && handles.control == matchedControl_ && handles.integers == matchedIntegers_)
        return true;
    if (!handles.sameDiscrete(*discrete_, state)) return false;
    matchedLookup_ = lookups_;
    matchedControl_ = handles.control;
    matchedIntegers_ = handles.integers;
    return true;
}

int StorageStateSet::compare(Entry* entry, GlobalState* state) {
    const Stored& stored = *reinterpret_cast<Stored*>(entry + 1);
    // Signatures 6 and 3 leave 6 & ~3 = 4 and 3 & ~6 = 1, so neither zone can contain the other
    // and the entry is skipped. A simulation may relate such zones, hence no skipping with one.
    if (simulation_ == nullptr && !mayContain(signature_, stored.signature) && !mayContain(stored.signature, signature_))
        return NOT_COVERED;
    if (!sameDiscrete(stored, *state)) return NOT_COVERED;
    ZoneRelation r = zones_->relation(state->getZoneMatrix(), uint32_t(dimension_), stored.handles.zone);
    if ((r & Subset) == 0 && simulation_ != nullptr) r = simulationRelation(stored, *state, r);
    return judge(entry, r, state->rank(), stored.rank);
}

bool StorageStateSet::coveredBy(Entry* entry, GlobalState* state) {
    const Stored& stored = *reinterpret_cast<Stored*>(entry + 1);
    // One direction is enough here, since only a stored zone containing the state's can cover it.
    if (simulation_ == nullptr && !mayContain(stored.signature, signature_)) return false;
    if (!sameDiscrete(stored, *state)) return false;
    ZoneRelation r = zones_->relation(state->getZoneMatrix(), uint32_t(dimension_), stored.handles.zone);
    if ((r & Subset) == 0 && simulation_ != nullptr) r = simulationRelation(stored, *state, r);
    // A state of rank 5 can be covered by an entry of rank 3, but not by one of rank 7.
    return (r & Subset) != 0 && state->rank() >= stored.rank;
}

ZoneRelation StorageStateSet::simulationRelation(const Stored& stored, GlobalState& state, ZoneRelation inclusion) {
    // Every entry compared in one lookup has the state's discrete part.
    if (preparedLookup_ != lookups_) {
        simulation_->prepare(state);
        preparedLookup_ = lookups_;
    }
    const uint32_t dim = uint32_t(dimension_);
    // Room for dim * dim bounds, 9 for dimension 3; the member keeps its memory between
    // comparisons.
    decoded_.resize(size_t(dim) * dim);
    const RawBound* zone = zones_->closed(stored.handles.zone, dim, decoded_.data());
    // Covering goes first, even where the state's zone includes the stored
    // one: replacing would let a chain of ever larger zones that the first
    // simulates replace each other for ever, where unwidened zones keep
    // growing.
    if (simulation_->simulated(state.getZoneMatrix(), zone, dim)) return ZoneRelation(inclusion | Subset);
    // Only unrelated zones are tried the other way round; a Superset found by inclusion already
    // says as much.
    if (inclusion == Different && simulation_->simulated(zone, state.getZoneMatrix(), dim)) return Superset;
    return inclusion;
}

void StorageStateSet::decodeEntry(Entry* entry, GlobalState* target) {
    const Stored& stored = *reinterpret_cast<Stored*>(entry + 1);
    stored.handles.decode(*discrete_, *zones_, *target, true);
    target->traceIndex = stored.traceIndex;
    target->keep = stored.keep;
}
