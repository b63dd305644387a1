// Every operation of the refusing builder: the refusal names the operation and
// ends the parse (the parser lets NotSupportedException through).
#include "frontend/abstract_builder.h"

namespace TRELVO {

// Gives every builder operation a body, so that a derived class overrides just the constructs it
// accepts and any other ends the parse at its first call. The four operations that set context,
// answer a question or close the parse return normally; the rest go through REFUSE, which turns
// the operation's own name into the message text, so that procGuard yields "procGuard is not
// supported". Since refusal is an exception, no refusing body returns to its caller or leaves
// anything changed in this class.
#define REFUSE(operation) throw NotSupportedException("%s is not supported", #operation)

// Keeps the pointer only; nothing in this class deletes the collector, so it has to outlive its
// use by the builder.
void AbstractBuilder::setErrorCollector(ErrorCollector* errorCollector) { errors = errorCollector; }
// Each call replaces the position before, so a derived builder sees the latest one in its
// operations.
void AbstractBuilder::setPosition(const position_t& p) { position = p; }
// Answers instead of refusing, so that asking about a name does not end the parse. A builder that
// accepts type definitions has to override this, or its own type names are denied too.
bool AbstractBuilder::isType(const char*) { return false; }
// Returns quietly, so a parse that met no refused construct can finish without an override.
void AbstractBuilder::done() {}

// Parameters stay unnamed in the refusing bodies, as none of them looks at its arguments: the
// message carries the operation but not the name or count it was called with.
void AbstractBuilder::typeName(int32_t, const char*, uint32_t) { REFUSE(typeName); }
void AbstractBuilder::typeStruct(int32_t, uint32_t) { REFUSE(typeStruct); }
void AbstractBuilder::structField(const char*, uint32_t) { REFUSE(structField); }
void AbstractBuilder::structFieldEnd() { REFUSE(structFieldEnd); }
void AbstractBuilder::declTypeDef(const char*, uint32_t) { REFUSE(declTypeDef); }
void AbstractBuilder::declTypeDefEnd() { REFUSE(declTypeDefEnd); }
void AbstractBuilder::declVar(const char*, uint32_t, bool) { REFUSE(declVar); }
void AbstractBuilder::declVarEnd() { REFUSE(declVarEnd); }
// The name must match the interface letter for letter to override it, and the same spelling
// appears in the message.
void AbstractBuilder::declInitialieserList(uint32_t) { REFUSE(declInitialieserList); }
void AbstractBuilder::declFieldInit(const char*) { REFUSE(declFieldInit); }
void AbstractBuilder::declProgress(bool) { REFUSE(declProgress); }
void AbstractBuilder::declParameter(const char*, bool, uint32_t) { REFUSE(declParameter); }
void AbstractBuilder::declParameterEnd() { REFUSE(declParameterEnd); }
void AbstractBuilder::declFuncBegin(const char*, uint32_t) { REFUSE(declFuncBegin); }
void AbstractBuilder::declFuncEnd() { REFUSE(declFuncEnd); }
// Opening and closing operations refuse separately. A builder that overrides procBegin but not
// procEnd gets through the opening and is then stopped by the closing call.
void AbstractBuilder::procBegin(const char*, uint32_t) { REFUSE(procBegin); }
void AbstractBuilder::procEnd() { REFUSE(procEnd); }
void AbstractBuilder::procState(const char*, bool) { REFUSE(procState); }
void AbstractBuilder::procStateCommit(const char*) { REFUSE(procStateCommit); }
void AbstractBuilder::procStateUrgent(const char*) { REFUSE(procStateUrgent); }
void AbstractBuilder::procStateInit(const char*) { REFUSE(procStateInit); }
void AbstractBuilder::procEdgeBegin(const char*, const char*) { REFUSE(procEdgeBegin); }
void AbstractBuilder::procEdgeEnd(const char*, const char*) { REFUSE(procEdgeEnd); }
void AbstractBuilder::procSelect(const char*) { REFUSE(procSelect); }
void AbstractBuilder::procGuard() { REFUSE(procGuard); }
void AbstractBuilder::procSync(sync_kind_t) { REFUSE(procSync); }
void AbstractBuilder::procUpdate() { REFUSE(procUpdate); }
void AbstractBuilder::blockBegin() { REFUSE(blockBegin); }
void AbstractBuilder::blockEnd() { REFUSE(blockEnd); }
void AbstractBuilder::emptyStatement() { REFUSE(emptyStatement); }
void AbstractBuilder::forBegin() { REFUSE(forBegin); }
void AbstractBuilder::forEnd() { REFUSE(forEnd); }
void AbstractBuilder::iterationBegin(const char*) { REFUSE(iterationBegin); }
void AbstractBuilder::iterationEnd(const char*) { REFUSE(iterationEnd); }
void AbstractBuilder::whileBegin() { REFUSE(whileBegin); }
void AbstractBuilder::whileEnd() { REFUSE(whileEnd); }
void AbstractBuilder::doWhileBegin() { REFUSE(doWhileBegin); }
void AbstractBuilder::doWhileEnd() { REFUSE(doWhileEnd); }
void AbstractBuilder::ifBegin() { REFUSE(ifBegin); }
void AbstractBuilder::ifElse() { REFUSE(ifElse); }
// The flag plays no part in the refusal, so an if with or without else gives the same message.
void AbstractBuilder::ifEnd(bool) { REFUSE(ifEnd); }
void AbstractBuilder::breakStatement() { REFUSE(breakStatement); }
void AbstractBuilder::continueStatement() { REFUSE(continueStatement); }
void AbstractBuilder::switchStatement() { REFUSE(switchStatement); }
void AbstractBuilder::switchEnd() { REFUSE(switchEnd); }
void AbstractBuilder::caseBegin() { REFUSE(caseBegin); }
void AbstractBuilder::caseEnd() { REFUSE(caseEnd); }
void AbstractBuilder::defaultBegin() { REFUSE(defaultBegin); }
void AbstractBuilder::defaultEnd() { REFUSE(defaultEnd); }
void AbstractBuilder::exprStatement() { REFUSE(exprStatement); }
void AbstractBuilder::returnStatement(bool) { REFUSE(returnStatement); }
void AbstractBuilder::exprFalse() { REFUSE(exprFalse); }
void AbstractBuilder::exprTrue() { REFUSE(exprTrue); }
void AbstractBuilder::exprId(const char*) { REFUSE(exprId); }
void AbstractBuilder::exprNar(int32_t) { REFUSE(exprNar); }
void AbstractBuilder::exprCallBegin(const char*) { REFUSE(exprCallBegin); }
void AbstractBuilder::exprCallEnd(uint32_t) { REFUSE(exprCallEnd); }
void AbstractBuilder::exprArg(uint32_t) { REFUSE(exprArg); }
void AbstractBuilder::exprArray() { REFUSE(exprArray); }
void AbstractBuilder::exprPostIncrement() { REFUSE(exprPostIncrement); }
void AbstractBuilder::exprPreIncrement() { REFUSE(exprPreIncrement); }
void AbstractBuilder::exprPostDecrement() { REFUSE(exprPostDecrement); }
void AbstractBuilder::exprPreDecrement() { REFUSE(exprPreDecrement); }
// One body stands for a whole family of operators, so the message does not tell which kind was
// refused; the same holds for the unary and binary operations below.
void AbstractBuilder::exprAssignment(kind_t) { REFUSE(exprAssignment); }
void AbstractBuilder::exprUnary(kind_t) { REFUSE(exprUnary); }
void AbstractBuilder::exprBinary(kind_t) { REFUSE(exprBinary); }
void AbstractBuilder::exprInlineIf() { REFUSE(exprInlineIf); }
void AbstractBuilder::exprComma() { REFUSE(exprComma); }
void AbstractBuilder::exprDot(const char*) { REFUSE(exprDot); }
void AbstractBuilder::exprDeadlock() { REFUSE(exprDeadlock); }
void AbstractBuilder::instantiationBegin(const char*, const char*) { REFUSE(instantiationBegin); }
void AbstractBuilder::instantiationEnd(const char*, const char*, uint32_t) {
    REFUSE(instantiationEnd);
}
// Here and below REFUSE only makes a string of its argument, so a name shared with a method or
// anything else is never looked up.
void AbstractBuilder::process(const char*) { REFUSE(process); }
void AbstractBuilder::beforeUpdate() { REFUSE(beforeUpdate); }
void AbstractBuilder::afterUpdate() { REFUSE(afterUpdate); }
void AbstractBuilder::priorityFirst(const char*) { REFUSE(priorityFirst); }
void AbstractBuilder::priorityEqual(const char*) { REFUSE(priorityEqual); }
void AbstractBuilder::priorityLess(const char*) { REFUSE(priorityLess); }

#undef REFUSE

}  // namespace TRELVO
