// Building a model checker: options in force, cost functions for shortest
// and fastest traces, the filter configuration, and what the list factories
// read from the checker that lives.
#include "verifier/model_checker.h"

#include "base/exceptions.h"
#include "engine/edge_array.h"
#include "engine/sorting_filter.h"
#include "engine/successor_filter.h"
#include "runtime/expressions.h"
#include "runtime/variable_info.h"
#include "verifier/job.h"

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

}  // namespace

ModelChecker::ModelChecker(TRELVO::TimedAutomataSystem* model, const CheckerOptions& options)
    : ZeltraSystem(model, options.trace == 3, options.trace == 2), options_(options) {
    if (options_.trace == 3) {
        if (options_.normalisation == 0) options_.normalisation = 3;
        if (options_.normalisation != 3) throw InvalidOptionsException("Must use LU normalisation for continous cost");
    }
    Diagnostics::verbose = options_.verbose != 0;
    published().reduction = options_.reduction;
    SuccessorToGlobalStateFilter::setReduction(options_.reduction);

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
    if (startState_ != nullptr) startState_->release();
    if (published().system == system.get()) {
        published() = Published();
        SuccessorToGlobalStateFilter::setReduction(Published().reduction);
    }
}

const CheckerOptions& ModelChecker::publishedOptions() { return published().options; }

System* ModelChecker::publishedSystem() { return published().system; }

int32_t ModelChecker::publishedReduction() { return published().reduction; }
