// Hook through which the model loaders run the type checker on a freshly
// built system; problems go to the collector.
#pragma once

#include "frontend/errors.h"
#include "frontend/system.h"

namespace TRELVO {

void typeCheckSystem(TimedAutomataSystem& system, ErrorCollector& errors);

}  // namespace TRELVO
