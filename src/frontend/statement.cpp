// Statement dispatch, the default walk over statements, and change collection.
#include "frontend/statement.h"

namespace TRELVO {

// Routes a statement to the visit method for its concrete type and builds two tree walks on that.
// accept calls back into the visitor, and a visit method reaches nested statements by calling
// accept on them, so control alternates between tree and visitor. The default walk hands an int
// upwards from the statement visited last. The change-collecting walk returns 0 instead and leaves
// its findings in a set held by reference, with collectChanges handling the expressions.
int EmptyStatement::accept(StatementVisitor& v) { return v.visitEmptyStatement(this); }
int ExprStatement::accept(StatementVisitor& v) { return v.visitExprStatement(this); }
int ForStatement::accept(StatementVisitor& v) { return v.visitForStatement(this); }
int IterationStatement::accept(StatementVisitor& v) { return v.visitIterationStatement(this); }
int WhileStatement::accept(StatementVisitor& v) { return v.visitWhileStatement(this); }
int DoWhileStatement::accept(StatementVisitor& v) { return v.visitDoWhileStatement(this); }
int BlockStatement::accept(StatementVisitor& v) { return v.visitBlockStatement(this); }
int SwitchStatement::accept(StatementVisitor& v) { return v.visitSwitchStatement(this); }
int CaseStatement::accept(StatementVisitor& v) { return v.visitCaseStatement(this); }
int DefaultStatement::accept(StatementVisitor& v) { return v.visitDefaultStatement(this); }
int IfStatement::accept(StatementVisitor& v) { return v.visitIfStatement(this); }
int BreakStatement::accept(StatementVisitor& v) { return v.visitBreakStatement(this); }
int ContinueStatement::accept(StatementVisitor& v) { return v.visitContinueStatement(this); }
int ReturnStatement::accept(StatementVisitor& v) { return v.visitReturnStatement(this); }

void BlockStatement::push_stat(std::unique_ptr<Statement> statement) {
    stats.push_back(std::move(statement));
}

// The pointer is moved out before pop_back destroys its slot; otherwise the statement would be
// deleted with the slot.
std::unique_ptr<Statement> BlockStatement::pop_stat() {
    if (stats.empty()) return nullptr;
    std::unique_ptr<Statement> last = std::move(stats.back());
    stats.pop_back();
    return last;
}

Statement* BlockStatement::back() const { return stats.empty() ? nullptr : stats.back().get(); }

// ---- AbstractStatementVisitor

namespace {
// A missing body counts as a result of 0, so callers need no null check of their own.
int visitBody(Statement* body, StatementVisitor& v) { return body ? body->accept(v) : 0; }
}  // namespace

int AbstractStatementVisitor::visitStatement(Statement*) { return 0; }
int AbstractStatementVisitor::visitEmptyStatement(EmptyStatement* s) { return visitStatement(s); }
int AbstractStatementVisitor::visitExprStatement(ExprStatement* s) { return visitStatement(s); }
int AbstractStatementVisitor::visitForStatement(ForStatement* s) {
    return visitBody(s->stat.get(), *this);
}
int AbstractStatementVisitor::visitIterationStatement(IterationStatement* s) {
    return visitBody(s->stat.get(), *this);
}
int AbstractStatementVisitor::visitWhileStatement(WhileStatement* s) {
    return visitBody(s->stat.get(), *this);
}
int AbstractStatementVisitor::visitDoWhileStatement(DoWhileStatement* s) {
    return visitBody(s->stat.get(), *this);
}
int AbstractStatementVisitor::visitBlockStatement(BlockStatement* s) {
    int result = 0;
    // The walk does not stop early, and each result replaces the one before: statements returning
    // 1, 0 and 2 give 2. Null entries leave the result as it was, and an empty block gives 0.
    for (auto& statement : *s)
        if (statement) result = statement->accept(*this);
    return result;
}
int AbstractStatementVisitor::visitSwitchStatement(SwitchStatement* s) {
    // The qualified name switches off virtual dispatch, so a derived visitor's visitBlockStatement
    // is not called for a switch, and the same holds for case and default below. A visitor that
    // needs to act on them must override their own methods.
    return AbstractStatementVisitor::visitBlockStatement(s);
}
int AbstractStatementVisitor::visitCaseStatement(CaseStatement* s) {
    return AbstractStatementVisitor::visitBlockStatement(s);
}
int AbstractStatementVisitor::visitDefaultStatement(DefaultStatement* s) {
    return AbstractStatementVisitor::visitBlockStatement(s);
}
int AbstractStatementVisitor::visitIfStatement(IfStatement* s) {
    int result = visitBody(s->trueCase.get(), *this);
    // The else branch's result replaces that of the true branch, which stands only when there is
    // no else.
    if (s->falseCase) result = s->falseCase->accept(*this);
    return result;
}
int AbstractStatementVisitor::visitBreakStatement(BreakStatement* s) { return visitStatement(s); }
int AbstractStatementVisitor::visitContinueStatement(ContinueStatement* s) {
    return visitStatement(s);
}
int AbstractStatementVisitor::visitReturnStatement(ReturnStatement* s) { return visitStatement(s); }

// ---- change collection

void collectChanges(const expression_t& e, change_set_t& changes) {
    // This ends the recursion and also lets callers pass optional expressions, such as the value
    // of a plain return, unchecked.
    if (e.empty()) return;
    // Operands come first, so assignments nested in operands or call arguments are found whatever
    // the outer kind is.
    for (uint32_t i = 0; i < e.getSize(); ++i) collectChanges(e[i], changes);

    const int32_t kind = e.getKind();
    if (isAssignment(kind) || isIncrementOrDecrement(kind)) {
        if (e.getSize() > 0) {
            symbol_t s = e[0].getSymbol();
            if (!s.empty()) changes.insert(s);
        }
    } else if (kind == FUNCALL && e.getSize() > 0) {
        // Without a function behind the callee only the operands' own changes, gathered above, are
        // recorded.
        const function_t* f = functionOf(e[0].getSymbol());
        if (!f) return;
        // The callee's set is taken as it stands now and its body is not walked, so it must be
        // filled before its callers are collected.
        changes.include(f->changes);
        frame_t parameters = e[0].getType().getFrame();
        // Operand 0 is the callee, so argument j is operand j + 1. The loop stops at the shorter
        // list: a call of size 3 against one parameter runs for j = 0 only. Adding 1 to j avoids
        // subtracting from an unsigned size.
        for (uint32_t j = 0; j + 1 < e.getSize() && static_cast<int32_t>(j) < parameters.getSize();
             ++j) {
            type_t t = parameters[static_cast<int32_t>(j)].getType();
            // Only a reference that is not constant lets the callee write to the caller's
            // variable.
            if (!t.hasPrefix(PREFIX_REFERENCE) || t.hasPrefix(PREFIX_CONSTANT)) continue;
            symbol_t s = e[j + 1].getSymbol();
            if (!s.empty()) changes.insert(s);
        }
    }
}

namespace {
int collectBlock(BlockStatement* block, StatementVisitor& v) {
    for (auto& statement : *block) visitBody(statement.get(), v);
    return 0;
}
}  // namespace

int CollectChangesVisitor::visitEmptyStatement(EmptyStatement*) { return 0; }
int CollectChangesVisitor::visitExprStatement(ExprStatement* s) {
    collectChanges(s->expr, changes);
    return 0;
}
int CollectChangesVisitor::visitForStatement(ForStatement* s) {
    collectChanges(s->init, changes);
    collectChanges(s->cond, changes);
    collectChanges(s->step, changes);
    visitBody(s->stat.get(), *this);
    return 0;
}
// Only the body is searched; the iterator symbol itself is not added.
int CollectChangesVisitor::visitIterationStatement(IterationStatement* s) {
    visitBody(s->stat.get(), *this);
    return 0;
}
int CollectChangesVisitor::visitWhileStatement(WhileStatement* s) {
    collectChanges(s->cond, changes);
    visitBody(s->stat.get(), *this);
    return 0;
}
int CollectChangesVisitor::visitDoWhileStatement(DoWhileStatement* s) {
    collectChanges(s->cond, changes);
    visitBody(s->stat.get(), *this);
    return 0;
}
int CollectChangesVisitor::visitBlockStatement(BlockStatement* s) { return collectBlock(s, *this); }
int CollectChangesVisitor::visitSwitchStatement(SwitchStatement* s) {
    collectChanges(s->cond, changes);
    return collectBlock(s, *this);
}
int CollectChangesVisitor::visitCaseStatement(CaseStatement* s) {
    collectChanges(s->cond, changes);
    return collectBlock(s, *this);
}
int CollectChangesVisitor::visitDefaultStatement(DefaultStatement* s) {
    return collectBlock(s, *this);
}
int CollectChangesVisitor::visitIfStatement(IfStatement* s) {
    collectChanges(s->cond, changes);
    // Both branches are collected, because the set records what may change and not what a
    // particular run changes.
    visitBody(s->trueCase.get(), *this);
    visitBody(s->falseCase.get(), *this);
    return 0;
}
int CollectChangesVisitor::visitBreakStatement(BreakStatement*) { return 0; }
int CollectChangesVisitor::visitContinueStatement(ContinueStatement*) { return 0; }
int CollectChangesVisitor::visitReturnStatement(ReturnStatement* s) {
    // A returned expression can itself contain assignments or calls.
    collectChanges(s->value, changes);
    return 0;
}

}  // namespace TRELVO
