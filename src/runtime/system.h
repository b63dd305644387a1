// The compiled model the engine explores: the System of Processes with their
// locations and Edges, and the questions about the whole model that successor
// generation asks. The System owns the pool of its states.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/object.h"
#include "state/global_state.h"
#include "state/state_pool.h"
#include "runtime/control_state.h"
#include "runtime/expression.h"
#include "runtime/model_visitor.h"
#include "runtime/tctl_expression.h"

class Process;

class Edge : public base::Object, public ModelElement {
public:
    std::string guardText;
    std::string syncText = "tau";
    std::string assignText;
    ControlState* source = nullptr;
    ControlState* target = nullptr;
    int32_t processIndex = -1;
    Process* process = nullptr;  // set by prepare
    int32_t edgeNr = 0;          // the template edge it was made from
    base::Ref<Expression> sync;  // +c sending on channel c, -c receiving, 0 none
    base::Ref<TCTLExpression> clockGuard = ConstantTrue::instance();
    base::Ref<Expression> guard;  // the whole guard, clock tests included
    base::Ref<Expression> update;
    std::set<int32_t> channelValues;  // every value sync can take
    std::set<int32_t> resetClocks;    // clocks the update certainly assigns

    // False also when the guard cannot be evaluated.
    bool guardHolds(PublicState& state);
    bool applyClockGuard(PublicState& state);
    void applyUpdate(PublicState& state) {
        if (update) update->evaluate(state);
    }
    int32_t syncValue(PublicState& state) { return sync ? sync->evaluate(state) : 0; }

    void accept(ModelVisitor& visitor) override { visitor.visitEdge(*this); }
};

class Process : public base::Object, public ModelElement {
public:
    Process(int32_t index, std::string name) : index_(index), name_(std::move(name)) {}

    // Placed by its locationIndex.
    void addLocation(ControlState* location);
    void setInitial(ControlState* location) { initial_ = location; }
    void addEdge(base::Ref<Edge> edge) { edges_.push_back(std::move(edge)); }
    // Once, after compilation: edge lists, channel sets, urgent edges, loop entries.
    void prepare();

    int32_t getIndex() const { return index_; }
    const std::string& getName() const { return name_; }
    ControlState* getInitial() const { return initial_; }
    const std::vector<ControlState*>& getLocations() const { return locations_; }
    const std::vector<base::Ref<Edge>>& getEdges() const { return edges_; }
    const std::vector<base::Ref<Edge>>& getOutgoing(int32_t location) const { return outgoing_.at(location); }
    const std::vector<base::Ref<Edge>>& getIncoming(int32_t location) const { return incoming_.at(location); }

    void accept(ModelVisitor& visitor) override;

private:
    void markLoopEntries();

    int32_t index_;
    std::string name_;
    ControlState* initial_ = nullptr;
    std::vector<ControlState*> locations_;
    std::vector<std::vector<base::Ref<Edge>>> outgoing_;
    std::vector<std::vector<base::Ref<Edge>>> incoming_;
    std::vector<base::Ref<Edge>> edges_;
};

class System : public base::Object, public ModelElement {
public:
    static constexpr int32_t MAX_LOCATIONS = 65535;

    System(int32_t processCount, int32_t locationCount);
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // Null once the reserved location count is used up.
    ControlState* registerLocation(int32_t processIndex, int32_t locationIndex,
                                   const std::string& name, bool committed, bool urgent);
    void setProcess(int32_t index, base::Ref<Process> process);
    // Appended expressions run in the order appended.
    void appendBeforeUpdate(base::Ref<Expression> expression);
    void appendAfterUpdate(base::Ref<Expression> expression);
    // Counts the steps from the initial state in the meta variable "#depth".
    void enableDepthCounter();
    void setInitialiser(base::Ref<Expression> expression) { initialiser_ = std::move(expression); }
    // Once, after compilation; refuses more clocks than a state can hold.
    void prepare();

    int32_t getProcessCount() const { return int32_t(processes_.size()); }
    const base::Ref<Process>& getProcess(int32_t index) const { return processes_.at(index); }
    const std::vector<ControlState>& getLocations() const { return locations_; }
    const base::Ref<Expression>& getBeforeUpdate() const { return beforeUpdate_; }
    const base::Ref<Expression>& getAfterUpdate() const { return afterUpdate_; }
    const base::Ref<Expression>& getInitialiser() const { return initialiser_; }

    // A state from the pool, its contents unspecified; the block layout is
    // fixed by the variable and clock tables at the first call.
    GlobalState* newState();
    // Initial locations, clocks all zero, variables at their initial values,
    // then the initialiser.
    GlobalState* initialState();
    StatePool& getPool() { return pool_; }

    int32_t committedCount(const GlobalState& state) const;
    bool inUrgentLocation(const GlobalState& state) const;
    // Whether a synchronisation on an urgent channel is enabled; only the
    // discrete guards count.
    bool urgentSyncEnabled(GlobalState& state);
    // Applies the invariants of the current locations to the zone.
    bool checkInvariants(GlobalState& state);
    // Restricts zone (a zone area) to the valuations from which the transition
    // of the null-terminated edges leads into it, time not passing.
    bool enablingZone(GlobalState& state, const Edge* const* edges, int32_t* zone);
    // What enablingZone applies, which depends on the discrete part and the
    // edges alone: the resets in the order made, and the clock constraints.
    struct Enabling {
        std::vector<std::pair<int, int>> resets;
        std::vector<int32_t> constraints;
    };
    Enabling enabling(GlobalState& state, const Edge* const* edges);
    static void applyEnabling(const Enabling& enabling, int32_t* zone);

    void accept(ModelVisitor& visitor) override;

private:
    std::vector<base::Ref<Process>> processes_;
    base::Ref<Expression> beforeUpdate_;
    base::Ref<Expression> afterUpdate_;
    base::Ref<Expression> initialiser_;
    // Reserved once: states point into it.
    std::vector<ControlState> locations_;
    std::vector<int32_t> urgentCandidates_;  // scratch of urgentSyncEnabled
    StatePool pool_;
};
