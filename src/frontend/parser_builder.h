// The interface through which the parser hands every construct it recognises
// to whoever gives it meaning. The parser calls these bottom-up, in source
// order; texts are zero-terminated identifier texts valid only for the call.
#pragma once

#include <cstdint>

#include "frontend/errors.h"
#include "frontend/kinds.h"

namespace TRELVO {

// Receives a parse as a flat sequence of calls and leaves all storage to the implementation.
// Operands, types and statements are not passed as objects: a call carries at most names, counts,
// flags and kinds, and refers to parts reported before it. An implementation therefore has to keep
// unfinished parts itself, typically on stacks, and take from them exactly as many as each call
// implies. Begin and end calls bracket constructs that can nest.
class ParserBuilder {
public:
    virtual ~ParserBuilder() = default;

    // Session calls this before it opens the scanner, so it precedes the callbacks of that parse.
    // The collector belongs to whoever started the parse.
    virtual void setErrorCollector(ErrorCollector* errorCollector) = 0;
    virtual void setPosition(const position_t& position) = 0;
    // Asked by the scanner: does this identifier name a type here?
    virtual bool isType(const char* name) = 0;

    // Types. prefix is a prefix_code_t value.
    virtual void typeName(int32_t prefix, const char* name, uint32_t rangeCount) = 0;
    // The fields themselves are not passed; fieldCount tells how many of those reported belong to
    // this struct.
    virtual void typeStruct(int32_t prefix, uint32_t fieldCount) = 0;
    virtual void structField(const char* name, uint32_t dimensions) = 0;
    virtual void structFieldEnd() = 0;
    virtual void declTypeDef(const char* name, uint32_t dimensions) = 0;
    virtual void declTypeDefEnd() = 0;

    // Variables, initialisers, progress measures, parameters, functions.
    virtual void declVar(const char* name, uint32_t dimensions, bool hasInitialiser) = 0;
    virtual void declVarEnd() = 0;
    // Nested lists close from the inside out: {{1, 2}, {3, 4}} gives 2 for each inner list and
    // then 2 for the outer one, which counts the finished lists and not the four numbers.
    virtual void declInitialieserList(uint32_t elementCount) = 0;
    virtual void declFieldInit(const char* name) = 0;
    virtual void declProgress(bool hasGuard) = 0;
    // Being a reference arrives as its own flag because prefix_code_t has no code for it, unlike
    // prefix_t with PREFIX_REFERENCE.
    virtual void declParameter(const char* name, bool isReference, uint32_t dimensions) = 0;
    virtual void declParameterEnd() = 0;
    virtual void declFuncBegin(const char* name, uint32_t parameterCount) = 0;
    virtual void declFuncEnd() = 0;

    // Templates, locations and edges.
    virtual void procBegin(const char* name, uint32_t parameterCount) = 0;
    virtual void procEnd() = 0;
    // The flag tells whether an invariant expression was reported for this location and has to be
    // taken; taking one when it is false would use up an operand that belongs elsewhere.
    virtual void procState(const char* name, bool hasInvariant) = 0;
    virtual void procStateCommit(const char* name) = 0;
    virtual void procStateUrgent(const char* name) = 0;
    virtual void procStateInit(const char* name) = 0;
    virtual void procEdgeBegin(const char* source, const char* target) = 0;
    virtual void procEdgeEnd(const char* source, const char* target) = 0;
    virtual void procSelect(const char* name) = 0;
    virtual void procGuard() = 0;
    virtual void procSync(sync_kind_t kind) = 0;
    virtual void procUpdate() = 0;

    // Statements.
    virtual void blockBegin() = 0;
    virtual void blockEnd() = 0;
    virtual void emptyStatement() = 0;
    virtual void forBegin() = 0;
    virtual void forEnd() = 0;
    virtual void iterationBegin(const char* name) = 0;
    virtual void iterationEnd(const char* name) = 0;
    virtual void whileBegin() = 0;
    virtual void whileEnd() = 0;
    virtual void doWhileBegin() = 0;
    virtual void doWhileEnd() = 0;
    virtual void ifBegin() = 0;
    virtual void ifElse() = 0;
    virtual void ifEnd(bool hasElse) = 0;
    virtual void breakStatement() = 0;
    virtual void continueStatement() = 0;
    virtual void switchStatement() = 0;
    virtual void switchEnd() = 0;
    virtual void caseBegin() = 0;
    virtual void caseEnd() = 0;
    virtual void defaultBegin() = 0;
    virtual void defaultEnd() = 0;
    virtual void exprStatement() = 0;
    // As with the other flags, an expression may be taken only when hasValue is true.
    virtual void returnStatement(bool hasValue) = 0;

    // Expressions.
    virtual void exprFalse() = 0;
    virtual void exprTrue() = 0;
    virtual void exprId(const char* name) = 0;
    virtual void exprNar(int32_t number) = 0;
    virtual void exprCallBegin(const char* name) = 0;
    // FUNCALL has no fixed arity (arityOf answers -1), so argumentCount is what bounds the
    // operands of the call.
    virtual void exprCallEnd(uint32_t argumentCount) = 0;
    virtual void exprArg(uint32_t argumentIndex) = 0;
    virtual void exprArray() = 0;
    virtual void exprPostIncrement() = 0;
    virtual void exprPreIncrement() = 0;
    virtual void exprPostDecrement() = 0;
    virtual void exprPreDecrement() = 0;
    virtual void exprAssignment(kind_t kind) = 0;
    virtual void exprUnary(kind_t kind) = 0;
    // Both operands come first, left before right: a + 1 arrives as exprId("a"), exprNar(1),
    // exprBinary(PLUS). Swapping them when taking them back would break MINUS, DIV and the shifts.
    virtual void exprBinary(kind_t kind) = 0;
    virtual void exprInlineIf() = 0;
    virtual void exprComma() = 0;
    // DOT has a single operand; the field is given as text and must be resolved or copied before
    // the call returns.
    virtual void exprDot(const char* name) = 0;
    virtual void exprDeadlock() = 0;

    // Instantiation, the system line and the rest of a model.
    virtual void instantiationBegin(const char* name, const char* templateName) = 0;
    virtual void instantiationEnd(const char* name, const char* templateName,
                                  uint32_t argumentCount) = 0;
    virtual void process(const char* name) = 0;
    virtual void done() = 0;

    // Properties; only a property builder needs these.
    virtual void quit() {}
    // The empty body lets a builder without property support be instantiated, but properties
    // parsed with it are then silently dropped.
    virtual void property(kind_t /*kind*/, int32_t /*line*/) {}

    virtual void beforeUpdate() = 0;
    virtual void afterUpdate() = 0;
    // Each of these three calls carries one name, so the relation between names has to be rebuilt
    // from the order of the calls.
    virtual void priorityFirst(const char* name) = 0;
    virtual void priorityEqual(const char* name) = 0;
    virtual void priorityLess(const char* name) = 0;
};

}  // namespace TRELVO
