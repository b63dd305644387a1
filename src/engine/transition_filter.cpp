// Enumeration of enabled transitions: internal edges first, then every
// channel in order, with the committed-location and broadcast rules.
#include "engine/transition_filter.h"

#include <algorithm>
#include <map>

#include "base/exceptions.h"
#include "engine/pipeline/keys.h"
#include "runtime/channels.h"
#include "runtime/expressions.h"

// Turns a state into transitions by combining edges that leave the current locations. The system
// has to be set before init, which derives every buffer size from it. enumerate then takes a Level
// of these buffers, emits internal edges on the spot and files the others under their channel as
// senders or receivers, which enumerateChannel pairs or, for broadcast, combines. Results reach
// the concrete filter through emit: NewTransitionFilter holds each one back until the next
// arrives, so that the last can take the state itself, while EnumeratingTransitionFilter passes
// the same state on each time.
struct AbstractTransitionFilter::Level {
    std::vector<Edge*> block;          // every channel's senders and receivers
    std::vector<int32_t> senderFill;   // per channel
    std::vector<int32_t> receiverFill;
    std::vector<Edge*> groups;         // processCount x maxPerProcess receivers
    std::vector<int32_t> groupSize;    // per process
    std::vector<Edge*> scratch;        // the transition being emitted
};

// Constructor and destructor are defined here, where Level is complete, because destroying the
// vector of unique_ptr<Level> needs the full type.
AbstractTransitionFilter::AbstractTransitionFilter() = default;
AbstractTransitionFilter::~AbstractTransitionFilter() = default;

// Other keys are ignored. A null PRUNING value switches pruning off, while a null MINCOST keeps
// the present limit. The limit is copied here, so a later change to the caller's int goes unseen
// until it is set again.
void AbstractTransitionFilter::set(const void* key, void* value) {
    if (key == pipeline::keys::SYSTEM) {
        system = static_cast<System*>(value);
    } else if (key == pipeline::keys::PRUNING) {
        pruning = reinterpret_cast<PruningFunction>(value);
    } else if (key == pipeline::keys::MINCOST) {
        if (value != nullptr) costLimit = *static_cast<const int*>(value);
    }
}

// May run again for another system, since capacities, starts and levels are all rebuilt. It must
// not run while enumerate is active: dropping the levels would destroy buffers still in use.
void AbstractTransitionFilter::init() {
    if (!system) throw Bug("A transition filter needs a system");
    processCount = system->getProcessCount();
    channelCount = ChannelTable::size();
    // Slot 0 stays unused, because channels count from 1 and the value 0 marks an internal edge.
    const size_t channels = size_t(channelCount) + 1;
    senderCapacity_.assign(channels, 0);
    receiverCapacity_.assign(channels, 0);
    broadcast_.assign(channels, false);
    for (int32_t c = 1; c <= channelCount; ++c) broadcast_[size_t(c)] = ChannelTable::at(c).broadcast;

    // Per process, the most occurrences of each channel one location offers:
    // only one location of a process is current at a time.
    maxPerProcess = 0;
    for (int32_t p = 0; p < processCount; ++p) {
        std::vector<int32_t> sendMax(channels, 0), receiveMax(channels, 0);
        const Process& process = *system->getProcess(p);
        for (const ControlState* location : process.getLocations()) {
            // Counts per signed value how often the edges of this location list it: positive to
            // send, negative to receive. An edge that may use several channels counts once for
            // each value it lists.
            std::map<int32_t, int32_t> offered;
            for (const base::Ref<Edge>& edge : process.getOutgoing(location->locationIndex))
                for (int32_t value : edge->channelValues) ++offered[value];
            for (const auto& [value, count] : offered) {
                const int32_t c = value < 0 ? -value : value;
                // Numbers without a channel get no buffer space; enumerate rejects them before it
                // files the edge.
                if (c == 0 || c > channelCount) continue;
                std::vector<int32_t>& most = value > 0 ? sendMax : receiveMax;
                most[size_t(c)] = std::max(most[size_t(c)], count);
                // Only receivers are grouped by process, for broadcast, so senders do not widen
                // the groups.
                if (value < 0) maxPerProcess = std::max(maxPerProcess, count);
            }
        }
        for (size_t c = 1; c < channels; ++c) {
            // Sums over processes, since each contributes one current location: processes offering
            // at most 2 and 3 receivers on a channel need 5 slots together.
            senderCapacity_[c] += sendMax[c];
            receiverCapacity_[c] += receiveMax[c];
        }
    }
    senderStart_.assign(channels, 0);
    receiverStart_.assign(channels, 0);
    int32_t next = 0;
    // Lays the channels out one after another, senders before receivers. With capacities 2 and 3
    // on channel 1, then 1 and 0 on channel 2, the starts are 0 and 2, then 5 and 6, and the block
    // has 6 slots.
    for (size_t c = 1; c < channels; ++c) {
        senderStart_[c] = next;
        next += senderCapacity_[c];
        receiverStart_[c] = next;
        next += receiverCapacity_[c];
    }
    blockSize_ = next;
    levels_.clear();
    depth_ = 0;
    enter();  // the first level, so that plain use never allocates later
}

// Returns the level for the current depth, making it on first use; one push is enough because
// depth_ grows by one per nested call. Levels sit behind unique_ptr, so the reference an outer
// enumerate holds stays valid when the vector grows.
AbstractTransitionFilter::Level& AbstractTransitionFilter::enter() {
    if (depth_ == levels_.size()) {
        auto level = std::make_unique<Level>();
        level->block.assign(size_t(blockSize_), nullptr);
        level->senderFill.assign(size_t(channelCount) + 1, 0);
        level->receiverFill.assign(size_t(channelCount) + 1, 0);
        level->groups.assign(size_t(processCount) * size_t(maxPerProcess), nullptr);
        level->groupSize.assign(size_t(processCount), 0);
        // A broadcast takes at most one edge per process, so processCount edges and the closing
        // null fit.
        level->scratch.assign(size_t(processCount) + 1, nullptr);
        levels_.push_back(std::move(level));
    }
    return *levels_[depth_];
}

bool AbstractTransitionFilter::pruned(const GlobalState* s) const {
    return pruning != nullptr && pruning(s) >= costLimit;
}

namespace {

// Keeps the edges whose guard holds; a removed edge's place is taken by the
// last one, so the order of the rest may change.
void keepEnabled(Edge** edges, int32_t& fill, GlobalState* s) {
    // k stays put after a removal, because the edge moved in is still untested. With A, B, C and
    // only A disabled, C moves to slot 0, is tested there, and the result is C, B.
    for (int32_t k = 0; k < fill;) {
        if (edges[k]->guardHolds(*s))
            ++k;
        else
            edges[k] = edges[--fill];
    }
}

}  // namespace

void AbstractTransitionFilter::enumerate(GlobalState* s) {
    if (levels_.empty()) throw Bug("A transition filter was used before init");
    Level& level = enter();
    // Raised before the first emit, so that a state put back from downstream works in the next
    // level and leaves these buffers alone. Leave lowers it again even when emit throws.
    ++depth_;
    struct Leave {
        size_t& depth;
        ~Leave() { --depth; }
    } leave{depth_};

    // Resetting the counts is enough; old edges beyond a count are not read.
    std::fill(level.senderFill.begin(), level.senderFill.end(), 0);
    std::fill(level.receiverFill.begin(), level.receiverFill.end(), 0);
    ControlState* const* control = s->getControl();
    bool committed = false;
    // One committed current location is enough to restrict the whole state.
    for (int32_t p = 0; p < processCount && !committed; ++p) committed = control[p]->committed;

    for (int32_t p = 0; p < processCount; ++p) {
        const ControlState* location = control[p];
        for (const base::Ref<Edge>& ref : system->getProcess(p)->getOutgoing(location->locationIndex)) {
            Edge* edge = ref.get();
            int32_t k;
            // A synchronisation that cannot be evaluated, or names no existing channel, costs only
            // this edge: it is reported and the remaining edges are still tried.
            try {
                k = edge->syncValue(*s);
                if (k < -channelCount || k > channelCount)
                    throw CannotEvaluateExpression("Channel %d does not exist", int(k < 0 ? -k : k));
            } catch (const CannotEvaluateExpression& error) {
                Diagnostics::report("Cannot evaluate synchronisation: ", error);
                continue;
            }
            if (k == 0) {
                // While some location is committed, an internal edge must leave a committed one.
                if ((!committed || location->committed) && edge->guardHolds(*s)) {
                    level.scratch[0] = edge;
                    level.scratch[1] = nullptr;
                    emit(s, level.scratch.data());
                }
                continue;
            }
            // Guards of synchronising edges wait for enumerateChannel, so receivers on a channel
            // without an enabled sender are never tested.
            const size_t c = size_t(k < 0 ? -k : k);
            int32_t& fill = k > 0 ? level.senderFill[c] : level.receiverFill[c];
            const int32_t capacity = k > 0 ? senderCapacity_[c] : receiverCapacity_[c];
            // The channel-value sets size the buffers; a value outside them
            // means the compiler's analysis missed one.
            if (fill == capacity) throw Bug("Synchronisation on channel %d outside the analysed channels", int(c));
            level.block[size_t((k > 0 ? senderStart_[c] : receiverStart_[c]) + fill++)] = edge;
        }
    }
    for (int32_t c = 1; c <= channelCount; ++c)
        if (level.senderFill[size_t(c)] > 0) enumerateChannel(s, level, c, committed);
}

void AbstractTransitionFilter::enumerateChannel(GlobalState* s, Level& level, int32_t channel, bool committed) {
    const size_t c = size_t(channel);
    Edge** senders = level.block.data() + senderStart_[c];
    Edge** receivers = level.block.data() + receiverStart_[c];
    int32_t& senderCount = level.senderFill[c];
    int32_t& receiverCount = level.receiverFill[c];
    keepEnabled(senders, senderCount, s);
    if (senderCount == 0) return;
    keepEnabled(receivers, receiverCount, s);
    ControlState* const* control = s->getControl();
    Edge** scratch = level.scratch.data();

    if (!broadcast_[c]) {
        for (int32_t i = 0; i < senderCount; ++i) {
            Edge* sender = senders[i];
            for (int32_t j = 0; j < receiverCount; ++j) {
                Edge* receiver = receivers[j];
                if (receiver->processIndex == sender->processIndex) continue;
                // At least one of the two partners has to leave a committed location.
                if (committed && !control[sender->processIndex]->committed &&
                    !control[receiver->processIndex]->committed)
                    continue;
                scratch[0] = sender;
                scratch[1] = receiver;
                scratch[2] = nullptr;
                emit(s, scratch);
            }
        }
        return;
    }

    const size_t width = size_t(maxPerProcess);
    int32_t* groupSize = level.groupSize.data();
    // Each sender takes along one receiver from every other process that has an enabled one. With
    // no receivers at all it still fires alone, as the single combination.
    for (int32_t i = 0; i < senderCount; ++i) {
        Edge* sender = senders[i];
        const int32_t from = sender->processIndex;
        std::fill(level.groupSize.begin(), level.groupSize.end(), 0);
        bool involved = control[from]->committed;
        for (int32_t j = 0; j < receiverCount; ++j) {
            Edge* receiver = receivers[j];
            const int32_t q = receiver->processIndex;
            if (q == from) continue;
            level.groups[size_t(q) * width + size_t(groupSize[q]++)] = receiver;
            involved = involved || control[q]->committed;
        }
        if (committed && !involved) continue;
        int64_t combinations = 1;
        for (int32_t q = 0; q < processCount; ++q)
            if (groupSize[q] > 0) combinations *= groupSize[q];
        // Reads j as a number with one digit per receiving process, the base being its group size.
        // With groups of 2 and 3 there are 6 combinations; j = 4 gives 4 % 2 = 0, then 2 % 3 = 2,
        // so the first process takes edge 0 and the second edge 2.
        for (int64_t j = 0; j < combinations; ++j) {
            scratch[0] = sender;
            size_t n = 1;
            int64_t rest = j;
            for (int32_t q = 0; q < processCount; ++q) {
                if (groupSize[q] == 0) continue;
                scratch[n++] = level.groups[size_t(q) * width + size_t(rest % groupSize[q])];
                rest /= groupSize[q];
            }
            scratch[n] = nullptr;
            emit(s, scratch);
        }
    }
}

// ---- NewTransitionFilter -------------------------------------------------------

bool NewTransitionFilter::put(GlobalState* s) {
    // A state put back from downstream runs this method again on the same object, so the outer
    // call's held-back transition is saved and restored on every way out.
    const ConstEdgeArray saved = pending_;
    pending_ = nullptr;
    struct Restore {
        ConstEdgeArray& pending;
        ConstEdgeArray saved;
        ~Restore() { pending = saved; }
    } restore{pending_, saved};

    if (!pruned(s)) {
        try {
            enumerate(s);
        } catch (...) {
            // Downstream owns only copies so far.
            s->release();
            throw;
        }
    }
    // Reached with nothing held back when the state was pruned or has no enabled transition;
    // nobody downstream takes it, so it is released here.
    if (pending_ == nullptr) {
        s->release();
        return true;
    }
    Transition item(s, pending_);
    output->put(&item);
    return true;
}

// Sends the previous transition with a clone, as enumerate still reads s. Three transitions cost
// two clones: the third stays in pending_ until put sends it with s.
void NewTransitionFilter::emit(GlobalState* s, Edge** edges) {
    if (pending_ != nullptr) {
        Transition item(s->clone(), pending_);
        output->put(&item);
    }
    // Interned because edges is the scratch array, which the next transition overwrites.
    pending_ = internEdges(edges);
}

// ---- EnumeratingTransitionFilter ---------------------------------------------------

bool EnumeratingTransitionFilter::put(GlobalState* s) {
    enumerate(s);
    Transition end(s, emptyEdgeArray());
    return output->put(&end);
}

// The answer from downstream is dropped, so it cannot cut the enumeration short; only the answer
// to the end marker reaches the caller.
void EnumeratingTransitionFilter::emit(GlobalState* s, Edge** edges) {
    Transition item(s, edges);
    output->put(&item);
}
