// Byte-code generation: the expressions, statements and user functions of a
// type-checked model become code of one Program over one VariableTable.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/exceptions.h"
#include "base/object.h"
#include "frontend/errors.h"
#include "frontend/interpreter.h"
#include "frontend/statement.h"
#include "runtime/expression.h"
#include "runtime/program.h"
#include "runtime/variables.h"

// A model the type checker accepted but the compiler cannot translate: the
// user's model is at fault, so the command loop answers it and keeps serving.
ZELTRA_FORMATTED_EXCEPTION(CompileError, base::RecoverableError);

// A CompileError of a known label of the model: the upload reports it at its
// place, as the type checker reports its own errors.
class PlacedCompileError : public CompileError {
public:
    PlacedCompileError(const std::string& message, std::string path, const TRELVO::position_t& position)
        : CompileError(message), path_(std::move(path)), position_(position) {}
    const std::string& path() const { return path_; }
    const TRELVO::position_t& position() const { return position_; }

private:
    std::string path_;
    TRELVO::position_t position_;
};

// Arrays (and the variables of one table together) beyond this are refused
// rather than exhausting memory and time: a state that large could not be
// explored anyway, and compiling it takes seconds already.
constexpr int32_t MAX_ARRAY_SIZE = 1 << 16;

// Throws CompileError unless an array of the type, inner dimensions
// included, fits beside the `used` variables of its table; answers its size.
// Checked before any element is made, so that a refusal costs nothing.
int32_t checkedArraySize(const TRELVO::type_t& type, const TRELVO::Interpreter& interpreter, int32_t used,
                         const std::string& name);

class Compiler : public TRELVO::StatementVisitor {
public:
    // The terms of a clock comparison x - y < c; each may be empty.
    struct Sides {
        TRELVO::expression_t x, y, c;
    };

    // The interpreter holds the constants and parameter bindings in force and
    // must outlive the compiler.
    Compiler(base::Ref<Program> program, base::Ref<VariableTable> variables,
             const TRELVO::Interpreter& interpreter, Variable* scope);

    void setLine(int32_t line) { line_ = line; }
    // Appends the code of e; true when it left a variable id, not a value.
    bool compile(const TRELVO::expression_t& e);
    void compileValue(const TRELVO::expression_t& e);
    // Stretches ending in "halt", refused when too deep for the machine.
    base::Ref<ProgramExpression> makeProgram(const TRELVO::expression_t& e);
    base::Ref<ProgramExpression> makeValueProgram(const TRELVO::expression_t& e);
    base::Ref<Expression> makeExpression(const TRELVO::expression_t& e);
    static void splitSides(Sides& parts, const TRELVO::expression_t& e, bool positive);

    void compileFunction(const TRELVO::function_t& function);
    Variable* allocateLocal(Variable* parent, const TRELVO::type_t& type, const std::string& name,
                            const TRELVO::symbol_t& symbol);
    void initialise(Variable* variable, const TRELVO::expression_t& e);
    void initialiseDefault(Variable* variable, const TRELVO::type_t& type);

    // The variable made for a symbol, searched from the scope up to the root;
    // null when there is none.
    Variable* lookup(const TRELVO::symbol_t& symbol) const { return find(scope_, symbol); }
    static Variable* find(Variable* scope, const TRELVO::symbol_t& symbol);
    Variable* getScope() const { return scope_; }
    void setScope(Variable* scope) { scope_ = scope; }
    // Refuses a stretch whose stack need exceeds the machine's stack.
    void checkStack(int32_t start, bool function) const;

    int visitEmptyStatement(TRELVO::EmptyStatement* stat) override;
    int visitExprStatement(TRELVO::ExprStatement* stat) override;
    int visitForStatement(TRELVO::ForStatement* stat) override;
    int visitIterationStatement(TRELVO::IterationStatement* stat) override;
    int visitWhileStatement(TRELVO::WhileStatement* stat) override;
    int visitDoWhileStatement(TRELVO::DoWhileStatement* stat) override;
    int visitBlockStatement(TRELVO::BlockStatement* stat) override;
    int visitSwitchStatement(TRELVO::SwitchStatement* stat) override;
    int visitCaseStatement(TRELVO::CaseStatement* stat) override;
    int visitDefaultStatement(TRELVO::DefaultStatement* stat) override;
    int visitIfStatement(TRELVO::IfStatement* stat) override;
    int visitBreakStatement(TRELVO::BreakStatement* stat) override;
    int visitContinueStatement(TRELVO::ContinueStatement* stat) override;
    int visitReturnStatement(TRELVO::ReturnStatement* stat) override;

private:
    int32_t emit(Op op) { return program_->emit(line_, op); }
    int32_t emit(Op op, int32_t operand) { return program_->emit(line_, op, operand); }
    void lineOf(const TRELVO::expression_t& e);
    void compileClockTest(const TRELVO::expression_t& e);
    void clockTest(const Sides& sides, bool swap, bool strict);
    bool compileInlineIf(const TRELVO::expression_t& e);
    void compileCall(const TRELVO::expression_t& e);
    // Emits a forward jump and answers the index of its operand word.
    int32_t jumpForward(Op op);
    void patchHere(int32_t operandIndex);

    base::Ref<Program> program_;
    base::Ref<VariableTable> variables_;
    Variable* scope_;
    const TRELVO::Interpreter& interpreter_;
    int32_t line_ = 0;
};
