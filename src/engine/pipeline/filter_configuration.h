// FilterConfiguration: the registry from which pipelines create their stages
// by name, so that a checker can swap a stage (an extrapolation, a sorting
// filter) without the pipelines knowing the concrete classes.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/object.h"
#include "engine/pipeline/connectable.h"

class FilterConfiguration : public base::Object {
public:
    // Answers a new stage, or null; an empty factory counts as null.
    using Factory = std::function<pipeline::Connectable*()>;

    // Starts with every default entry (see setDefault).
    FilterConfiguration();

    // Null when name is null, unknown or has no factory; never adds an entry.
    pipeline::Connectable* create(const char* name) const;
    // The new stage when it is a K; a stage of another kind is deleted and
    // counts as absent.
    template <class K>
    K* createAs(const char* name) const {
        std::unique_ptr<pipeline::Connectable> made(create(name));
        K* kind = dynamic_cast<K*>(made.get());
        if (kind != nullptr) made.release();
        return kind;
    }

    void set(const char* name, Factory factory);
    std::size_t remove(const char* name);
    // name gets the factory registered for other now; either entry is
    // created empty when absent.
    void alias(const char* name, const char* other);

    // The defaults copied into every new configuration. The pipeline
    // registers "deallocation-sink"; each layer that implements a default
    // stage ("delay-filter", the normalisation filters, ...) registers it here
    // once at start-up, before the first configuration is built.
    static void setDefault(const char* name, Factory factory);
    static std::size_t removeDefault(const char* name);

private:
    // std::string compares as unsigned bytes, like strcmp.
    using Entries = std::map<std::string, Factory>;
    static Entries& defaults();
    static const char* checked(const char* name);

    Entries entries_;
};
