// A builder for parser tests: logs every call with its arguments and the
// position the parser set for it, and rebuilds expressions as fully
// parenthesised text so that precedence shows in one string.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "frontend/errors.h"
#include "frontend/parser.h"
#include "frontend/parser_builder.h"

namespace TRELVO::test {

// Gives the source spelling used in both the call log and the rebuilt expressions, so changing an
// entry changes the expected strings of the tests. A kind without an entry becomes "kind" plus its
// number, which keeps a failure readable.
inline std::string kindName(kind_t kind) {
    static const std::map<int, std::string> names = {
        {PLUS, "+"},   {MINUS, "-"},      {MULT, "*"},       {DIV, "/"},          {MOD, "%"},
        {BIT_AND, "&"}, {BIT_OR, "|"},    {BIT_XOR, "^"},    {BIT_LSHIFT, "<<"},  {BIT_RSHIFT, ">>"},
        {AND, "&&"},   {OR, "||"},        {MIN, "<?"},       {MAX, ">?"},         {RATE, "'"},
        {LT, "<"},     {LE, "<="},        {EQ, "=="},        {NEQ, "!="},         {GE, ">="},
        {GT, ">"},     {NOT, "!"},        {ASSIGN, "="},     {ASSPLUS, "+="},     {ASSMINUS, "-="},
        {ASSDIV, "/="}, {ASSMOD, "%="},   {ASSMULT, "*="},   {ASSAND, "&="},      {ASSOR, "|="},
        {ASSXOR, "^="}, {ASSLSHIFT, "<<="}, {ASSRSHIFT, ">>="}, {EF, "E<>"},       {EG, "E[]"},
        {AF, "A<>"},   {AG, "A[]"},       {LEADSTO, "-->"},
    };
    auto found = names.find(kind);
    return found != names.end() ? found->second : "kind" + std::to_string(kind);
}

// Both transcriptAt and describeErrors use this form, so call positions and error positions can be
// compared as text.
inline std::string describe(const position_t& p) {
    return std::to_string(p.first_line) + ":" + std::to_string(p.first_column) + "-" +
           std::to_string(p.last_line) + ":" + std::to_string(p.last_column);
}

// Most callbacks log first and then mirror their effect on a stack of expression texts: operands
// push, operators replace their operands with one combined text, and constructs that use up an
// expression pop it. Tests read the log through transcript and the stack through top.
class RecordingBuilder : public ParserBuilder {
public:
    std::vector<std::string> calls;       // "op(args)"
    // Grows in step with calls, one entry per logged call; transcriptAt relies on the equal
    // length.
    std::vector<position_t> positions;    // the position set before each call
    std::vector<std::string> expressions; // parenthesised expression stack
    // Starts with the built-in names and grows with each typedef. Nothing is removed when a scope
    // ends, so a type name stays known for the builder's whole life.
    std::set<std::string> types{"int", "bool", "chan", "clock", "void"};
    // Looked up only by exprId, exprCallBegin and process; names passed to other callbacks never
    // raise. Fill it before parsing.
    std::map<std::string, std::string> failing;  // text argument -> TypeException message
    // Borrowed, never deleted here. The collector made in parseWith lives only for that call.
    ErrorCollector* collector = nullptr;

    std::string transcript() const { return join(calls); }
    std::string transcriptAt() const {
        std::vector<std::string> items;
        for (size_t i = 0; i < calls.size(); ++i) {
            items.push_back(calls[i] + "@" + describe(positions[i]));
        }
        return join(items);
    }
    // Reads without popping. The marker "<empty>" tells a test that all expressions were used up.
    std::string top() const { return expressions.empty() ? "<empty>" : expressions.back(); }

    void setErrorCollector(ErrorCollector* errorCollector) override { collector = errorCollector; }
    void setPosition(const position_t& position) override { position_ = position; }
    bool isType(const char* name) override { return types.count(name) != 0; }

    // Range bounds are left on the stack: int[0,3] leaves 0 and 3 beneath whatever comes next.
    // Later calls take only from the top, so their text is unaffected, but after declarations
    // top() may show such a leftover.
    void typeName(int32_t prefix, const char* name, uint32_t range) override {
        log("typeName", prefix, name, range);
    }
    void typeStruct(int32_t prefix, uint32_t fields) override { log("typeStruct", prefix, fields); }
    void structField(const char* name, uint32_t dims) override { log("structField", name, dims); }
    void structFieldEnd() override { log("structFieldEnd"); }
    void declTypeDef(const char* name, uint32_t dims) override {
        log("declTypeDef", name, dims);
        // Must happen during the parse, since isType has to know the new name by the time the
        // following text uses it.
        types.insert(name);
    }
    void declTypeDefEnd() override { log("declTypeDefEnd"); }
    void declVar(const char* name, uint32_t dims, bool init) override {
        log("declVar", name, dims, init);
        // Only the initialiser is popped; array sizes stay below it, like range bounds in
        // typeName.
        if (init) pop(1);
    }
    void declVarEnd() override { log("declVarEnd"); }
    // Folds the last n values into one, so that declVar has a single initialiser to pop however
    // long the list was.
    void declInitialieserList(uint32_t n) override {
        log("declInitialieserList", n);
        push("{" + popJoined(n) + "}");
    }
    void declFieldInit(const char* name) override {
        log("declFieldInit", name);
        // A named field rewrites its value in place and an unnamed one leaves it as it is. For {1,
        // b: 2} the stack goes from 1, 2 to 1, b:2, and the list then becomes {1,b:2}. The name
        // must not be null.
        if (*name != '\0') push(std::string(name) + ":" + popOne());
    }
    void declProgress(bool guard) override {
        log("declProgress", guard);
        // With a guard there are two expressions, as in x : y, and without one just the measure.
        pop(guard ? 2 : 1);
    }
    void declParameter(const char* name, bool ref, uint32_t dims) override {
        log("declParameter", name, ref, dims);
    }
    void declParameterEnd() override { log("declParameterEnd"); }
    void declFuncBegin(const char* name, uint32_t n) override { log("declFuncBegin", name, n); }
    void declFuncEnd() override { log("declFuncEnd"); }
    void procBegin(const char* name, uint32_t n) override { log("procBegin", name, n); }
    void procEnd() override { log("procEnd"); }
    void procState(const char* name, bool inv) override {
        log("procState", name, inv);
        if (inv) pop(1);
    }
    void procStateCommit(const char* name) override { log("procStateCommit", name); }
    void procStateUrgent(const char* name) override { log("procStateUrgent", name); }
    void procStateInit(const char* name) override { log("procStateInit", name); }
    void procEdgeBegin(const char* s, const char* t) override { log("procEdgeBegin", s, t); }
    void procEdgeEnd(const char* s, const char* t) override { log("procEdgeEnd", s, t); }
    void procSelect(const char* name) override { log("procSelect", name); }
    // Popping inside the log call puts the complete guard into the transcript, so tests see its
    // grouping without looking at the stack. procSync, procUpdate and exprStatement do the same.
    void procGuard() override { log("procGuard", popOne()); }
    void procSync(sync_kind_t kind) override { log("procSync", popOne() + (kind ? "!" : "?")); }
    void procUpdate() override { log("procUpdate", popOne()); }
    void blockBegin() override { log("blockBegin"); }
    void blockEnd() override { log("blockEnd"); }
    void emptyStatement() override { log("emptyStatement"); }
    void forBegin() override { log("forBegin"); }
    // Removes the initialiser, condition and step that were pushed before forBegin. This works
    // because statements in the body have already taken their own expressions off the top.
    void forEnd() override { log("forEnd"); pop(3); }
    void iterationBegin(const char* name) override { log("iterationBegin", name); }
    void iterationEnd(const char* name) override { log("iterationEnd", name); }
    void whileBegin() override { log("whileBegin"); }
    void whileEnd() override { log("whileEnd"); pop(1); }
    void doWhileBegin() override { log("doWhileBegin"); }
    void doWhileEnd() override { log("doWhileEnd"); pop(1); }
    void ifBegin() override { log("ifBegin"); }
    void ifElse() override { log("ifElse"); }
    // The condition is popped here and not in ifBegin, because it is sent after ifBegin. There is
    // one condition with or without an else.
    void ifEnd(bool hasElse) override { log("ifEnd", hasElse); pop(1); }
    void breakStatement() override { log("breakStatement"); }
    void continueStatement() override { log("continueStatement"); }
    void switchStatement() override { log("switchStatement"); }
    void switchEnd() override { log("switchEnd"); }
    void caseBegin() override { log("caseBegin"); }
    void caseEnd() override { log("caseEnd"); }
    void defaultBegin() override { log("defaultBegin"); }
    void defaultEnd() override { log("defaultEnd"); }
    void exprStatement() override { log("exprStatement", popOne()); }
    void returnStatement(bool value) override {
        log("returnStatement", value);
        if (value) pop(1);
    }
    void exprFalse() override { log("exprFalse"); push("false"); }
    void exprTrue() override { log("exprTrue"); push("true"); }
    void exprId(const char* name) override {
        log("exprId", name);
        push(name);
        // Comes last, so a name set to fail is already logged and on the stack when the exception
        // leaves, and the surrounding expression still has its operand.
        fail(name);
    }
    void exprNar(int32_t n) override { log("exprNar", n); push(std::to_string(n)); }
    void exprCallBegin(const char* name) override {
        log("exprCallBegin", name);
        push(name);
        fail(name);
    }
    // The arguments lie above the function name, so they are popped first. For f(1, g(2)) the
    // inner call leaves g(2), and the outer one joins 1 and g(2) before it takes f, giving
    // f(1,g(2)).
    void exprCallEnd(uint32_t n) override {
        log("exprCallEnd", n);
        std::string args = popJoined(n);
        push(popOne() + "(" + args + ")");
    }
    // Leaves the stack alone: the argument stays there until exprCallEnd or instantiationEnd takes
    // all of them together.
    void exprArg(uint32_t i) override { log("exprArg", i); }
    void exprArray() override {
        log("exprArray");
        // The index is on top and needs its own statement: C++ does not fix the order in which the
        // operands of + are evaluated, so two pops in one expression could swap base and index.
        std::string index = popOne();
        push(popOne() + "[" + index + "]");
    }
    void exprPostIncrement() override { log("exprPostIncrement"); push("(" + popOne() + "++)"); }
    void exprPreIncrement() override { log("exprPreIncrement"); push("(++" + popOne() + ")"); }
    void exprPostDecrement() override { log("exprPostDecrement"); push("(" + popOne() + "--)"); }
    void exprPreDecrement() override { log("exprPreDecrement"); push("(--" + popOne() + ")"); }
    void exprAssignment(kind_t kind) override { log("exprAssignment", kindName(kind)); binary(kind); }
    void exprUnary(kind_t kind) override {
        log("exprUnary", kindName(kind));
        // The rate mark is written after its operand, while other unary operators go in front.
        if (kind == RATE) {
            push("(" + popOne() + "')");
        } else {
            push("(" + kindName(kind) + popOne() + ")");
        }
    }
    void exprBinary(kind_t kind) override { log("exprBinary", kindName(kind)); binary(kind); }
    void exprInlineIf() override {
        log("exprInlineIf");
        // Pops in reverse of the source order: else branch, then branch, condition. Declarators in
        // one declaration are evaluated from left to right, so the order is fixed.
        std::string c = popOne(), b = popOne(), a = popOne();
        push("(" + a + " ? " + b + " : " + c + ")");
    }
    // The negative value stands for a comma, which has no entry in kindName; binary checks for it.
    void exprComma() override { log("exprComma"); binary(kind_t(-1)); }
    void exprDot(const char* name) override { log("exprDot", name); push(popOne() + "." + name); }
    void exprDeadlock() override { log("exprDeadlock"); push("deadlock"); }
    void instantiationBegin(const char* n, const char* t) override { log("instantiationBegin", n, t); }
    void instantiationEnd(const char* n, const char* t, uint32_t args) override {
        log("instantiationEnd", n, t, args);
        pop(args);
    }
    void process(const char* name) override {
        log("process", name);
        // Raised after the log entry, as in exprId, but nothing is pushed because a process name
        // is no expression.
        fail(name);
    }
    void done() override { log("done"); }
    void quit() override { log("quit"); }
    void property(kind_t kind, int32_t line) override {
        log("property", kindName(kind), line);
        // Leads-to has an expression on each side; the other kinds have one.
        pop(kind == LEADSTO ? 2 : 1);
    }
    void beforeUpdate() override { log("beforeUpdate", popOne()); }
    void afterUpdate() override { log("afterUpdate", popOne()); }
    void priorityFirst(const char* name) override { log("priorityFirst", name); }
    void priorityEqual(const char* name) override { log("priorityEqual", name); }
    void priorityLess(const char* name) override { log("priorityLess", name); }

private:
    static std::string join(const std::vector<std::string>& items) {
        std::string text;
        for (const std::string& item : items) {
            text += (text.empty() ? "" : " ") + item;
        }
        return text;
    }
    // Without this overload a name would convert to bool ahead of std::string, and each one would
    // be logged as true. The separate integer overloads likewise keep numbers from being
    // ambiguous.
    static std::string str(const char* v) { return v; }
    static std::string str(const std::string& v) { return v; }
    static std::string str(bool v) { return v ? "true" : "false"; }
    static std::string str(int32_t v) { return std::to_string(v); }
    static std::string str(uint32_t v) { return std::to_string(v); }

    // The separator is empty for the first argument and a comma after that, and the fold runs from
    // left to right, so declVar with N, 0 and true gives declVar(N,0,true) and a call without
    // arguments gives op(). The current position is stored alongside.
    template <class... Args>
    void log(const char* op, const Args&... args) {
        std::string text = op;
        text += "(";
        std::string separator;
        ((text += separator + str(args), separator = ","), ...);
        calls.push_back(text + ")");
        positions.push_back(position_);
    }
    void fail(const char* name) {
        auto found = failing.find(name);
        if (found != failing.end()) throw TypeException(found->second);
    }
    void push(const std::string& text) { expressions.push_back(text); }
    // An empty stack gives a marker instead of undefined behaviour, so an operand that never
    // arrived shows up in the compared text.
    std::string popOne() {
        if (expressions.empty()) return "<empty>";
        std::string text = expressions.back();
        expressions.pop_back();
        return text;
    }
    void pop(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) popOne();
    }
    std::string popJoined(uint32_t n) {
        std::vector<std::string> items;
        // Inserting at the front restores source order, since the last argument is popped first.
        // With n at 0 the result is an empty string, as needed for h().
        for (uint32_t i = 0; i < n; ++i) items.insert(items.begin(), popOne());
        std::string text;
        for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
        return text;
    }
    void binary(kind_t kind) {
        // The right operand was pushed last and so comes off first; swapping these would turn a -
        // b into b - a.
        std::string b = popOne(), a = popOne();
        // A comma sticks to its left operand, giving (a, b), while other operators have a space on
        // both sides, as in (a + b).
        std::string op = int(kind) < 0 ? "," : " " + kindName(kind);
        push("(" + a + op + " " + b + ")");
    }

    // Stays in force until the next setPosition, so several calls in a row can carry the same
    // position.
    position_t position_;
};

// One parse with its outcome.
struct Outcome {
    int32_t result = 0;
    std::string transcript;
    std::vector<std::string> errors;  // "l:c-l:c message"
    std::string expression;           // the builder's top expression afterwards
};

// Keeps the collector's order, so tests can compare errors by index.
inline std::vector<std::string> describeErrors(const ErrorCollector& errors) {
    std::vector<std::string> texts;
    for (const error_t& e : errors.getErrors()) {
        texts.push_back(describe(e.position) + " " + e.message);
    }
    return texts;
}

// Takes the builder from the caller, who can fill failing or types beforehand and read
// transcriptAt afterwards. The builder is not reset, so a second parse with it adds to the same
// log and stack and still knows earlier typedefs.
inline Outcome parseWith(RecordingBuilder& builder, const std::string& text, bool newSyntax,
                         part_t part) {
    ErrorCollector errors;
    Outcome outcome;
    outcome.result = parseModelText(text.c_str(), &builder, &errors, newSyntax, part);
    outcome.transcript = builder.transcript();
    outcome.errors = describeErrors(errors);
    outcome.expression = builder.top();
    return outcome;
}

// Uses a new builder for each call, so type names and leftover expressions never carry over from
// one test row to the next.
inline Outcome parseNew(const std::string& text, part_t part = PART_MODEL) {
    RecordingBuilder builder;
    return parseWith(builder, text, true, part);
}

inline Outcome parseOld(const std::string& text, part_t part = PART_MODEL) {
    RecordingBuilder builder;
    return parseWith(builder, text, false, part);
}

// Takes no syntax flag or part. For E<> a the property call has already popped its operand, so
// expression reads "<empty>" and the transcript is the thing to compare.
inline Outcome parseProperty(const std::string& text) {
    RecordingBuilder builder;
    ErrorCollector errors;
    Outcome outcome;
    outcome.result = parsePropertyText(text.c_str(), &builder, &errors);
    outcome.transcript = builder.transcript();
    outcome.errors = describeErrors(errors);
    outcome.expression = builder.top();
    return outcome;
}

}  // namespace TRELVO::test
