// The system builder. Error recovery in the parser can skip the end of any
// construct, so every pop is guarded (an empty stack yields a placeholder) and
// every scope remembers where to return to.
#include "frontend/system_builder.h"

#include <algorithm>

namespace TRELVO {

namespace {

constexpr int32_t defaultLower = -32767;
constexpr int32_t defaultUpper = 32767;

type_t elementBase(type_t type) {
    while (type.getBase() == ARRAY) type = type.getSub();
    return type.getBase();
}

bool hasRange(const type_t& type) { return !type.getRange().first.empty(); }

}  // namespace

SystemBuilder::SystemBuilder(TimedAutomataSystem& system)
    : ExpressionBuilder(system), parameters(frame_t::createFrame()) {}

SystemBuilder::~SystemBuilder() = default;

void SystemBuilder::setErrorCollector(ErrorCollector* errorCollector) {
    ExpressionBuilder::setErrorCollector(errorCollector);
    // Nothing a parse leaves on the stacks is meant for a later parse (the
    // invariant the XML reader hands to procState is taken before the next
    // one starts), so leftovers of a broken text are dropped here.
    fragments.clear();
    types.clear();
    leaveFunction();
}

// ---- stacks and helpers

type_t SystemBuilder::popType() {
    if (types.empty()) return UNKNOWN;
    type_t type = std::move(types.back().type);
    types.pop_back();
    return type;
}

type_t SystemBuilder::topType() const { return types.empty() ? UNKNOWN : types.back().type; }

void SystemBuilder::popFragments(uint32_t count) {
    for (uint32_t i = 0; i < count && !fragments.empty(); ++i) fragments.pop_back();
}

declarations_t* SystemBuilder::declarations() {
    return templ ? static_cast<declarations_t*>(templ) : &system.getGlobals();
}

type_t SystemBuilder::applyPrefix(type_t type, int32_t prefixCode) {
    if (prefixCode == PREFIX_CODE_NONE) return type;
    type_t base = type.getBase();
    uint32_t flags = PREFIX_NONE;
    if (base == INT || base == BOOL || base == ARRAY || base == RECORD) {
        if (prefixCode == PREFIX_CODE_CONST) flags = PREFIX_CONSTANT;
        if (prefixCode == PREFIX_CODE_META) flags = PREFIX_META;
    } else if (base == CHANNEL) {
        if (prefixCode == PREFIX_CODE_URGENT) flags = PREFIX_URGENT;
        if (prefixCode == PREFIX_CODE_BROADCAST) flags = PREFIX_BROADCAST;
        if (prefixCode == PREFIX_CODE_URGENT_BROADCAST) flags = PREFIX_URGENT | PREFIX_BROADCAST;
    }
    if (flags == PREFIX_NONE) {
        report("Invalid prefix");
        return type;
    }
    return type.setPrefix(true, flags);
}

type_t SystemBuilder::applyDimensions(type_t type, uint32_t dimensions) {
    uint32_t depth = dimensions > 0 ? typeDepth(type) : 0;
    bool refused = false;
    for (uint32_t i = 0; i < dimensions; ++i) {
        expression_t size = pop();
        if (depth >= maxDepth) {
            // The sizes are still taken so that nothing is left for later.
            if (!refused) report("Type is nested too deeply");
            refused = true;
            continue;
        }
        uint32_t carried = type.getPrefix() & (PREFIX_CONSTANT | PREFIX_META);
        type = type_t::createArray(type, size);
        if (carried != 0) type = type.setPrefix(true, carried);
        ++depth;
    }
    return type;
}

uint32_t SystemBuilder::typeDepth(type_t type) {
    uint32_t arrays = 0;
    while (type.getBase() == ARRAY) {
        ++arrays;
        type = type.getSub();
    }
    if (type.getBase() != RECORD || type.getFrame().getSize() == 0) return arrays + 1;
    frame_t fields = type.getFrame();
    auto known = recordDepths.find(fields[0]);
    if (known != recordDepths.end()) return arrays + known->second;
    // Only records not made by typeStruct get here; their fields' records were.
    uint32_t deepest = 0;
    for (int32_t i = 0; i < fields.getSize(); ++i)
        deepest = std::max(deepest, typeDepth(fields[i].getType()));
    recordDepths.emplace(fields[0], deepest + 1);
    return arrays + deepest + 1;
}

type_t SystemBuilder::defaultRange(const type_t& type) const {
    type_t ranged = type_t::createInteger(expression_t::makeConstant(position, defaultLower),
                                          expression_t::makeConstant(position, defaultUpper));
    if (type.hasPrefix(PREFIX_META)) ranged = ranged.setPrefix(true, PREFIX_META);
    return ranged;
}

// ---- types

void SystemBuilder::typeName(int32_t prefix, const char* name, uint32_t rangeCount) {
    symbol_t symbol;
    if (!frame.resolve(name, symbol) || symbol.getType().getBase() != NTYPE) {
        popFragments(rangeCount);
        pushType(VOID_TYPE);
        throw TypeException("Identifier is undeclared or not a type name");
    }
    type_t type = symbol.getType().getSub();
    if (rangeCount > 0) {
        if (type.getBase() == INT && rangeCount == 2) {
            expression_t upper = pop();
            expression_t lower = pop();
            type = type_t::createInteger(lower, upper);
        } else {
            report("Invalid number of arguments for this type.");
            popFragments(rangeCount);
        }
    }
    pushType(applyPrefix(type, prefix));
}

void SystemBuilder::structField(const char* name, uint32_t dimensions) {
    if (types.empty()) pushType(UNKNOWN);
    type_t declared = types.back().type;
    if (declared.hasPrefix(PREFIX_CONSTANT)) {
        // Keep one entry per field name so that typeStruct's count stays right.
        popFragments(dimensions);
        types.back() = TypeEntry{declared, name, true, true};
        pushType(declared);
        throw TypeException("Constant fields not allowed in struct");
    }
    type_t field = declared;
    if (field.getBase() == INT && !hasRange(field)) field = defaultRange(field);
    field = applyDimensions(field, dimensions);
    types.back() = TypeEntry{field, name, true, false};
    pushType(declared);
    type_t base = elementBase(field);
    if (base != BOOL && base != INT && base != RECORD) {
        throw TypeException("Invalid type in structure");
    }
}

void SystemBuilder::structFieldEnd() { popType(); }

void SystemBuilder::typeStruct(int32_t prefix, uint32_t fieldCount) {
    // Only field entries belong to this record: never take what lies below them.
    size_t available = 0;
    while (available < fieldCount && available < types.size() &&
           types[types.size() - 1 - available].isField) {
        ++available;
    }
    frame_t fields = frame_t::createFrame();
    uint32_t deepest = 0;
    for (size_t i = types.size() - available; i < types.size(); ++i) {
        if (types[i].dropped) continue;
        type_t field = types[i].type;
        uint32_t depth = typeDepth(field);
        // A field at the limit was already refused its deeper dimensions.
        if (depth > maxDepth) {
            report("Type is nested too deeply");
            field = UNKNOWN;
            depth = 1;
        }
        deepest = std::max(deepest, depth);
        fields.addSymbol(types[i].field, field);
    }
    types.resize(types.size() - available);
    if (fields.getSize() > 0) recordDepths.emplace(fields[0], deepest + 1);
    pushType(applyPrefix(type_t::createRecord(fields), prefix));
}

void SystemBuilder::declTypeDef(const char* name, uint32_t dimensions) {
    type_t type = applyDimensions(topType(), dimensions);
    frame.addSymbol(name, type_t::createTypeName(type));
}

void SystemBuilder::declTypeDefEnd() { popType(); }

// ---- variables and parameters

void SystemBuilder::declVar(const char* name, uint32_t dimensions, bool hasInitialiser) {
    expression_t initialiser = hasInitialiser ? pop() : expression_t();
    type_t type = topType();
    if (type.getBase() == INT) {
        bool constant = type.hasPrefix(PREFIX_CONSTANT);
        if (!constant && !hasRange(type)) {
            type = defaultRange(type);
        } else if (constant && hasRange(type)) {
            report("%s", constantRangeMessage);
            type = INT.setPrefix(true, PREFIX_CONSTANT);
        }
    }
    type = applyDimensions(type, dimensions);

    type_t base = elementBase(type);
    if (base == CLOCK) {
        if (function) report("Clock declarations are not allowed inside functions");
        if (hasInitialiser) report("Clocks cannot have initialisers");
    } else if (base == RECORD || base == INT || base == BOOL) {
        if (type.hasPrefix(PREFIX_CONSTANT) && !hasInitialiser) {
            report("Constants must have an initialiser");
        }
    } else {
        if (base != CHANNEL) report("Cannot declare variable of this type");
        if (hasInitialiser) report("Channels cannot have initialisers");
    }

    if (!function) {
        system.addVariable(declarations(), type, name, initialiser);
        return;
    }
    bool duplicate = frame.getIndexOf(name) != -1;
    variable_t& variable = function->variables.emplace_back();
    variable.expr = initialiser;
    variable.symbol = frame.addSymbol(name, type, &variable);
    if (duplicate) throw TypeException("Duplicate definition of identifier %s", name);
}

void SystemBuilder::declVarEnd() { popType(); }

void SystemBuilder::declFieldInit(const char* name) {
    if (fragments.empty()) return;
    expression_t& element = fragments.back();
    frame_t tag = frame_t::createFrame();
    tag.addSymbol(name, element.getType());
    element.setType(type_t::createRecord(tag));
}

void SystemBuilder::declInitialieserList(uint32_t elementCount) {
    std::vector<expression_t> elements(elementCount);
    for (uint32_t i = elementCount; i-- > 0;) elements[i] = pop();
    frame_t fields = frame_t::createFrame();
    for (expression_t& element : elements) {
        type_t tagged = element.getType();
        std::string field;
        type_t own = tagged;
        if (tagged.getBase() == RECORD && tagged.getFrame().getSize() == 1) {
            field = tagged.getFrame()[0].getName();
            own = tagged.getFrame()[0].getType();
        }
        element.setType(own);
        fields.addSymbol(field, own);
    }
    push(expression_t::makeNary(position, LIST, elements, type_t::createRecord(fields)));
}

void SystemBuilder::declParameter(const char* name, bool isReference, uint32_t dimensions) {
    type_t type = topType();
    bool isArray = type.getBase() == ARRAY || dimensions > 0;
    bool reference = isReference || isArray;
    if (isArray && isReference) report("declaration of array of references");
    if (!reference && type.getBase() == INT && !type.hasPrefix(PREFIX_CONSTANT) &&
        !hasRange(type)) {
        type = defaultRange(type);
    }
    type = applyDimensions(type, dimensions);
    if (reference) type = type.setPrefix(true, PREFIX_REFERENCE);
    parameters.addSymbol(name, type);
    type_t base = elementBase(type);
    if (!reference && (base == CHANNEL || base == CLOCK)) {
        throw TypeException("Value parameters of this type are not allowed");
    }
}

void SystemBuilder::declParameterEnd() { popType(); }

// ---- functions

void SystemBuilder::declFuncBegin(const char* name, uint32_t) {
    leaveFunction();
    type_t returnType = popType();
    function_t* added = nullptr;
    if (!system.addFunction(declarations(), type_t::createFunction(returnType, parameters), name,
                            added)) {
        report("Duplicate definition");
    }
    frame_t local = frame_t::createFrame(frame);
    for (int32_t i = 0; i < parameters.getSize(); ++i) local.addSymbol(parameters[i]);
    functionParent = frame;
    frame = local;
    parameters = frame_t::createFrame();
    added->body = std::make_unique<BlockStatement>(local);
    body = added->body.get();
    function = added;
}

void SystemBuilder::declFuncEnd() { leaveFunction(); }

void SystemBuilder::leaveFunction() {
    if (!function) return;
    blocks.clear();
    body = nullptr;
    function = nullptr;
    frame = functionParent;
    functionParent = frame_t();
}

void SystemBuilder::exprCallBegin(const char* name) {
    ExpressionBuilder::exprCallBegin(name);
    if (function && fragment(0).getSymbol() == function->symbol) {
        throw TypeException("recursion is not allowed");
    }
}

// ---- templates, locations, edges

void SystemBuilder::procBegin(const char* name, uint32_t) {
    if (templ) leaveTemplate();
    leaveFunction();
    if (frame.getIndexOf(name) != -1) report("Identifier defined multiple times");
    template_t& added = system.addTemplate(name, parameters);
    templ = &added;
    edge = nullptr;
    frame = added.frame;
    parameters = frame_t::createFrame();
}

void SystemBuilder::procEnd() { leaveTemplate(); }

void SystemBuilder::leaveTemplate() {
    leaveFunction();
    leaveEdge();
    templ = nullptr;
    edge = nullptr;
    frame = system.getGlobals().frame;
}

void SystemBuilder::procState(const char* name, bool hasInvariant) {
    // The XML reader announces an invariant for any label of a location; when
    // none was parsed the location has none (a placeholder 0 would be "false").
    expression_t invariant = hasInvariant && !fragments.empty() ? pop() : expression_t();
    if (templ) templ->addLocation(name, invariant);
}

namespace {
bool resolveLocation(const frame_t& frame, const char* name, symbol_t& symbol) {
    return frame.resolve(name, symbol) && symbol.getType().getBase() == LOCATION &&
           symbol.getData() != nullptr;
}
}  // namespace

void SystemBuilder::procStateCommit(const char* name) {
    symbol_t symbol;
    if (!resolveLocation(frame, name, symbol)) {
        report("Location expected here");
        return;
    }
    if (symbol.getType().hasPrefix(PREFIX_URGENT)) {
        report("States cannot be committed and urgent at the same time.");
        return;
    }
    symbol.setType(symbol.getType().setPrefix(true, PREFIX_COMMITTED));
}

void SystemBuilder::procStateUrgent(const char* name) {
    symbol_t symbol;
    if (!resolveLocation(frame, name, symbol)) {
        report("Location expected here");
        return;
    }
    if (symbol.getType().hasPrefix(PREFIX_COMMITTED)) {
        report("States cannot be committed and urgent at the same time.");
        return;
    }
    symbol.setType(symbol.getType().setPrefix(true, PREFIX_URGENT));
}

void SystemBuilder::procStateInit(const char* name) {
    symbol_t symbol;
    if (!resolveLocation(frame, name, symbol)) throw TypeException("Location expected here");
    if (templ) templ->init = symbol;
}

void SystemBuilder::procEdgeBegin(const char* source, const char* target) {
    leaveEdge();
    edge = nullptr;
    // The select frame exists even for an edge that cannot be added, so that
    // its bindings still resolve in its labels.
    edgeParent = frame;
    selectFrame = frame_t::createFrame(frame);
    frame = selectFrame;
    edgeOpen = true;

    symbol_t from;
    symbol_t to;
    if (!resolveLocation(frame, source, from)) throw TypeException("No such location (source)");
    if (!resolveLocation(frame, target, to)) throw TypeException("No such location (destination)");
    if (!templ) return;
    edge_t& added = templ->addEdge(static_cast<location_t*>(from.getData()),
                                   static_cast<location_t*>(to.getData()));
    added.select = selectFrame;
    added.guard = expression_t::makeConstant(position, 1);
    added.assign = expression_t::makeConstant(position, 1);
    edge = &added;
}

void SystemBuilder::procEdgeEnd(const char*, const char*) { leaveEdge(); }

void SystemBuilder::leaveEdge() {
    if (!edgeOpen) return;
    frame = edgeParent;
    edgeParent = frame_t();
    selectFrame = frame_t();
    edgeOpen = false;
}

void SystemBuilder::procSelect(const char* name) {
    type_t type = popType();
    if (type.getBase() != INT) throw TypeException("Integer type expected here");
    if (!hasRange(type)) throw TypeException("Range must be specified");
    if (edgeOpen) selectFrame.addSymbol(name, type);
}

void SystemBuilder::procGuard() {
    expression_t guard = pop();
    if (edge) edge->guard = guard;
}

void SystemBuilder::procSync(sync_kind_t kind) {
    expression_t channel = pop();
    if (edge) edge->sync = expression_t::makeSync(position, channel, kind);
}

void SystemBuilder::procUpdate() {
    expression_t update = pop();
    if (edge) edge->assign = update;
}

// ---- statements

BlockStatement* SystemBuilder::innermostBlock() {
    return blocks.empty() ? body : blocks.back().get();
}

void SystemBuilder::addStatement(std::unique_ptr<Statement> statement) {
    if (BlockStatement* block = innermostBlock()) block->push_stat(std::move(statement));
}

std::unique_ptr<Statement> SystemBuilder::takeLastStatement() {
    BlockStatement* block = innermostBlock();
    std::unique_ptr<Statement> last = block ? block->pop_stat() : nullptr;
    if (!last) last = std::make_unique<EmptyStatement>();
    return last;
}

void SystemBuilder::beginNestedBlock(std::unique_ptr<BlockStatement> block) {
    frame = block->getFrame();
    blocks.push_back(std::move(block));
}

void SystemBuilder::endNestedBlock() {
    if (blocks.empty()) return;
    std::unique_ptr<BlockStatement> block = std::move(blocks.back());
    blocks.pop_back();
    frame_t inner = block->getFrame();
    if (inner.hasParent()) frame = inner.getParent();
    addStatement(std::move(block));
}

void SystemBuilder::blockBegin() {
    beginNestedBlock(std::make_unique<BlockStatement>(frame_t::createFrame(frame)));
}

void SystemBuilder::blockEnd() { endNestedBlock(); }

void SystemBuilder::emptyStatement() { addStatement(std::make_unique<EmptyStatement>()); }

void SystemBuilder::exprStatement() { addStatement(std::make_unique<ExprStatement>(pop())); }

void SystemBuilder::returnStatement(bool hasValue) {
    addStatement(std::make_unique<ReturnStatement>(hasValue ? pop() : expression_t()));
}

void SystemBuilder::forBegin() {}

void SystemBuilder::forEnd() {
    std::unique_ptr<Statement> loopBody = takeLastStatement();
    expression_t step = pop();
    expression_t condition = pop();
    expression_t init = pop();
    addStatement(std::make_unique<ForStatement>(init, condition, step, std::move(loopBody)));
}

void SystemBuilder::whileBegin() {}

void SystemBuilder::whileEnd() {
    std::unique_ptr<Statement> loopBody = takeLastStatement();
    addStatement(std::make_unique<WhileStatement>(pop(), std::move(loopBody)));
}

void SystemBuilder::doWhileBegin() {}

void SystemBuilder::doWhileEnd() {
    std::unique_ptr<Statement> loopBody = takeLastStatement();
    addStatement(std::make_unique<DoWhileStatement>(std::move(loopBody), pop()));
}

void SystemBuilder::ifBegin() {}
void SystemBuilder::ifElse() {}

void SystemBuilder::ifEnd(bool hasElse) {
    std::unique_ptr<Statement> falseCase = hasElse ? takeLastStatement() : nullptr;
    std::unique_ptr<Statement> trueCase = takeLastStatement();
    addStatement(std::make_unique<IfStatement>(pop(), std::move(trueCase), std::move(falseCase)));
}

namespace {
// An iteration statement still waiting for its body.
IterationStatement* openIteration(Statement* statement) {
    auto* iteration = dynamic_cast<IterationStatement*>(statement);
    return iteration && !iteration->stat ? iteration : nullptr;
}
}  // namespace

void SystemBuilder::iterationBegin(const char* name) {
    frame = frame_t::createFrame(frame);
    declVar(name, 0, false);
    declVarEnd();
    symbol_t symbol;
    if (frame.getIndexOf(name) == -1 || !frame.resolve(name, symbol)) {
        throw Bug("SystemBuilder::iterationEnd(const char *): Could not resolve symbol!");
    }
    addStatement(std::make_unique<IterationStatement>(frame, symbol, nullptr));
    type_t type = symbol.getType();
    if (type.getBase() != INT || !hasRange(type)) {
        throw TypeException("Iterator is limited to integer types with a specified range.");
    }
}

void SystemBuilder::iterationEnd(const char*) {
    BlockStatement* block = innermostBlock();
    if (!block) return;
    std::unique_ptr<Statement> loopBody;
    if (!openIteration(block->back())) loopBody = block->pop_stat();
    IterationStatement* iteration = openIteration(block->back());
    if (!iteration) {
        if (loopBody) block->push_stat(std::move(loopBody));
        return;
    }
    iteration->stat = loopBody ? std::move(loopBody) : std::make_unique<EmptyStatement>();
    if (iteration->frame.hasParent()) frame = iteration->frame.getParent();
}

void SystemBuilder::breakStatement() { addStatement(std::make_unique<BreakStatement>()); }
void SystemBuilder::continueStatement() { addStatement(std::make_unique<ContinueStatement>()); }

void SystemBuilder::switchStatement() {
    expression_t condition = pop();
    beginNestedBlock(std::make_unique<SwitchStatement>(frame_t::createFrame(frame), condition));
}

void SystemBuilder::switchEnd() { endNestedBlock(); }

void SystemBuilder::caseBegin() {
    expression_t condition = pop();
    beginNestedBlock(std::make_unique<CaseStatement>(frame_t::createFrame(frame), condition));
}

void SystemBuilder::caseEnd() { endNestedBlock(); }

void SystemBuilder::defaultBegin() {
    beginNestedBlock(std::make_unique<DefaultStatement>(frame_t::createFrame(frame)));
}

void SystemBuilder::defaultEnd() { endNestedBlock(); }

// ---- instantiation, system line and the rest

void SystemBuilder::instantiationBegin(const char*, const char*) {}

void SystemBuilder::instantiationEnd(const char* name, const char* templateName,
                                     uint32_t argumentCount) {
    symbol_t symbol;
    if (!frame.resolve(templateName, symbol)) {
        popFragments(argumentCount);
        throw TypeException("Unknown identifier");
    }
    template_t* instantiated = templateOf(symbol);
    if (!instantiated) {
        popFragments(argumentCount);
        throw TypeException("Not a template: %s", templateName);
    }
    uint32_t formals = static_cast<uint32_t>(instantiated->parameters.getSize());
    uint32_t count = argumentCount;
    if (count < formals) {
        report("Too few arguments");
    } else if (count > formals) {
        report("Too many arguments");
        popFragments(count - formals);
        count = formals;
    }
    instance_t* instance = nullptr;
    try {
        instance = &system.addInstance(name, instantiated);
    } catch (const TypeException& e) {
        popFragments(count);
        report("%s", e.what());
        return;
    }
    for (uint32_t i = count; i-- > 0;) {
        instance->argumentMap[instantiated->parameters[static_cast<int32_t>(i)]] = pop();
    }
}

void SystemBuilder::process(const char* name) {
    symbol_t symbol;
    if (!frame.resolve(name, symbol)) throw TypeException("No such template: %s", name);
    system.addProcess(symbol);
}

void SystemBuilder::declProgress(bool hasGuard) {
    expression_t measure = pop();
    expression_t guard = hasGuard ? pop() : expression_t();
    system.addProgress(declarations(), guard, measure);
}

void SystemBuilder::beforeUpdate() { system.setBeforeUpdate(pop()); }
void SystemBuilder::afterUpdate() { system.setAfterUpdate(pop()); }

void SystemBuilder::priorityFirst(const char*) { throw TypeException("Priority syntax disabled"); }
void SystemBuilder::priorityEqual(const char*) { throw TypeException("Priority syntax disabled"); }
void SystemBuilder::priorityLess(const char*) { throw TypeException("Priority syntax disabled"); }

void SystemBuilder::done() {
    if (templ) leaveTemplate();
    leaveFunction();
}

}  // namespace TRELVO
