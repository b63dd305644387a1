// Stand-in for the type checker's entry until a real one is linked: a strong
// definition elsewhere replaces this weak one.
#include "frontend/type_check_entry.h"

namespace TRELVO {

__attribute__((weak)) void typeCheckSystem(TimedAutomataSystem&, ErrorCollector&) {}

}  // namespace TRELVO
