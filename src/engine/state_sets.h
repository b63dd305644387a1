// The kinds of state set: exact sets over the compact storages, over shared
// components, or over plain encoded zones, and the convex-hull set that keeps
// one over-approximating zone per discrete part.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dbm/dbm.h"
#include "engine/simulation.h"
#include "engine/state_set.h"
#include "storage/data_allocator.h"
#include "storage/discrete_storage.h"
#include "storage/zone_storage.h"

// Entries hold handles into a discrete and a zone storage; "old-quarvel:REDUCE"
// (a bool*) chooses compressing storages. With a ZoneSimulation under
// "old-quarvel:SIMULATION" zones also cover the zones they simulate.
class StorageStateSet final : public AbstractStateSet {
public:
    StorageStateSet() = default;
    ~StorageStateSet() override;

    void set(const void* key, void* value) override;
    // Builds the storages unless they exist.
    void init() override;
    std::unique_ptr<StateSet> cloneEmpty() override;

protected:
    Entry* encode(GlobalState* state) override;
    void releaseEntry(Entry* entry) override;
    int compare(Entry* entry, GlobalState* state) override;
    bool coveredBy(Entry* entry, GlobalState* state) override;
    void decodeEntry(Entry* entry, GlobalState* target) override;
    size_t payloadBytes() const override;
    uint64_t zoneSignature(Entry* entry) const override;
    // Order signatures tell only inclusion apart.
    bool skipsUnrelated() const override { return simulation_ == nullptr; }

private:
    struct Stored;
    bool sameDiscrete(const Stored& stored, const GlobalState& state);
    // The relation of inclusion refined by simulation: Subset added when the
    // stored zone simulates the state's, Superset when the state's simulates
    // the stored one and inclusion tells nothing.
    ZoneRelation simulationRelation(const Stored& stored, GlobalState& state, ZoneRelation inclusion);

    // Declared first: the storages keep their entries in it.
    std::unique_ptr<DataAllocator> allocator_;
    std::unique_ptr<storage::DiscreteStorage> discrete_;
    std::unique_ptr<storage::ZoneStorage> zones_;
    // Handles of the discrete part found equal in the current lookup: the
    // zones of one discrete part share them, and comparing handles is cheaper
    // than comparing the stored values again and again along a chain.
    uint64_t matchedLookup_ = ~uint64_t(0);
    storage::DiscreteHandle matchedControl_ = 0, matchedIntegers_ = 0;
    ZoneSimulation* simulation_ = nullptr;
    uint64_t preparedLookup_ = ~uint64_t(0);  // the lookup the simulation was prepared for
    std::vector<RawBound> decoded_;
};

// One copy of each distinct control vector, integer vector, meta vector and
// zone, shared by every entry holding it; copies go only when the set is
// emptied completely.
class SharedStateSet final : public AbstractStateSet {
public:
    SharedStateSet();
    ~SharedStateSet() override;

    void set(const void* key, void* value) override;
    void clear() override;
    std::unique_ptr<StateSet> cloneEmpty() override;
    size_t memoryBytes() const override;

protected:
    Entry* encode(GlobalState* state) override;
    int compare(Entry* entry, GlobalState* state) override;
    bool coveredBy(Entry* entry, GlobalState* state) override;
    void decodeEntry(Entry* entry, GlobalState* target) override;
    size_t payloadBytes() const override;

private:
    struct Stored;
    class Interned;
    bool sameDiscrete(const Stored& stored, const GlobalState& state) const;

    std::unique_ptr<Interned> sharedControls_, sharedIntegers_, sharedMetas_, sharedZones_;
    std::vector<RawBound> scratch_;
};

// Entries hold their discrete part inline and their own encoded zone on the
// heap (minimal constraints with "old-quarvel:REDUCE").
class DBMStateSet final : public AbstractStateSet {
public:
    DBMStateSet();
    ~DBMStateSet() override;

    void set(const void* key, void* value) override;
    std::unique_ptr<StateSet> cloneEmpty() override;
    size_t memoryBytes() const override;

protected:
    Entry* encode(GlobalState* state) override;
    void releaseEntry(Entry* entry) override;
    int compare(Entry* entry, GlobalState* state) override;
    bool coveredBy(Entry* entry, GlobalState* state) override;
    void decodeEntry(Entry* entry, GlobalState* target) override;
    size_t payloadBytes() const override;

private:
    struct Stored;
    bool sameDiscrete(const Stored& stored, const GlobalState& state) const;

    std::vector<RawBound> scratch_;
    size_t zoneBytes_ = 0;
};

// One entry per discrete part holding the convex hull of every zone added
// for it: an over-approximation. A state that enlarges the hull is reported
// new, its zone replaced by the hull.
class ConvexHullStateSet final : public AbstractStateSet {
public:
    ConvexHullStateSet() = default;
    ~ConvexHullStateSet() override;

    std::unique_ptr<StateSet> cloneEmpty() override;

protected:
    // Its compare merges unrelated zones into the hull.
    bool skipsUnrelated() const override { return false; }
    Entry* encode(GlobalState* state) override;
    int compare(Entry* entry, GlobalState* state) override;
    bool coveredBy(Entry* entry, GlobalState* state) override;
    void decodeEntry(Entry* entry, GlobalState* target) override;
    size_t payloadBytes() const override;

private:
    struct Stored;
    struct Layout;
    Layout layout() const;
    bool sameDiscrete(const Stored& stored, const GlobalState& state) const;
};
