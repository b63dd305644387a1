// Extrapolation constants collected from the model and the property, and the
// normalisation filters built on them.
#include "engine/normalisation.h"

#include <algorithm>
#include <array>

#include "base/exceptions.h"
#include "engine/pipeline/filter_configuration.h"
#include "engine/pipeline/keys.h"
#include "runtime/system.h"
#include "runtime/tctl_expressions.h"
#include "runtime/variable_info.h"

namespace {

using Bound = NormalisationInfo;
// The largest constant whose raw bounds (and their negations) fit a word.
constexpr int64_t MAX_CONSTANT = 0x3FFFFFFE;
// Arrays indexed by clock get one entry more than the largest dimension, so a state of that
// dimension fits.
constexpr size_t MAX_DIM = size_t(GlobalState::MAX_DIMENSION) + 1;

// Clock 0 is the reference clock, and a clock of MAX_DIMENSION or above has no row in a state.
// Both are refused, as are negative numbers, so a clock that passes can index the bound vectors.
bool isClock(int32_t clock) { return clock > 0 && clock < GlobalState::MAX_DIMENSION; }

}  // namespace

// Results are indexed by location id. Each one starts from base, so the constants in base count at
// every location, and then gains the local invariant and guards. Updates are not visited. What
// later locations need is not included either: callers carry that back with propagate or
// untilStable.
std::vector<NormalisationInfo> perLocation(System& system, const NormalisationInfo& base, int32_t clocks) {
    const auto& locations = system.getLocations();
    std::vector<NormalisationInfo> infos(locations.size(), NormalisationInfo(clocks));
    for (size_t id = 0; id < locations.size(); ++id) {
        infos[id].merge(base);
        if (locations[id].invariant) locations[id].invariant->accept(infos[id]);
    }
    for (int32_t p = 0; p < system.getProcessCount(); ++p) {
        if (!system.getProcess(p)) continue;
        for (const base::Ref<Edge>& edge : system.getProcess(p)->getEdges()) {
            // A negative id becomes a huge number when cast to size_t, so this one comparison
            // refuses it along with ids past the end.
            if (edge->source == nullptr || size_t(edge->source->id) >= infos.size()) continue;
            if (edge->clockGuard) edge->clockGuard->accept(infos[size_t(edge->source->id)]);
        }
    }
    return infos;
}

namespace {

bool validEdge(const Edge& edge, size_t locations) {
    return edge.source != nullptr && edge.target != nullptr && size_t(edge.source->id) < locations &&
           size_t(edge.target->id) < locations;
}

}  // namespace

// Steps write in place, and a change may travel one edge per pass. With edges A to B and B to C in
// that order, the first pass gives B what C needs, the second hands it on to A, and the third
// finds nothing to change. The loop ends only if step answers false once it has nothing left to
// add, so steps should only ever grow a bounded value.
void untilStable(System& system, const std::function<bool(const Edge&)>& step) {
    const size_t locations = system.getLocations().size();
    for (int32_t p = 0; p < system.getProcessCount(); ++p) {
        if (!system.getProcess(p)) continue;
        const auto& edges = system.getProcess(p)->getEdges();
        for (bool changed = true; changed;) {
            changed = false;
            for (const base::Ref<Edge>& edge : edges)
                if (validEdge(*edge, locations) && step(*edge)) changed = true;
        }
    }
}

// Constants flow against the edge, because a clock that is not reset keeps its value and may still
// be compared at the target. With 4 at the source and 10 at the target the source becomes 10; if
// the edge resets the clock it stays 4. Entries only rise, and only to values already in the
// table, so the passes come to an end.
void propagate(System& system, int32_t clocks, std::initializer_list<std::vector<int32_t>*> tables) {
    untilStable(system, [&](const Edge& edge) {
        const size_t source = size_t(edge.source->id) * size_t(clocks);
        const size_t target = size_t(edge.target->id) * size_t(clocks);
        bool changed = false;
        for (int32_t x = 0; x < clocks; ++x) {
            if (edge.resetClocks.count(x) != 0) continue;
            for (std::vector<int32_t>* table : tables) {
                int32_t& to = (*table)[source + size_t(x)];
                if ((*table)[target + size_t(x)] > to) {
                    to = (*table)[target + size_t(x)];
                    changed = true;
                }
            }
        }
        return changed;
    });
}

// ---- NormalisationInfo

NormalisationInfo::NormalisationInfo(int32_t clocks)
    : lowerBounds(size_t(std::max(clocks, 1)), NO_BOUND), upperBounds(size_t(std::max(clocks, 1)), NO_BOUND) {
    // The reference clock is constantly zero, so its constant is 0 and not NO_BOUND.
    lowerBounds[0] = 0;
    upperBounds[0] = 0;
}

// Entries missing from the shorter vector count as NO_BOUND: [0, 5] merged with [0, 3, 7] becomes
// [0, 5, 7]. No constant is ever lowered, so the order of merges does not matter.
void NormalisationInfo::merge(const NormalisationInfo& other) {
    auto join = [](std::vector<int32_t>& into, const std::vector<int32_t>& from) {
        if (into.size() < from.size()) into.resize(from.size(), NO_BOUND);
        for (size_t x = 0; x < from.size(); ++x) into[x] = std::max(into[x], from[x]);
    };
    join(lowerBounds, other.lowerBounds);
    join(upperBounds, other.upperBounds);
    differences.insert(other.differences.begin(), other.differences.end());
}

// Vectors of different length compare unequal even when the extra entries are all NO_BOUND.
bool NormalisationInfo::operator==(const NormalisationInfo& other) const {
    return lowerBounds == other.lowerBounds && upperBounds == other.upperBounds &&
           differences == other.differences;
}

// The differences have to be searched too: for x - y <= 5, add raises the constants of x but not
// those of y, so y is known only through the recorded constraint. A constant of 0 counts as a
// mention.
bool NormalisationInfo::mentions(int32_t clock) const {
    if (maxBound(clock) != NO_BOUND) return true;
    for (const DifferenceConstraint& k : differences)
        if (k.i == clock || k.j == clock) return true;
    return false;
}

int32_t NormalisationInfo::maxBound(int32_t clock) const {
    const size_t x = size_t(clock);
    return std::max(x < lowerBounds.size() ? lowerBounds[x] : NO_BOUND,
                    x < upperBounds.size() ? upperBounds[x] : NO_BOUND);
}

void NormalisationInfo::visitLocation(ControlState& location) {
    if (location.invariant) location.invariant->accept(*this);
}

// Takes in the update as well as the guard, which perLocation does not.
void NormalisationInfo::visitEdge(Edge& edge) {
    if (edge.clockGuard) edge.clockGuard->accept(*this);
    if (edge.update) edge.update->accept(*this);
}

void NormalisationInfo::visitClockExpr(ClockExpr& expression) {
    for (const ClockConstraint& constraint : expression.getConstraints()) add(constraint);
}

// Constants beyond what a raw bound can hold are cut to the largest one, and
// clocks a state cannot have are ignored, so that no model input can overflow
// the extrapolation.
void NormalisationInfo::raise(std::vector<int32_t>& bounds, int32_t clock, int64_t value) {
    if (size_t(clock) >= bounds.size()) bounds.resize(size_t(clock) + 1, NO_BOUND);
    // The clamp is done in 64 bits before narrowing, so 5000000000 becomes MAX_CONSTANT instead of
    // wrapping.
    value = std::clamp<int64_t>(value, NO_BOUND, MAX_CONSTANT);
    bounds[size_t(clock)] = std::max(bounds[size_t(clock)], int32_t(value));
}

// Reads the constraint as first clocks minus second clocks, compared with the constants of
// boundRange. First clocks alone are bounded from above, second clocks alone from below, and the
// largest resulting constant is kept because it covers the smaller ones. A range of -7 to -3 on a
// second clock y gives y the lower constant 7.
void NormalisationInfo::add(const ClockConstraint& constraint) {
    const int64_t d = constraint.boundRange.first, e = constraint.boundRange.second;
    const int64_t hi = std::max(d, e), lo = std::min(d, e);
    const auto& p = constraint.firstClocks;
    const auto& n = constraint.secondClocks;
    // The low bit of a raw bound: x - y <= 3 is 2 * 3 + 1 = 7, and x - y < 3 is 6.
    const int32_t strict = constraint.strict ? 0 : 1;
    // The constants k for which a difference constraint is recorded; those
    // without a raw bound are left out.
    const int64_t first = std::max(d, -MAX_CONSTANT), last = std::min(e, MAX_CONSTANT);
    if (!p.empty() && n.empty()) {
        for (int32_t x : p)
            if (isClock(x)) raise(upperBounds, x, hi);
    } else if (p.empty() && !n.empty()) {
        for (int32_t y : n)
            if (isClock(y)) raise(lowerBounds, y, -lo);
    } else if (!p.empty() && !n.empty()) {
        // One constraint is stored per constant and pair of clocks. A range of 1 to 100 on a
        // single pair stores 100 of them, and NormalisationFilter later builds a split for each,
        // so wide ranges are costly.
        if (hi >= 0) {
            for (int32_t x : p) {
                if (!isClock(x)) continue;
                raise(lowerBounds, x, hi);
                raise(upperBounds, x, hi);
                for (int32_t y : n)
                    if (isClock(y))
                        for (int64_t k = first; k <= last; ++k)
                            differences.insert({x, y, RawBound(2 * k + strict)});
            }
        }
        // For constants of zero or below the comparison is turned round to y - x, with the raw
        // bound 1 - (2 * k + strict). For x - y <= -3 the raw bound is -5, and 1 + 5 = 6 stands
        // for y - x < 3. A range that touches or spans zero runs both branches.
        if (lo <= 0) {
            for (int32_t y : n) {
                if (!isClock(y)) continue;
                raise(lowerBounds, y, -lo);
                raise(upperBounds, y, -lo);
                for (int32_t x : p)
                    if (isClock(x))
                        for (int64_t k = first; k <= last; ++k)
                            differences.insert({y, x, RawBound(-2 * k + 1 - strict)});
            }
        }
    }
}

// ---- shared configuration

void NormalisationStage::set(const void* key, void* value) {
    // The system pointer is replaced, even by null, while infos are merged and so add up over
    // several calls. The init methods of the derived filters read both, so set has to come before
    // them.
    if (key == pipeline::keys::SYSTEM) system_ = static_cast<System*>(value);
    else if (key == pipeline::keys::EXPRESSION_INFO && value != nullptr)
        info_.merge(*static_cast<const NormalisationInfo*>(value));
}

int32_t NormalisationStage::clockCount() {
    return std::clamp<int32_t>(ClockInfo::size(), 1, GlobalState::MAX_DIMENSION);
}

// ---- splitting and basic extrapolation

bool SplitFilter::put(GlobalState* state) {
    const uint32_t dim = state->getDimension();
    RawBound* dbm = state->getZoneMatrix();
    const uint32_t i = uint32_t(k_.i), j = uint32_t(k_.j);
    // A zone wholly on one side passes unsplit: either x_i - x_j keeps to the bound, or the
    // opposite entry keeps to the negation. With bound 7 (<= 3) the negation is -6 (< -3); a zone
    // whose two entries are 11 and 1 exceeds both and is split.
    if (i >= dim || j >= dim || dbm[i * dim + j] <= k_.bound || dbm[j * dim + i] <= 1 - k_.bound)
        return output->put(state);
    // The copy has to be taken before state is tightened, since both halves start from the same
    // zone.
    GlobalState* other = state->clone();
    // Straddling the constraint, the zone meets both sides: neither is empty.
    dbmTighten(dbm, dim, i, j, k_.bound);
    const bool first = output->put(state);
    dbmTighten(other->getZoneMatrix(), dim, j, i, 1 - k_.bound);
    // Both halves are put before the answers are combined; joining the calls themselves with ||
    // would lose the second half whenever the first answers true.
    const bool second = output->put(other);
    return first || second;
}

BasicNormFilter::BasicNormFilter(const NormalisationInfo& info) : info_(info), max_(MAX_DIM, Bound::NO_BOUND) {
    for (size_t x = 0; x < MAX_DIM; ++x) max_[x] = info_.maxBound(int32_t(x));
    max_[0] = 0;
    // At most one side is chosen per constraint, so put does not have to grow the vector.
    chosen_.reserve(info_.differences.size());
}

bool BasicNormFilter::put(GlobalState* state) {
    const uint32_t dim = state->getDimension();
    RawBound* dbm = state->getZoneMatrix();
    // Widening by single-clock constants can push a zone across a difference constraint, so the
    // side it lies on is noted first and the zone is cut back to it afterwards. The sides must be
    // read before dbmExtrapolateMax changes the matrix. In NormalisationFilter the splits come
    // earlier, so the zone no longer straddles a constraint here.
    chosen_.clear();
    for (const DifferenceConstraint& k : info_.differences) {
        const uint32_t i = uint32_t(k.i), j = uint32_t(k.j);
        if (i >= dim || j >= dim) continue;
        // The negation is chosen only when the zone exceeds the bound and fits the negated one.
        // With bound 7, entries 11 and -8 choose the negation, as 11 > 7 and -8 <= -6.
        const bool inside = dbm[i * dim + j] <= k.bound || dbm[j * dim + i] > 1 - k.bound;
        chosen_.push_back(inside ? k : k.negated());
    }
    dbmExtrapolateMax(dbm, dim, max_.data());
    static_assert(sizeof(DifferenceConstraint) == 3 * sizeof(int32_t));
    // The constraints are handed over as flat triples of 32-bit words, which is why the struct
    // must have no padding or further fields.
    dbmTightenAll(dbm, dim, reinterpret_cast<const int32_t*>(chosen_.data()), uint32_t(chosen_.size()));
    return output->put(state);
}

// ---- active clock reduction

void ActiveClockReductionFilter::init() {
    active_.clear();
    if (system_ == nullptr) return;
    const int32_t clocks = clockCount();
    // Clock x is bit x % 32 of word x / 32: clock 37 is bit 5 of word 1, and 33 clocks take two
    // words.
    words_ = (clocks + 31) / 32;
    const std::vector<NormalisationInfo> infos = perLocation(*system_, info_, clocks);
    active_.assign(infos.size() * size_t(words_), 0);
    for (size_t id = 0; id < infos.size(); ++id)
        for (int32_t x = 1; x < clocks; ++x)
            if (infos[id].mentions(x)) active_[id * size_t(words_) + size_t(x / 32)] |= 1u << (x % 32);
    // A clock active at the target is active at the source too, unless the edge resets it and its
    // old value is lost. Bits are only added, so the passes come to an end.
    untilStable(*system_, [&](const Edge& edge) {
        uint32_t* source = &active_[size_t(edge.source->id) * size_t(words_)];
        const uint32_t* target = &active_[size_t(edge.target->id) * size_t(words_)];
        bool changed = false;
        for (int32_t w = 0; w < words_; ++w) {
            uint32_t kept = target[w];
            for (int32_t x : edge.resetClocks)
                if (x >= 32 * w && x < 32 * (w + 1)) kept &= ~(1u << (x % 32));
            if ((kept & ~source[w]) != 0) {
                source[w] |= kept;
                changed = true;
            }
        }
        return changed;
    });
}

bool ActiveClockReductionFilter::put(GlobalState* state) {
    const uint32_t dim = state->getDimension();
    std::array<uint32_t, (MAX_DIM + 31) / 32> active{};
    // The division is guarded because words_ is 0 until init has seen a system.
    const size_t locations = words_ == 0 ? 0 : active_.size() / size_t(words_);
    for (int32_t p = 0; p < state->getProcessCount(); ++p) {
        const ControlState* location = state->getControl()[p];
        if (location == nullptr || size_t(location->id) >= locations) continue;
        // A clock is active if any process's location needs it. One that none needs is reset
        // before its next comparison, so its value can be freed, and zones that differ only in it
        // become equal.
        for (int32_t w = 0; w < words_; ++w) active[size_t(w)] |= active_[size_t(location->id) * size_t(words_) + size_t(w)];
    }
    const int32_t time = GlobalState::getTimeClock();
    // The time clock is kept even when no constraint mentions it.
    if (isClock(time)) active[size_t(time / 32)] |= 1u << (time % 32);
    for (uint32_t x = 1; x < dim; ++x)
        if ((active[x / 32] & (1u << (x % 32))) == 0) dbmReleaseClock(state->getZoneMatrix(), dim, x);
    return output->put(state);
}

// ---- the compound

void NormalisationFilter::set(const void* key, void* value) {
    // The chain's members do not exist until init builds them, so the values are kept here and
    // handed on there; set therefore has to precede init.
    if (key == pipeline::keys::SYSTEM) system_ = static_cast<System*>(value);
    else if (key == pipeline::keys::EXPRESSION_INFO && value != nullptr)
        info_.merge(*static_cast<const NormalisationInfo*>(value));
    CompoundFilter::set(key, value);
}

void NormalisationFilter::init() {
    // The chain is built from its end: BasicNormFilter feeds output, the splits are stacked in
    // front of it, and the reduction becomes the head. States run the other way, so clocks are
    // freed first, zones are split next and widened last. The tail is linked to output here, so
    // output must be connected before init.
    chain_.clear();
    head_ = nullptr;
    NormalisationInfo all(std::clamp<int32_t>(ClockInfo::size(), 1, GlobalState::MAX_DIMENSION));
    all.merge(info_);
    if (system_ != nullptr) system_->accept(all);
    chain_.push_back(std::make_unique<BasicNormFilter>(all));
    chain_.back()->connect(output);
    // Each split can double the states: three constraints turn one state into up to eight.
    for (const DifferenceConstraint& k : all.differences) {
        auto split = std::make_unique<SplitFilter>(k);
        split->connect(chain_.back().get());
        chain_.push_back(std::move(split));
    }
    auto reduction = std::make_unique<ActiveClockReductionFilter>();
    reduction->setSystem(system_);
    // Only info_ is passed on, not all. Model-wide constants in the base would count at every
    // location, so any clock compared somewhere would stay active everywhere.
    reduction->info().merge(info_);
    reduction->connect(chain_.back().get());
    head_ = reduction.get();
    chain_.push_back(std::move(reduction));
    for (auto& member : chain_) member->init();
    CompoundFilter::init();
}

void NormalisationFilter::finish() {
    for (auto& member : chain_) member->finish();
    CompoundFilter::finish();
}

// ---- per-location constants

void LocalNormalisationFilter::init() {
    max_.clear();
    if (system_ == nullptr) return;
    clocks_ = clockCount();
    const std::vector<NormalisationInfo> infos = perLocation(*system_, info_, clocks_);
    max_.assign(infos.size() * size_t(clocks_), Bound::NO_BOUND);
    for (size_t id = 0; id < infos.size(); ++id)
        for (int32_t x = 0; x < clocks_; ++x) max_[id * size_t(clocks_) + size_t(x)] = infos[id].maxBound(x);
    // A location's own row lacks the constants of comparisons reached later without a reset.
    // Widening without them could blur values that those comparisons still tell apart.
    propagate(*system_, clocks_, {&max_});
}

bool LocalNormalisationFilter::put(GlobalState* state) {
    const uint32_t dim = state->getDimension();
    std::array<int32_t, MAX_DIM> m;
    std::fill_n(m.begin(), dim, Bound::NO_BOUND);
    // clocks_ starts at 1 and clockCount answers at least 1, so the division is defined even
    // without a system.
    const size_t locations = max_.size() / size_t(clocks_);
    const uint32_t known = std::min(dim, uint32_t(clocks_));
    for (int32_t p = 0; p < state->getProcessCount(); ++p) {
        const ControlState* location = state->getControl()[p];
        if (location == nullptr || size_t(location->id) >= locations) continue;
        const int32_t* row = &max_[size_t(location->id) * size_t(clocks_)];
        // The largest constant among the current locations decides: 4 in one process and 9 in
        // another give 9, since either may compare the clock.
        for (uint32_t x = 1; x < known; ++x) m[x] = std::max(m[x], row[x]);
    }
    m[0] = 0;
    dbmExtrapolateMaxDiagonal(state->getZoneMatrix(), dim, m.data());
    return output->put(state);
}

void LULocalNormalisationFilter::init() {
    lower_.clear();
    upper_.clear();
    if (system_ == nullptr) return;
    clocks_ = clockCount();
    const std::vector<NormalisationInfo> infos = perLocation(*system_, info_, clocks_);
    lower_.assign(infos.size() * size_t(clocks_), Bound::NO_BOUND);
    // Just a second table filled with NO_BOUND. Keeping lower and upper constants apart, where
    // LocalNormalisationFilter takes their maximum, allows a coarser widening.
    upper_ = lower_;
    for (size_t id = 0; id < infos.size(); ++id)
        for (int32_t x = 0; x < clocks_; ++x) {
            if (size_t(x) < infos[id].lowerBounds.size())
                lower_[id * size_t(clocks_) + size_t(x)] = infos[id].lowerBounds[size_t(x)];
            if (size_t(x) < infos[id].upperBounds.size())
                upper_[id * size_t(clocks_) + size_t(x)] = infos[id].upperBounds[size_t(x)];
        }
    // Both tables rise in one fixed point, but each takes values only from itself, so the two
    // kinds of constant do not mix.
    propagate(*system_, clocks_, {&lower_, &upper_});
}

bool LULocalNormalisationFilter::put(GlobalState* state) {
    const uint32_t dim = state->getDimension();
    std::array<int32_t, MAX_DIM> l, u;
    std::fill_n(l.begin(), dim, Bound::NO_BOUND);
    std::fill_n(u.begin(), dim, Bound::NO_BOUND);
    const size_t locations = lower_.size() / size_t(clocks_);
    // Clocks beyond the tables keep NO_BOUND, and a state with fewer clocks than the tables reads
    // only the start of each row.
    const uint32_t known = std::min(dim, uint32_t(clocks_));
    for (int32_t p = 0; p < state->getProcessCount(); ++p) {
        const ControlState* location = state->getControl()[p];
        if (location == nullptr || size_t(location->id) >= locations) continue;
        const size_t row = size_t(location->id) * size_t(clocks_);
        for (uint32_t x = 1; x < known; ++x) {
            l[x] = std::max(l[x], lower_[row + x]);
            u[x] = std::max(u[x], upper_[row + x]);
        }
    }
    l[0] = 0;
    u[0] = 0;
    dbmExtrapolateLUDiagonal(state->getZoneMatrix(), dim, l.data(), u.data());
    // The zone satisfied the invariants before it was widened, so the cut
    // leaves a zone that still holds it and that depends only on the widened
    // zone and the locations: the abstraction stays finite and covering.
    if (withinInvariants_ && system_ != nullptr && !system_->checkInvariants(*state))
        throw Bug("A widened zone lost the invariants it satisfied");
    return output->put(state);
}

// ---- registration

void registerNormalisationFilters() {
    // The tag carries the class as a type, so one generic lambda makes a factory for each filter.
    // The factories default-construct, which is why the variant with a constructor argument has
    // its own lambda below.
    auto make = [](auto tag) {
        return []() -> pipeline::Connectable* { return new typename decltype(tag)::type; };
    };
    // Both names build the same class, because its chain gains splits whenever the collected info
    // holds difference constraints.
    FilterConfiguration::setDefault("normalisation-filter", make(std::type_identity<NormalisationFilter>{}));
    FilterConfiguration::setDefault("difference-normalisation-filter",
                                    make(std::type_identity<NormalisationFilter>{}));
    FilterConfiguration::setDefault("local-normalisation-filter",
                                    make(std::type_identity<LocalNormalisationFilter>{}));
    FilterConfiguration::setDefault("lu-local-normalisation-filter",
                                    make(std::type_identity<LULocalNormalisationFilter>{}));
    // Zones left unwidened, their inactive clocks freed: a search covering by
    // simulation.
    FilterConfiguration::setDefault("simulation-normalisation-filter",
                                    make(std::type_identity<ActiveClockReductionFilter>{}));
    FilterConfiguration::setDefault("lu-invariant-normalisation-filter",
                                    []() -> pipeline::Connectable* { return new LULocalNormalisationFilter(true); });
}
