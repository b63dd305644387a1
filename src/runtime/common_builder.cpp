// The model compiler: walks the global frame, instantiating every process as
// its symbol is met, and builds the runtime system with all its code in one
// Program.
#include "runtime/common_builder.h"

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/channels.h"
#include "runtime/deadlock_factory.h"
#include "runtime/expressions.h"
#include "runtime/tctl_expressions.h"
#include "runtime/variable_info.h"

using namespace TRELVO;

namespace {

// Select expansions beyond this are refused rather than exhausting memory.
constexpr int64_t MAX_SELECT_COMBINATIONS = 1 << 20;
constexpr int32_t STATIC_LIMIT = 0x3FFFFFFF;

// The empty test comes first, so getBase is not asked of a type that has none.
bool hasBase(const type_t& type, const type_t& base) { return !type.empty() && type.getBase() == base; }

bool isVariableType(const type_t& type) {
    return hasBase(type, INT) || hasBase(type, BOOL) || hasBase(type, ARRAY) || hasBase(type, CLOCK) ||
           hasBase(type, CHANNEL) || hasBase(type, RECORD);
}

// A name that does not fit is cut to 1023 characters and a terminator instead of overrunning the
// buffer.
std::string elementName(const std::string& node, int32_t index) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s[%i]", node.c_str(), int(index));
    return buffer;
}

std::string fieldName(const std::string& node, const std::string& field) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s.%s", node.c_str(), field.c_str());
    return buffer;
}

base::Ref<TCTLExpression> constantTrue() { return base::Ref<TCTLExpression>(new TCTLExpressionAdaptor(sharedConstant(1))); }

// Subtracts in unsigned arithmetic, where overflow wraps instead of being undefined: 5 gives -5,
// and INT32_MIN gives itself.
int32_t negated(int32_t v) { return int32_t(0u - uint32_t(v)); }

// Needed to read the numbers of channel constants at compile time.
class NoState final : public PublicState {
public:
    ~NoState() noexcept override = default;
    int32_t* getIntegers() override { return nullptr; }
    int32_t* getMetaVariables() override { return nullptr; }
    bool constrain(const int32_t*, int) override { return true; }
    void resetClock(int, int) override {}
    ControlState* getLocation(int) override { return nullptr; }
    GlobalState* getGlobalState() override { return nullptr; }
};

// Searches the whole expression tree for a clock assignment whose value can exceed 0. A plain
// reset `x = 0` has upper bound 0 and does not count, while `x = n` with n in 0..5 does. An
// assignment that passes this test still has its operands searched, since they may hold further
// assignments.
bool assignsClock(const expression_t& e, const Interpreter& interpreter) {
    if (e.empty()) return false;
    if (e.getKind() == ASSIGN && hasBase(e[0].getType(), CLOCK)) {
        try {
            if (interpreter.rangeOf(e[1]).upper > 0) return true;
        } catch (const UndefinedRangeException&) {
            return true;  // nothing is known about the value
        }
    }
    for (uint32_t i = 0; i < e.getSize(); ++i)
        if (assignsClock(e[i], interpreter)) return true;
    return false;
}

// Runs `compile` for the label at `path` holding `e`, so that a failure of
// the model is reported there.
template <class Compile>
auto placed(const std::string& path, const expression_t& e, Compile&& compile) {
    try {
        return compile();
    } catch (const PlacedCompileError&) {
        // An error that already has a place keeps it. The handlers below attach this label's path
        // and the position of `e` to failures that have none.
        throw;
    } catch (const UndefinedRangeException&) {
        throw PlacedCompileError("The range of a value here does not fit into 32 bits", path, e.getPosition());
    } catch (const InterpreterException&) {
        throw PlacedCompileError("A constant here cannot be evaluated", path, e.getPosition());
    } catch (const base::RecoverableError& error) {
        throw PlacedCompileError(error.what(), path, e.getPosition());
    }
}

// For the second transition of the first template and kind "guard" this gives
// /nta/template[1]/transition[2]/label[@kind="guard"].
std::string labelPath(const std::string& element, const char* kind) {
    return element + "/label[@kind=\"" + kind + "\"]";
}

}  // namespace

// Keeps the conjuncts typed GUARD or INVARIANT and drops the rest: `n > 3 && x <= 5` with an
// integer n and a clock x leaves `x <= 5`. Only AND is taken apart; any other operator is kept or
// dropped whole by its own type. An empty result means that there is no clock constraint.
expression_t clockPart(const expression_t& guard) {
    if (guard.empty()) return guard;
    if (guard.getKind() == AND) {
        expression_t left = clockPart(guard[0]);
        expression_t right = clockPart(guard[1]);
        if (left.empty()) return right;
        if (right.empty()) return left;
        // One GUARD side makes the whole conjunction a GUARD; it is an INVARIANT only when neither
        // side is a GUARD.
        const bool isGuard = hasBase(left.getType(), GUARD) || hasBase(right.getType(), GUARD);
        return expression_t::makeBinary(guard.getPosition(), AND, left, right, isGuard ? GUARD : INVARIANT);
    }
    return hasBase(guard.getType(), INVARIANT) || hasBase(guard.getType(), GUARD) ? guard : expression_t();
}

// Replaces each identifier found in `values` by a constant at the same position. Operands are
// handled first and a node is rebuilt only if one of them changed, so untouched parts are returned
// as they are and the model's own expression is not modified. compileEdge receives such copies,
// one set per combination of select values.
expression_t substitute(const expression_t& e, const std::map<symbol_t, int32_t>& values) {
    if (e.empty()) return e;
    if (e.getKind() == IDENTIFIER) {
        auto found = values.find(e.getSymbol());
        return found == values.end() ? e : expression_t::makeConstant(e.getPosition(), found->second);
    }
    std::vector<expression_t> operands;
    bool changed = false;
    for (uint32_t i = 0; i < e.getSize(); ++i) {
        operands.push_back(substitute(e[i], values));
        changed = changed || operands.back() != e[i];
    }
    if (!changed) return e;
    const position_t at = e.getPosition();
    const kind_t kind = e.getKind();
    switch (kind) {
        // These kinds can have any number of operands, so they must be handled before the choice
        // by operand count below.
        case LIST: case FUNCALL:
            return expression_t::makeNary(at, kind, operands, e.getType());
        // DOT and SYNC carry a value besides their operands, the field index or the direction,
        // which the general makers below would lose.
        case DOT:
            return expression_t::makeDot(at, operands[0], e.getValue(), e.getType());
        case SYNC: {
            expression_t copy = expression_t::makeSync(at, operands[0], e.getValue());
            // makeSync takes no type, so the type is copied separately.
            copy.setType(e.getType());
            return copy;
        }
        default:
            break;
    }
    switch (operands.size()) {
        case 1: return expression_t::makeUnary(at, kind, operands[0], e.getType());
        case 2: return expression_t::makeBinary(at, kind, operands[0], operands[1], e.getType());
        case 3: return expression_t::makeTernary(at, kind, operands[0], operands[1], operands[2], e.getType());
        // Leaves have no operand that could change and returned above, so this is reached only
        // with more than three operands.
        default: throw Bug("Cannot copy an expression of kind %d", int(kind));
    }
}

CommonBuilder::CommonBuilder(TimedAutomataSystem& model)
    : model_(model), variables_(new VariableTable) {
    variables_->addConstant(nullptr, symbol_t(), 0);
}

// Compiles the model in one walk over the global frame: each process symbol met there leads to
// compileProcess, which compiles its template's frame and edges into the same Program. The
// variable and channel tables are process-wide and cleared first, so the records of an earlier
// build are gone. The initialiser follows the walk because it looks up the variables the walk
// created. translate can be used once system_ is set.
base::Ref<System> CommonBuilder::build() {
    VariableInfo::resetAll();
    ChannelTable::clearChannels();

    // Counts per process, not per template: a template with 10 locations and 3 instances adds 30,
    // as each instance registers its own. The sum is 64 bits wide and clamped to INT32_MAX when
    // handed to System.
    int64_t locations = 0;
    for (const process_t& process : model_.getProcesses())
        if (process.templateRef) locations += int64_t(process.templateRef->states.size());
    system_ = new System(int32_t(model_.getProcesses().size()),
                         int32_t(std::min<int64_t>(locations, INT32_MAX)));
    program_ = new Program(variables_);

    const Interpreter interpreter(model_);
    Compiler compiler(program_, variables_, interpreter, getRoot());
    // The global frame has no argument mapping, no name prefix and no process. The null process is
    // what makes compileFrame reject a location found here.
    Context context{interpreter, compiler, ExpressionAnalyser(interpreter, *variables_, getRoot()), nullptr,
                    "", nullptr, ""};
    compileFrame(model_.getGlobals().frame, getRoot(), context);

    system_->setInitialiser(makeInitialiser());
    if (!model_.getBeforeUpdate().empty()) system_->appendBeforeUpdate(compiler.makeProgram(model_.getBeforeUpdate()));
    if (!model_.getAfterUpdate().empty()) system_->appendAfterUpdate(compiler.makeProgram(model_.getAfterUpdate()));
    return system_;
}

// Handles the symbols in frame order, choosing by base type, and is used for both the global frame
// and each process's template frame. `parent` is the node that receives the variables. This pass
// only creates nodes and code; initial values are left to initialiseFrame.
void CommonBuilder::compileFrame(const frame_t& frame, Variable* parent, Context& context) {
    for (int32_t i = 0; i < frame.getSize(); ++i) {
        const symbol_t symbol = frame[i];
        const type_t type = symbol.getType();
        if (hasBase(type, PROCESS)) {
            // The symbol's data is an untyped pointer; the base type tested above decides what it
            // is cast to.
            auto* process = static_cast<process_t*>(symbol.getData());
            if (process == nullptr || process->templateRef == nullptr) throw CompileError("Invalid process %s", symbol.getName().c_str());
            compileProcess(*process, parent);
        } else if (hasBase(type, LOCATION)) {
            auto* location = static_cast<location_t*>(symbol.getData());
            if (location == nullptr || context.process == nullptr) throw CompileError("Invalid location %s", symbol.getName().c_str());
            compileLocation(*location, parent, context);
        } else if (hasBase(type, FUNCTION)) {
            const function_t* function = functionOf(symbol);
            if (function == nullptr) throw CompileError("Invalid function %s", symbol.getName().c_str());
            context.compiler.compileFunction(*function);
        } else if (isVariableType(type)) {
            // Without a mapping the iterator is a default one that must not be compared, so each
            // later test checks `mapping` first.
            auto bound = context.mapping ? context.mapping->find(symbol) : Mapping::const_iterator();
            if (context.mapping && bound != context.mapping->end() && type.hasPrefix(PREFIX_REFERENCE)) {
                // The argument was written where the process is instantiated, so it is resolved in
                // the scope enclosing the process and not among the process's own names.
                Variable* target = resolveReference(bound->second, parent->getParent(), context.interpreter);
                // An argument that names no variable is evaluated now and put into a fresh
                // constant, so that the parameter still has a node to refer to.
                if (target == nullptr)
                    target = variables_->addConstant(nullptr, symbol_t(), context.interpreter.evaluate(bound->second));
                // The parameter's node holds the id of its target, not the target's value.
                variables_->addConstant(parent, symbol, target->getId());
            } else {
                // Value parameters come here too and get storage of their own; initialiseFrame
                // copies in the argument. The prefix makes variable n of process P appear as
                // "P.n".
                allocateVariable(parent, type, context.prefix + symbol.getName(), symbol, context.interpreter);
            }
        } else {
            // Symbols of other types still get a node, with value 0.
            variables_->addConstant(parent, symbol, 0);
        }
    }
}

// Builds the node or subtree for one variable. Arrays and records become a static node with one
// child per element or field, added in index order, which resolveReference relies on when it picks
// a child by number. An array a of size 2 gives the node a with children a[0] and a[1], and only
// such leaves get a clock, a channel number or an integer slot.
Variable* CommonBuilder::allocateVariable(Variable* parent, const type_t& type, const std::string& name,
                                          const symbol_t& symbol, const Interpreter& interpreter) {
    if (hasBase(type, ARRAY)) {
        Variable* node = variables_->addStatic(parent, symbol, name, -STATIC_LIMIT, STATIC_LIMIT);
        const int32_t size = checkedArraySize(type, interpreter, variables_->size(), name);
        for (int32_t i = 0; i < size; ++i)
            allocateVariable(node, type.getSub(), elementName(name, i), symbol_t(), interpreter);
        return node;
    }
    if (hasBase(type, RECORD)) {
        Variable* node = variables_->addStatic(parent, symbol, name, -STATIC_LIMIT, STATIC_LIMIT);
        const frame_t fields = type.getFrame();
        for (int32_t i = 0; i < fields.getSize(); ++i)
            allocateVariable(node, fields[i].getType(), fieldName(name, fields[i].getName()), fields[i], interpreter);
        return node;
    }
    if (hasBase(type, CLOCK)) return variables_->addClockVariable(parent, symbol, ClockInfo::addClock(name));
    if (hasBase(type, CHANNEL)) {
        // A channel is a constant holding its number in the table. compileEdge reads that number
        // back at compile time.
        const int32_t number = ChannelTable::addChannel(type.hasPrefix(PREFIX_URGENT),
                                                        type.hasPrefix(PREFIX_BROADCAST), name, 0);
        return variables_->addConstant(parent, symbol, number);
    }
    if (hasBase(type, INT) || hasBase(type, BOOL)) {
        // Constants get a static node and no entry in the integer or meta tables; initialiseFrame
        // still emits code for their value.
        if (type.hasPrefix(PREFIX_CONSTANT)) return variables_->addStatic(parent, symbol, name, -STATIC_LIMIT, STATIC_LIMIT);
        range_t range(0, 1);
        if (hasBase(type, INT)) {
            range = interpreter.evaluateRange(type.getRange());
            // An empty range is closed at its lower end: bounds 5 and 3 become 5..5.
            range.upper = std::max(range.lower, range.upper);
        }
        if (type.hasPrefix(PREFIX_META))
            return variables_->addMeta(parent, symbol, VariableInfo::meta().add(name, range.lower, range.upper, 0));
        return variables_->addRegular(parent, symbol, VariableInfo::integers().add(name, range.lower, range.upper, 0));
    }
    throw CompileError("Invalid variable type");
}

// Follows an argument down the variable tree to the node it denotes, evaluating indices at compile
// time. For `a[1]` it finds a from `scope` and takes child 1. Null means that the argument does
// not denote a variable, for instance a literal or a sum, and compileFrame then treats it as a
// value.
Variable* CommonBuilder::resolveReference(const expression_t& argument, Variable* scope,
                                          const Interpreter& interpreter) {
    if (argument.empty()) return nullptr;
    // Passes a null node through and answers null for an index outside the children, so nested
    // accesses need no checks of their own.
    auto child = [](Variable* node, int64_t index) -> Variable* {
        if (node == nullptr || index < 0 || size_t(index) >= node->getChildren().size()) return nullptr;
        return node->getChildren()[size_t(index)];
    };
    switch (argument.getKind()) {
        case IDENTIFIER:
            return Compiler::find(scope, argument.getSymbol());
        case INDEX:
            return child(resolveReference(argument[0], scope, interpreter), interpreter.evaluate(argument[1]));
        case DOT:
            return child(resolveReference(argument[0], scope, interpreter), argument.getValue());
        // The condition is decided now, and only the chosen branch is resolved.
        case INLINEIF:
            return resolveReference(interpreter.evaluate(argument[0]) != 0 ? argument[1] : argument[2], scope,
                                    interpreter);
        // The value of a comma expression is its right operand; the left one is ignored here.
        case COMMA:
            return resolveReference(argument[1], scope, interpreter);
        default:
            return nullptr;
    }
}

// Compiles one instance of a template. The template frame comes first because it creates the
// locations that the edges and the initial location refer to. The interpreter is built for this
// process, so its arguments take part in evaluating sizes, ranges and constants.
void CommonBuilder::compileProcess(process_t& process, Variable* parent) {
    Variable* variable = variables_->addConstant(parent, process.symbol, process.nr);
    // initialiseFrame looks the process up here to find its scope again.
    processVariables_[&process] = variable;
    const Interpreter interpreter(model_, process);
    Compiler compiler(program_, variables_, interpreter, variable);
    template_t& templ = *process.templateRef;
    base::Ref<Process> compiled(new Process(process.nr, process.symbol.getName()));
    Context context{interpreter, compiler, ExpressionAnalyser(interpreter, *variables_, variable),
                    &process.argumentMap, process.symbol.getName() + ".", compiled.get(),
                    "/nta/template[" + std::to_string(templ.nr + 1) + "]"};
    compileFrame(templ.frame, variable, context);

    const auto& locations = compiled->getLocations();
    // Maps a model location to this instance's own ControlState by its index. Usable only after
    // compileFrame has filled the location list; a null or unknown location is an error of the
    // model.
    auto locationOf = [&](const location_t* location) -> ControlState* {
        if (location == nullptr || location->locationIndex < 0 || size_t(location->locationIndex) >= locations.size())
            throw CompileError("Invalid location in %s", process.symbol.getName().c_str());
        return locations[size_t(location->locationIndex)];
    };

    auto edgePath = [&](const edge_t& edge) {
        return context.templatePath + "/transition[" + std::to_string(edge.nr + 1) + "]";
    };
    // Each edge is compiled once per combination of its select values, with the values written
    // into its labels as constants. Bindings over 0..2 and 0..1 give 3 * 2 = 6 compiled edges; an
    // edge without select gives one.
    for (edge_t& edge : templ.edges) {
        const frame_t select = edge.select;
        const int32_t n = select.empty() ? 0 : select.getSize();
        std::vector<range_t> ranges;
        std::map<symbol_t, int32_t> values;
        int64_t combinations = 1;
        for (int32_t j = 0; j < n; ++j) {
            ranges.push_back(interpreter.rangeOfType(select[j].getType()));
            // All counters start at their lower bounds, which is the first combination.
            values[select[j]] = ranges.back().lower;
            combinations *= std::max<int64_t>(1, int64_t(ranges.back().upper) - ranges.back().lower + 1);
            // Tested after each factor, so the product cannot overflow: it is at most 2^20 before
            // a multiplication by at most 2^32.
            if (combinations > MAX_SELECT_COMBINATIONS)
                throw PlacedCompileError(base::formatMessage("Too many combinations of select values in %s",
                                                             process.symbol.getName().c_str()),
                                         labelPath(edgePath(edge), "select"), position_t());
        }
        while (true) {
            base::Ref<Edge> compiledEdge =
                n == 0 ? compileEdge(edge.guard, edge.sync, edge.assign, edgePath(edge), context)
                       : compileEdge(substitute(edge.guard, values), substitute(edge.sync, values),
                                     substitute(edge.assign, values), edgePath(edge), context);
            // All expansions of one model edge share its number.
            compiledEdge->edgeNr = edge.nr;
            compiledEdge->processIndex = process.nr;
            compiledEdge->source = locationOf(edge.src);
            compiledEdge->target = locationOf(edge.dst);
            compiled->addEdge(compiledEdge);
            // Mixed radix, the first binding fastest.
            int32_t j = 0;
            // With ranges 0..2 and 0..1 the values run (0,0), (1,0), (2,0), (0,1), (1,1), (2,1). A
            // counter at its upper bound returns to the lower one and carries to the next binding.
            // When all have wrapped, or there are none, j reaches n and the expansion ends.
            for (; j < n; ++j) {
                int32_t& counter = values[select[j]];
                if (counter < ranges[size_t(j)].upper) {
                    ++counter;
                    break;
                }
                counter = ranges[size_t(j)].lower;
            }
            if (j == n) break;
        }
    }

    const location_t* initial = templ.init.empty() ? nullptr : static_cast<location_t*>(templ.init.getData());
    compiled->setInitial(locationOf(initial));
    system_->setProcess(process.nr, compiled);
}

// Registers the location with the system, compiles its invariant, and adds it both as a variable
// in the process's scope and to the process itself, where locationOf finds it.
void CommonBuilder::compileLocation(location_t& location, Variable* parent, Context& context) {
    const type_t type = location.symbol.getType();
    ControlState* state = system_->registerLocation(context.process->getIndex(), location.locationIndex,
                                                    location.symbol.getName(), type.hasPrefix(PREFIX_COMMITTED),
                                                    type.hasPrefix(PREFIX_URGENT));
    // The System was created with the number of locations counted in build.
    if (state == nullptr) throw Bug("More locations than counted");
    if (location.invariant.empty()) {
        // A missing invariant becomes the constant true, so the field always holds an expression.
        state->invariant = constantTrue();
    } else {
        const std::string path = labelPath(
            context.templatePath + "/location[" + std::to_string(location.locationIndex + 1) + "]", "invariant");
        state->invariant = placed(path, location.invariant, [&] { return makeClockObject(location.invariant, context); });
        state->invariantText = location.invariant.toString(true);
    }
    variables_->addLocation(parent, location.symbol, context.process->getIndex(), state);
    context.process->addLocation(state);
}

// Compiles the three labels of one edge. The guard yields two results: its clock constraints as a
// TCTLExpression and the complete guard as an ordinary expression. The texts are taken from the
// expressions passed in, so select values appear in them as numbers.
base::Ref<Edge> CommonBuilder::compileEdge(const expression_t& guard, const expression_t& sync,
                                           const expression_t& update, const std::string& path, Context& context) {
    base::Ref<Edge> edge(new Edge);
    const std::string guardPath = labelPath(path, "guard");
    const expression_t clocks = clockPart(guard);
    // A guard without clock constraints does not restrict the clocks, hence the constant true.
    edge->clockGuard = clocks.empty() ? constantTrue()
                                      : placed(guardPath, guard, [&] { return makeClockObject(clocks, context); });
    if (!guard.empty()) {
        edge->guard = placed(guardPath, guard, [&] { return context.compiler.makeExpression(guard); });
        edge->guardText = guard.toString(true);
    }
    if (!update.empty()) {
        edge->update = placed(labelPath(path, "assignment"), update,
                              [&] { return context.compiler.makeProgram(update); });
        edge->assignText = update.toString(true);
        std::set<Variable*> written;
        context.analyser.collectWritten(update, written);
        // Of all the variables the update may write, only the clocks are kept.
        edge->resetClocks = VariableTable::collectClocks(written);
    }
    if (sync.empty()) {
        // Channel numbers start at 1, so 0 cannot be mistaken for a send or a receive.
        edge->sync = sharedConstant(0);
        edge->syncText = "tau";
    } else {
        std::set<Variable*> channels;
        // The channel may be an array element whose index is known only at run time, as in `c[i]`,
        // so every channel it could be is collected.
        context.analyser.collectPossibleIndex(sync[0], channels);
        NoState none;
        const bool sends = sync.getValue() == SYNC_SEND;
        for (Variable* channel : channels) {
            const int32_t number = channel->getValue(none);
            // The sign tells the direction: sending on channel 3 stores 3, receiving on it stores
            // -3.
            edge->channelValues.insert(sends ? number : -number);
        }
        edge->sync = placed(labelPath(path, "synchronisation"), sync, [&] { return context.compiler.makeProgram(sync); });
        edge->syncText = sync.toString(true);
    }
    return edge;
}

// Turns an invariant, a clock guard or a property into a tree of TCTLExpression objects, recursing
// through the logical operators down to makeConstraint.
base::Ref<TCTLExpression> CommonBuilder::makeClockObject(const expression_t& e, Context& context) {
    const type_t type = e.getType();
    // Expressions of these types are wrapped as ordinary ones. This must come before the switch,
    // or a comparison of integers would be taken for a clock constraint.
    if (hasBase(type, INT) || hasBase(type, BOOL) || hasBase(type, LOCATION))
        return base::Ref<TCTLExpression>(new TCTLExpressionAdaptor(context.compiler.makeExpression(e)));
    switch (e.getKind()) {
        case NOT:
            // No NOT node is kept; the operand's object supplies its own negation.
            return makeClockObject(e[0], context)->negate();
        case LT: case LE: case EQ: case NEQ: case GE: case GT:
            return makeConstraint(e, context);
        case AND: {
            // Both operands emit into the same Program. Holding one in a local fixes the order,
            // which C++ leaves open between function arguments; here the right operand is compiled
            // first, in OR the left.
            base::Ref<TCTLExpression> right = makeClockObject(e[1], context);
            return conjunction(makeClockObject(e[0], context), right);
        }
        case OR: {
            base::Ref<TCTLExpression> left = makeClockObject(e[0], context);
            return base::Ref<TCTLExpression>(new OrExpr(left, makeClockObject(e[1], context)));
        }
        case DEADLOCK: {
            DeadlockFactory factory = deadlockFactory();
            if (factory == nullptr) throw Bug("No deadlock expression factory is installed");
            // The factory receives the system even while build is still filling it.
            return factory(system_);
        }
        default:
            throw CompileError("Operation %d not supported.", int(e.getKind()));
    }
}

namespace {
// Null until setDeadlockFactory is called; a deadlock expression compiled before that throws Bug.
// The setting is shared by all builders.
DeadlockFactory installedDeadlockFactory = nullptr;
}  // namespace

void setDeadlockFactory(DeadlockFactory factory) { installedDeadlockFactory = factory; }

DeadlockFactory deadlockFactory() { return installedDeadlockFactory; }

// Brings a clock comparison into the form first - second < bound, or <= when not strict.
// splitSides sorts the terms of both sides into a positive clock x, a negative clock y and the
// remainder c; the comparisons then differ only in which clock comes first, the sign of the bound
// and strictness. `x > 3` becomes 0 - x < -3.
base::Ref<TCTLExpression> CommonBuilder::makeConstraint(const expression_t& e, Context& context) {
    Compiler::Sides sides;
    Compiler::splitSides(sides, e[0], true);
    Compiler::splitSides(sides, e[1], false);

    auto clock = [&](const expression_t& term, std::set<int32_t>& clocks) -> base::Ref<Expression> {
        // A missing clock is represented by the constant 0 and leaves its clock set empty.
        if (term.empty()) return sharedConstant(0);
        std::set<Variable*> possible;
        context.analyser.collectPossibleIndex(term, possible);
        // With a clock array and a variable index the term may be any of several clocks, so the
        // constraint records them all.
        clocks = VariableTable::collectClocks(possible);
        return context.compiler.makeExpression(term);
    };
    std::set<int32_t> xClocks, yClocks;
    base::Ref<Expression> x = clock(sides.x, xClocks);
    base::Ref<Expression> y = clock(sides.y, yClocks);
    base::Ref<Expression> bound = sharedConstant(0);
    range_t range(0, 0);
    if (!sides.c.empty()) {
        bound = context.compiler.makeExpression(sides.c);
        try {
            // The range is kept beside the bound's code. If it cannot be represented, compilation
            // stops here and names the constraint.
            range = context.interpreter.rangeOf(sides.c);
        } catch (const UndefinedRangeException&) {
            throw CompileError("The bound of clock constraint %s may exceed 32 bits", e.toString(true).c_str());
        }
    }
    base::Ref<Expression> negatedBound(new Product(base::Ref<Expression>(new Constant(-1)), bound));

    auto make = [](base::Ref<Expression> i, base::Ref<Expression> j, base::Ref<Expression> b, bool strict,
                   const std::set<int32_t>& iClocks, const std::set<int32_t>& jClocks,
                   std::pair<int32_t, int32_t> boundRange) {
        ClockConstraint constraint;
        constraint.first = std::move(i);
        constraint.second = std::move(j);
        constraint.bound = std::move(b);
        constraint.strict = strict;
        constraint.firstClocks = iClocks;
        constraint.secondClocks = jClocks;
        constraint.boundRange = boundRange;
        return base::Ref<TCTLExpression>(new ClockExpr(std::move(constraint)));
    };
    const std::pair<int32_t, int32_t> up{range.lower, range.upper};
    // Negating a range swaps its ends: 2..5 becomes -5..-2.
    const std::pair<int32_t, int32_t> down{negated(range.upper), negated(range.lower)};
    const int32_t kind = e.getKind();
    switch (kind) {
        case LT: case LE:
            return make(x, y, bound, kind == LT, xClocks, yClocks, up);
        case GE: case GT:
            // x - y >= c is the same as y - x <= -c, so the clocks change places and the bound
            // changes sign.
            return make(y, x, negatedBound, kind == GT, yClocks, xClocks, down);
        case EQ:
            // Equality is both non-strict directions at once: `x == 3` becomes x - 0 <= 3 and 0 -
            // x <= -3.
            return conjunction(make(x, y, bound, false, xClocks, yClocks, up),
                               make(y, x, negatedBound, false, yClocks, xClocks, down));
        case NEQ:
            // Inequality means strictly below or strictly above, so either strict direction
            // suffices.
            return base::Ref<TCTLExpression>(new OrExpr(make(x, y, bound, true, xClocks, yClocks, up),
                                                        make(y, x, negatedBound, true, yClocks, xClocks, down)));
        default:
            throw CompileError("Cannot normalise constraint of this kind");
    }
}

// Emits the code that sets initial values, in declaration order, descending into each process
// where its symbol stands. It repeats the walk of compileFrame and needs the nodes made there.
// `mapping` holds the process's arguments and is null for the global frame.
void CommonBuilder::initialiseFrame(const frame_t& frame, Variable* scope, Compiler& compiler,
                                    const Mapping* mapping) {
    for (int32_t i = 0; i < frame.getSize(); ++i) {
        const symbol_t symbol = frame[i];
        const type_t declared = symbol.getType();
        // Arrays are peeled down to their element type to decide whether there is anything to set:
        // an array of clocks is skipped, an array of integers is not.
        type_t type = declared;
        while (hasBase(type, ARRAY)) type = type.getSub();
        if (hasBase(type, PROCESS)) {
            auto* process = static_cast<process_t*>(symbol.getData());
            const Interpreter interpreter(model_, *process);
            // The process's code is compiled in its own scope; `at` throws if compileProcess has
            // not recorded it.
            Compiler local(program_, variables_, interpreter, processVariables_.at(process));
            initialiseFrame(process->templateRef->frame, local.getScope(), local, &process->argumentMap);
            continue;
        }
        if (!hasBase(type, INT) && !hasBase(type, BOOL) && !hasBase(type, RECORD)) continue;
        Variable* variable = nullptr;
        for (Variable* child : scope->getChildren())
            if (child->getSymbol() == symbol) variable = child;
        if (variable == nullptr) throw Bug("No variable for %s", symbol.getName().c_str());
        auto bound = mapping ? mapping->find(symbol) : Mapping::const_iterator();
        if (mapping && bound != mapping->end()) {
            // A reference parameter already holds the id of its target, set in compileFrame.
            if (declared.hasPrefix(PREFIX_REFERENCE)) continue;
            compiler.setLine(bound->second.getPosition().first_line);
            // A value parameter starts with its argument, which takes precedence over any
            // initialiser in the declaration.
            compiler.initialise(variable, bound->second);
            continue;
        }
        auto* declaration = static_cast<variable_t*>(symbol.getData());
        if (declaration != nullptr && !declaration->expr.empty()) {
            compiler.setLine(declaration->expr.getPosition().first_line);
            compiler.initialise(variable, declaration->expr);
        } else {
            // The declared type is passed, not the peeled one, so that an array is covered as a
            // whole.
            compiler.initialiseDefault(variable, declared);
        }
    }
}

// Generates the initialisation program behind the code already in the Program and wraps its start
// address as an expression.
base::Ref<Expression> CommonBuilder::makeInitialiser() {
    const int32_t start = program_->label();
    const Interpreter interpreter(model_);
    Compiler compiler(program_, variables_, interpreter, getRoot());
    initialiseFrame(model_.getGlobals().frame, getRoot(), compiler, nullptr);
    // The program is run as an expression, so it ends by pushing a result; the 0 itself carries no
    // information.
    program_->emit(0, Op::Push, 0);
    program_->emit(0, Op::Halt);
    compiler.checkStack(start, false);
    return base::Ref<Expression>(new ProgramExpression(program_, start));
}

// Compiles a property against the finished model. Its code is appended to the Program that the
// model already uses, and names are looked up from the root scope, as there is no process here.
base::Ref<TCTLExpression> CommonBuilder::translate(const expression_t& expression) {
    if (!system_) throw Bug("Translating a property before the model was built");
    const Interpreter interpreter(model_);
    Compiler compiler(program_, variables_, interpreter, getRoot());
    Context context{interpreter, compiler, ExpressionAnalyser(interpreter, *variables_, getRoot()), nullptr,
                    "", nullptr, ""};
    return makeClockObject(expression, context);
}

// Tells whether an edge of some process can set a clock to a value above 0. Edges are examined per
// process, not per template, because the range of an assigned value can depend on the process's
// arguments.
bool CommonBuilder::assignsClocks() {
    for (process_t& process : model_.getProcesses()) {
        if (process.templateRef == nullptr) continue;
        const Interpreter interpreter(model_, process);
        for (const edge_t& edge : process.templateRef->edges)
            if (assignsClock(edge.assign, interpreter)) return true;
    }
    return false;
}
