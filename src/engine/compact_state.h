// A state held as handles into the compact discrete and zone storages: what
// the exact state set and the liveness proof keep of each state they store.
#pragma once

#include <cstdint>

#include "state/global_state.h"
#include "storage/discrete_storage.h"
#include "storage/zone_storage.h"

struct CompactState {
    storage::DiscreteHandle control, integers, metas;
    storage::ZoneHandle zone;

    static CompactState store(storage::DiscreteStorage& discrete, storage::ZoneStorage& zones, const GlobalState& s);
    // Whether the stored locations and integers are s's (the metas do not
    // tell states apart).
    bool sameDiscrete(const storage::DiscreteStorage& discrete, const GlobalState& s) const;
    void decode(const storage::DiscreteStorage& discrete, const storage::ZoneStorage& zones, GlobalState& into,
                bool withZone) const;
};
