// Plain passed lists of the liveness searches: put records a state and
// answers whether it was new, contains only tests.
#pragma once

#include <memory>

#include "engine/pipeline/connectable.h"
#include "engine/state_set.h"
#include "engine/statistics.h"

class PassedList : public pipeline::Sink<GlobalState> {
public:
    virtual void clear() = 0;
    virtual bool contains(GlobalState* state) = 0;
};

// Copies states into a state set it owns; init, finish and set reach it.
template <class K>
class SimplePassedList final : public PassedList {
public:
    explicit SimplePassedList(StateSet<K>* set) : set_(set) {}

    void init() override { set_->init(); }
    void finish() override { set_->finish(); }
    void set(const void* key, void* value) override { set_->set(key, value); }
    bool put(GlobalState* state) override {
        K scratch{};
        return (set_->add(state, false, &scratch) & StateSet<K>::NEW) != 0;
    }
    void clear() override { set_->clear(); }
    bool contains(GlobalState* state) override { return set_->covers(state); }

private:
    std::unique_ptr<StateSet<K>> set_;
};

// One bit per state; colliding states count as one.
class BitStatePassedList final : public PassedList {
public:
    BitStatePassedList() { table_.resize(65536); }

    void init() override { table_.init(); }
    // "old-quarvel:PASSEDSIZE" (an int*) sets the number of bits.
    void set(const void* key, void* value) override;
    bool put(GlobalState* state) override;
    void clear() override { table_.zero(); }
    bool contains(GlobalState* state) override { return table_.test(table_.bitOf(*state)); }

private:
    BitTable table_;
};

// The passed list of a liveness search for a state representation (0 to 3).
std::unique_ptr<PassedList> createPassedList(int representation);
