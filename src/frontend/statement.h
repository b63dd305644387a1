// Statements of function bodies, the visitor interface over them, and the
// collector of the symbols a body may modify. A statement owns its
// sub-statements; expressions, frames and symbols are shared handles.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "frontend/system.h"

namespace TRELVO {

// Models function bodies as a tree of owned statements that visitors process by double dispatch. A
// caller passes a visitor to accept, which calls the visit method for the concrete type; that
// method decides whether to go on into the nested statements. Block-like statements share one
// container, so switch, case and default are filled in the same way as a plain block. Two visitors
// are provided: a default walk to derive from, and a collector that writes into a set supplied by
// its creator.
class StatementVisitor;

class Statement {
public:
    // Statements are deleted through unique_ptr<Statement>, so the destructor must be virtual for
    // the derived members to be released.
    virtual ~Statement() = default;
    // The meaning of the returned int is up to the visitor; statements just pass it back.
    virtual int accept(StatementVisitor& visitor) = 0;
};

class EmptyStatement : public Statement {
public:
    int accept(StatementVisitor& visitor) override;
};

class ExprStatement : public Statement {
public:
    explicit ExprStatement(expression_t expr) : expr(std::move(expr)) {}
    int accept(StatementVisitor& visitor) override;
    expression_t expr;
};

// collectChanges accepts an empty init, cond or step, and both walks below accept a null body.
class ForStatement : public Statement {
public:
    ForStatement(expression_t init, expression_t cond, expression_t step,
                 std::unique_ptr<Statement> stat)
        : init(std::move(init)), cond(std::move(cond)), step(std::move(step)),
          stat(std::move(stat)) {}
    int accept(StatementVisitor& visitor) override;
    expression_t init;
    expression_t cond;
    expression_t step;
    std::unique_ptr<Statement> stat;
};

// Runs its body once for every value of the iterator's integer range.
class IterationStatement : public Statement {
public:
    // A symbol's link to its frame is not counted. If the symbol was made in this frame, the
    // handle kept here is what guarantees that symbol.getFrame() stays non-empty.
    IterationStatement(frame_t frame, symbol_t symbol, std::unique_ptr<Statement> stat)
        : frame(std::move(frame)), symbol(std::move(symbol)), stat(std::move(stat)) {}
    int accept(StatementVisitor& visitor) override;
    frame_t frame;
    symbol_t symbol;
    std::unique_ptr<Statement> stat;
};

class WhileStatement : public Statement {
public:
    WhileStatement(expression_t cond, std::unique_ptr<Statement> stat)
        : cond(std::move(cond)), stat(std::move(stat)) {}
    int accept(StatementVisitor& visitor) override;
    expression_t cond;
    std::unique_ptr<Statement> stat;
};

class DoWhileStatement : public Statement {
public:
    // The arguments follow source order, body before condition, which is the reverse of
    // WhileStatement. The members are declared in the same order, so they are also initialised
    // that way.
    DoWhileStatement(std::unique_ptr<Statement> stat, expression_t cond)
        : stat(std::move(stat)), cond(std::move(cond)) {}
    int accept(StatementVisitor& visitor) override;
    std::unique_ptr<Statement> stat;
    expression_t cond;
};

// A block; of its declarations only `variables` is filled (the local variables).
class BlockStatement : public Statement, public declarations_t {
public:
    using iterator = std::vector<std::unique_ptr<Statement>>::iterator;
    using const_iterator = std::vector<std::unique_ptr<Statement>>::const_iterator;

    // The frame's parent is the enclosing scope.
    explicit BlockStatement(frame_t frame) { this->frame = std::move(frame); }
    int accept(StatementVisitor& visitor) override;

    // Takes ownership. A null pointer is stored as it is and counts in size(); both walks skip it.
    void push_stat(std::unique_ptr<Statement> statement);
    // Removes the last statement and hands it over (null for an empty block).
    std::unique_ptr<Statement> pop_stat();
    // The pointer is borrowed, and null for an empty block. It survives further push_stat calls,
    // since the vector moves only the owning pointers, but not the destruction of the statement.
    Statement* back() const;
    bool empty() const { return stats.empty(); }
    // Counts statements only; local declarations are not included.
    size_t size() const { return stats.size(); }
    // Iteration yields the owning pointers, so a caller can replace a statement in place. As with
    // a plain vector, push_stat may invalidate iterators that are held.
    iterator begin() { return stats.begin(); }
    iterator end() { return stats.end(); }
    const_iterator begin() const { return stats.begin(); }
    const_iterator end() const { return stats.end(); }
    // The returned handle shares the block's frame, so symbols added through it become visible in
    // the block.
    frame_t getFrame() const { return frame; }

private:
    std::vector<std::unique_ptr<Statement>> stats;
};

// Overrides accept so that visitors can tell it from a plain block, while its contents are still
// handled through BlockStatement.
class SwitchStatement : public BlockStatement {
public:
    SwitchStatement(frame_t frame, expression_t cond)
        : BlockStatement(std::move(frame)), cond(std::move(cond)) {}
    int accept(StatementVisitor& visitor) override;
    expression_t cond;
};

class CaseStatement : public BlockStatement {
public:
    CaseStatement(frame_t frame, expression_t cond)
        : BlockStatement(std::move(frame)), cond(std::move(cond)) {}
    int accept(StatementVisitor& visitor) override;
    expression_t cond;
};

// Carries no condition, which is why it is a type of its own and not a CaseStatement with an empty
// one.
class DefaultStatement : public BlockStatement {
public:
    explicit DefaultStatement(frame_t frame) : BlockStatement(std::move(frame)) {}
    int accept(StatementVisitor& visitor) override;
};

class IfStatement : public Statement {
public:
    // In the initialisers the inner names mean the parameters, so std::move empties the argument
    // and not the member.
    IfStatement(expression_t cond, std::unique_ptr<Statement> trueCase,
                std::unique_ptr<Statement> falseCase = nullptr)
        : cond(std::move(cond)), trueCase(std::move(trueCase)), falseCase(std::move(falseCase)) {}
    int accept(StatementVisitor& visitor) override;
    expression_t cond;
    std::unique_ptr<Statement> trueCase;
    std::unique_ptr<Statement> falseCase;  // null without else
};

class BreakStatement : public Statement {
public:
    int accept(StatementVisitor& visitor) override;
};

class ContinueStatement : public Statement {
public:
    int accept(StatementVisitor& visitor) override;
};

class ReturnStatement : public Statement {
public:
    explicit ReturnStatement(expression_t value = expression_t()) : value(std::move(value)) {}
    int accept(StatementVisitor& visitor) override;
    expression_t value;  // empty for a return without value
};

// The methods are pure virtual, so a new statement type needs one here, and the compiler then
// rejects concrete visitors that do not handle it.
class StatementVisitor {
public:
    virtual ~StatementVisitor() = default;
    virtual int visitEmptyStatement(EmptyStatement* stat) = 0;
    virtual int visitExprStatement(ExprStatement* stat) = 0;
    virtual int visitForStatement(ForStatement* stat) = 0;
    virtual int visitIterationStatement(IterationStatement* stat) = 0;
    virtual int visitWhileStatement(WhileStatement* stat) = 0;
    virtual int visitDoWhileStatement(DoWhileStatement* stat) = 0;
    virtual int visitBlockStatement(BlockStatement* stat) = 0;
    virtual int visitSwitchStatement(SwitchStatement* stat) = 0;
    virtual int visitCaseStatement(CaseStatement* stat) = 0;
    virtual int visitDefaultStatement(DefaultStatement* stat) = 0;
    virtual int visitIfStatement(IfStatement* stat) = 0;
    virtual int visitBreakStatement(BreakStatement* stat) = 0;
    virtual int visitContinueStatement(ContinueStatement* stat) = 0;
    virtual int visitReturnStatement(ReturnStatement* stat) = 0;
};

// Walks every sub-statement; leaves end in visitStatement.
class AbstractStatementVisitor : public StatementVisitor {
public:
    // Common hook for empty, expression, break, continue and return statements; override it to
    // treat them alike. The default returns 0.
    virtual int visitStatement(Statement* stat);
    int visitEmptyStatement(EmptyStatement* stat) override;
    int visitExprStatement(ExprStatement* stat) override;
    // An override of this or another compound visit replaces the descent as well. Call the base
    // version from it to keep walking the nested statements.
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
};

// Adds to the set every symbol that evaluating the expression may modify.
void collectChanges(const expression_t& expression, change_set_t& changes);

// Collects what a function body may modify (normally into its `changes`).
class CollectChangesVisitor : public StatementVisitor {
public:
    // The set is referenced, not copied, so it must outlive the visitor. It is only added to, so
    // one set can gather the changes of several bodies.
    explicit CollectChangesVisitor(change_set_t& changes) : changes(changes) {}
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

protected:
    // Protected so that derived collectors can add symbols of their own.
    change_set_t& changes;
};

}  // namespace TRELVO
