// Compiles a type-checked model into the runtime System: variable layout,
// processes with their parameters bound, locations, edges (one per select
// combination), clock-constraint objects, byte code and the initialiser.
#pragma once

#include <map>
#include <string>

#include "base/object.h"
#include "frontend/interpreter.h"
#include "frontend/system.h"
#include "runtime/compiler.h"
#include "runtime/expression_analyser.h"
#include "runtime/system.h"
#include "runtime/tctl_expression.h"

class CommonBuilder : public base::Object {
public:
    // The model must outlive the builder.
    explicit CommonBuilder(TRELVO::TimedAutomataSystem& model);

    // Empties the process-wide tables and compiles the whole model; prepare()
    // of the system is left to the caller.
    base::Ref<System> build();
    // A property expression as clock-constraint object, over the built system.
    base::Ref<TCTLExpression> translate(const TRELVO::expression_t& expression);
    // Whether some edge may assign a clock a value above 0.
    bool assignsClocks();

    const base::Ref<System>& getSystem() const { return system_; }
    const base::Ref<VariableTable>& getVariables() const { return variables_; }
    const base::Ref<Program>& getProgram() const { return program_; }
    Variable* getRoot() const { return variables_->at(0); }

private:
    using Mapping = std::map<TRELVO::symbol_t, TRELVO::expression_t>;
    // What is in force while one frame is compiled.
    struct Context {
        const TRELVO::Interpreter& interpreter;
        Compiler& compiler;
        ExpressionAnalyser analyser;
        const Mapping* mapping;
        std::string prefix;
        Process* process;
        std::string templatePath;  // of the template being compiled, empty outside
    };

    void compileFrame(const TRELVO::frame_t& frame, Variable* parent, Context& context);
    void compileProcess(TRELVO::process_t& process, Variable* parent);
    void compileLocation(TRELVO::location_t& location, Variable* parent, Context& context);
    // `path` names the edge's element, for failures of its labels.
    base::Ref<Edge> compileEdge(const TRELVO::expression_t& guard, const TRELVO::expression_t& sync,
                                const TRELVO::expression_t& update, const std::string& path, Context& context);
    Variable* allocateVariable(Variable* parent, const TRELVO::type_t& type, const std::string& name,
                               const TRELVO::symbol_t& symbol, const TRELVO::Interpreter& interpreter);
    Variable* resolveReference(const TRELVO::expression_t& argument, Variable* scope,
                               const TRELVO::Interpreter& interpreter);
    base::Ref<TCTLExpression> makeClockObject(const TRELVO::expression_t& e, Context& context);
    base::Ref<TCTLExpression> makeConstraint(const TRELVO::expression_t& e, Context& context);
    void initialiseFrame(const TRELVO::frame_t& frame, Variable* scope, Compiler& compiler,
                         const Mapping* mapping);
    base::Ref<Expression> makeInitialiser();

    TRELVO::TimedAutomataSystem& model_;
    base::Ref<System> system_;
    base::Ref<VariableTable> variables_;
    base::Ref<Program> program_;
    std::map<const TRELVO::process_t*, Variable*> processVariables_;
};

// The clock conjuncts of a guard (empty when there are none).
TRELVO::expression_t clockPart(const TRELVO::expression_t& guard);
// A copy of e in which the given symbols are constants.
TRELVO::expression_t substitute(const TRELVO::expression_t& e,
                                const std::map<TRELVO::symbol_t, int32_t>& values);
