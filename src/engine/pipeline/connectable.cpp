// The collection that owns the stages of a pipeline.
#include "engine/pipeline/connectable.h"

namespace pipeline {

ConnectableCollection::~ConnectableCollection() {
    // Newest first, like every other forwarding.
    while (!members_.empty()) members_.pop_front();
}

void ConnectableCollection::add(Connectable* member) {
    std::unique_ptr<Connectable> owned(member);
    if (owned) members_.push_front(std::move(owned));
}

void ConnectableCollection::init() {
    for (auto& member : members_) member->init();
}

void ConnectableCollection::finish() {
    for (auto& member : members_) member->finish();
}

void ConnectableCollection::set(const void* key, void* value) {
    for (auto& member : members_) member->set(key, value);
}

}  // namespace pipeline
