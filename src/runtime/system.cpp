// The runtime system: building and preparing the compiled model, its states'
// creation, and the urgency, invariant and enabling-zone questions.
#include "runtime/system.h"

#include <algorithm>
#include <utility>

#include "base/exceptions.h"
#include "runtime/channels.h"
#include "runtime/expressions.h"
#include "runtime/region_recorder.h"
#include "runtime/variable_info.h"
#include "base/words.h"

// ---- Edge --------------------------------------------------------------------

bool Edge::guardHolds(PublicState& state) {
    // A missing guard counts as true, while one that cannot be evaluated is reported and counts as
    // false, so callers need not handle that exception.
    if (!guard) return true;
    try {
        return guard->evaluate(state) != 0;
    } catch (const CannotEvaluateExpression& error) {
        const Edge* const edges[] = {this, nullptr};
        Diagnostics::report("Cannot evaluate guard: ", error, state.getGlobalState(), edges);
        return false;
    }
}

bool Edge::applyClockGuard(PublicState& state) {
    try {
        return clockGuard->satisfies(state);
    } catch (const CannotEvaluateExpression& error) {
        const Edge* const edges[] = {this, nullptr};
        Diagnostics::report("Cannot evaluate guard: ", error, state.getGlobalState(), edges);
        return false;
    }
}

// ---- Process -----------------------------------------------------------------

void Process::addLocation(ControlState* location) {
    // Locations may arrive in any order: adding index 2 first leaves slots 0 and 1 null until they
    // are filled, and prepare refuses a process where a gap remains. A repeated index replaces the
    // earlier pointer.
    const size_t at = size_t(location->locationIndex);
    if (locations_.size() <= at) locations_.resize(at + 1, nullptr);
    locations_[at] = location;
}

// Derives from the edges what the urgency tests and the loop search need. Channels must be
// registered by now, since the channel sets are sized from the table here. Call it once: outgoing
// and incoming lists are rebuilt, but the urgent edge lists are appended to.
void Process::prepare() {
    const int32_t channelCount = ChannelTable::size();
    for (ControlState* location : locations_) {
        if (location == nullptr) throw Bug("Process %s lacks a location", name_.c_str());
        location->channels.send.resize(channelCount);
        location->channels.receive.resize(channelCount);
        location->urgentChannels.send.resize(channelCount);
        location->urgentChannels.receive.resize(channelCount);
    }
    outgoing_.assign(locations_.size(), {});
    incoming_.assign(locations_.size(), {});
    for (const base::Ref<Edge>& edge : edges_) {
        edge->process = this;
        outgoing_.at(size_t(edge->source->locationIndex)).push_back(edge);
        incoming_.at(size_t(edge->target->locationIndex)).push_back(edge);
        ControlState& source = *edge->source;
        bool urgent = false, broadcast = false;
        // The sign of a value tells sending from receiving and its magnitude picks the channel: 3
        // sends and -3 receives on ChannelTable::at(3). Broadcast channels stay out of the sets,
        // which leaves the pairwise test in urgentSyncEnabled to binary channels.
        for (int32_t value : edge->channelValues) {
            const Channel& channel = ChannelTable::at(value < 0 ? -value : value);
            urgent |= channel.urgent;
            broadcast |= channel.broadcast;
            if (channel.broadcast) continue;
            (value > 0 ? source.channels.send : source.channels.receive).set(channel.number);
            if (channel.urgent)
                (value > 0 ? source.urgentChannels.send : source.urgentChannels.receive).set(channel.number);
        }
        if (!urgent) continue;
        // Binary edges are listed for both directions because a partner must be found; of the
        // broadcast edges just the senders are listed, as they can fire without a receiver.
        if (!broadcast)
            source.urgentBinaryEdges.push_back(edge.get());
        else if (*edge->channelValues.begin() >= 1)
            source.urgentBroadcastSenders.push_back(edge.get());
    }
    markLoopEntries();
}

// Depth-first from the initial location, without recursion: a location found
// on the current path is entered by a back edge.
void Process::markLoopEntries() {
    if (initial_ == nullptr) return;
    enum Colour : uint8_t { White, Grey, Black };
    std::vector<Colour> colour(locations_.size(), White);
    std::vector<std::pair<int32_t, size_t>> path;  // location, next outgoing edge
    colour[size_t(initial_->locationIndex)] = Grey;
    path.emplace_back(initial_->locationIndex, 0);
    while (!path.empty()) {
        auto& [location, next] = path.back();
        const std::vector<base::Ref<Edge>>& out = outgoing_[size_t(location)];
        if (next == out.size()) {
            colour[size_t(location)] = Black;
            path.pop_back();
            continue;
        }
        // next is advanced before the emplace_back below, which may move the elements of path and
        // leave both references dangling.
        ControlState* target = out[next++]->target;
        Colour& seen = colour[size_t(target->locationIndex)];
        // With edges 0 to 1, 1 to 2 and 2 to 1, location 1 is still grey when seen from 2 and
        // becomes a loop entry; a self-loop marks its own location the same way. Locations out of
        // reach of the initial one stay unmarked.
        if (seen == Grey) target->loopEntry = true;
        if (seen != White) continue;
        seen = Grey;
        path.emplace_back(target->locationIndex, 0);
    }
}

void Process::accept(ModelVisitor& visitor) {
    for (ControlState* location : locations_)
        if (location != nullptr) location->accept(visitor);
    for (const base::Ref<Edge>& edge : edges_) edge->accept(visitor);
    visitor.visitProcess(*this);
}

// ---- System ------------------------------------------------------------------

System::System(int32_t processCount, int32_t locationCount) : pool_(this) {
    if (locationCount > MAX_LOCATIONS)
        throw RuntimeError("Cannot handle systems with more than 65535 locations");
    if (processCount < 0 || locationCount < 0) throw Bug("A system of negative size");
    processes_.resize(size_t(processCount));
    locations_.reserve(size_t(locationCount));
    urgentCandidates_.reserve(size_t(processCount));
}

ControlState* System::registerLocation(int32_t processIndex, int32_t locationIndex,
                                       const std::string& name, bool committed, bool urgent) {
    // Callers hold pointers into this vector, and growing it would move the locations under them.
    // The constructor reserves the room, and a full vector answers null, which the caller has to
    // test for.
    if (locations_.size() == locations_.capacity()) return nullptr;
    ControlState& location = locations_.emplace_back();
    location.processIndex = processIndex;
    location.id = int32_t(locations_.size() - 1);
    location.locationIndex = locationIndex;
    location.committed = committed;
    location.urgent = urgent;
    location.name = name;
    return &location;
}

void System::setProcess(int32_t index, base::Ref<Process> process) {
    processes_.at(size_t(index)) = std::move(process);
}

namespace {

void append(base::Ref<Expression>& slot, base::Ref<Expression> expression) {
    if (slot)
        slot = base::Ref<Expression>(new CommaExpression(slot, std::move(expression)));
    else
        slot = std::move(expression);
}

}  // namespace

void System::appendBeforeUpdate(base::Ref<Expression> expression) {
    append(beforeUpdate_, std::move(expression));
}

void System::appendAfterUpdate(base::Ref<Expression> expression) {
    append(afterUpdate_, std::move(expression));
}

void System::enableDepthCounter() {
    VariableInfo& meta = VariableInfo::meta();
    // Calling again does nothing, even once states exist, because the name is looked up before the
    // layout test.
    for (const VariableInfo::Entry& entry : meta)
        if (entry.name == "#depth") return;
    if (pool_.hasLayout()) throw Bug("The depth counter must be enabled before the first state");
    const int32_t index = meta.add("#depth", 0, 0x7FFFFFFF, 0);
    appendAfterUpdate(base::Ref<Expression>(new IncrementMeta(index)));
}

void System::prepare() {
    StatePool::checkDimension(std::max<int32_t>(1, ClockInfo::size()));
    for (size_t i = 0; i < processes_.size(); ++i) {
        if (!processes_[i]) throw Bug("Process %d was never set", int(i));
        processes_[i]->prepare();
    }
}

GlobalState* System::newState() {
    // The first state fixes the layout, so variables and clocks must be complete by then. The
    // dimension is at least 1 even for a model without clocks.
    if (!pool_.hasLayout())
        pool_.setLayout(getProcessCount(), VariableInfo::integers().size(),
                        VariableInfo::meta().size(), std::max<int32_t>(1, ClockInfo::size()));
    return pool_.newState();
}

GlobalState* System::initialState() {
    GlobalState* state = newState();
    ControlState** control = state->getControl();
    for (size_t i = 0; i < processes_.size(); ++i) control[i] = processes_[i]->getInitial();
    // Bounding each difference by <= 0 in both directions forces the clocks to be equal and zero;
    // with dimension 3 that fills 9 entries.
    fillWords(state->getZoneMatrix(), state->getDimension() * state->getDimension(), RAW_LE_ZERO);
    int32_t* integers = state->getIntegers();
    for (const VariableInfo::Entry& entry : VariableInfo::integers()) integers[entry.index] = entry.initial;
    int32_t* metas = state->getMetaVariables();
    for (const VariableInfo::Entry& entry : VariableInfo::meta()) metas[entry.index] = entry.initial;
    state->keep = 0;
    state->traceIndex = -1;
    // Runs last because it may read or overwrite the declared initial values. If it throws, the
    // state is released here, as no caller has received it yet.
    if (initialiser_) {
        try {
            initialiser_->evaluate(*state);
        } catch (...) {
            state->release();
            throw;
        }
    }
    return state;
}

int32_t System::committedCount(const GlobalState& state) const {
    ControlState* const* control = state.getControl();
    int32_t count = 0;
    for (int32_t i = 0, n = state.getProcessCount(); i < n; ++i) count += control[i]->committed;
    return count;
}

bool System::inUrgentLocation(const GlobalState& state) const {
    ControlState* const* control = state.getControl();
    for (int32_t i = 0, n = state.getProcessCount(); i < n; ++i)
        if (control[i]->urgent) return true;
    return false;
}

// Looks first for an urgent broadcast sender whose guard holds, then for two processes that can
// meet on an urgent binary channel. Clock guards are not consulted. An edge whose guard or channel
// cannot be evaluated is reported and passed over, so it does not hide another that is enabled.
bool System::urgentSyncEnabled(GlobalState& state) {
    if (ChannelTable::urgentCount() == 0) return false;
    ControlState* const* control = state.getControl();
    urgentCandidates_.clear();
    for (int32_t i = 0, n = state.getProcessCount(); i < n; ++i) {
        const ControlState& location = *control[i];
        for (Edge* edge : location.urgentBroadcastSenders)
            if (edge->guardHolds(state)) return true;
        if (location.urgentChannels.send.any() || location.urgentChannels.receive.any())
            urgentCandidates_.push_back(i);
    }
    for (size_t a = 0; a < urgentCandidates_.size(); ++a) {
        const ControlState& first = *control[urgentCandidates_[a]];
        // Each pair is taken once, hence the test in both directions. The sets hold channels an
        // edge might use, so an overlap makes the pair worth a look and the values in this state
        // settle it.
        for (size_t b = a + 1; b < urgentCandidates_.size(); ++b) {
            const ControlState& second = *control[urgentCandidates_[b]];
            if (!first.urgentChannels.send.intersects(second.urgentChannels.receive) &&
                !first.urgentChannels.receive.intersects(second.urgentChannels.send))
                continue;
            for (Edge* edge : first.urgentBinaryEdges) {
                if (!edge->guardHolds(state)) continue;
                int32_t value;
                try {
                    value = edge->syncValue(state);
                } catch (const CannotEvaluateExpression& error) {
                    Diagnostics::report("Cannot evaluate synchronisation: ", error);
                    continue;
                }
                for (Edge* partner : second.urgentBinaryEdges) {
                    try {
                        // The two ends of one channel have opposite values: 4 meets -4, but
                        // neither 4 nor -5.
                        if (partner->syncValue(state) != -value) continue;
                    } catch (const CannotEvaluateExpression& error) {
                        Diagnostics::report("Cannot evaluate synchronisation: ", error);
                        continue;
                    }
                    if (partner->guardHolds(state)) return true;
                }
            }
        }
    }
    return false;
}

// Stops at the first invariant that fails; an evaluation error is reported and counts as a failure
// too. Each location needs an invariant object, as none is tested for null.
bool System::checkInvariants(GlobalState& state) {
    ControlState* const* control = state.getControl();
    try {
        for (int32_t i = 0, n = state.getProcessCount(); i < n; ++i)
            if (!control[i]->invariant->satisfies(state)) return false;
    } catch (const CannotEvaluateExpression& error) {
        Diagnostics::report("Cannot evaluate invariant: ", error);
        return false;
    }
    return true;
}

bool System::enablingZone(GlobalState& state, const Edge* const* edges, int32_t* zone) {
    applyEnabling(enabling(state, edges), zone);
    return true;
}

// Records what firing the null-terminated list of edges asks of and does to clocks. Invariants and
// clock guards come before the updates and so see the values from before the transition; updates
// run in list order, each seeing what earlier ones wrote to the recorder's copies. The results of
// satisfies are dropped because the recorder accepts what it is given. Evaluation errors reach the
// caller.
System::Enabling System::enabling(GlobalState& state, const Edge* const* edges) {
    RegionRecorder recorder(state);
    ControlState* const* control = state.getControl();
    for (int32_t i = 0, n = state.getProcessCount(); i < n; ++i)
        control[i]->invariant->satisfies(recorder);
    for (const Edge* const* edge = edges; *edge != nullptr; ++edge)
        (*edge)->clockGuard->satisfies(recorder);
    for (const Edge* const* edge = edges; *edge != nullptr; ++edge)
        if ((*edge)->update) (*edge)->update->evaluate(recorder);
    return Enabling{recorder.getResets(), recorder.getConstraints()};
}

void System::applyEnabling(const Enabling& enabling, int32_t* zone) {
    // zone[0] is the dimension and the matrix follows, so dimension 3 takes 1 + 9 words.
    RawBound* matrix = zone + 1;
    const uint32_t dim = uint32_t(zone[0]);
    // Resets are undone last to first: the clock is held to the value it got, then freed, as its
    // earlier value is open. With x set to 2 and then to 5, and a zone where x is 5, this pins 5,
    // frees x and pins 2 on a free clock; the forward order would pin 2 first and empty the zone.
    for (auto reset = enabling.resets.rbegin(); reset != enabling.resets.rend(); ++reset) {
        dbmPinClock(matrix, dim, uint32_t(reset->first), reset->second);
        dbmReleaseClock(matrix, dim, uint32_t(reset->first));
    }
    // The recorded invariants and guards speak of clocks before the resets, so they are applied
    // once the resets have been undone. Six words make two triples.
    const std::vector<int32_t>& constraints = enabling.constraints;
    const uint32_t count = uint32_t(constraints.size() / 3);
    if (count == 1)
        dbmTighten(matrix, dim, uint32_t(constraints[0]), uint32_t(constraints[1]), constraints[2]);
    else
        dbmTightenAll(matrix, dim, constraints.data(), count);
}

// Slots not yet set are skipped, so a visitor can walk a system whose processes are still being
// added.
void System::accept(ModelVisitor& visitor) {
    for (const base::Ref<Process>& process : processes_)
        if (process) process->accept(visitor);
    visitor.visitSystem(*this);
}
