// State of one parse, shared by the scanner, the grammar actions and the entry
// points. Internal to the parser; clients use frontend/parser.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "frontend/errors.h"
#include "frontend/parser_builder.h"

namespace TRELVO {

// The scanner's syntax modes; keywords carry the low three bits as mode sets.
enum syntax_mode_t : int32_t {
    SYNTAX_OLD = 1,
    SYNTAX_NEW = 2,
    SYNTAX_PROPERTY = 4,
    SYNTAX_MODEL = 8,
    SYNTAX_MODE_OLD = SYNTAX_MODEL | SYNTAX_OLD,
    SYNTAX_MODE_NEW = SYNTAX_MODEL | SYNTAX_NEW,
    SYNTAX_MODE_PROPERTY = SYNTAX_PROPERTY,
};

constexpr int identifierLength = 63;

// A token's or a grammar symbol's value: a text or a number.
union ParserValue {
    char string[identifierLength + 1];
    int32_t number;
};

struct ParserLocation {
    int32_t first_line;
    int32_t first_column;
    int32_t last_line;
    int32_t last_column;
};

// The scanner could not go on (it never happens on well-formed buffers).
class ScannerFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ParserContext {
    ParserBuilder* builder = nullptr;
    ErrorCollector* errors = nullptr;
    int32_t syntax = SYNTAX_MODE_NEW;
    int startToken = 0;  // returned before the text's first token, then 0
    int32_t result = 0;

    // End of the text scanned so far: where the next token starts.
    int32_t line = 1;
    int32_t column = 1;
    void* scanner = nullptr;

    // Where the last reported syntax error was detected.
    ParserLocation syntaxError{1, 1, 1, 1};
    // Source location of the last complete edge, for edges written without one.
    char lastSource[identifierLength + 1] = "";

    static position_t toPosition(const ParserLocation& l) {
        return position_t(l.first_line, l.first_column, l.last_line, l.last_column);
    }

    void report(const ParserLocation& location, const char* message) {
        errors->setCurrentPosition(toPosition(location));
        errors->reportError("%s", message);
    }

    // One builder call at a location; a TypeException becomes an error there
    // and the parse goes on. Anything else leaves the parse.
    template <class Call>
    void call(const ParserLocation& location, Call&& builderCall) {
        position_t position = toPosition(location);
        errors->setCurrentPosition(position);
        builder->setPosition(position);
        try {
            builderCall();
        } catch (const TypeException& e) {
            errors->setCurrentPosition(position);
            errors->reportError("%s", e.what());
        }
    }
};

// Scanner side, implemented with the generated scanner. open* make a fresh
// scanner on ctx.scanner; close frees it and may be called twice.
void scannerOpenText(ParserContext& ctx, const char* text);
void scannerOpenFile(ParserContext& ctx, FILE* file);
void scannerClose(ParserContext& ctx);
int scannerNextToken(ParserValue* value, ParserLocation* location, ParserContext& ctx);

// Grammar side: runs the generated parser over ctx; 0 when it accepted.
int runParser(ParserContext& ctx);

}  // namespace TRELVO
