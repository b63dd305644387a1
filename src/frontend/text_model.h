// Loading a model written in the textual modelling language: build it into a
// fresh system and, when it has no errors, type-check it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "frontend/errors.h"
#include "frontend/system.h"

namespace TRELVO {

// Both answer the parser's result: -1 when it gave up, else 0. Problems are in
// the collector. The system must be freshly constructed.
int32_t loadTextModel(const char* text, ErrorCollector& errorCollector,
                      TimedAutomataSystem& system, bool newSyntax);
int32_t loadTextModelFile(FILE* file, ErrorCollector& errorCollector,
                          TimedAutomataSystem& system, bool newSyntax);

}  // namespace TRELVO
