// Installing and tearing down the process-wide tables of one compilation.
#include "verifier/zeltra_system.h"

#include "base/exceptions.h"
#include "cdd/cdd.h"
#include "engine/engine_filters.h"
#include "runtime/channels.h"
#include "runtime/expressions.h"
#include "runtime/variable_info.h"
#include "verifier/property_builder.h"
#include "verifier/trace_store.h"

namespace {
// Compiles a model and holds the process-wide tables while it is installed. The constructor
// registers the filter defaults and runs prepare, which claims installed_, clears the tables,
// builds the system and then sets up the CDD package for the final number of clocks. The methods
// that hand out states, the system or a builder call prepare first, which returns at once while
// this object is installed. The destructor drops the system and its context, clears the tables and
// frees the slot.
constexpr int CDD_MAX_SIZE = 64;
constexpr int CDD_CACHE_SIZE = 10000;
constexpr int CDD_STACK_SIZE = 10000;
}  // namespace

ZeltraSystem::ZeltraSystem(TRELVO::TimedAutomataSystem* model, bool fastest, bool shortest)
    : model(model), fastest(fastest), shortest(shortest) {
    if (model == nullptr) throw Bug("A checker needs a model");
    if (installed_ != nullptr) throw Bug("Only one checker can be active at a time");
    // Before the compiler meets a deadlock keyword or a configuration is built.
    registerEngineFilters();
    registerTraceStoreFilter();
    prepare();
}

ZeltraSystem::~ZeltraSystem() {
    if (installed_ != this) return;
    // The system's states and code go before the tables they were laid out by.
    system = nullptr;
    context = nullptr;
    clearTables();
    installed_ = nullptr;
}

void ZeltraSystem::clearTables() {
    VariableInfo::resetAll();
    ChannelTable::clearChannels();
    GlobalState::resetSettings();
    Diagnostics::verbose = false;
    cddDone();
}

void ZeltraSystem::prepare() {
    if (installed_ == this) return;
    if (installed_ != nullptr) throw Bug("Only one checker can be active at a time");
    installed_ = this;
    try {
        clearTables();
        context = new CommonBuilder(*model);
        system = context->build();
        // The hidden clock has to exist before cddAddClocks is given ClockInfo::size(), or the CDD
        // package would be one clock short.
        if (fastest) GlobalState::setTimeClock(ClockInfo::addClock("#tau"));
        if (shortest) system->enableDepthCounter();
        clockAssignments = context->assignsClocks();
        system->prepare();
        // The test stops at the first failure, so clocks are added only to a package that came up;
        // the throw lands in the handler below.
        if (cddInit(CDD_MAX_SIZE, CDD_CACHE_SIZE, CDD_STACK_SIZE) != 0 || cddAddClocks(ClockInfo::size()) < 0)
            throw Bug("Cannot set up the CDD package");
    } catch (...) {
        // A refused model leaves nothing installed behind.
        system = nullptr;
        context = nullptr;
        clearTables();
        installed_ = nullptr;
        // When prepare runs from the constructor, a throw means the destructor is not called, so
        // the undoing has to be complete by here.
        throw;
    }
}

GlobalState* ZeltraSystem::newState() {
    prepare();
    return system->newState();
}

GlobalState* ZeltraSystem::initialState() {
    prepare();
    return system->initialState();
}

base::Ref<System> ZeltraSystem::compiledSystem() {
    prepare();
    return system;
}

void ZeltraSystem::release(GlobalState* state) {
    prepare();
    if (state != nullptr) state->release();
}

base::Ref<PropertyBuilder> ZeltraSystem::propertyBuilder() {
    prepare();
    return base::Ref<PropertyBuilder>(new PropertyBuilder(base::Ref<ZeltraSystem>(this)));
}

int32_t ZeltraSystem::timeClock() { return GlobalState::getTimeClock(); }
