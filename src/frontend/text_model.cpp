// Text model loading: parse with a system builder, then type-check.
#include "frontend/text_model.h"

#include "frontend/parser.h"
#include "frontend/system_builder.h"
#include "frontend/type_check_entry.h"

namespace TRELVO {

namespace {
// The type check runs only after a parse that returned 0 and left no error in the collector, so it
// is not given a system that error recovery left half built. What it reports goes to the collector
// and leaves the result unchanged: 0 can still come with type errors, and callers need to look at
// both.
int32_t checked(int32_t result, ErrorCollector& errorCollector, TimedAutomataSystem& system) {
    if (result == 0 && !errorCollector.hasErrors()) typeCheckSystem(system, errorCollector);
    return result;
}
}  // namespace

int32_t loadTextModel(const char* text, ErrorCollector& errorCollector,
                      TimedAutomataSystem& system, bool newSyntax) {
    SystemBuilder builder(system);
    int32_t result = parseModelText(text, &builder, &errorCollector, newSyntax, PART_MODEL);
    return checked(result, errorCollector, system);
}

int32_t loadTextModelFile(FILE* file, ErrorCollector& errorCollector,
                          TimedAutomataSystem& system, bool newSyntax) {
    SystemBuilder builder(system);
    int32_t result = parseModelFile(file, &builder, &errorCollector, newSyntax);
    return checked(result, errorCollector, system);
}

}  // namespace TRELVO
