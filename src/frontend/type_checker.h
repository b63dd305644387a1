// Type checking of a built model: computes and stores the types of operator
// expressions, normalises initialisers, fills the constant valuation and the
// `changes` sets of functions, and reports every violation with the path of
// the model element and the position of the offending expression.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "frontend/interpreter.h"
#include "frontend/statement.h"
#include "frontend/system.h"

namespace TRELVO {

// A system visitor that is its own path provider: it knows which template is
// being visited and answers the path of the construct under check.
class ContextVisitor : public SystemVisitor, public XPath {
public:
    explicit ContextVisitor(ErrorCollector& errorCollector) : errors(errorCollector) {}
    ~ContextVisitor() override;
    ContextVisitor(const ContextVisitor&) = delete;
    ContextVisitor& operator=(const ContextVisitor&) = delete;

    void visitTemplateAfter(template_t&) override { currentTemplate = -1; }
    std::string get() override { return path; }

protected:
    void setPath(std::string text) { path = std::move(text); }
    std::string declarationPath() const;
    std::string parameterPath() const;
    std::string locationLabelPath(const location_t& location, const char* kind) const;
    std::string edgeLabelPath(const edge_t& edge, const char* kind) const;

    void handleError(const expression_t& at, const char* message);
    void handleWarning(const expression_t& at, const char* message);

    int32_t currentTemplate = -1;
    std::string path;
    ErrorCollector& errors;
};

class TypeChecker : public ContextVisitor, public StatementVisitor {
public:
    // Collects the persistent variables and checks the before- and
    // after-update expressions.
    TypeChecker(TimedAutomataSystem& system, ErrorCollector& errorCollector);

    void visitVariable(variable_t& variable) override;
    bool visitTemplateBefore(template_t& templ) override;
    void visitLocation(location_t& location) override;
    void visitEdge(edge_t& edge) override;
    void visitInstance(instance_t& instance) override;
    void visitFunction(function_t& function) override;

    virtual void checkProperty(expression_t expression);

    int visitEmptyStatement(EmptyStatement* stat) override;
    int visitExprStatement(ExprStatement* stat) override;
    int visitForStatement(ForStatement* stat) override;
    int visitIterationStatement(IterationStatement* stat) override;
    int visitWhileStatement(WhileStatement* stat) override;
    int visitDoWhileStatement(DoWhileStatement* stat) override;
    int visitBlockStatement(BlockStatement* stat) override;
    int visitSwitchStatement(SwitchStatement* stat) override;
    int visitCaseStatement(CaseStatement* stat) override;
    int visitDefaultStatement(DefaultStatement* stat) override;
    int visitIfStatement(IfStatement* stat) override;
    int visitBreakStatement(BreakStatement* stat) override;
    int visitContinueStatement(ContinueStatement* stat) override;
    int visitReturnStatement(ReturnStatement* stat) override;

    // Types the tree bottom-up; true when it and every sub-expression are well typed.
    bool checkExpression(expression_t expression);

    // The initialiser to keep for a variable of the type (arrays and records
    // become normalised LISTs); throws InitialiserException.
    expression_t checkInitialiser(const type_t& type, const expression_t& init);

    void checkParameterCompatible(const Interpreter& interpreter, type_t formal,
                                  const expression_t& argument);

    const std::set<symbol_t>& getPersistentVariables() const { return persistentVariables; }

    // Expression classes by the base of the stored type: every integer
    // expression is an invariant, every invariant a guard, every guard a constraint.
    static bool isInteger(const expression_t& e);
    static bool isClock(const expression_t& e);
    static bool isRecord(const expression_t& e);
    static bool isVoid(const expression_t& e);
    static bool isDiff(const expression_t& e);
    static bool isInvariant(const expression_t& e);
    static bool isGuard(const expression_t& e);
    static bool isConstraint(const expression_t& e);

private:
    void checkType(const type_t& type, bool inRecord);
    void checkType(const type_t& type, bool inRecord, std::vector<frame_t>& checkedRecords);
    void checkVariableInitialiser(variable_t& variable);
    void checkLocalVariables(BlockStatement* block);
    void checkConstantInteger(const expression_t& expression);
    void checkFunctionCallArguments(const expression_t& call);
    void checkCondition(const expression_t& expression);
    void checkStatementExpression(const expression_t& expression);
    bool checkOperator(expression_t& expression);
    bool checkIndex(expression_t& expression);
    // Refuses an integer operand of clock arithmetic whose constant value the
    // zones cannot represent; operands known only at run time pass.
    bool checkClockConstant(const expression_t& operand);

    bool isSideEffectFree(const expression_t& expression) const;
    bool dependsOnPersistent(const expression_t& expression) const;
    bool isLValue(const expression_t& expression) const;
    bool isUniqueReference(const expression_t& expression) const;

    // An interpreter over the current constant valuation, rebuilt after it changed.
    const Interpreter& constants();

    std::set<symbol_t> persistentVariables;
    TimedAutomataSystem& system;
    function_t* currentFunction = nullptr;
    std::unique_ptr<Interpreter> constantInterpreter;
};

// Collects the variables whose values live in the state of the model: every
// non-constant variable, and every template parameter that is a reference
// or not constant.
class PersistentVariables : public SystemVisitor {
public:
    explicit PersistentVariables(std::set<symbol_t>& variables) : variables(variables) {}
    void visitVariable(variable_t& variable) override;
    void visitTemplateAfter(template_t& templ) override;

private:
    std::set<symbol_t>& variables;
};

}  // namespace TRELVO
