// The exact state set whose entries point at hash-consed copies of their
// control vector, integer values, meta values and encoded zone.
#include <cstring>

#include "base/words.h"
#include "engine/pipeline/keys.h"
#include "state/global_state.h"
#include "engine/state_sets.h"

namespace {

// Stores each state as a fixed-size entry of pointers into four tables, so that entries with an
// equal control vector, integer array, meta array or zone share one copy of it. encode() looks
// each part up and copies it only on a miss; compare() and coveredBy() match a state against the
// copies, and decodeEntry() writes them back into a state. The walk, the locks and the entry pool
// come from the base class. Copies carry no reference count, so a table is only ever emptied as a
// whole.
constexpr uint32_t CONTROL_WORDS = sizeof(void*) / sizeof(uint32_t);

// Heads every shared copy; the copy follows it.
struct Node {
    Node* next;
    uint32_t hash;
    uint32_t words;  // of the copy
};
// With 8-byte pointers a Node takes 16 bytes, so 4 words; a copy of 3 values then occupies 7
// words, or 28 bytes.
constexpr uint32_t NODE_WORDS = sizeof(Node) / sizeof(uint32_t);

const uint32_t* payload(const Node* node) { return reinterpret_cast<const uint32_t*>(node + 1); }

}  // namespace

// One table of shared copies, either value arrays or encoded zones.
class SharedStateSet::Interned {
public:
    Interned() = default;
    Interned(const Interned&) = delete;
    Interned& operator=(const Interned&) = delete;
    ~Interned() { freeAll(); }

    // The hash and length tests come first so that the words are compared only for likely matches.
    // The returned pointer stays valid until freeAll().
    const uint32_t* values(const uint32_t* words, uint32_t n) {
        const uint32_t h = hashWords(words, n, 0);
        for (Node* node = table_.first(h); node != nullptr; node = node->next)
            if (node->hash == h && node->words == n && equalWords(payload(node), words, n))
                return payload(node);
        auto* node = reinterpret_cast<Node*>(allocateWords(NODE_WORDS + n));
        copyWords(reinterpret_cast<uint32_t*>(node + 1), words, n);
        return link(node, h, n);
    }

    // Hashes the raw matrix but stores the encoded form, so a lookup needs no encoding: the
    // candidate is compared with the matrix directly. The node does not record the dimension, so
    // one table must serve a single one.
    EncodedDbm zone(const RawBound* dbm, uint32_t dim, bool reduce) {
        const uint32_t h = hashWords(reinterpret_cast<const uint32_t*>(dbm), dim * dim, 0);
        for (Node* node = table_.first(h); node != nullptr; node = node->next)
            if (node->hash == h && dbmEqualsEncoded(dbm, dim, payload(node))) return payload(node);
        // The encoder leaves NODE_WORDS free in front of its output, which is where the Node
        // header goes.
        auto* node = reinterpret_cast<Node*>(dbmEncode(dbm, dim, reduce, true, heapWordAllocator(), NODE_WORDS));
        return link(node, h, dbmEncodedSize(payload(node)));
    }

    void freeAll() {
        table_.removeIf([](Node*) { return true; },
                        [this](Node* node) {
                            // Must subtract exactly what link() added, and the size passed to
                            // freeWords has to include the header.
                            bytes_ -= size_t(NODE_WORDS + node->words) * 4;
                            freeWords(reinterpret_cast<uint32_t*>(node), NODE_WORDS + node->words);
                        });
    }

    size_t bytes() const { return bytes_ + size_t(table_.bucketCount()) * sizeof(Node*); }

private:
    const uint32_t* link(Node* node, uint32_t hash, uint32_t words) {
        // The table receives nothing but the node, so the hash has to be in place before the
        // insertion.
        node->hash = hash;
        node->words = words;
        table_.insert(node);
        bytes_ += size_t(NODE_WORDS + words) * 4;
        return payload(node);
    }

    HashTable<Node> table_;
    size_t bytes_ = 0;
};

// Lies directly behind the Entry in its pool slot and owns nothing. No constructor runs for it, so
// encode() has to fill every field.
struct SharedStateSet::Stored {
    const uint32_t* control;
    const uint32_t* integers;
    const uint32_t* metas;
    EncodedDbm zone;
    int32_t traceIndex, rank, keep;
};

SharedStateSet::SharedStateSet()
    : sharedControls_(std::make_unique<Interned>()),
      sharedIntegers_(std::make_unique<Interned>()),
      sharedMetas_(std::make_unique<Interned>()),
      sharedZones_(std::make_unique<Interned>()),
      scratch_(size_t(dimension_) * size_t(dimension_)) {}

SharedStateSet::~SharedStateSet() = default;  // entries go with the pool, copies with their tables

size_t SharedStateSet::payloadBytes() const { return sizeof(Stored); }

void SharedStateSet::set(const void* key, void* value) {
    AbstractStateSet::set(key, value);
    // The flag is read at once and the pointer is not kept, so a later change to the caller's bool
    // has no effect.
    if (key == pipeline::keys::REDUCE && value != nullptr) reduce_ = *static_cast<const bool*>(value);
}

void SharedStateSet::clear() {
    AbstractStateSet::clear();
    if (liveEntries() != 0) return;  // locked entries still use the copies
    sharedControls_->freeAll();
    sharedIntegers_->freeAll();
    sharedMetas_->freeAll();
    sharedZones_->freeAll();
}

std::unique_ptr<AbstractStateSet::StateSet> SharedStateSet::cloneEmpty() {
    auto clone = std::make_unique<SharedStateSet>();
    copyConfiguration(*clone);
    // The constructor sized the scratch matrix from the current clock count; the copied dimension
    // may differ, and the zone comparisons are handed this buffer.
    clone->scratch_.resize(size_t(dimension_) * size_t(dimension_));
    return clone;
}

size_t SharedStateSet::memoryBytes() const {
    return AbstractStateSet::memoryBytes() + sharedControls_->bytes() + sharedIntegers_->bytes() + sharedMetas_->bytes() +
           sharedZones_->bytes();
}

AbstractStateSet::Entry* SharedStateSet::encode(GlobalState* state) {
    Entry* entry = newEntry();
    auto* stored = reinterpret_cast<Stored*>(entry + 1);
    stored->control = sharedControls_->values(reinterpret_cast<const uint32_t*>(state->getControl()),
                                        uint32_t(processes_) * CONTROL_WORDS);
    stored->integers = sharedIntegers_->values(reinterpret_cast<const uint32_t*>(state->getIntegers()),
                                         uint32_t(integers_));
    stored->metas = sharedMetas_->values(reinterpret_cast<const uint32_t*>(state->getMetaVariables()),
                                   uint32_t(metas_));
    stored->zone = sharedZones_->zone(state->getZoneMatrix(), uint32_t(dimension_), reduce_);
    stored->traceIndex = state->traceIndex;
    stored->rank = state->rank();
    stored->keep = state->keep;
    return entry;
}

// Meta values are left out, as they are in hashOf(): states that differ only in them count as the
// same discrete state.
bool SharedStateSet::sameDiscrete(const Stored& stored, const GlobalState& state) const {
    return equalWords(stored.control, reinterpret_cast<const uint32_t*>(state.getControl()),
                      uint32_t(processes_) * CONTROL_WORDS) &&
           equalWords(stored.integers, reinterpret_cast<const uint32_t*>(state.getIntegers()),
                      uint32_t(integers_));
}

int SharedStateSet::compare(Entry* entry, GlobalState* state) {
    const Stored& stored = *reinterpret_cast<Stored*>(entry + 1);
    if (!sameDiscrete(stored, *state)) return NOT_COVERED;
    const ZoneRelation r =
        dbmCompareEncoded(state->getZoneMatrix(), uint32_t(dimension_), stored.zone, scratch_.data());
    // judge() may release the entry, and stored lies inside it, so stored must not be read after
    // this call.
    return judge(entry, r, state->rank(), stored.rank);
}

bool SharedStateSet::coveredBy(Entry* entry, GlobalState* state) {
    const Stored& stored = *reinterpret_cast<Stored*>(entry + 1);
    if (!sameDiscrete(stored, *state)) return false;
    const ZoneRelation r =
        dbmCompareEncoded(state->getZoneMatrix(), uint32_t(dimension_), stored.zone, scratch_.data());
    // Only answers the question and unlinks nothing, unlike compare(). With a stored rank of 3, a
    // contained state of rank 5 is covered and one of rank 2 is not.
    return (r & Subset) != 0 && state->rank() >= stored.rank;
}

void SharedStateSet::decodeEntry(Entry* entry, GlobalState* target) {
    const Stored& stored = *reinterpret_cast<Stored*>(entry + 1);
    copyWords(reinterpret_cast<uint32_t*>(target->getControl()), stored.control,
              uint32_t(processes_) * CONTROL_WORDS);
    copyWords(reinterpret_cast<uint32_t*>(target->getIntegers()), stored.integers,
              uint32_t(integers_));
    copyWords(reinterpret_cast<uint32_t*>(target->getMetaVariables()), stored.metas,
              uint32_t(metas_));
    dbmDecode(target->getZoneMatrix(), stored.zone);
    target->traceIndex = stored.traceIndex;
    target->keep = stored.keep;
}
