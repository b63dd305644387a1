// The compiled model and its verification engine, as the command server holds
// it. Built from the current model and options; dropped when either changes.
#pragma once

#include "base/object.h"
#include "engine/pipeline/filter_configuration.h"
#include "verifier/checker_options.h"
#include "verifier/zeltra_system.h"

class ModelChecker : public ZeltraSystem {
public:
    using CostFunction = GlobalState::OrderFunction;

    ModelChecker(TRELVO::TimedAutomataSystem* model, const CheckerOptions& options);
    ~ModelChecker() override;

    const CheckerOptions& options() const { return options_; }
    CostFunction orderFunction() const { return orderFunction_; }
    CostFunction costFunction() const { return costFunction_; }
    FilterConfiguration& configuration() { return *configuration_; }
    GlobalState* startState() const { return startState_; }

    // The option words and system published for the list factories; null
    // system while no checker lives.
    static const CheckerOptions& publishedOptions();
    static System* publishedSystem();
    static int32_t publishedReduction();

private:
    CheckerOptions options_;
    CostFunction orderFunction_ = nullptr;
    CostFunction costFunction_ = nullptr;
    base::Ref<FilterConfiguration> configuration_;
    GlobalState* startState_ = nullptr;
};
