// The integer, meta and clock tables.
#include "runtime/variable_info.h"

#include "base/exceptions.h"

namespace {
std::vector<ClockInfo::Entry>& clockEntries() {
    // A local static exists from the first call on, whichever static initialiser asks first.
    static std::vector<ClockInfo::Entry> entries;
    return entries;
}
}  // namespace

VariableInfo& VariableInfo::integers() {
    static VariableInfo table;
    return table;
}

VariableInfo& VariableInfo::meta() {
    static VariableInfo table;
    return table;
}

void VariableInfo::resetAll() {
    // Indices start again at 0 in all three tables, so a runtime variable kept from before would
    // name an entry of the next compilation.
    integers().reset();
    meta().reset();
    ClockInfo::reset();
}

int32_t VariableInfo::add(const std::string& name, int32_t lower, int32_t upper,
                          int32_t initial) {
    int32_t index = size();
    // The name is claimed before the entry is appended, so a duplicate throws with both containers
    // unchanged and index still equals position.
    if (!byName_.emplace(name, index).second)
        throw RuntimeError("Duplicate variables added to VariableInfo.");
    entries_.push_back(Entry{lower, upper, initial, index, name});
    return index;
}

const VariableInfo::Entry& VariableInfo::at(int32_t index) const {
    // The cast turns a negative index into a huge one, so one comparison covers both ends.
    if (uint32_t(index) >= entries_.size())
        throw RuntimeError("Index out of range in VariableInfo.");
    return entries_[index];
}

const VariableInfo::Entry& VariableInfo::find(const std::string& name) const {
    auto it = byName_.find(name);
    // An unknown name becomes -1, which at refuses: the caller gets an exception, unlike
    // ClockInfo::find.
    return at(it == byName_.end() ? -1 : it->second);
}

void VariableInfo::reset() {
    entries_.clear();
    byName_.clear();
}

int32_t ClockInfo::addClock(const std::string& name) {
    // Names are not checked for duplicates; find answers the first clock of that name.
    auto& entries = clockEntries();
    int32_t index = int32_t(entries.size());
    entries.push_back(Entry{index, name});
    return index;
}

int32_t ClockInfo::find(const std::string& name) {
    for (const Entry& e : clockEntries())
        if (e.name == name) return e.index;
    return -1;
}

void ClockInfo::removeClock(int) {
    throw Bug("Not Implemented: %s", "static void ClockInfo::removeClock(int)");
}

const ClockInfo::Entry& ClockInfo::at(int32_t index) {
    auto& entries = clockEntries();
    if (uint32_t(index) >= entries.size()) throw RuntimeError("Index out of range in ClockInfo.");
    // The reference points into the vector, so a later addClock or reset can invalidate it.
    return entries[index];
}

int32_t ClockInfo::size() { return int32_t(clockEntries().size()); }

const std::vector<ClockInfo::Entry>& ClockInfo::entries() { return clockEntries(); }

void ClockInfo::reset() { clockEntries().clear(); }
