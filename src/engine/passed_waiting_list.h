// Passed/waiting lists of the reachability searches: every state seen is kept
// in a state set, and the keys of those still to expand wait in an order.
#pragma once

#include <deque>
#include <memory>

#include "base/object.h"
#include "engine/pipeline/connectable.h"
#include "engine/state_set.h"
#include "engine/statistics.h"

class GlobalState;

// A handle to the waiting state just taken from a list.
class GlobalStateReference : public base::Object {
public:
    // Writes every area of the state, traceIndex and keep included.
    virtual void retrieve(GlobalState* target) = 0;
    // The state is being expanded; forget: it need not stay passed.
    virtual void done(bool forget) = 0;
};

// put copies the state (the caller keeps it) and answers whether it was not
// covered; get hands out the list itself as reference until the next get.
class PassedWaitingList : public pipeline::Buffer<GlobalState, GlobalStateReference*> {
public:
    virtual int waitingCount() = 0;
    // A new enumerator over every stored state; null when none are stored.
    virtual std::unique_ptr<pipeline::Source<GlobalStateReference*>> enumeratePassed() = 0;
    // Records the state as passed without making it wait; true when new.
    virtual bool addPassed(GlobalState* state) = 0;
    // Forgets all waiting entries and all stored states.
    virtual void reset() = 0;
    virtual int storedCount() { return 0; }
};

// The order in which waiting keys are taken.
template <class T>
class StateOrder : public pipeline::Connectable {
public:
    virtual void push(GlobalState* state, const T* key) = 0;
    virtual bool pop(T* out) = 0;
    virtual int size() = 0;
    virtual std::unique_ptr<StateOrder> cloneEmpty() = 0;
    // From now on the oldest key waiting is taken first, or again the order's
    // own choice.
    virtual void preferOldest(bool) {}
};

// First in, first out: breadth first.
template <class T>
class QueueOrder final : public StateOrder<T> {
public:
    void push(GlobalState*, const T* key) override { keys_.push_back(*key); }
    bool pop(T* out) override {
        if (keys_.empty()) return false;
        *out = keys_.front();
        keys_.pop_front();
        return true;
    }
    int size() override { return int(keys_.size()); }
    std::unique_ptr<StateOrder<T>> cloneEmpty() override { return std::make_unique<QueueOrder>(); }

private:
    std::deque<T> keys_;  // chunked: no allocation per key
};

// Last in, first out: depth first, until told to prefer the oldest.
template <class T>
class StackOrder final : public StateOrder<T> {
public:
    void push(GlobalState*, const T* key) override { keys_.push_back(*key); }
    bool pop(T* out) override {
        if (keys_.empty()) return false;
        if (oldest_) {
            *out = keys_.front();
            keys_.pop_front();
        } else {
            *out = keys_.back();
            keys_.pop_back();
        }
        return true;
    }
    int size() override { return int(keys_.size()); }
    std::unique_ptr<StateOrder<T>> cloneEmpty() override { return std::make_unique<StackOrder>(); }
    void preferOldest(bool oldest) override { oldest_ = oldest; }

private:
    std::deque<T> keys_;
    bool oldest_ = false;
};

// Owns its state set and its order; init, finish and set reach both.
class CompoundPassedWaitingList : public PassedWaitingList {
public:
    void init() override { members_.init(); }
    void finish() override { members_.finish(); }
    void set(const void* key, void* value) override { members_.set(key, value); }

protected:
    template <class C>
    C* own(C* member) {
        return members_.adopt(member);
    }

private:
    pipeline::ConnectableCollection members_;
};

template <class K>
class SimplePassedWaitingList final : public CompoundPassedWaitingList,
                                      public AbstractStatisticsProvider,
                                      public GlobalStateReference {
public:
    // Takes ownership of both. With adaptive, an order that keeps storing
    // states the search then replaces by larger ones turns to the oldest
    // first; see put.
    SimplePassedWaitingList(StateSet<K>* set, StateOrder<K>* order, bool adaptive = false);
    ~SimplePassedWaitingList() override;

    void set(const void* key, void* value) override;
    bool put(GlobalState* state) override;
    int waitingCount() override { return order_->size(); }
    std::unique_ptr<pipeline::Source<GlobalStateReference*>> enumeratePassed() override;
    bool addPassed(GlobalState* state) override;
    void reset() override;
    int storedCount() override { return set_->size(); }
    void retrieve(GlobalState* target) override { set_->decode(current_, target); }
    void done(bool forget) override;
    bool get(GlobalStateReference** out) override;
    int statistic(int id) override;

    class Enum;

private:
    StateSet<K>* set_;
    StateOrder<K>* order_;
    K current_{};
    const bool adaptive_;
    bool switched_ = false;
    int64_t pushed_ = 0;
};

// Waiting states live in a state set until taken; passed ones only as a bit
// each, so two states whose bits collide count as one.
template <class K>
class BitStateHashingPassedWaitingList final : public CompoundPassedWaitingList,
                                               public AbstractStatisticsProvider,
                                               public GlobalStateReference {
public:
    using Pair = std::pair<unsigned int, K>;

    // Takes ownership of both.
    BitStateHashingPassedWaitingList(StateSet<K>* set, StateOrder<Pair>* order);
    ~BitStateHashingPassedWaitingList() override;

    void init() override;
    // "old-quarvel:PASSEDSIZE" (an int*) sets the number of bits.
    void set(const void* key, void* value) override;
    bool put(GlobalState* state) override;
    int waitingCount() override { return order_->size(); }
    std::unique_ptr<pipeline::Source<GlobalStateReference*>> enumeratePassed() override { return nullptr; }
    bool addPassed(GlobalState* state) override;
    void reset() override;
    void retrieve(GlobalState* target) override { set_->decode(current_.second, target); }
    void done(bool forget) override;
    bool get(GlobalStateReference** out) override;
    int statistic(int id) override;

private:
    StateSet<K>* set_;
    StateOrder<Pair>* order_;
    BitTable table_;
    Pair current_{};
};

// The list a reachability search uses for a state representation (0 to 3)
// and a search order (0 breadth first, 1 depth first, 2 random depth first).
std::unique_ptr<PassedWaitingList> createPassedWaitingList(int representation, int order);
