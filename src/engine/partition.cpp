// Owners of states and the encoding of state batches.
#include "engine/partition.h"

#include "base/exceptions.h"
#include "dbm/dbm.h"
#include "runtime/system.h"
#include "state/global_state.h"

// The zone and the meta variables are left out of the hash, so states that differ only in those
// share an owner. Location ids are hashed rather than pointers, whose values can differ from run
// to run.
uint32_t ownerOf(const GlobalState& state, uint32_t partitions) {
    uint32_t h = 0x9E3779B9u;
    for (int32_t p = 0; p < state.getProcessCount(); ++p) {
        const uint32_t id = uint32_t(state.getControl()[p]->id);
        h = hashWords(&id, 1, h);
    }
    h = hashWords(reinterpret_cast<const uint32_t*>(state.getIntegers()), uint32_t(state.getIntegerCount()), h);
    // A final mix, so that the low bits of few distinct parts spread too,
    // then the range by multiplication rather than a division.
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    // The upper half of the product lies below partitions: with 4 partitions, a hash of 0xC0000000
    // gives 3.
    return uint32_t((uint64_t(h) * partitions) >> 32);
}

// Reader::next takes the words in exactly this order, so the two must change together. Two
// processes, three integers, one meta variable and dimension 4 make 2 + 2 + 3 + 1 + 1 + 16 = 25
// words.
void StateBatch::add(const GlobalState& state, StateParent parent) {
    words_.push_back(uint32_t(parent.partition));
    words_.push_back(uint32_t(parent.index));
    for (int32_t p = 0; p < state.getProcessCount(); ++p) words_.push_back(uint32_t(state.getControl()[p]->id));
    for (int32_t i = 0; i < state.getIntegerCount(); ++i) words_.push_back(uint32_t(state.getIntegers()[i]));
    for (int32_t i = 0; i < state.getMetaCount(); ++i) words_.push_back(uint32_t(state.getMetaVariables()[i]));
    // The matrix as it is: a reader can check its size before it reads it.
    const uint32_t dim = state.getDimension();
    words_.push_back(dim);
    const auto* matrix = reinterpret_cast<const uint32_t*>(state.getZoneMatrix());
    words_.insert(words_.end(), matrix, matrix + size_t(dim) * dim);
    ++count_;
}

const std::vector<uint32_t>& StateBatch::words() {
    // The leading count is brought up to date only here; clear keeps a place for it.
    words_[0] = count_;
    return words_;
}

void StateBatch::clear() {
    words_.assign(1, 0);
    count_ = 0;
}

StateBatch::Reader::Reader(System& system, const uint32_t* words, size_t count)
    : system_(system), words_(words), length_(count) {
    // The words are not copied, so the buffer has to outlive the reader.
    if (count == 0) throw ProtocolError("An empty state batch");
    count_ = words[0];
}

uint32_t StateBatch::Reader::take() {
    if (at_ >= length_) throw ProtocolError("A state batch cut short");
    return words_[at_++];
}

bool StateBatch::Reader::next(GlobalState* target, StateParent* parent) {
    // Count and length must agree: words left over after the last state are an error.
    if (read_ == count_) {
        if (at_ != length_) throw ProtocolError("A state batch longer than its states");
        return false;
    }
    parent->partition = int32_t(take());
    parent->index = int32_t(take());
    const auto& locations = system_.getLocations();
    for (int32_t p = 0; p < target->getProcessCount(); ++p) {
        const uint32_t id = take();
        // The range test comes first because the id then indexes locations.
        if (id >= locations.size() || locations[id].processIndex != p)
            throw ProtocolError("A state batch names location %u for process %d", id, p);
        target->getControl()[p] = const_cast<ControlState*>(&locations[id]);
    }
    for (int32_t i = 0; i < target->getIntegerCount(); ++i) target->getIntegers()[i] = int32_t(take());
    for (int32_t i = 0; i < target->getMetaCount(); ++i) target->getMetaVariables()[i] = int32_t(take());
    const uint32_t dim = take();
    // One test against the words that remain covers the whole copy below. take keeps at_ within
    // length_, so the subtraction cannot wrap.
    if (dim != target->getDimension() || size_t(dim) * dim > length_ - at_)
        throw ProtocolError("A state batch with a zone of another model");
    RawBound* matrix = target->getZoneMatrix();
    for (uint32_t k = 0; k < dim * dim; ++k) matrix[k] = RawBound(words_[at_ + k]);
    at_ += size_t(dim) * dim;
    // A clock's difference with itself is zero, so any other diagonal entry is refused.
    for (uint32_t k = 0; k < dim; ++k)
        if (matrix[k * dim + k] != RAW_LE_ZERO) throw ProtocolError("A state batch with a malformed zone");
    ++read_;
    return true;
}
