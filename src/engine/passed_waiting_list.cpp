// The simple and bit-state passed/waiting lists, the bit table and the
// factory choosing a list for a representation and an order.
#include "engine/passed_waiting_list.h"

#include "base/exceptions.h"
#include "dbm/dbm.h"
#include "engine/pipeline/keys.h"
#include "state/global_state.h"
#include "engine/state_sets.h"

namespace {

// A put adds the state to a set and pushes the key it gets back; get pops keys until one is still
// worth expanding. That key stays in current_, where retrieve and done use it, so done must follow
// before the next get overwrites it. A popped key is unlocked by get when skipped, by done after
// use, or by reset when dropped. The simple list keeps expanded states in its set, while the
// bit-state list removes them and leaves a bit.
constexpr uint32_t CONTROL_WORDS = sizeof(void*) / sizeof(uint32_t);
constexpr char GROUP[] = "Passed/Waiting set";
// When depth-first order gives up; see SimplePassedWaitingList::put.
constexpr int64_t STORM_MINIMUM = 10000;
// With 3000 states stored the switch needs 15001 pushes; with 1000 stored the ratio is passed at
// 5001, but the minimum holds it back until 10001.
constexpr int64_t STORM_RATIO = 5;

}  // namespace

void BitTable::init() {
    // Rounds up to whole words: 33 bits take (33 + 31) / 32 = 2. The sum is made in size_t so
    // that, where that has 64 bits, a count near the 32-bit limit does not wrap.
    if (words_.empty()) words_.resize((size_t(bits_) + 31) / 32);
    zero();
}

void BitTable::resize(uint32_t bits) {
    // An unchanged size keeps the words and their bits. Any other size drops them, and bitOf then
    // throws until init allocates again.
    if (bits == bits_) return;
    bits_ = bits;
    words_.clear();
    words_.shrink_to_fit();
}

void BitTable::zero() { std::fill(words_.begin(), words_.end(), 0u); }

// Each call takes the previous hash as its seed, so all three parts count. Locations are hashed as
// pointers, which makes the result meaningful only within one copy of the model. The zone counts
// by its exact entries, so a bit cannot show that one zone includes another.
uint32_t BitTable::hash(const GlobalState& state) {
    uint32_t h = hashWords(reinterpret_cast<const uint32_t*>(state.getControl()),
                           uint32_t(state.getProcessCount()) * CONTROL_WORDS, 0);
    h = hashWords(reinterpret_cast<const uint32_t*>(state.getIntegers()), uint32_t(state.getIntegerCount()), h);
    const uint32_t d = state.getDimension();
    return hashWords(reinterpret_cast<const uint32_t*>(state.getZoneMatrix()), d * d, h);
}

uint32_t BitTable::bitOf(const GlobalState& state) const {
    // Without this a size of 0 would divide by zero.
    if (words_.empty()) throw Bug("bit table used before it was initialised with a size");
    // With 65536 bits, hashes 5 and 65541 both give bit 5, and the two states then count as one.
    return hash(state) % bits_;
}

// ---------------------------------------------------------------- simple list

template <class K>
class SimplePassedWaitingList<K>::Enum final : public pipeline::Source<GlobalStateReference*>,
                                               public GlobalStateReference {
public:
    explicit Enum(StateSet<K>* set) : set_(set), entries_(set->enumerate()) {}
    bool get(GlobalStateReference** out) override {
        if (!entries_->next(&current_)) return false;
        *out = this;
        return true;
    }
    // Each get hands out this same object, so an entry has to be retrieved before the next get
    // moves current_ on.
    void retrieve(GlobalState* target) override { set_->decode(current_, target); }
    // Enumerated entries are not locked, and the set must not change meanwhile.
    void done(bool) override {}

private:
    StateSet<K>* set_;
    std::unique_ptr<typename StateSet<K>::Enumerator> entries_;
    K current_{};
};

template <class K>
SimplePassedWaitingList<K>::SimplePassedWaitingList(StateSet<K>* set, StateOrder<K>* order, bool adaptive)
    : set_(own(set)), order_(own(order)), adaptive_(adaptive) {}

template <class K>
SimplePassedWaitingList<K>::~SimplePassedWaitingList() {
    // The base class owns the set and the order and is destroyed after this body, so the waiting
    // keys can still be unlocked here.
    reset();
}

template <class K>
void SimplePassedWaitingList<K>::set(const void* key, void* value) {
    if (key == pipeline::keys::STATISTICS && value != nullptr) {
        auto* collector = static_cast<StatisticsCollector*>(value);
        // The ids given here must be ones that statistic answers, since it throws on others.
        collector->add(this, 1, GROUP, "Size", "states");
        collector->add(this, 2, GROUP, "Load", "states");
    }
    // Keys handled above are passed on too, and this is the way the reduce flag reaches the state
    // set.
    CompoundPassedWaitingList::set(key, value);
}

template <class K>
bool SimplePassedWaitingList<K>::put(GlobalState* state) {
    K key{};
    const int flags = set_->add(state, true, &key);
    if ((flags & StateSet<K>::WAITING) != 0) {
        // WAITING decides whether the key is queued, NEW only what the caller is told.
        order_->push(state, &key);
        // Depth first, a stored zone that a larger one of the same discrete
        // part replaces has often passed its successors on already, and they
        // are replaced in turn: on some models the search makes a hundred
        // times the states it keeps, where breadth first makes few more. Past
        // that ratio the rest of the search takes the oldest first. Any order
        // explores every reachable state, so the verdict stays; a trace is
        // the parent chain of whatever state is found, a run either way.
        if (adaptive_ && !switched_ && ++pushed_ > STORM_MINIMUM && pushed_ > STORM_RATIO * int64_t(set_->size())) {
            // Keys already waiting stay in place; the stack just pops from its other end. The
            // pushes are no longer counted after this, and only reset goes back.
            order_->preferOldest(true);
            switched_ = true;
        }
    }
    return (flags & StateSet<K>::NEW) != 0;
}

template <class K>
bool SimplePassedWaitingList<K>::get(GlobalStateReference** out) {
    while (order_->pop(&current_)) {
        // A larger zone may have replaced this state while its key waited, and expanding it would
        // then be wasted work.
        if (set_->isStored(current_)) {
            *out = this;
            return true;
        }
        // done never sees a skipped key, so its lock has to be released here.
        set_->unlock(current_);
    }
    return false;
}

template <class K>
void SimplePassedWaitingList<K>::done(bool forget) {
    // Removed while the lock is still held; after unlock nothing here keeps the key valid.
    if (forget) set_->remove(current_);
    set_->unlock(current_);
}

template <class K>
bool SimplePassedWaitingList<K>::addPassed(GlobalState* state) {
    K scratch{};
    // Added as not waiting, so the key is not pushed and no unlock is due for it.
    return (set_->add(state, false, &scratch) & StateSet<K>::NEW) != 0;
}

template <class K>
void SimplePassedWaitingList<K>::reset() {
    K key{};
    while (order_->pop(&key)) set_->unlock(key);
    // Cleared only after the loop, because the waiting keys refer to entries of this set.
    set_->clear();
    order_->preferOldest(false);
    switched_ = false;
    pushed_ = 0;
}

template <class K>
std::unique_ptr<pipeline::Source<GlobalStateReference*>> SimplePassedWaitingList<K>::enumeratePassed() {
    // The enumerator borrows the set, so it must not outlive the list.
    return std::make_unique<Enum>(set_);
}

template <class K>
int SimplePassedWaitingList<K>::statistic(int id) {
    if (id == 1) return set_->size();
    if (id == 2) return waitingCount();
    throw Bug("Unknown statistics ID");
}

// The members are defined in this file, so another key type needs its own line here to link.
template class SimplePassedWaitingList<const void*>;

// ------------------------------------------------------------- bit-state list

template <class K>
BitStateHashingPassedWaitingList<K>::BitStateHashingPassedWaitingList(StateSet<K>* set,
                                                                      StateOrder<Pair>* order)
    : set_(own(set)), order_(own(order)) {}

template <class K>
BitStateHashingPassedWaitingList<K>::~BitStateHashingPassedWaitingList() {
    reset();
}

template <class K>
void BitStateHashingPassedWaitingList<K>::init() {
    CompoundPassedWaitingList::init();
    // The table is a field, not an owned member, so the forwarding above does not reach it.
    table_.init();
}

template <class K>
void BitStateHashingPassedWaitingList<K>::set(const void* key, void* value) {
    if (key == pipeline::keys::PASSEDSIZE && value != nullptr) {
        // Must come before init: a changed size leaves the table without words, and put then
        // throws in bitOf.
        table_.resize(uint32_t(*static_cast<int*>(value)));
    } else if (key == pipeline::keys::STATISTICS && value != nullptr) {
        static_cast<StatisticsCollector*>(value)->add(this, 1, GROUP, "Load", "states");
    }
    CompoundPassedWaitingList::set(key, value);
}

template <class K>
bool BitStateHashingPassedWaitingList<K>::put(GlobalState* state) {
    Pair pair{};
    const int flags = set_->add(state, true, &pair.second);
    if ((flags & StateSet<K>::WAITING) != 0) {
        // Computed while the state is at hand, so that get can test the bit without decoding the
        // entry.
        pair.first = table_.bitOf(*state);
        order_->push(state, &pair);
    }
    // The bits are not asked here: a state already expanded can be answered as new and queued
    // again, and get drops it later.
    return (flags & StateSet<K>::NEW) != 0;
}

template <class K>
bool BitStateHashingPassedWaitingList<K>::get(GlobalStateReference** out) {
    while (order_->pop(&current_)) {
        // The bit may have been set since the push, by an equal or colliding state that was
        // expanded first.
        if (set_->isStored(current_.second) && !table_.test(current_.first)) {
            *out = this;
            return true;
        }
        set_->unlock(current_.second);
    }
    return false;
}

template <class K>
void BitStateHashingPassedWaitingList<K>::done(bool forget) {
    // Set only now, not in put, where it would make get skip the state before its expansion. A
    // forgotten state leaves no bit and can be expanded again.
    if (!forget) table_.setBit(current_.first);
    set_->remove(current_.second);
    set_->unlock(current_.second);
}

template <class K>
bool BitStateHashingPassedWaitingList<K>::addPassed(GlobalState* state) {
    const uint32_t bit = table_.bitOf(*state);
    if (table_.test(bit)) return false;
    // This also makes get skip a waiting state with the same bit.
    table_.setBit(bit);
    return true;
}

template <class K>
void BitStateHashingPassedWaitingList<K>::reset() {
    Pair pair{};
    while (order_->pop(&pair)) set_->unlock(pair.second);
    set_->clear();
    table_.zero();
}

template <class K>
int BitStateHashingPassedWaitingList<K>::statistic(int id) {
    if (id == 1) return waitingCount();
    throw Bug("Unknown statistics ID");
}

template class BitStateHashingPassedWaitingList<const void*>;

// -------------------------------------------------------------------- factory

std::unique_ptr<PassedWaitingList> createPassedWaitingList(int representation, int order) {
    using K = AbstractStateSet::Key;
    // The option words come from the client: refusing them must not end the server.
    if (representation < 0 || representation > 3)
        throw InvalidOptionsException("Representation not supported");
    if (order < 0 || order > 2) throw InvalidOptionsException("Order not supported");
    const bool breadthFirst = order == 0;
    if (representation == 2) {
        using Pair = std::pair<unsigned int, K>;
        StateOrder<Pair>* keys = breadthFirst ? static_cast<StateOrder<Pair>*>(new QueueOrder<Pair>())
                                              : new StackOrder<Pair>();
        return std::make_unique<BitStateHashingPassedWaitingList<K>>(new SharedStateSet(), keys);
    }
    StateOrder<K>* keys =
        breadthFirst ? static_cast<StateOrder<K>*>(new QueueOrder<K>()) : new StackOrder<K>();
    // Representations 0 and 1 share this set class and differ only in the reduce flag sent below.
    StateSet<K>* set = representation == 3 ? static_cast<StateSet<K>*>(new ConvexHullStateSet())
                                           : new StorageStateSet();
    // Only for the exact representations: an approximation's zones depend
    // on the order.
    std::unique_ptr<PassedWaitingList> list =
        std::make_unique<SimplePassedWaitingList<K>>(set, keys, !breadthFirst && representation != 3);
    bool reduce = representation == 1;
    list->set(pipeline::keys::REDUCE, &reduce);
    return list;
}
