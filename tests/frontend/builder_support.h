// Shared helpers of the builder tests: load texts and describe what was built
// (types, statements, errors) as short strings that tables can compare.
#pragma once

#include <string>

#include "frontend/errors.h"
#include "frontend/parser.h"
#include "frontend/statement.h"
#include "frontend/system.h"
#include "frontend/system_builder.h"
#include "frontend/text_model.h"

namespace TRELVO::buildertest {

// Declared ahead because it and describeFrame call each other: a record's description contains its
// fields, and a field may be a record again.
inline std::string describe(const type_t& type);

// Gives "name:type" entries in frame order with "; " between them, as in "a:int[0,3]; b:bool". An
// empty frame gives an empty string, so a function without parameters prints as "function()".
inline std::string describeFrame(const frame_t& frame) {
    std::string out;
    for (int32_t i = 0; i < frame.getSize(); ++i) {
        if (i > 0) out += "; ";
        out += frame[i].getName() + ":" + describe(frame[i].getType());
    }
    return out;
}

inline std::string describe(const type_t& type) {
    // Must come first: an empty type has no prefix or base to ask for.
    if (type.empty()) return "<none>";
    std::string out;
    // Prefixes print in the fixed order of these tests, whatever order they were set in, so a
    // constant reference to an int is always "const ref int". Nested types print their own
    // prefixes through the recursion.
    uint32_t prefix = type.getPrefix();
    if (prefix & PREFIX_CONSTANT) out += "const ";
    if (prefix & PREFIX_META) out += "meta ";
    if (prefix & PREFIX_URGENT) out += "urgent ";
    if (prefix & PREFIX_BROADCAST) out += "broadcast ";
    if (prefix & PREFIX_COMMITTED) out += "committed ";
    if (prefix & PREFIX_REFERENCE) out += "ref ";
    type_t base = type.getBase();
    if (base == INT) {
        out += "int";
        auto range = type.getRange();
        // An int may have no range and then prints as plain "int". Just the lower bound is tested;
        // the two bounds are taken to exist together.
        if (!range.first.empty()) {
            out += "[" + range.first.toString() + "," + range.second.toString() + "]";
        }
    } else if (base == BOOL) {
        out += "bool";
    } else if (base == CLOCK) {
        out += "clock";
    } else if (base == CHANNEL) {
        out += "chan";
    } else if (base == VOID_TYPE) {
        out += "void";
    } else if (base == UNKNOWN) {
        out += "unknown";
    } else if (base == LOCATION) {
        out += "location";
    } else if (base == ARRAY) {
        // The size is printed as the expression it was declared with, not evaluated: an array
        // sized by a constant N shows N. Nested arrays read from the outside in.
        out += "array " + type.getArraySize().toString() + " of " + describe(type.getSub());
    } else if (base == RECORD) {
        out += "struct{" + describeFrame(type.getFrame()) + "}";
    } else if (base == NTYPE) {
        out += "type " + describe(type.getSub());
    } else if (base == FUNCTION) {
        // A function type keeps its parameters in the frame and its return type as the subtype.
        out += "function(" + describeFrame(type.getFrame()) + ") " + describe(type.getSub());
    } else if (base == TEMPLATE) {
        out += "template(" + describeFrame(type.getFrame()) + ")";
    } else if (base == INSTANCE) {
        out += "instance";
    } else if (base == PROCESS) {
        out += "process";
    } else {
        // Reached by a base without a branch above. Different such bases look alike in expected
        // strings, so a test that must tell them apart needs a new branch.
        out += "other";
    }
    return out;
}

inline std::string describe(const position_t& p) {
    return std::to_string(p.first_line) + ":" + std::to_string(p.first_column) + "-" +
           std::to_string(p.last_line) + ":" + std::to_string(p.last_column);
}

// One line per error: "line:col-line:col message".
inline std::string errorList(const ErrorCollector& errors) {
    // Errors keep the collector's order and the newline goes between them, so no errors give an
    // empty string and the last line has no newline to expect.
    std::string out;
    for (const error_t& e : errors.getErrors()) {
        if (!out.empty()) out += "\n";
        out += describe(e.position) + " " + e.message;
    }
    return out;
}

// Tests for emptiness first, so that a missing part of a statement or edge can be printed and
// compared too.
inline std::string text(const expression_t& e) { return e.empty() ? "<none>" : e.toString(); }

// Statements as compact source-like text.
class StatementPrinter : public StatementVisitor {
public:
    // Holds the text of the statement visited last. Each visit replaces it, so it is complete only
    // once accept has returned.
    std::string out;

    static std::string print(Statement* statement) {
        if (!statement) return "<none>";
        StatementPrinter printer;
        statement->accept(printer);
        return printer.out;
    }
    int visitEmptyStatement(EmptyStatement*) override { return put(";"); }
    int visitExprStatement(ExprStatement* s) override { return put(text(s->expr) + ";"); }
    int visitForStatement(ForStatement* s) override {
        return put("for(" + text(s->init) + ";" + text(s->cond) + ";" + text(s->step) + ") " +
                   print(s->stat.get()));
    }
    // Prints the type of the loop's symbol as well, since that type is what the loop ranges over.
    int visitIterationStatement(IterationStatement* s) override {
        return put("for(" + s->symbol.getName() + ":" + describe(s->symbol.getType()) + ") " +
                   print(s->stat.get()));
    }
    int visitWhileStatement(WhileStatement* s) override {
        return put("while(" + text(s->cond) + ") " + print(s->stat.get()));
    }
    int visitDoWhileStatement(DoWhileStatement* s) override {
        return put("do " + print(s->stat.get()) + " while(" + text(s->cond) + ");");
    }
    int visitBlockStatement(BlockStatement* s) override { return put(block(*s)); }
    // A switch is itself a block whose statements are its cases, so block prints them; the case
    // and default visits work the same way.
    int visitSwitchStatement(SwitchStatement* s) override {
        return put("switch(" + text(s->cond) + ") " + block(*s));
    }
    int visitCaseStatement(CaseStatement* s) override {
        return put("case " + text(s->cond) + ": " + block(*s));
    }
    int visitDefaultStatement(DefaultStatement* s) override { return put("default: " + block(*s)); }
    int visitIfStatement(IfStatement* s) override {
        std::string r = "if(" + text(s->cond) + ") " + print(s->trueCase.get());
        if (s->falseCase) r += " else " + print(s->falseCase.get());
        return put(r);
    }
    int visitBreakStatement(BreakStatement*) override { return put("break;"); }
    int visitContinueStatement(ContinueStatement*) override { return put("continue;"); }
    int visitReturnStatement(ReturnStatement* s) override {
        return put(s->value.empty() ? "return;" : "return " + text(s->value) + ";");
    }

private:
    // Ends each visit: stores the text and supplies the int the visitor interface wants. That
    // value carries no meaning, as print ignores what accept returns.
    int put(const std::string& s) {
        out = s;
        return 0;
    }
    // Puts a space before each statement and before the closing brace, so an empty block is "{ }"
    // and one with a break is "{ break; }".
    static std::string block(BlockStatement& b) {
        std::string r = "{";
        for (auto& s : b) {
            // Appended piece by piece: " " + string trips GCC 12's -Wrestrict at -O3.
            r += ' ';
            r += print(s.get());
        }
        return r + " }";
    }
};

// A text parsed as global declarations with a system builder of its own.
struct Declarations {
    // The order of the members matters: they are initialised in this order, and the initialiser of
    // result already parses into system, errors and builder. Moving result up would use them
    // before they exist.
    TimedAutomataSystem system;
    ErrorCollector errors;
    SystemBuilder builder{system};
    int32_t result;

    // Parses during construction, so the object is ready to inspect. With another part, the result
    // has that part's meaning, such as the count for parameters.
    explicit Declarations(const std::string& text, bool newSyntax = true, part_t part = PART_DECLARATION)
        : result(parseModelText(text.c_str(), &builder, &errors, newSyntax, part)) {}

    // Whether the name was found is not reported, so ask for names that the text declares
    // globally.
    symbol_t global(const std::string& name) {
        symbol_t s;
        system.getGlobals().frame.resolve(name, s);
        return s;
    }
    // The cast is unchecked: the name must belong to a variable, as a function's or template's
    // data has another type. The same holds for function below.
    variable_t* variable(const std::string& name) {
        return static_cast<variable_t*>(global(name).getData());
    }
    function_t& function(const std::string& name) {
        return *static_cast<function_t*>(global(name).getData());
    }
};

// A whole model loaded the way the server loads a text.
struct Model {
    // Declared before result for the same reason as in Declarations: loading fills both while
    // result is being initialised.
    TimedAutomataSystem system;
    ErrorCollector errors;
    int32_t result;

    explicit Model(const std::string& text, bool newSyntax = true)
        : result(loadTextModel(text.c_str(), errors, system, newSyntax)) {}

    // Returns a reference into system, valid as long as the Model lives. An unknown name throws,
    // which ends the test with a message, since there would be nothing to refer to.
    template_t& templ(const std::string& name) {
        for (template_t& t : system.getTemplates())
            if (t.symbol.getName() == name) return t;
        throw std::runtime_error("no template " + name);
    }
};

}  // namespace TRELVO::buildertest
