// The process-wide tables naming the integer variables, the meta variables and
// the clocks of the installed compilation, in state order.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class VariableInfo {
public:
    struct Entry {
        int32_t lower;
        int32_t upper;
        int32_t initial;
        int32_t index;
        std::string name;
    };

    // The table of the state's integer variables and that of its meta variables.
    static VariableInfo& integers();
    static VariableInfo& meta();
    // Empties both tables and the clock table, for the next compilation.
    static void resetAll();

    int32_t add(const std::string& name, int32_t lower, int32_t upper, int32_t initial);
    const Entry& at(int32_t index) const;
    const Entry& find(const std::string& name) const;
    int32_t size() const { return int32_t(entries_.size()); }
    void reset();

    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, int32_t> byName_;
};

// Clock 0 is the reference clock; the compiler adds it first.
class ClockInfo {
public:
    struct Entry {
        int32_t index;
        std::string name;
    };

    static int32_t addClock(const std::string& name);
    static int32_t find(const std::string& name);  // -1 when unknown
    [[noreturn]] static void removeClock(int index);
    static const Entry& at(int32_t index);
    static int32_t size();
    static const std::vector<Entry>& entries();
    static void reset();
};
