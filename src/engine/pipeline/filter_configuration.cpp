// FilterConfiguration: named factories of pipeline stages and their defaults.
#include "engine/pipeline/filter_configuration.h"

#include "base/exceptions.h"
#include "engine/pipeline/deallocation_sink.h"

// Each configuration copies the shared defaults when built and then changes only its own entries.
// A later setDefault or removeDefault therefore reaches new configurations but not existing ones.
FilterConfiguration::FilterConfiguration() : entries_(defaults()) {}

FilterConfiguration::Entries& FilterConfiguration::defaults() {
    // Built on first use, so other files can register defaults even during static initialisation.
    static Entries entries{
        {"deallocation-sink", [] { return static_cast<pipeline::Connectable*>(new DeallocationSink); }},
    };
    return entries;
}

// Names are strings of the server itself; a missing one is a wiring mistake.
const char* FilterConfiguration::checked(const char* name) {
    if (name == nullptr) throw Bug("Filter name missing");
    return name;
}

pipeline::Connectable* FilterConfiguration::create(const char* name) const {
    if (name == nullptr) return nullptr;
    auto entry = entries_.find(name);
    // An alias of an unknown name leaves an empty factory, and calling that would throw.
    if (entry == entries_.end() || !entry->second) return nullptr;
    return entry->second();
}

void FilterConfiguration::set(const char* name, Factory factory) {
    entries_[checked(name)] = std::move(factory);
}

std::size_t FilterConfiguration::remove(const char* name) {
    return name == nullptr ? 0 : entries_.erase(name);
}

void FilterConfiguration::alias(const char* name, const char* other) {
    checked(name);
    // A copy, so replacing the factory of other later does not change name, and moving it below
    // leaves other intact.
    Factory factory = entries_[checked(other)];
    entries_[name] = std::move(factory);
}

void FilterConfiguration::setDefault(const char* name, Factory factory) {
    defaults()[checked(name)] = std::move(factory);
}

std::size_t FilterConfiguration::removeDefault(const char* name) {
    return name == nullptr ? 0 : defaults().erase(name);
}
