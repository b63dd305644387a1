// Statistics that lists report, and the collector they register with; the
// bit table of bit-state hashing, shared by the lists that use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/object.h"

class GlobalState;

class StatisticsProvider {
public:
    virtual int statistic(int id) = 0;

protected:
    ~StatisticsProvider() = default;
};

class AbstractStatisticsProvider : public StatisticsProvider {
protected:
    ~AbstractStatisticsProvider() = default;
};

class StatisticsCollector : public base::Object {
public:
    struct Entry {
        StatisticsProvider* provider;
        int id;
        std::string group, name, unit;
    };

    virtual void add(StatisticsProvider* provider, int id, const char* group, const char* name,
                     const char* unit) {
        entries_.push_back({provider, id, group, name, unit});
    }
    const std::vector<Entry>& entries() const { return entries_; }
    // Forgets every provider, before the lists they belong to go.
    void clear() { entries_.clear(); }

private:
    std::vector<Entry> entries_;
};

// A table of single bits indexed by a state's hash modulo the size.
class BitTable {
public:
    // Allocates the words when absent, then zeroes them.
    void init();
    // A new size drops the words; the next init allocates them.
    void resize(uint32_t bits);
    void zero();
    uint32_t bits() const { return bits_; }
    bool allocated() const { return !words_.empty(); }

    uint32_t bitOf(const GlobalState& state) const;
    bool test(uint32_t bit) const { return (words_[bit / 32] >> (bit % 32) & 1) != 0; }
    void setBit(uint32_t bit) { words_[bit / 32] |= uint32_t(1) << (bit % 32); }
    // Hash over the control vector, the integer values and the zone.
    static uint32_t hash(const GlobalState& state);

private:
    uint32_t bits_ = 0;
    std::vector<uint32_t> words_;
};
