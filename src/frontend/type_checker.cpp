// The model walk of the type checker: declarations, templates, locations,
// edges, instances, functions and statements; the path of every report.
#include "frontend/type_checker.h"

#include <vector>

namespace TRELVO {

namespace {
// What an assignment label or an expression statement may evaluate to.
bool isValueOfStatement(const expression_t& e) {
    return TypeChecker::isInteger(e) || TypeChecker::isClock(e) || TypeChecker::isRecord(e) ||
           TypeChecker::isVoid(e);
}

// Sub-expression i, or an empty expression when the node has fewer.
expression_t operand(const expression_t& e, uint32_t i) {
    return i < e.getSize() ? e[i] : expression_t();
}
}  // namespace

// ---- context: paths and reports

ContextVisitor::~ContextVisitor() {
    // The collector outlives the checker; it must not keep a dangling provider.
    if (errors.getCurrentPath() == static_cast<XPath*>(this)) errors.setCurrentPath(nullptr);
}

// A currentTemplate of -1 stands for the global declarations. Template numbers count from 0 while
// XPath positions count from 1, hence the + 1: template 0 gives "/nta/template[1]/declaration".
std::string ContextVisitor::declarationPath() const {
    if (currentTemplate == -1) return "/nta/declaration";
    return "/nta/template[" + std::to_string(currentTemplate + 1) + "]/declaration";
}

std::string ContextVisitor::parameterPath() const {
    return "/nta/template[" + std::to_string(currentTemplate + 1) + "]/parameter";
}

// Both the template and the location index are shifted to XPath's counting from 1. With
// currentTemplate 1, locationIndex 2 and kind "invariant" the result is
// /nta/template[2]/location[3]/label[@kind="invariant"].
std::string ContextVisitor::locationLabelPath(const location_t& location, const char* kind) const {
    return "/nta/template[" + std::to_string(currentTemplate + 1) + "]/location[" +
           std::to_string(location.locationIndex + 1) + "]/label[@kind=\"" + kind + "\"]";
}

std::string ContextVisitor::edgeLabelPath(const edge_t& edge, const char* kind) const {
    return "/nta/template[" + std::to_string(currentTemplate + 1) + "]/transition[" +
           std::to_string(edge.nr + 1) + "]/label[@kind=\"" + kind + "\"]";
}

// Registers this visitor as the collector's path provider, so the report is filed under the path
// last given to setPath. A visit method therefore has to call setPath before any check that may
// report. The message goes through "%s" so that a percent sign in it is not read as a format.
void ContextVisitor::handleError(const expression_t& at, const char* message) {
    errors.setCurrentPath(this);
    errors.setCurrentPosition(at.getPosition());
    errors.reportError("%s", message);
}

void ContextVisitor::handleWarning(const expression_t& at, const char* message) {
    errors.setCurrentPath(this);
    errors.setCurrentPosition(at.getPosition());
    errors.reportWarning("%s", message);
}

// ---- persistent variables

void PersistentVariables::visitVariable(variable_t& variable) {
    // Constants stay out of the set, which is what lets an expression built from them alone pass
    // dependsOnPersistent as constant.
    if (!variable.symbol.getType().hasPrefix(PREFIX_CONSTANT)) variables.insert(variable.symbol);
}

// Only a constant parameter passed by value is left out. So "const int n" may be used where a
// constant expression is required, while "int n", "int &v" and "const int &c" all count as
// persistent.
void PersistentVariables::visitTemplateAfter(template_t& templ) {
    frame_t parameters = templ.symbol.getType().getFrame();
    for (int32_t i = 0; i < parameters.getSize(); ++i) {
        symbol_t parameter = parameters[i];
        type_t type = parameter.getType();
        if (type.hasPrefix(PREFIX_REFERENCE) || !type.hasPrefix(PREFIX_CONSTANT))
            variables.insert(parameter);
    }
}

// ---- the checker's state

TypeChecker::TypeChecker(TimedAutomataSystem& system, ErrorCollector& errorCollector)
    : ContextVisitor(errorCollector), system(system) {
    // This first walk has to finish before anything is checked: isSideEffectFree and
    // dependsOnPersistent both answer from the set it fills, and an incomplete set would make
    // variables not yet visited look like constants.
    PersistentVariables collector(persistentVariables);
    system.accept(collector);
    setPath("");
    checkExpression(system.getBeforeUpdate());
    checkExpression(system.getAfterUpdate());
}

// Built on first use from the constants known so far, then kept. visitVariable must extend or
// reset it whenever the valuation changes, or later array sizes and ranges would be evaluated with
// outdated values. A reset destroys the interpreter, so don't hold the returned reference across
// one.
const Interpreter& TypeChecker::constants() {
    if (!constantInterpreter)
        constantInterpreter = std::make_unique<Interpreter>(system.constantValuation);
    return *constantInterpreter;
}

bool TypeChecker::isSideEffectFree(const expression_t& e) const {
    return !e.changesVariable(persistentVariables);
}

bool TypeChecker::dependsOnPersistent(const expression_t& e) const {
    return e.dependsOn(persistentVariables);
}

// ---- declarations

void TypeChecker::visitVariable(variable_t& variable) {
    // The initialiser is checked before the constant is recorded, because checkVariableInitialiser
    // may replace variable.expr and the valuation should hold the replaced form. After "const int
    // N = 3", a later array size N + 1 evaluates to 4. If no interpreter exists yet nothing more
    // is needed, since constants() will start from the updated valuation.
    setPath(declarationPath());
    type_t type = variable.symbol.getType();
    checkType(type, false);
    checkVariableInitialiser(variable);
    if (type.hasPrefix(PREFIX_CONSTANT)) {
        // A new constant is added to the interpreter in place; copying the
        // whole valuation after every constant made long declaration lists
        // quadratic. A replaced entry (a second walk) needs a fresh copy.
        auto [entry, added] = system.constantValuation.insert({variable.symbol, variable.expr});
        if (!added) {
            entry->second = variable.expr;
            constantInterpreter.reset();
        } else if (constantInterpreter) {
            constantInterpreter->addValuation({{variable.symbol, variable.expr}});
        }
    }
}

void TypeChecker::checkVariableInitialiser(variable_t& variable) {
    // Works on a copy, so variable.expr is overwritten only when checkInitialiser succeeds; after
    // any error the expression as written stays in place. The tests form a chain, so at most one
    // of these problems is reported per initialiser.
    expression_t init = variable.expr;
    if (init.empty() || !checkExpression(init)) return;
    if (dependsOnPersistent(init)) {
        handleError(init, "Constant expression expected");
    } else if (!isSideEffectFree(init)) {
        handleError(init, "Initialiser must not have side effects");
    } else {
        try {
            variable.expr = checkInitialiser(variable.symbol.getType(), init);
        } catch (const InitialiserException& e) {
            handleError(e.getExpression(), e.what());
        }
    }
}

// Being an integer and being constant are tested in that order, with one report at most. The value
// itself is not computed here; callers evaluate it afterwards and handle a failure themselves.
void TypeChecker::checkConstantInteger(const expression_t& e) {
    if (!checkExpression(e)) return;
    if (!isInteger(e))
        handleError(e, "Integer expression expected");
    else if (dependsOnPersistent(e))
        handleError(e, "Constant expression expected");
}

void TypeChecker::checkType(const type_t& type, bool inRecord) {
    // The list of records already checked lives for this one call only, so the same record type
    // used by two variables is checked again for the second one, under that variable's path.
    std::vector<frame_t> checkedRecords;
    checkType(type, inRecord, checkedRecords);
}

// A record type shared through a typedef by several fields would otherwise be
// walked once per path to it, exponentially often in the nesting; its
// reports are the same each time, so each record is checked once per type.
void TypeChecker::checkType(const type_t& type, bool inRecord, std::vector<frame_t>& checkedRecords) {
    // The dimensions of an array type are as many as the user writes: walk
    // them in a loop (sizes outermost first, the element type, then the size
    // values innermost first) rather than recursing once per dimension.
    if (type.getBase() == ARRAY) {
        // For int a[2][0] the loop collects the sizes 2 and 0 and checks that each is a constant
        // integer. After the element type is done, the reverse loop evaluates 0 first, reports it
        // as below 1, and then accepts 2.
        std::vector<expression_t> sizes;
        type_t element = type;
        for (; element.getBase() == ARRAY; element = element.getSub()) {
            sizes.push_back(element.getArraySize());
            checkConstantInteger(sizes.back());
        }
        checkType(element, inRecord, checkedRecords);
        for (auto size = sizes.rbegin(); size != sizes.rend(); ++size) {
            try {
                if (constants().evaluate(*size) < 1) handleError(*size, "Invalid array size");
            } catch (const InterpreterException&) {
                // A size that cannot be evaluated yet, such as one that depends on a template
                // parameter, is accepted silently outside records. Within a record it is an error.
                if (inRecord) handleError(*size, "Parameterised types not allowed in records.");
            }
        }
        return;
    }
    type_t base = type.getBase();
    if (base == INT) {
        auto [lower, upper] = type.getRange();
        // An empty lower bound means the integer type carries no range, so there is nothing to
        // check.
        if (lower.empty()) return;
        checkConstantInteger(lower);
        checkConstantInteger(upper);
        try {
            range_t range = constants().evaluateRange(lower, upper);
            // Both ends are reported, so that each bound is marked at its own position: int[5,3]
            // gives two errors, while int[3,3] is a valid range of one value.
            if (range.upper < range.lower) {
                handleError(lower, "Invalid integer range");
                handleError(upper, "Invalid integer range");
            }
        } catch (const InterpreterException&) {
            if (inRecord) {
                handleError(lower, "Parameterised types not allowed in records.");
                handleError(upper, "Parameterised types not allowed in records.");
            }
        }
    } else if (base == RECORD) {
        frame_t fields = type.getFrame();
        for (const frame_t& checked : checkedRecords)
            if (checked == fields) return;
        // Recorded before its fields are walked, so a field that leads to the same record again
        // returns at the loop above. From here down inRecord is true whatever the caller passed,
        // which also covers arrays and records nested in the fields.
        checkedRecords.push_back(fields);
        for (int32_t i = 0; i < fields.getSize(); ++i) checkType(fields[i].getType(), true, checkedRecords);
    }
}

bool TypeChecker::visitTemplateBefore(template_t& templ) {
    // Must come before parameterPath(), which reads currentTemplate, as do the other path helpers
    // used for the locations and edges of this template.
    currentTemplate = templ.nr;
    setPath(parameterPath());
    for (int32_t i = 0; i < templ.parameters.getSize(); ++i)
        checkType(templ.parameters[i].getType(), false);
    return true;
}

void TypeChecker::visitFunction(function_t& function) {
    setPath(declarationPath());
    if (function.body) {
        // currentFunction lets checkLocalVariables find variables that are listed with the
        // function rather than with a block, so it is set only while the body is walked. The
        // changes are collected in a second walk, after the checks. A function without a body is
        // skipped.
        currentFunction = &function;
        function.body->accept(*this);
        currentFunction = nullptr;
        CollectChangesVisitor collector(function.changes);
        function.body->accept(collector);
    }
    setPath("");
}

// ---- locations and edges

void TypeChecker::visitLocation(location_t& location) {
    expression_t invariant = location.invariant;
    if (invariant.empty()) return;
    setPath(locationLabelPath(location, "invariant"));
    if (!checkExpression(invariant)) return;
    // The two tests are independent, so one invariant can get both reports. Guards differ: there
    // the side effect test runs only once the form is accepted.
    if (!isInvariant(invariant)) handleError(invariant, "Invalid invariant expression");
    if (!isSideEffectFree(invariant)) handleError(invariant, "Invariant must be side effect free");
}

void TypeChecker::visitEdge(edge_t& edge) {
    setPath(edgeLabelPath(edge, "select"));
    for (int32_t i = 0; i < edge.select.getSize(); ++i)
        checkType(edge.select[i].getType(), false);

    setPath(edgeLabelPath(edge, "guard"));
    if (checkExpression(edge.guard)) {
        if (!isGuard(edge.guard))
            handleError(edge.guard, "Invalid guard");
        else if (!isSideEffectFree(edge.guard))
            handleError(edge.guard, "Guard must be side effect free");
    }

    if (!edge.sync.empty()) {
        setPath(edgeLabelPath(edge, "synchronisation"));
        if (checkExpression(edge.sync)) {
            // The channel is operand 0 of the synchronisation. If that operand is missing or empty
            // it offers no place to report at, so the error is put on the whole synchronisation
            // instead.
            expression_t channel = operand(edge.sync, 0);
            type_t type = channel.getType();
            if (type.getBase() != CHANNEL) {
                handleError(channel.empty() ? edge.sync : channel, "Channel expected");
            } else if (!isSideEffectFree(edge.sync)) {
                handleError(edge.sync, "Synchronisation must be side effect free");
            } else {
                // A guard counts as a clock guard when it is present but not an integer
                // expression; an edge without a guard never does. The urgent test comes first, so
                // a channel that is both urgent and broadcast yields one error. On broadcast
                // channels only the receiving side is restricted.
                bool clockGuard = !edge.guard.empty() && !isInteger(edge.guard);
                if (type.hasPrefix(PREFIX_URGENT) && clockGuard)
                    handleError(edge.sync, "Clock guards are not allowed on urgent edges.");
                else if (type.hasPrefix(PREFIX_BROADCAST) && edge.sync.getValue() == SYNC_RECEIVE &&
                         clockGuard)
                    handleError(edge.sync, "Clock guards are not allowed on broadcast receivers.");
            }
        }
    }

    // An edge always has an assignment (the constant 1 when none was written);
    // an empty one has nothing to report at.
    if (!edge.assign.empty()) {
        setPath(edgeLabelPath(edge, "assignment"));
        if (checkExpression(edge.assign)) {
            if (!isValueOfStatement(edge.assign))
                handleError(edge.assign, "Invalid assignment expression");
            // The constant 1 is what an edge holds when no assignment was written, so it must not
            // trigger the warning about having no effect. Any other assignment that changes no
            // persistent variable gets the warning, which is not an error.
            bool defaultAssignment =
                edge.assign.getKind() == CONSTANT && edge.assign.getValue() == 1;
            if (!defaultAssignment && isSideEffectFree(edge.assign))
                handleWarning(edge.assign, "Expression does not have any effect");
        }
    }
    setPath("");
}

// ---- instances

void TypeChecker::visitInstance(instance_t& instance) {
    // Made per instance, since the compatibility check of an argument is done with this instance's
    // own parameter mapping.
    Interpreter interpreter(system, instance);
    setPath("/nta/instantiation");
    for (auto& [parameter, argument] : instance.argumentMap) {
        if (!checkExpression(argument)) continue;
        if (!isSideEffectFree(argument)) {
            handleError(argument, "Argument must be side effect free");
            continue;
        }
        type_t type = parameter.getType();
        bool ref = type.hasPrefix(PREFIX_REFERENCE);
        bool constant = type.hasPrefix(PREFIX_CONSTANT);
        bool dependent = dependsOnPersistent(argument);
        // A constant reference bound to an argument free of persistent variables passes without
        // further test. Otherwise a reference needs a unique reference, and a value parameter must
        // not depend on persistent variables. With a constant N and a variable v, "const int &c"
        // takes N at once, v only as a unique reference, and "int n" takes N but refuses v.
        if (!(ref && constant && !dependent)) {
            if ((ref && !isUniqueReference(argument)) || (!ref && dependent))
                handleError(argument, "Incompatible argument");
        }
        // Runs even after "Incompatible argument" was reported, so one argument can produce more
        // than one error.
        checkParameterCompatible(interpreter, type, argument);
    }
}

// ---- properties

void TypeChecker::checkProperty(expression_t e) {
    // A property belongs to no element of the model, so the path is cleared; otherwise its errors
    // would be filed under whatever element was visited last.
    setPath("");
    if (!checkExpression(e)) return;
    if (!isSideEffectFree(e)) handleError(e, "Property must be side effect free");
    // A leads-to is accepted when each of its two sides is a constraint by itself; any other
    // property is tested as a whole. operand() yields an empty expression for a missing side
    // instead of reading past the node's end.
    bool constraint = e.getKind() == LEADSTO
                          ? isConstraint(operand(e, 0)) && isConstraint(operand(e, 1))
                          : isConstraint(e);
    if (!constraint) handleError(e, "Property must be a constraint");
}

// ---- statements

void TypeChecker::checkCondition(const expression_t& e) {
    // An omitted condition (for (;;)) holds.
    if (e.empty() || !checkExpression(e)) return;
    if (!isInteger(e)) handleError(e, "Boolean expected here");
}

void TypeChecker::checkStatementExpression(const expression_t& e) {
    // An empty expression is accepted because the init and step parts of a for loop may be
    // omitted. Unlike an edge's assignment, an expression without effect gets no warning here.
    if (e.empty() || !checkExpression(e)) return;
    if (!isValueOfStatement(e)) handleError(e, "Invalid expression in function");
}

int TypeChecker::visitEmptyStatement(EmptyStatement*) { return 0; }
int TypeChecker::visitBreakStatement(BreakStatement*) { return 0; }
int TypeChecker::visitContinueStatement(ContinueStatement*) { return 0; }

int TypeChecker::visitExprStatement(ExprStatement* stat) {
    checkStatementExpression(stat->expr);
    return 0;
}

int TypeChecker::visitForStatement(ForStatement* stat) {
    checkStatementExpression(stat->init);
    checkCondition(stat->cond);
    checkStatementExpression(stat->step);
    // The nested statement is visited through accept so that its own kind picks the visit method.
    // A null body, like a null branch of an if, is passed over.
    if (stat->stat) stat->stat->accept(*this);
    return 0;
}

int TypeChecker::visitIterationStatement(IterationStatement* stat) {
    checkType(stat->symbol.getType(), false);
    if (stat->stat) stat->stat->accept(*this);
    return 0;
}

int TypeChecker::visitWhileStatement(WhileStatement* stat) {
    checkCondition(stat->cond);
    if (stat->stat) stat->stat->accept(*this);
    return 0;
}

int TypeChecker::visitDoWhileStatement(DoWhileStatement* stat) {
    checkCondition(stat->cond);
    if (stat->stat) stat->stat->accept(*this);
    return 0;
}

void TypeChecker::checkLocalVariables(BlockStatement* block) {
    // The variable of a local symbol: in the block's own list, or in the list
    // of the function the body belongs to.
    auto variableOf = [&](const symbol_t& symbol) -> variable_t* {
        // Returns a pointer into the list, not a copy, so that the checked initialiser written
        // back below reaches the stored variable. The block's own list is searched first. Null
        // means that the symbol has no variable; its type has been checked by then, and there is
        // no initialiser to look at.
        for (variable_t& v : block->variables)
            if (v.symbol == symbol) return &v;
        if (currentFunction)
            for (variable_t& v : currentFunction->variables)
                if (v.symbol == symbol) return &v;
        return nullptr;
    };
    frame_t frame = block->getFrame();
    for (int32_t i = 0; i < frame.getSize(); ++i) {
        symbol_t symbol = frame[i];
        checkType(symbol.getType(), false);
        variable_t* variable = variableOf(symbol);
        if (!variable || variable->expr.empty()) continue;
        checkExpression(variable->expr);
        // Reported like the initialisers of declarations, so that a bad local
        // initialiser cannot end the load.
        try {
            variable->expr = checkInitialiser(symbol.getType(), variable->expr);
        } catch (const InitialiserException& e) {
            handleError(e.getExpression(), e.what());
        }
    }
}

int TypeChecker::visitBlockStatement(BlockStatement* stat) {
    // Local variables come before the statements, so their initialisers have already been replaced
    // by the checked form when the statements are visited.
    checkLocalVariables(stat);
    for (auto& statement : *stat)
        if (statement) statement->accept(*this);
    return 0;
}

int TypeChecker::visitSwitchStatement(SwitchStatement* stat) {
    checkExpression(stat->cond);
    // Calls the block visit directly, since a switch is itself a block: its locals and the cases
    // within are handled there. Going through accept would dispatch back to this method. Cases and
    // defaults do the same.
    return visitBlockStatement(stat);
}

int TypeChecker::visitCaseStatement(CaseStatement* stat) {
    checkExpression(stat->cond);
    return visitBlockStatement(stat);
}

int TypeChecker::visitDefaultStatement(DefaultStatement* stat) { return visitBlockStatement(stat); }

int TypeChecker::visitIfStatement(IfStatement* stat) {
    checkCondition(stat->cond);
    if (stat->trueCase) stat->trueCase->accept(*this);
    if (stat->falseCase) stat->falseCase->accept(*this);
    return 0;
}

int TypeChecker::visitReturnStatement(ReturnStatement* stat) {
    checkExpression(stat->value);
    return 0;
}

}  // namespace TRELVO
