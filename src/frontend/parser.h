// Entry points of the modelling-language parser. Each parse drives the given
// builder and records syntax errors in the given collector; none of them is
// re-entrant (a builder must not start another parse from inside a call).
#pragma once

#include <cstdint>
#include <cstdio>

namespace TRELVO {

class ParserBuilder;
class ErrorCollector;

// What a text holds; selects the grammar's entry.
enum part_t : int32_t {
    PART_MODEL = 0,           // a whole model
    PART_DECLARATION = 1,     // global or template declarations
    PART_LOCAL_DECL = 2,      // local declarations of a template
    PART_INSTANTIATION = 3,   // instantiation list
    PART_SYSTEM = 4,          // system line
    PART_PARAMETERS = 5,      // template parameters
    PART_INVARIANT = 6,       // location invariant
    PART_SELECT = 7,          // select bindings
    PART_GUARD = 8,           // edge guard
    PART_SYNC = 9,            // edge synchronisation
    PART_ASSIGN = 10,         // edge assignment
    PART_EXPRESSION = 11,     // single expression
    PART_PROPERTY = 12,       // property list
};

// Results: -1 when the parser gave up; for PART_PARAMETERS the number of
// parameters parsed; otherwise 0. Errors the parser recovered from are only
// in the collector.
int32_t parseModelText(const char* text, ParserBuilder* builder, ErrorCollector* errorCollector,
                       bool newSyntax, part_t part);
int32_t parseModelFile(FILE* file, ParserBuilder* builder, ErrorCollector* errorCollector,
                       bool newSyntax);
int32_t parsePropertyText(const char* text, ParserBuilder* builder, ErrorCollector* errorCollector);
int32_t parsePropertyFile(FILE* file, ParserBuilder* builder, ErrorCollector* errorCollector);

}  // namespace TRELVO
