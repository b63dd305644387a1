// The block layout of GlobalState, its pool and the zone areas outside states.
#include "state/global_state.h"

#include <algorithm>
#include <new>

#include "base/exceptions.h"
#include "state/region.h"
#include "state/state_pool.h"
#include "base/words.h"

// Keeps each symbolic state in one raw block: the GlobalState header, then the control vector,
// integers, meta values and zone as consecutive words. A StatePool must get its layout once before
// newState can cut blocks of that size; release puts a block on the free list, and newState takes
// from there first. Because the parts are contiguous, copying, comparing and hashing work on runs
// of words, and two states can be combined only if their layouts agree. The region functions apply
// the same zone layout, dimension word then matrix, to separate heap arrays.
static_assert(sizeof(GlobalState) % sizeof(ControlState*) == 0,
              "the control vector follows the header aligned");

namespace {

// 2 with 8-byte pointers, 1 with 4-byte ones.
constexpr uint32_t POINTER_WORDS = sizeof(ControlState*) / sizeof(uint32_t);

uint32_t matrixWords(uint32_t dimension) { return dimension * dimension; }

}  // namespace

// ---- GlobalState -------------------------------------------------------------

GlobalState::GlobalState(StatePool* pool, int32_t processes, int32_t integers, int32_t metas,
                         uint32_t dimension)
    : pool_(pool), processCount_(processes) {
    // With 2 processes, 3 integers, 1 meta value, dimension 3 and 8-byte pointers, the integer
    // area starts at word 4, the meta area at 8 and the zone at 10, giving 20 payload words. Only
    // the three count words are written here; locations, values and matrix stay unset.
    int32_t* words = reinterpret_cast<int32_t*>(payload());
    integers_ = words + size_t(processes) * POINTER_WORDS;
    metas_ = integers_ + 1 + integers;
    zone_ = metas_ + 1 + metas;
    integers_[0] = integers;
    metas_[0] = metas;
    zone_[0] = int32_t(dimension);
    payloadWords_ = uint32_t(zone_ + 1 + matrixWords(dimension) - words);
}

GlobalState::~GlobalState() noexcept(false) { throw Bug("delete called on GlobalState"); }

System* GlobalState::getOwner() const { return pool_->getOwner(); }

bool GlobalState::constrain(const int32_t* constraints, int count) {
    if (count == 1)
        return dbmTighten(getZoneMatrix(), getDimension(), uint32_t(constraints[0]),
                          uint32_t(constraints[1]), constraints[2]);
    return dbmTightenAll(getZoneMatrix(), getDimension(), constraints, uint32_t(count));
}

void GlobalState::resetClock(int clock, int value) {
    dbmAssign(getZoneMatrix(), getDimension(), uint32_t(clock), value);
}

GlobalState* GlobalState::clone() const {
    GlobalState* copy = pool_->newState();
    copy->copyFrom(*this);
    return copy;
}

// The copied run includes the meta values and stops before the dimension word, which the new block
// already has. The caller must fill the matrix before using the zone.
GlobalState* GlobalState::cloneDiscrete() const {
    GlobalState* copy = pool_->newState();
    // The zone area comes last, so the discrete part is one leading run.
    copyWords(copy->payload(), payload(), uint32_t(zone_ - reinterpret_cast<const int32_t*>(payload())));
    copy->keep = keep;
    copy->traceIndex = traceIndex;
    return copy;
}

// The area pointers and the pool stay untouched, since they belong to this block. The length is
// this state's own, so the other must have the same layout.
void GlobalState::copyFrom(const GlobalState& other) {
    copyWords(payload(), other.payload(), payloadWords_);
    keep = other.keep;
    traceIndex = other.traceIndex;
}

void GlobalState::release() { pool_->release(this); }

bool GlobalState::equalDiscrete(const GlobalState& other) const {
    return equalWords(payload(), other.payload(), discreteWords());
}

bool GlobalState::equals(const GlobalState& other) const {
    return equalDiscrete(other) &&
           equalWords(zone_, other.zone_, 1 + matrixWords(getDimension()));
}

// With an order function set, a zone covers another only if its rank is no worse. A superset of
// rank 5 against rank 3 is therefore Different, while equal zones of ranks 3 and 5 give Superset,
// as the better rank covers the other.
ZoneRelation GlobalState::relation(const GlobalState& other) const {
    if (!equalDiscrete(other)) return Different;
    const ZoneRelation r = dbmCompare(getZoneMatrix(), getDimension(), other.getZoneMatrix());
    if (order_ == nullptr) return r;
    const int mine = rank(), theirs = other.rank();
    switch (r) {
        case Different: return Different;
        case Superset: return theirs >= mine ? Superset : Different;
        case Subset: return mine >= theirs ? Subset : Different;
        case Equal:
            if (theirs < mine) return Subset;
            return mine < theirs ? Superset : Equal;
    }
    throw Bug("Strange result from region::relation");
}

// The hash of the discrete part seeds that of the matrix. Meta values are left out as in equals,
// otherwise equal states could hash differently.
uint32_t GlobalState::hash() const {
    const uint32_t h = hashWords(payload(), discreteWords(), 0);
    return hashWords(reinterpret_cast<const uint32_t*>(getZoneMatrix()),
                     matrixWords(getDimension()), h);
}

void GlobalState::delay() { dbmDelay(getZoneMatrix(), getDimension()); }

bool GlobalState::isUnbounded() const {
    return dbmHasNoUpperBounds(getZoneMatrix(), getDimension());
}

// ---- StatePool ---------------------------------------------------------------

StatePool::~StatePool() {
    // The blocks are raw memory: GlobalState's destructor is the deletion guard.
    for (void* block : blocks_) ::operator delete(block);
}

void StatePool::checkDimension(int32_t dimension) {
    // The reference clock takes one place: dimension 255 passes with 254 real clocks, and 256 is
    // refused.
    if (dimension > GlobalState::MAX_DIMENSION)
        throw RuntimeError("Cannot handle systems with more than %d clocks",
                           GlobalState::MAX_DIMENSION - 1);
    if (dimension < 1) throw Bug("A zone needs the reference clock");
}

// The dimension is checked before any field is set, so a refused layout leaves the pool without
// one. A nonzero dimension_ is what marks the layout as fixed.
void StatePool::setLayout(int32_t processes, int32_t integers, int32_t metas, int32_t dimension) {
    checkDimension(dimension);
    if (hasLayout()) throw Bug("A state pool is laid out once");
    processes_ = processes;
    integers_ = integers;
    metas_ = metas;
    dimension_ = dimension;
    // Must add up to the same words as the GlobalState constructor lays out, or states would run
    // past their block.
    const size_t words = size_t(processes) * POINTER_WORDS + 1 + size_t(integers) + 1 +
                         size_t(metas) + 1 + matrixWords(uint32_t(dimension));
    bytes_ = sizeof(GlobalState) + words * sizeof(uint32_t);
}

GlobalState* StatePool::newState() {
    if (!free_.empty()) {
        GlobalState* state = free_.back();
        free_.pop_back();
        return state;
    }
    if (!hasLayout()) throw Bug("A state pool without a layout");
    // Both vectors grow before the block exists, so nothing leaks on failure
    // and release never allocates.
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(std::max<size_t>(16, 2 * blocks_.size()));
    if (free_.capacity() < blocks_.capacity()) free_.reserve(blocks_.capacity());
    void* block = ::operator new(bytes_);
    blocks_.push_back(block);
    return new (block) GlobalState(this, processes_, integers_, metas_, uint32_t(dimension_));
}

// ---- Zone areas --------------------------------------------------------------

namespace region {

int32_t* create(uint32_t dimension, bool init) {
    int32_t* area = new int32_t[1 + matrixWords(dimension)];
    area[0] = int32_t(dimension);
    if (init) dbmInitUnconstrained(area + 1, dimension);
    return area;
}

int32_t* copy(const int32_t* area) {
    int32_t* result = create(uint32_t(area[0]), false);
    assign(result, area);
    return result;
}

void assign(int32_t* area, const int32_t* from) {
    copyWords(area + 1, from + 1, matrixWords(uint32_t(area[0])));
}

bool intersect(int32_t* area, const int32_t* other) {
    if (dbmIntersect(area + 1, uint32_t(area[0]), other + 1)) return true;
    // As a raw bound, 0 in the diagonal entry says x_0 - x_0 < 0, which nothing satisfies.
    area[1] = 0;
    return false;
}

ZoneRelation relation(const int32_t* a, const int32_t* b) {
    const ZoneRelation r = dbmCompare(a + 1, uint32_t(a[0]), b + 1);
    if (uint32_t(r) > uint32_t(Equal)) throw Bug("This should be unreachable");
    return r;
}

bool constrain(int32_t* area, uint32_t i, uint32_t j, int32_t c, bool strict) {
    // The lowest bit tells <= from <: c = 3 gives 7, or 6 when strict. The tighter bound is thus
    // the smaller number, also for negative c, where -2 gives -3 and -4.
    const RawBound bound = RawBound(2 * int64_t(c) + (strict ? 0 : 1));
    return dbmTighten(area + 1, uint32_t(area[0]), i, j, bound);
}

// Pairs with the new[] in create, so it also takes areas made by copy, but never a zone area
// inside a state.
void free(int32_t* area) { delete[] area; }

}  // namespace region
