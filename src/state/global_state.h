// GlobalState: one symbolic state (locations, integer and meta values, zone)
// in one block of its system's StatePool. Below the runtime: it knows
// ControlState and System only by name.
#pragma once

#include <cstdint>

#include "state/public_state.h"

class StatePool;
class System;

class GlobalState final : public PublicState {
public:
    // Ranks states for shortest and fastest traces; a smaller rank is better.
    using OrderFunction = int (*)(const GlobalState*);
    // The largest zone dimension (clocks including the reference clock): the
    // dimension is an 8-bit quantity in the stored forms of a state.
    static constexpr int32_t MAX_DIMENSION = 255;

    GlobalState(const GlobalState&) = delete;
    GlobalState& operator=(const GlobalState&) = delete;
    // States are never deleted, only released into their pool.
    ~GlobalState() noexcept(false) override;
    static void operator delete(void*) noexcept {}

    int32_t* getIntegers() override { return integers_ + 1; }
    int32_t* getMetaVariables() override { return metas_ + 1; }
    bool constrain(const int32_t* constraints, int count) override;
    void resetClock(int clock, int value) override;
    ControlState* getLocation(int process) override { return getControl()[process]; }
    GlobalState* getGlobalState() override { return this; }
    ZoneView getZone() override { return {getZoneMatrix(), getDimension()}; }

    int32_t getProcessCount() const { return processCount_; }
    ControlState** getControl() { return reinterpret_cast<ControlState**>(this + 1); }
    ControlState* const* getControl() const { return reinterpret_cast<ControlState* const*>(this + 1); }
    int32_t getIntegerCount() const { return integers_[0]; }
    const int32_t* getIntegers() const { return integers_ + 1; }
    int32_t getMetaCount() const { return metas_[0]; }
    const int32_t* getMetaVariables() const { return metas_ + 1; }
    // The zone area: the dimension word, then the matrix.
    int32_t* getZoneArea() { return zone_; }
    const int32_t* getZoneArea() const { return zone_; }
    uint32_t getDimension() const { return uint32_t(zone_[0]); }
    RawBound* getZoneMatrix() { return zone_ + 1; }
    const RawBound* getZoneMatrix() const { return zone_ + 1; }
    System* getOwner() const;
    StatePool* getPool() const { return pool_; }

    // A new state of the same pool with all of this one copied; cloneDiscrete
    // leaves the zone matrix as found.
    GlobalState* clone() const;
    GlobalState* cloneDiscrete() const;
    void copyFrom(const GlobalState& other);
    // Back into the pool; the caller must not touch the state afterwards.
    void release();

    // Identity ignores the meta values.
    bool equalDiscrete(const GlobalState& other) const;
    bool equals(const GlobalState& other) const;
    ZoneRelation relation(const GlobalState& other) const;
    uint32_t hash() const;

    void delay();
    bool isUnbounded() const;
    int rank() const { return order_ == nullptr ? 0 : order_(this); }

    // Process-wide settings of the installed checker; reset when it is dropped.
    static void setOrderFunction(OrderFunction order) { order_ = order; }
    static OrderFunction getOrderFunction() { return order_; }
    // The hidden time clock of fastest traces, -1 when there is none.
    static void setTimeClock(int32_t clock) { timeClock_ = clock; }
    static int32_t getTimeClock() { return timeClock_; }
    static void resetSettings() {
        order_ = nullptr;
        timeClock_ = -1;
    }

    int32_t keep = 0;         // 1 when the state must stay in the passed list
    int32_t traceIndex = -1;  // entry in the trace store, -1 for none

private:
    friend class StatePool;
    GlobalState(StatePool* pool, int32_t processes, int32_t integers, int32_t metas,
                uint32_t dimension);

    uint32_t* payload() { return reinterpret_cast<uint32_t*>(this + 1); }
    const uint32_t* payload() const { return reinterpret_cast<const uint32_t*>(this + 1); }
    // Words of the control vector and the integer area, compared as one run.
    uint32_t discreteWords() const { return uint32_t(metas_ - reinterpret_cast<const int32_t*>(payload())); }

    // The block continues behind this header with the control vector, then
    // the integer, meta and zone areas, each headed by its count word.
    int32_t* zone_;
    int32_t* integers_;
    int32_t* metas_;
    StatePool* pool_;
    int32_t processCount_;
    uint32_t payloadWords_;

    static inline OrderFunction order_ = nullptr;
    static inline int32_t timeClock_ = -1;
};
