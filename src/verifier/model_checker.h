// The compiled model and its verification engine, as the command server holds
// it. Built from the current model and options; dropped when either changes.
#pragma once

#include <memory>

#include "base/object.h"
#include "engine/normalisation.h"
#include "engine/pipeline/filter_configuration.h"
#include "engine/simulation.h"
#include "runtime/tctl_expression.h"
#include "verifier/checker_options.h"
#include "verifier/list_factories.h"
#include "verifier/trace_store.h"
#include "verifier/zeltra_system.h"

class AbstractJob;
class ReachabilityFilter;

class ModelChecker : public ZeltraSystem {
public:
    using CostFunction = GlobalState::OrderFunction;

    ModelChecker(TRELVO::TimedAutomataSystem* model, const CheckerOptions& options);
    ~ModelChecker() override;

    // Decides the job's property; the verdict and the traces go to the job.
    // Whatever the job's progress() throws ends the search, which the next
    // query then starts afresh instead of continuing.
    void verify(AbstractJob* job);

    const CheckerOptions& options() const { return options_; }
    // States a liveness or leads-to search may take depth first before it
    // tries to prove breadth first that no run exists; 0 never tries. Either
    // way the verdicts are the same; it only decides which search pays.
    static constexpr int64_t DEFAULT_PROOF_BUDGET = 50000;
    void setProofBudget(int64_t states) { proofBudget_ = states; }
    // The extrapolation of the zones of the last search, in words; null
    // before the first. After a widened first search that found something,
    // that of the exact search which decided.
    const char* extrapolation() const { return extrapolation_; }
    CostFunction orderFunction() const { return orderFunction_; }
    CostFunction costFunction() const { return costFunction_; }
    FilterConfiguration& configuration() { return *configuration_; }
    GlobalState* startState() const { return startState_; }
    // The store of the last search; null without traces.
    const base::Ref<TraceStore>& traceStore() const { return traceStore_; }
    // The cached search of the last reachability query, null before one.
    ReachabilityFilter* reachability() const { return reachability_.get(); }
    // Whether the last reachability query continued the one before.
    bool resumed() const { return resume_; }

    // The option words and system published for the list factories; null
    // system while no checker lives.
    static const CheckerOptions& publishedOptions();
    static System* publishedSystem();
    static int32_t publishedReduction();

private:
    struct Outcome {
        bool found = false;
        int index = -1;
        int loop = -1;
    };

    // The extrapolation a search may use: the per-location maximum, exact for
    // every property; lower/upper bounds, exact for reachability without
    // deadlock; lower/upper bounds cut to the invariants, for a first search
    // that may only prove a deadlock property.
    enum class Widening { Maximum, LowerUpper, LowerUpperFirst };

    base::Ref<TCTLExpression> translateJob(AbstractJob& job);
    void prepareSearch(GlobalState* state, NormalisationInfo info, Widening widening);
    void abandonSearch();
    void ensureReachability();
    Outcome runReachability(TCTLExpression* property);
    Outcome runLiveness(TCTLExpression* property);
    Outcome runLeadsTo(TCTLExpression* property);
    void restartPathSearch();
    // Liveness and leads-to: one verdict pair from a search built for this query.
    template <class Search>
    Outcome runPathSearch(Search& search, TCTLExpression* property, GlobalState* start);

    CheckerOptions options_;
    CostFunction orderFunction_ = nullptr;
    CostFunction upperCost_ = nullptr;
    CostFunction costFunction_ = nullptr;
    base::Ref<FilterConfiguration> configuration_;
    std::unique_ptr<ReachabilityFilter> reachability_;
    // The last liveness or leads-to search, kept until the next query so that
    // its job can still read the figures it registered.
    std::unique_ptr<pipeline::Connectable> pathSearch_;
    AbstractJob* job_ = nullptr;
    GlobalState* startState_ = nullptr;
    NormalisationInfo lastInfo_;
    bool hasDifferences_ = false;
    // Covering of the reachability search over unwidened zones; null when
    // its zones are widened.
    std::unique_ptr<ZoneSimulation> simulation_;
    Widening lastWidening_ = Widening::Maximum;
    const char* extrapolation_ = nullptr;
    base::Ref<TraceStore> traceStore_;
    // Liveness and leads-to searches may hand their work, past a budget, to
    // the breadth-first proof.
    bool proofFirst_ = false;
    int64_t proofBudget_ = DEFAULT_PROOF_BUDGET;
    bool resume_ = false;
    // The last search was broken off; dropped when the next one begins.
    bool broken_ = false;
    // Values handed to the searches by pointer.
    bool reuse_ = false;
    bool silent_ = true;
    PublishedPassedWaitingListFactory waitingListFactory_;
    PublishedPassedListFactory passedListFactory_;
};
