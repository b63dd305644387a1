// The loaders' type-check hook: one checker, one walk over the whole system.
#include "frontend/type_check_entry.h"

#include "frontend/type_checker.h"

namespace TRELVO {

void typeCheckSystem(TimedAutomataSystem& system, ErrorCollector& errors) {
    TypeChecker checker(system, errors);
    system.accept(checker);
}

}  // namespace TRELVO
