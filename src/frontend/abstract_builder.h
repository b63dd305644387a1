// A builder that refuses every construct; concrete builders derive from it and
// implement only what they accept.
#pragma once

#include "frontend/errors.h"
#include "frontend/parser_builder.h"

namespace TRELVO {

// Implements the parser's whole callback interface with refusing defaults, so that a concrete
// builder overrides only what it supports and can still be instantiated. The setters store the
// error collector and the current position in protected members, which derived operations read
// when they have something to report. Except for those setters, isType and done, each default
// throws NotSupportedException, so an override must not call the base version as a fallback.
class AbstractBuilder : public ParserBuilder {
public:
    // Has to be called before a derived builder uses errors, which is null until then.
    void setErrorCollector(ErrorCollector* errorCollector) override;
    void setPosition(const position_t& position) override;
    // False for every name by default; the only operation here that gives its caller an answer.
    bool isType(const char* name) override;

    // From here on, operations return nothing, so a derived builder has to keep what it gathers in
    // its own members from one call to the next.
    void typeName(int32_t prefix, const char* name, uint32_t rangeCount) override;
    void typeStruct(int32_t prefix, uint32_t fieldCount) override;
    void structField(const char* name, uint32_t dimensions) override;
    void structFieldEnd() override;
    void declTypeDef(const char* name, uint32_t dimensions) override;
    void declTypeDefEnd() override;
    void declVar(const char* name, uint32_t dimensions, bool hasInitialiser) override;
    void declVarEnd() override;
    void declInitialieserList(uint32_t elementCount) override;
    void declFieldInit(const char* name) override;
    void declProgress(bool hasGuard) override;
    void declParameter(const char* name, bool isReference, uint32_t dimensions) override;
    void declParameterEnd() override;
    void declFuncBegin(const char* name, uint32_t parameterCount) override;
    void declFuncEnd() override;
    void procBegin(const char* name, uint32_t parameterCount) override;
    void procEnd() override;
    void procState(const char* name, bool hasInvariant) override;
    void procStateCommit(const char* name) override;
    void procStateUrgent(const char* name) override;
    void procStateInit(const char* name) override;
    void procEdgeBegin(const char* source, const char* target) override;
    void procEdgeEnd(const char* source, const char* target) override;
    void procSelect(const char* name) override;
    void procGuard() override;
    void procSync(sync_kind_t kind) override;
    void procUpdate() override;
    void blockBegin() override;
    void blockEnd() override;
    void emptyStatement() override;
    void forBegin() override;
    void forEnd() override;
    void iterationBegin(const char* name) override;
    void iterationEnd(const char* name) override;
    void whileBegin() override;
    void whileEnd() override;
    void doWhileBegin() override;
    void doWhileEnd() override;
    void ifBegin() override;
    void ifElse() override;
    // Override the whole group of ifBegin, ifElse and ifEnd together, since each one refuses on
    // its own.
    void ifEnd(bool hasElse) override;
    void breakStatement() override;
    void continueStatement() override;
    void switchStatement() override;
    void switchEnd() override;
    void caseBegin() override;
    void caseEnd() override;
    void defaultBegin() override;
    void defaultEnd() override;
    void exprStatement() override;
    void returnStatement(bool hasValue) override;
    void exprFalse() override;
    void exprTrue() override;
    void exprId(const char* name) override;
    void exprNar(int32_t number) override;
    void exprCallBegin(const char* name) override;
    void exprCallEnd(uint32_t argumentCount) override;
    void exprArg(uint32_t argumentIndex) override;
    void exprArray() override;
    void exprPostIncrement() override;
    void exprPreIncrement() override;
    void exprPostDecrement() override;
    void exprPreDecrement() override;
    void exprAssignment(kind_t kind) override;
    void exprUnary(kind_t kind) override;
    void exprBinary(kind_t kind) override;
    void exprInlineIf() override;
    void exprComma() override;
    void exprDot(const char* name) override;
    void exprDeadlock() override;
    void instantiationBegin(const char* name, const char* templateName) override;
    void instantiationEnd(const char* name, const char* templateName,
                          uint32_t argumentCount) override;
    void process(const char* name) override;
    // Does nothing by default, unlike its neighbours, so overriding it is optional.
    void done() override;
    void beforeUpdate() override;
    void afterUpdate() override;
    void priorityFirst(const char* name) override;
    void priorityEqual(const char* name) override;
    void priorityLess(const char* name) override;

protected:
    // Not owned: the class never deletes it.
    ErrorCollector* errors = nullptr;
    // Starts unset, with every field -1, until setPosition is first called.
    position_t position;
};

}  // namespace TRELVO
