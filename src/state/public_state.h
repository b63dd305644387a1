// PublicState: the one interface through which byte code, guards, updates and
// property expressions read and change a symbolic state, real or recording.
#pragma once

#include <cstdint>

#include "dbm/dbm.h"

class ControlState;
class GlobalState;

// A read-only look at a zone: its matrix and dimension (clocks + 1).
struct ZoneView {
    const RawBound* matrix = nullptr;
    uint32_t dimension = 0;
};

class PublicState {
public:
    // May throw: deleting a GlobalState is a Bug, states are only released.
    // Views declare theirs noexcept, so that classes holding them need not.
    virtual ~PublicState() noexcept(false) = default;

    // Integer and meta values, laid out in the order of their VariableInfo tables.
    virtual int32_t* getIntegers() = 0;
    virtual int32_t* getMetaVariables() = 0;
    // count triples (clock i, clock j, raw bound); false when the zone became empty.
    virtual bool constrain(const int32_t* constraints, int count) = 0;
    virtual void resetClock(int clock, int value) = 0;
    virtual ControlState* getLocation(int process) = 0;
    // The state itself when it is a real state; views answer null.
    virtual GlobalState* getGlobalState() = 0;

    // The zone of a real state, for code below the engine that must read it
    // without knowing GlobalState; views answer an empty ZoneView.
    virtual ZoneView getZone() { return {}; }

protected:
    PublicState() = default;
    PublicState(const PublicState&) = default;
    PublicState& operator=(const PublicState&) = default;
};
