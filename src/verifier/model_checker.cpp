// Building a model checker: options in force, cost functions for shortest
// and fastest traces, the filter configuration, and what the list factories
// read from the checker that lives. Deciding a property: the choice of
// extrapolation, continuing a previous search, running it, the verdict.
#include "verifier/model_checker.h"

#include <string_view>

#include "base/exceptions.h"
#include "engine/edge_array.h"
#include "engine/pipeline/keys.h"
#include "engine/sorting_filter.h"
#include "engine/statistics.h"
#include "engine/successor_filter.h"
#include "frontend/kinds.h"
#include "runtime/expressions.h"
#include "runtime/tctl_expressions.h"
#include "runtime/variable_info.h"
#include "verifier/job.h"
#include "verifier/liveness_checker.h"
#include "verifier/reachability.h"
#include "verifier/sinks.h"

namespace {

struct Published {
    CheckerOptions options;
    System* system = nullptr;
    int32_t reduction = 1;
};

Published& published() {
    static Published value;
    return value;
}

int32_t depthIndex = -1;

int depthOf(const GlobalState* state) { return state->getMetaVariables()[depthIndex]; }

// The least time elapsed: the lower bound of the hidden time clock.
int elapsedOf(const GlobalState* state) {
    return -(state->getZoneMatrix()[GlobalState::getTimeClock()] >> 1);
}

constexpr int32_t NEVER_EXTRAPOLATED = 1073741823;

bool mentionsDeadlock(const TRELVO::expression_t& e) {
    if (e.empty()) return false;
    if (e.getKind() == TRELVO::DEADLOCK) return true;
    for (uint32_t i = 0; i < e.getSize(); ++i)
        if (mentionsDeadlock(e[i])) return true;
    return false;
}

// Releases a state unless ownership was handed on.
struct StateGuard {
    GlobalState* state;
    ~StateGuard() {
        if (state != nullptr) state->release();
    }
};

}  // namespace

ModelChecker::ModelChecker(TRELVO::TimedAutomataSystem* model, const CheckerOptions& options)
    : ZeltraSystem(model, options.trace == 3, options.trace == 2), options_(options) {
    // Breadth first reaches every state first by a shortest run, so its first
    // hit is a shortest trace; a depth-first search would go on pruning
    // longer runs one by one, which may take very long.
    if (options_.trace == 2 && (options_.order == 1 || options_.order == 2)) options_.order = 0;
    if (options_.trace == 3) {
        if (options_.normalisation == 0) options_.normalisation = 3;
        if (options_.normalisation != 3) throw InvalidOptionsException("Must use LU normalisation for continous cost");
    }
    Diagnostics::verbose = options_.verbose != 0;
    published().reduction = options_.reduction;
    SuccessorToGlobalStateFilter::setReduction(options_.reduction);
    reuse_ = options_.reuse != 0;
    silent_ = options_.progress == 0;

    if (options_.trace == 2) {
        depthIndex = VariableInfo::meta().find("#depth").index;
        orderFunction_ = costFunction_ = depthOf;
        GlobalState::setOrderFunction(depthOf);
    } else if (options_.trace == 3) {
        orderFunction_ = costFunction_ = elapsedOf;
    }

    configuration_ = new FilterConfiguration();
    configuration_->set("progress-filter", [] { return new JobProgressFilter(); });
    if (options_.order == 2)
        configuration_->set("sorting-filter", [] { return new RandomSortingFilter<ConstEdgeArray>(); });
    startState_ = initialState();
    published().options = options_;
    published().system = system.get();
}

ModelChecker::~ModelChecker() {
    // The searches go before the states and the system they refer to.
    pathSearch_.reset();
    reachability_.reset();
    if (startState_ != nullptr) startState_->release();
    if (published().system == system.get()) {
        published() = Published();
        SuccessorToGlobalStateFilter::setReduction(Published().reduction);
    }
}

const CheckerOptions& ModelChecker::publishedOptions() { return published().options; }

System* ModelChecker::publishedSystem() { return published().system; }

int32_t ModelChecker::publishedReduction() { return published().reduction; }

base::Ref<TCTLExpression> ModelChecker::translateJob(AbstractJob& job) {
    const int kind = job.kind();
    if (kind >= 0 && kind <= 3) return context->translate(job.expression());
    if (kind == 4) {
        TRELVO::expression_t e = job.expression();
        if (e.empty() || e.getSize() < 2) throw Bug("Invalid property type");
        return base::Ref<TCTLExpression>(new OrExpr(context->translate(e[0]), context->translate(e[1])));
    }
    throw Bug("Invalid property type");
}

void ModelChecker::verify(AbstractJob* job) {
    pathSearch_.reset();
    if (broken_) reachability_.reset();
    broken_ = false;
    prepare();
    job_ = job;
    job->setStatus(AbstractJob::RUNNING);
    const int kind = job->kind();
    base::Ref<TCTLExpression> property = translateJob(*job);
    // A[] p holds when no state satisfies not p; A<> p when no path keeps not p.
    if (kind == 0 || kind == 3) property = property->negate();

    NormalisationInfo info(ClockInfo::size());
    property->accept(info);

    StateGuard start{newState()};
    job->initialState(start.state);
    const bool reachability = kind == 0 || kind == 1;
    const bool deadlock = mentionsDeadlock(job->expression());
    const bool luAllowed = reachability && !deadlock;
    // Lower/upper extrapolation does not keep the deadlock predicate: a zone
    // it widens may hold deadlocked valuations that no reachable valuation it
    // stands for has. It still only widens zones, so every reachable state
    // lies in a stored zone, and a search under it that finds no state
    // satisfying the property proves that none is reachable. Only a state it
    // does find may be an artefact; then the exact per-location maximum
    // extrapolation decides again from scratch. Either way the verdict is the
    // exact search's.
    //   A liveness or leads-to search may search under it too. Its starts
    // (the start state, or every reachable p-state of a leads-to) then cover
    // every reachable one, and the zones of its liveness search cover every
    // run from them, step by step: the successors are computed exactly and
    // only widened, and widening drops constraints and adds no upper bound
    // but the invariants, so a zone stays closed under the delays a run
    // takes. That search reports a run staying in its region (p for E[] p,
    // not p for A<> p, not q for p --> q) from a valuation of a zone it
    // stores whenever there is one: by induction over the order in which
    // states leave its path, a state that leaves without a report has no such
    // run from any valuation, since each successor of it either was reported,
    // lies in a state that left before, or left the path itself before it (a
    // run ending in a deadlock or in waiting for ever is found by the
    // detectors, which test every valuation of the zone). Nothing of this
    // needs the widening to keep the behaviour of the valuations it adds, so
    // none found decides the query; a run found may be an artefact of the
    // widening, and is decided again exactly.
    //   Not for a liveness or leads-to property that mentions deadlock: its
    // region is cut from each zone as a union of zones, and which pieces the
    // search follows depends on the shape of the zone it is cut from, which
    // the argument above does not cover; such searches were seen to miss
    // runs the exact one finds.
    // Not for approximations, whose verdicts depend on the zones stored, nor
    // where the client chose the extrapolation.
    const bool luFirst = reachability == deadlock && options_.normalisation == 0 &&
                         (options_.representation == 0 || options_.representation == 1);
    // The proof shares the argument: it shows that no valuation of the zones
    // it stores has a run, widened ones included.
    proofFirst_ = luFirst && kind >= 2;
    StateGuard again{luFirst ? start.state->clone() : nullptr};
    prepareSearch(std::exchange(start.state, nullptr), info,
                  luFirst ? Widening::LowerUpperFirst : luAllowed ? Widening::LowerUpper : Widening::Maximum);

    const int representation = options_.representation;
    const bool underApprox = representation == 2 || representation >= 4;
    const bool differencesAndAssignments = hasDifferences_ && clockAssignments;
    const bool overApprox = representation == 3 || differencesAndAssignments;
    if (underApprox && differencesAndAssignments) {
        job->error(
            "Cannot use under-approximation for system with expressions over clock differences and non-zero "
            "assignments to clocks.");
        return;
    }

    auto search = [&] {
        try {
            switch (kind) {
                case 0:
                case 1:
                    return runReachability(property.get());
                case 2:
                case 3:
                    return runLiveness(property.get());
                case 4:
                    return runLeadsTo(property.get());
                default:
                    throw Bug("Unsupported property type.");
            }
        } catch (...) {
            abandonSearch();
            throw;
        }
    };
    Outcome outcome = search();
    // With difference constraints the extrapolation is exact already.
    if (luFirst && outcome.found && !hasDifferences_) {
        // The figures of the first search go with it.
        if (StatisticsCollector* statistics = job->statistics()) statistics->clear();
        pathSearch_.reset();
        prepareSearch(std::exchange(again.state, nullptr), std::move(info), Widening::Maximum);
        // This search confirms what the first found, or shows it an artefact
        // of the widening. Breadth first it reaches a shallow counterexample
        // at once, where depth first may exhaust a deep branch before (on the
        // corpus up to 40 times as long); with none, either explores it all.
        struct BreadthFirst {
            int32_t saved = published().options.order;
            BreadthFirst() { published().options.order = 0; }
            ~BreadthFirst() { published().options.order = saved; }
        } breadthFirst;
        outcome = search();
    }

    int verdict = outcome.found ? (overApprox ? 1 : 0) : (underApprox ? 1 : 2);
    // For these kinds what was found is a counterexample.
    if (kind == 0 || kind == 3 || kind == 4) verdict = 2 - verdict;
    if (outcome.found && !overApprox && options_.trace != 0 && traceStore_)
        job->setTraces(traceStore_->createTrace(outcome.index), traceStore_->createTrace(outcome.index, outcome.loop));
    static constexpr int STATUS[] = {AbstractJob::SATISFIED, AbstractJob::MAYBE_SATISFIED, AbstractJob::NOT_SATISFIED};
    job->setStatus(STATUS[verdict]);
}

// A search broken off (interrupted, cancelled, out of memory) leaves its
// lists half filled and its sink gone: it must never be continued. It is
// dropped only when the next query begins, so that its job can still read
// the figures it had reached.
void ModelChecker::abandonSearch() {
    broken_ = true;
    resume_ = false;
}

void ModelChecker::prepareSearch(GlobalState* state, NormalisationInfo info, Widening widening) {
    StateGuard guard{state};
    const int32_t tau = timeClock();
    if (options_.trace == 3 && tau >= 0) {
        if (info.upperBounds.size() <= std::size_t(tau)) info.upperBounds.resize(std::size_t(tau) + 1, NormalisationInfo::NO_BOUND);
        info.upperBounds[std::size_t(tau)] = NEVER_EXTRAPOLATED;
    }
    NormalisationInfo withModel = info;
    system->accept(withModel);
    hasDifferences_ = !withModel.differences.empty();

    if (reachability_ && !hasDifferences_ && info == lastInfo_ && state->equals(*startState_) &&
        orderFunction_ == nullptr && upperCost_ == nullptr && costFunction_ == nullptr &&
        options_.representation != 2 && reuse_ && widening == lastWidening_) {
        resume_ = true;
        return;  // the guard releases the state
    }

    resume_ = false;
    // Dropped before anything below can refuse, so that a refused query
    // never leaves a search built for other settings to be continued.
    reachability_.reset();
    traceStore_ = options_.trace != 0 ? new MemoryTraceStore() : nullptr;
    if (startState_ != nullptr) startState_->release();
    startState_ = std::exchange(guard.state, nullptr);
    startState_->traceIndex = traceStore_ ? traceStore_->add(emptyEdgeArray(), -1) : -1;
    lastInfo_ = std::move(info);
    lastWidening_ = widening;

    // Reachability over clock differences, without deadlock, keeps its zones
    // unwidened and covers by simulation (see engine/simulation.cpp): exact
    // where widening is not, and coarser than splitting at every difference.
    // Not for the other properties: a simulating state may lack the deadlocks
    // and runs of the one it covers. Not for approximations, whose sets do
    // not simulate, nor with clock assignments other than resets to zero,
    // which the constants do not follow; nor for fastest traces, whose time
    // the preorder would let a covering state undercut.
    const bool simulate = hasDifferences_ && widening == Widening::LowerUpper && !clockAssignments &&
                          (options_.representation == 0 || options_.representation == 1) && options_.trace != 3;
    simulation_.reset();
    const char* chosen = nullptr;
    switch (options_.normalisation) {
        case 0:
            chosen = simulate                                  ? "simulation-normalisation-filter"
                     : hasDifferences_                         ? "difference-normalisation-filter"
                     : widening == Widening::LowerUpper      ? "lu-local-normalisation-filter"
                     : widening == Widening::LowerUpperFirst ? "lu-invariant-normalisation-filter"
                                                             : "local-normalisation-filter";
            break;
        case 1:
            chosen = "difference-normalisation-filter";
            break;
        default:
            if (hasDifferences_) throw SystemException("Need difference extrapolation for system with difference constraints");
            if (options_.normalisation == 2) {
                chosen = "local-normalisation-filter";
            } else if (options_.normalisation == 3) {
                if (widening != Widening::LowerUpper) throw SystemException("Cannot use LU extrapolation for this property");
                chosen = "lu-local-normalisation-filter";
            } else {
                throw InvalidOptionsException("Normalisation not supported");
            }
    }
    configuration_->alias("normalisation-filter", chosen);
    const std::string_view name = chosen;
    if (name == "simulation-normalisation-filter") simulation_ = std::make_unique<ZoneSimulation>(*system, lastInfo_);
    extrapolation_ = name == "simulation-normalisation-filter"
                         ? "none; covered by simulation under lower/upper bounds per location and clock differences"
                     : name == "difference-normalisation-filter" ? "global maximal constants, zones split at clock differences"
                     : name == "lu-local-normalisation-filter"     ? "lower/upper bounds per location"
                     : name == "lu-invariant-normalisation-filter" ? "lower/upper bounds per location, within invariants"
                                                                   : "maximal constants per location";
}

void ModelChecker::ensureReachability() {
    if (!reachability_) {
        reachability_ = std::make_unique<ReachabilityFilter>(*configuration_);
        reachability_->set(pipeline::keys::REUSE, &reuse_);
        // Handed as the interface type the search casts back to.
        reachability_->set(pipeline::keys::PWLISTFACTORY, static_cast<PassedWaitingListFactory*>(&waitingListFactory_));
        reachability_->set(pipeline::keys::SYSTEM, system.get());
        reachability_->set(pipeline::keys::TRACESTORE, traceStore_.get());
    }
    reachability_->set(pipeline::keys::EXPRESSION_INFO, &lastInfo_);
    reachability_->set(pipeline::keys::SIMULATION, simulation_.get());
    reachability_->set(pipeline::keys::SILENT, &silent_);
    reachability_->set(pipeline::keys::JOB, job_);
    if (StatisticsCollector* statistics = job_->statistics())
        reachability_->set(pipeline::keys::STATISTICS, statistics);
}

ModelChecker::Outcome ModelChecker::runReachability(TCTLExpression* property) {
    ensureReachability();
    std::unique_ptr<StopSink> sink;
    switch (options_.trace) {
        case 0:
        case 1:
            sink = std::make_unique<StopSink>(reachability_.get(), orderFunction_);
            break;
        case 2:
        case 3:
            sink = std::make_unique<MinCostSink>(reachability_.get(), orderFunction_);
            break;
        default:
            throw Bug("Cannot handle the requested trace type.");
    }
    reachability_->connect(sink.get());
    reachability_->set(pipeline::keys::EXPRESSION, property);
    reachability_->set(pipeline::keys::PRUNING, reinterpret_cast<void*>(costFunction_));
    reachability_->set(pipeline::keys::INFCOST, reinterpret_cast<void*>(orderFunction_));
    reachability_->set(pipeline::keys::SUPCOST, reinterpret_cast<void*>(upperCost_));
    reachability_->set(pipeline::keys::PASSEDSIZE, &options_.passedSize);
    reachability_->init();
    reachability_->put(resume_ ? nullptr : startState_);
    reachability_->finish();
    Outcome outcome;
    if (GlobalState* found = sink->found()) {
        outcome.found = true;
        outcome.index = found->traceIndex;
    }
    // The search must not reach the sink once it is gone.
    reachability_->connect(nullptr);
    return outcome;
}

ModelChecker::Outcome ModelChecker::runLiveness(TCTLExpression* property) {
    for (int64_t budget = proofFirst_ ? proofBudget_ : 0;; budget = 0) {
        auto* search = new LivenessChecker(*configuration_);
        pathSearch_.reset(search);
        search->setBudget(budget);
        Outcome outcome = runPathSearch(*search, property, startState_);
        if (!search->undecided()) return outcome;
        restartPathSearch();
    }
}

ModelChecker::Outcome ModelChecker::runLeadsTo(TCTLExpression* property) {
    for (int64_t budget = proofFirst_ ? proofBudget_ : 0;; budget = 0) {
        ensureReachability();
        auto* search = new LeadsToChecker(reachability_.get(), *configuration_);
        pathSearch_.reset(search);
        search->setBudget(budget);
        search->fromStart(!resume_);
        Outcome outcome = runPathSearch(*search, property, resume_ ? nullptr : startState_);
        // A later query continuing the cached search must not reach this one.
        reachability_->connect(nullptr);
        if (!search->undecided()) return outcome;
        restartPathSearch();
        // The starts of the depth-first search were not kept: the
        // reachability search finds them again.
        reachability_.reset();
        resume_ = false;
    }
}

// After a failed proof the depth-first search alone decides, from the
// beginning, and only its figures stand.
void ModelChecker::restartPathSearch() {
    if (StatisticsCollector* statistics = job_->statistics()) statistics->clear();
    pathSearch_.reset();
}

template <class Search>
ModelChecker::Outcome ModelChecker::runPathSearch(Search& search, TCTLExpression* property, GlobalState* start) {
    TraceStopSink sink(&search);
    search.connect(&sink);
    search.set(pipeline::keys::PASSEDLISTFACTORY, static_cast<PassedListFactory*>(&passedListFactory_));
    search.set(pipeline::keys::SYSTEM, system.get());
    search.set(pipeline::keys::TRACESTORE, traceStore_.get());
    search.set(pipeline::keys::EXPRESSION_INFO, &lastInfo_);
    search.set(pipeline::keys::EXPRESSION, property);
    search.set(pipeline::keys::PASSEDSIZE, &options_.passedSize);
    // Reported like the reachability search's transitions, and only as asked.
    if (!silent_) search.set(pipeline::keys::JOB, job_);
    if (StatisticsCollector* statistics = job_->statistics()) search.set(pipeline::keys::STATISTICS, statistics);
    search.init();
    search.put(start);
    search.settle();
    search.finish();
    return Outcome{sink.found, sink.first, sink.second};
}
