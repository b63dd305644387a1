// Covering by the lower/upper simulation refined by clock differences.
//
// Why covering this way is exact for reachability. Write G(q) for the clock
// constraints that matter at a location vector q: the invariants and guards
// of q, those the property compares clocks with, and those of every
// successor, taken back through the edge (a constraint on a clock the edge
// resets becomes one on the other clock, or a constant). The relation "w
// satisfies every constraint of G(q) that v satisfies, after any delay" is
// a simulation on the states of q (published work on reachability with
// clock differences, 2018): whatever v does, w can do, into states that
// simulate each other again. So a zone whose valuations are all simulated
// by valuations of a stored zone of the same discrete part reaches nothing
// the stored one does not, and a property made of constraints in G(q)
// holds somewhere in it only if it holds somewhere in the stored zone.
//   The relation used here is contained in that one, which keeps it sound:
// v and w must lie on the same side of every clock difference that may
// still be read from q (two conditions where the guard needs one), and
// satisfy the lower/upper preorder with constants at least those of G(q).
// The constants are those of the lower/upper extrapolation: per process,
// each location takes those of its edges' targets for the clocks the edge
// does not reset. A difference x - y < c taken back through a reset of x or
// y is a bound on y or x by c, which NormalisationInfo records at the
// difference's location already; that bound travels back the same way. A
// reset by another process only turns a difference into such a bound or a
// constant, and every process's own path to the difference keeps both of
// its clocks. Clock assignments other than resets to zero are not handled
// here: the search does not take this path for models with them.
//   Termination: zones are kept unwidened, and the lower/upper preorder has
// finitely many classes of zones, as has the partition by the differences.
#include "engine/simulation.h"

#include <algorithm>
#include <cstring>

#include "runtime/system.h"
#include "runtime/variable_info.h"

ZoneSimulation::ZoneSimulation(System& system, const NormalisationInfo& property)
    : clocks_(std::clamp<int32_t>(ClockInfo::size(), 1, GlobalState::MAX_DIMENSION)) {
    const std::vector<NormalisationInfo> infos = perLocation(system, property, clocks_);
    const size_t locations = infos.size(), clocks = size_t(clocks_);
    lower_.assign(locations * clocks, NormalisationInfo::NO_BOUND);
    upper_ = lower_;
    for (size_t id = 0; id < locations; ++id) {
        const NormalisationInfo& info = infos[id];
        for (size_t x = 0; x < clocks; ++x) {
            if (x < info.lowerBounds.size()) lower_[id * clocks + x] = info.lowerBounds[x];
            if (x < info.upperBounds.size()) upper_[id * clocks + x] = info.upperBounds[x];
        }
    }
    propagate(system, clocks_, {&lower_, &upper_});

    // A difference and its negation split alike: each is kept as x_i - x_j, i < j.
    auto normal = [](DifferenceConstraint k) { return k.i < k.j ? k : k.negated(); };
    for (const NormalisationInfo& info : infos)
        for (const DifferenceConstraint& k : info.differences) differences_.push_back(normal(k));
    std::sort(differences_.begin(), differences_.end());
    differences_.erase(std::unique(differences_.begin(), differences_.end()), differences_.end());
    words_ = (differences_.size() + 63) / 64;
    relevant_.assign(locations * words_, 0);
    for (size_t id = 0; id < locations; ++id)
        for (const DifferenceConstraint& k : infos[id].differences) {
            const size_t n = size_t(std::lower_bound(differences_.begin(), differences_.end(), normal(k)) -
                                    differences_.begin());
            relevant_[id * words_ + n / 64] |= uint64_t(1) << (n % 64);
        }
    // Back along each process's edges that reset neither clock of a difference.
    if (words_ == 0) return;
    untilStable(system, [&](const Edge& edge) {
        uint64_t* source = &relevant_[size_t(edge.source->id) * words_];
        const uint64_t* target = &relevant_[size_t(edge.target->id) * words_];
        bool changed = false;
        for (size_t n = 0; n < differences_.size(); ++n) {
            const uint64_t bit = uint64_t(1) << (n % 64);
            if ((target[n / 64] & bit) == 0 || (source[n / 64] & bit) != 0) continue;
            const DifferenceConstraint& k = differences_[n];
            if (edge.resetClocks.count(k.i) != 0 || edge.resetClocks.count(k.j) != 0) continue;
            source[n / 64] |= bit;
            changed = true;
        }
        return changed;
    });
}

void ZoneSimulation::prepare(const GlobalState& state) {
    const uint32_t dim = state.getDimension();
    std::fill_n(l_.begin(), dim, NormalisationInfo::NO_BOUND);
    std::fill_n(u_.begin(), dim, NormalisationInfo::NO_BOUND);
    const size_t clocks = size_t(clocks_);
    const size_t locations = lower_.size() / clocks;
    const uint32_t known = std::min(dim, uint32_t(clocks_));
    std::vector<uint64_t>& relevant = relevantNow_;
    relevant.assign(words_, 0);
    for (int32_t p = 0; p < state.getProcessCount(); ++p) {
        const ControlState* location = state.getControl()[p];
        if (location == nullptr || size_t(location->id) >= locations) continue;
        const size_t row = size_t(location->id) * clocks;
        for (uint32_t x = 1; x < known; ++x) {
            l_[x] = std::max(l_[x], lower_[row + x]);
            u_[x] = std::max(u_[x], upper_[row + x]);
        }
        for (size_t w = 0; w < words_; ++w) relevant[w] |= relevant_[size_t(location->id) * words_ + w];
    }
    l_[0] = u_[0] = 0;
    active_.clear();
    for (size_t n = 0; n < differences_.size(); ++n)
        if ((relevant[n / 64] >> (n % 64) & 1) != 0 && uint32_t(differences_[n].j) < dim) active_.push_back(differences_[n]);
    // Many differences need not mean deep cuts: each level makes its room
    // when it first cuts.
    if (scratch_.size() < active_.size()) scratch_.resize(active_.size());
}

bool ZoneSimulation::simulated(const RawBound* a, const RawBound* b, uint32_t dim) {
    // Necessary, and cheap: the preorder alone, without the differences.
    if (!dbmLUSimulated(a, b, dim, l_.data(), u_.data())) return false;
    return active_.empty() || simulatedFrom(a, b, dim, 0);
}

// Valuations of a on each side of difference k need simulators in b on the
// same side; past the last difference the preorder decides.
bool ZoneSimulation::simulatedFrom(const RawBound* a, const RawBound* b, uint32_t dim, size_t k) {
    if (k == active_.size()) return dbmLUSimulated(a, b, dim, l_.data(), u_.data());
    const size_t size = size_t(dim) * dim;
    // The level's room for the two cut zones, made when it first cuts.
    auto room = [&](size_t which) {
        std::vector<RawBound>& level = scratch_[k];
        if (level.size() < 2 * size) level.resize(2 * size);
        return level.data() + which * size;
    };
    const DifferenceConstraint& inside = active_[k];
    for (const DifferenceConstraint& side : {inside, inside.negated()}) {
        const uint32_t i = uint32_t(side.i), j = uint32_t(side.j);
        const RawBound* aPart = a;
        if (a[i * dim + j] > side.bound) {
            // Nothing of a on this side: nothing to simulate there.
            if (a[j * dim + i] <= 1 - side.bound) continue;
            RawBound* aSide = room(0);
            std::memcpy(aSide, a, size * sizeof(RawBound));
            dbmTighten(aSide, dim, i, j, side.bound);
            aPart = aSide;
        }
        const RawBound* bPart = b;
        if (b[i * dim + j] > side.bound) {
            if (b[j * dim + i] <= 1 - side.bound) return false;
            RawBound* bSide = room(1);
            std::memcpy(bSide, b, size * sizeof(RawBound));
            dbmTighten(bSide, dim, i, j, side.bound);
            bPart = bSide;
        }
        if (!simulatedFrom(aPart, bPart, dim, k + 1)) return false;
    }
    return true;
}
