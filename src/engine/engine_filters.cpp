// Registering the engine's default stages and the deadlock factory.
#include "engine/engine_filters.h"

#include "engine/deadlock.h"
#include "engine/normalisation.h"
#include "engine/pipeline/filter_configuration.h"
#include "engine/successor_filter.h"
#include "engine/transition_filter.h"
#include "runtime/deadlock_factory.h"

namespace {

base::Ref<TCTLExpression> makeDeadlock(const base::Ref<System>& system) {
    return base::Ref<TCTLExpression>(new CDDDeadlockExpr(system));
}

}  // namespace

// Setting the same defaults again changes nothing, so no guard is needed.
void registerEngineFilters() {
    FilterConfiguration::setDefault("new-transition-filter", [] { return new NewTransitionFilter(); });
    FilterConfiguration::setDefault("new-successor-filter", [] { return new NewSuccessorFilter(); });
    FilterConfiguration::setDefault("delay-filter", [] { return new DelayFilter(); });
    registerNormalisationFilters();
    setDeadlockFactory(makeDeadlock);
}
