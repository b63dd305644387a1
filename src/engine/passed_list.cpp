// The bit-state passed list and the factory choosing a passed list.
#include "engine/passed_list.h"

#include "base/exceptions.h"
#include "engine/pipeline/keys.h"
#include "engine/state_sets.h"

// Bit-state put reduces a state to one bit and calls it new only if that bit was clear. The
// factory picks a list by representation, but init is left to the caller: bitOf throws while the
// table has no words.
void BitStatePassedList::set(const void* key, void* value) {
    if (key == pipeline::keys::PASSEDSIZE && value != nullptr) table_.resize(uint32_t(*static_cast<int*>(value)));
}

bool BitStatePassedList::put(GlobalState* state) {
    const uint32_t bit = table_.bitOf(*state);
    if (table_.test(bit)) return false;
    table_.setBit(bit);
    return true;
}

std::unique_ptr<PassedList> createPassedList(int representation) {
    using K = AbstractStateSet::Key;
    std::unique_ptr<PassedList> list;
    switch (representation) {
        case 0:
        case 1:
            list = std::make_unique<SimplePassedList<K>>(new StorageStateSet());
            break;
        case 2:
            list = std::make_unique<BitStatePassedList>();
            break;
        case 3:
            list = std::make_unique<SimplePassedList<K>>(new ConvexHullStateSet());
            break;
        default:
            throw InvalidOptionsException("Representation not supported");  // a client's option
    }
    bool reduce = representation == 1;
    // Only representation 1 sends true, and the bit-state list ignores the key. The pointer is to
    // a local, so a receiver has to read it during the call.
    list->set(pipeline::keys::REDUCE, &reduce);
    return list;
}
