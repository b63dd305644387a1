// ZeltraSystem: an uploaded model compiled into a runtime System, holding
// the one compilation whose process-wide tables are installed.
#pragma once

#include "base/object.h"
#include "runtime/common_builder.h"
#include "runtime/system.h"

namespace TRELVO {
class TimedAutomataSystem;
}

class PropertyBuilder;

class ZeltraSystem : public base::Object {
public:
    // The model must outlive this object. Raises Bug while another one is
    // alive: states and tables are shared process-wide, so a second
    // compilation would pull them from under the first.
    ZeltraSystem(TRELVO::TimedAutomataSystem* model, bool fastest, bool shortest);
    ~ZeltraSystem() override;
    ZeltraSystem(const ZeltraSystem&) = delete;
    ZeltraSystem& operator=(const ZeltraSystem&) = delete;

    // Compiles and installs this system's tables unless they are installed.
    void prepare();

    GlobalState* newState();
    GlobalState* initialState();
    base::Ref<System> compiledSystem();
    using base::Object::release;
    void release(GlobalState* state);
    const base::Ref<CommonBuilder>& compilerContext() const { return context; }
    bool assignsClocks() const { return clockAssignments; }
    TRELVO::TimedAutomataSystem& modelRef() const { return *model; }
    // A fresh builder for property texts over this system.
    base::Ref<PropertyBuilder> propertyBuilder();

    static const ZeltraSystem* installed() { return installed_; }
    // The hidden time clock of fastest traces, -1 when there is none.
    static int32_t timeClock();

protected:
    TRELVO::TimedAutomataSystem* model;
    bool fastest;
    bool shortest;
    bool clockAssignments = false;
    base::Ref<CommonBuilder> context;
    base::Ref<System> system;

private:
    static void clearTables();
    static inline ZeltraSystem* installed_ = nullptr;
};
