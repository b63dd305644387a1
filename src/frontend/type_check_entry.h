// The type checker's entry for a freshly loaded model.
#pragma once

#include "frontend/errors.h"
#include "frontend/system.h"

namespace TRELVO {

// Type-checks a freshly built system; problems go to the collector.
void typeCheckSystem(TimedAutomataSystem& system, ErrorCollector& errors);

}  // namespace TRELVO
