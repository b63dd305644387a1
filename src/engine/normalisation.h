// Extrapolation of the zones flowing through a search: the constants and
// difference constraints clocks are compared with, and the filters that widen
// each zone to what those comparisons cannot tell apart.
#pragma once

#include <compare>
#include <functional>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "dbm/dbm.h"
#include "engine/pipeline/filters.h"
#include "state/global_state.h"
#include "runtime/expression.h"
#include "runtime/model_visitor.h"

class System;
class Edge;
struct ClockConstraint;

// x_i - x_j bounded by bound.
struct DifferenceConstraint {
    int32_t i;
    int32_t j;
    RawBound bound;
    auto operator<=>(const DifferenceConstraint&) const = default;
    DifferenceConstraint negated() const { return {j, i, 1 - bound}; }
};

class NormalisationInfo : public ModelVisitor, public ExpressionVisitor, public TCTLVisitor {
public:
    static constexpr int32_t NO_BOUND = -0x3FFFFFFF;

    // clocks counts the reference clock; at least one entry is kept.
    explicit NormalisationInfo(int32_t clocks = 1);

    std::vector<int32_t> lowerBounds;
    std::vector<int32_t> upperBounds;
    std::set<DifferenceConstraint> differences;

    // Element-wise maximum and union; the vectors grow to the longer one.
    void merge(const NormalisationInfo& other);
    bool operator==(const NormalisationInfo& other) const;
    // Whether some constant or difference constraint mentions the clock.
    bool mentions(int32_t clock) const;
    // max(lowerBounds[x], upperBounds[x]), NO_BOUND beyond the vectors.
    int32_t maxBound(int32_t clock) const;

    void visitLocation(ControlState& location) override;
    void visitEdge(Edge& edge) override;
    void visitClockExpr(ClockExpr& expression) override;
    void add(const ClockConstraint& constraint);

private:
    void raise(std::vector<int32_t>& bounds, int32_t clock, int64_t value);
};

// Per location id: the info of base, the location's invariant and the clock
// guards of the edges leaving it.
std::vector<NormalisationInfo> perLocation(System& system, const NormalisationInfo& base, int32_t clocks);
// Calls step for each edge of each process that joins two locations of the
// system, process by process, until a pass over the process's edges in
// which no step answers that it changed something: the fixed points that
// carry what a location needs back from the locations after it.
void untilStable(System& system, const std::function<bool(const Edge&)>& step);
// Raises, per process until a pass changes nothing, the constants of an
// edge's source to those of its target for every clock the edge does not
// reset. tables hold `clocks` constants per location id.
void propagate(System& system, int32_t clocks, std::initializer_list<std::vector<int32_t>*> tables);

// Registers "normalisation-filter", "difference-normalisation-filter",
// "local-normalisation-filter", "lu-local-normalisation-filter",
// "lu-invariant-normalisation-filter" and "simulation-normalisation-filter"
// as defaults of every
// FilterConfiguration; call once at start-up.
void registerNormalisationFilters();

// The base of the filters here: takes the system and merges the info keys.
class NormalisationStage : public pipeline::AbstractFilter<GlobalState, GlobalState> {
public:
    void set(const void* key, void* value) override;
    void setSystem(System* system) { system_ = system; }
    NormalisationInfo& info() { return info_; }

protected:
    // ClockInfo's count, at least 1, at most a state's largest dimension.
    static int32_t clockCount();

    System* system_ = nullptr;
    NormalisationInfo info_;
};

class SplitFilter : public pipeline::AbstractFilter<GlobalState, GlobalState> {
public:
    explicit SplitFilter(DifferenceConstraint constraint) : k_(constraint) {}
    bool put(GlobalState* state) override;

private:
    DifferenceConstraint k_;
};

class BasicNormFilter : public pipeline::AbstractFilter<GlobalState, GlobalState> {
public:
    explicit BasicNormFilter(const NormalisationInfo& info);
    bool put(GlobalState* state) override;

private:
    NormalisationInfo info_;
    // Sized for any state dimension, NO_BOUND past the known clocks.
    std::vector<int32_t> max_;
    std::vector<DifferenceConstraint> chosen_;  // scratch, reserved once
};

class ActiveClockReductionFilter : public NormalisationStage {
public:
    void init() override;
    bool put(GlobalState* state) override;

private:
    int32_t words_ = 0;             // words of one clock set
    std::vector<uint32_t> active_;  // one clock set per location id
};

class NormalisationFilter : public pipeline::CompoundFilter<GlobalState, GlobalState> {
public:
    void set(const void* key, void* value) override;
    void init() override;
    void finish() override;
    // Before init states pass unchanged.
    bool put(GlobalState* state) override { return (head_ != nullptr ? head_ : output)->put(state); }

private:
    System* system_ = nullptr;
    NormalisationInfo info_;
    std::vector<std::unique_ptr<pipeline::AbstractFilter<GlobalState, GlobalState>>> chain_;
    pipeline::Sink<GlobalState>* head_ = nullptr;
};

class LocalNormalisationFilter : public NormalisationStage {
public:
    void init() override;
    bool put(GlobalState* state) override;

private:
    int32_t clocks_ = 1;
    std::vector<int32_t> max_;  // clocks_ constants per location id
};

class LULocalNormalisationFilter : public NormalisationStage {
public:
    // With withinInvariants, each widened zone is cut back to the invariants
    // of its locations (lower/upper widening can drop an invariant's bound).
    explicit LULocalNormalisationFilter(bool withinInvariants = false) : withinInvariants_(withinInvariants) {}
    void init() override;
    bool put(GlobalState* state) override;

private:
    bool withinInvariants_;
    int32_t clocks_ = 1;
    std::vector<int32_t> lower_;  // clocks_ constants per location id
    std::vector<int32_t> upper_;
};
