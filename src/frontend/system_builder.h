// Fills a TimedAutomataSystem from the parser's calls: types, declarations,
// functions and their statements, templates, locations, edges, instances and
// the system line.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frontend/expression_builder.h"
#include "frontend/statement.h"

namespace TRELVO {

class SystemBuilder : public ExpressionBuilder {
public:
    explicit SystemBuilder(TimedAutomataSystem& system);
    ~SystemBuilder() override;

    // Reported for a constant declared with a range; the client shows the
    // text as it is, so it is kept byte for byte.
    static constexpr const char* constantRangeMessage = "Constant must not have a range specification";

    // A new parse: fragments, types and function bodies never span two texts,
    // so whatever error recovery left of them is dropped here.
    void setErrorCollector(ErrorCollector* errorCollector) override;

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
    void exprCallBegin(const char* name) override;
    void instantiationBegin(const char* name, const char* templateName) override;
    void instantiationEnd(const char* name, const char* templateName,
                          uint32_t argumentCount) override;
    void process(const char* name) override;
    void done() override;
    void beforeUpdate() override;
    void afterUpdate() override;
    void priorityFirst(const char* name) override;
    void priorityEqual(const char* name) override;
    void priorityLess(const char* name) override;

    // Types not consumed yet (after error recovery some may be left over).
    size_t typeCount() const { return types.size(); }

protected:
    struct TypeEntry {
        type_t type;
        std::string field;     // the field name of a record field entry
        bool isField = false;  // waiting for typeStruct
        bool dropped = false;  // a refused field: counted, but not made a member
    };

    type_t popType();
    type_t topType() const;
    void pushType(type_t type) { types.push_back(TypeEntry{std::move(type), {}, false, false}); }
    void popFragments(uint32_t count);
    declarations_t* declarations();
    type_t applyPrefix(type_t type, int32_t prefixCode);
    type_t applyDimensions(type_t type, uint32_t dimensions);
    // Levels of arrays and records, which walks over a type recurse through.
    // Like expressions, no type much deeper than maxDepth is built.
    uint32_t typeDepth(type_t type);
    type_t defaultRange(const type_t& type) const;

    BlockStatement* innermostBlock();
    void addStatement(std::unique_ptr<Statement> statement);
    // The last statement of the innermost block, or an empty statement when
    // error recovery left none.
    std::unique_ptr<Statement> takeLastStatement();
    void beginNestedBlock(std::unique_ptr<BlockStatement> block);
    void endNestedBlock();

    // Leaving a scope restores the frame saved on entry, so that scopes whose
    // end error recovery skipped cannot leave the builder in the wrong frame.
    void leaveFunction();
    void leaveEdge();
    void leaveTemplate();

    std::vector<TypeEntry> types;
    frame_t parameters;
    function_t* function = nullptr;
    template_t* templ = nullptr;
    edge_t* edge = nullptr;
    BlockStatement* body = nullptr;                       // owned by `function`
    std::vector<std::unique_ptr<BlockStatement>> blocks;  // nested in `body`, innermost last

    // Depths of the records made so far, by their first field.
    std::map<symbol_t, uint32_t> recordDepths;

    frame_t functionParent;
    bool edgeOpen = false;
    frame_t edgeParent;
    frame_t selectFrame;
};

}  // namespace TRELVO
