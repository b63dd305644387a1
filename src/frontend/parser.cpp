// Entry points of the parser: set up one parse context, run the generated
// scanner and parser over it, and tear both down however the parse ends.
#include "frontend/parser.h"

#include "frontend/parser_context.h"
#include "grammar.hpp"

namespace TRELVO {

namespace {

// Start tokens by part: new syntax, old syntax.
constexpr int startTokens[][2] = {
    {T_NEW, T_OLD},
    {T_NEW_DECLARATION, T_OLD_DECLARATION},
    {T_NEW_LOCAL_DECL, T_OLD_LOCAL_DECL},
    {T_NEW_INST, T_OLD_INST},
    {T_NEW_SYSTEM, T_NEW_SYSTEM},
    {T_NEW_PARAMETERS, T_OLD_PARAMETERS},
    {T_NEW_INVARIANT, T_OLD_INVARIANT},
    {T_NEW_SELECT, T_NEW_SELECT},
    {T_NEW_GUARD, T_OLD_GUARD},
    {T_NEW_SYNC, T_NEW_SYNC},
    {T_NEW_ASSIGN, T_OLD_ASSIGN},
    {T_EXPRESSION, T_EXPRESSION},
    {T_PROPERTY, T_PROPERTY},
};

void scannerOpen(ParserContext& ctx, const char* text) {
    // A null text is replaced by an empty one, so scannerOpenText is never handed a null pointer.
    scannerOpenText(ctx, text != nullptr ? text : "");
}
void scannerOpen(ParserContext& ctx, FILE* file) { scannerOpenFile(ctx, file); }

// Frees the scanner and detaches the builder's collector on every way out.
class Session {
public:
    Session(ParserBuilder* builder, ErrorCollector* errors, int32_t syntax, int startToken) {
        ctx_.builder = builder;
        ctx_.errors = errors;
        ctx_.syntax = syntax;
        ctx_.startToken = startToken;
        // This 0 is what run returns on success unless the parse stores something else, such as
        // the parameter count for PART_PARAMETERS.
        ctx_.result = 0;
        builder->setErrorCollector(errors);
    }
    // This also runs when scannerOpen threw, because the session was fully constructed by then.
    ~Session() { scannerClose(ctx_); }
    // A copy would close the same scanner a second time.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    template <class Input>
    int32_t run(const Input& input) {
        // The type of input picks the scannerOpen overload. Only ScannerFailure becomes -1; other
        // exceptions reach the caller, after the destructor has closed the scanner.
        try {
            scannerOpen(ctx_, input);
            return runParser(ctx_) == 0 ? ctx_.result : -1;
        } catch (const ScannerFailure& failure) {
            // The message goes in as an argument, so a percent sign in it is not read as a format.
            ctx_.errors->reportError("%s", failure.what());
            return -1;
        }
    }

private:
    ParserContext ctx_;
};

int startToken(bool newSyntax, part_t part) {
    // An out-of-range part falls back to row 0, which keeps the index inside the table. PART_GUARD
    // with old syntax reads row 8, column 1: T_OLD_GUARD.
    int index = part >= PART_MODEL && part <= PART_PROPERTY ? part : PART_MODEL;
    return startTokens[index][newSyntax ? 0 : 1];
}

int32_t modelSyntax(bool newSyntax) { return newSyntax ? SYNTAX_MODE_NEW : SYNTAX_MODE_OLD; }

}  // namespace

int32_t parseModelText(const char* text, ParserBuilder* builder, ErrorCollector* errorCollector,
                       bool newSyntax, part_t part) {
    // Some rows, such as PART_SELECT, hold one token for both syntaxes; there only the syntax mode
    // tells them apart.
    Session session(builder, errorCollector, modelSyntax(newSyntax), startToken(newSyntax, part));
    return session.run(text);
}

int32_t parseModelFile(FILE* file, ParserBuilder* builder, ErrorCollector* errorCollector,
                       bool newSyntax) {
    Session session(builder, errorCollector, modelSyntax(newSyntax),
                    startToken(newSyntax, PART_MODEL));
    return session.run(file);
}

int32_t parsePropertyText(const char* text, ParserBuilder* builder,
                          ErrorCollector* errorCollector) {
    Session session(builder, errorCollector, SYNTAX_MODE_PROPERTY, T_PROPERTY);
    return session.run(text);
}

int32_t parsePropertyFile(FILE* file, ParserBuilder* builder, ErrorCollector* errorCollector) {
    Session session(builder, errorCollector, SYNTAX_MODE_PROPERTY, T_PROPERTY);
    return session.run(file);
}

}  // namespace TRELVO
