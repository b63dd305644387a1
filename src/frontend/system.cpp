// Building the model's entity lists and walking them.
#include "frontend/system.h"

#include <vector>

#include "frontend/statement.h"

namespace TRELVO {

void change_set_t::include(const change_set_t& callee) {
    if (&callee != this) included.insert(&callee);
}

template <class Visit>
void change_set_t::walk(Visit visit) const {
    if (included.empty()) {
        visit(*this);
        return;
    }
    // Iterative: calls may nest as deep as functions are declared.
    std::set<const change_set_t*> seen{this};
    std::vector<const change_set_t*> pending{this};
    while (!pending.empty()) {
        const change_set_t* set = pending.back();
        pending.pop_back();
        if (!visit(*set)) return;
        for (const change_set_t* callee : set->included)
            if (seen.insert(callee).second) pending.push_back(callee);
    }
}

bool change_set_t::meets(const std::set<symbol_t>& symbols) const {
    auto intersects = [](const std::set<symbol_t>& small, const std::set<symbol_t>& large) {
        for (const symbol_t& s : small)
            if (large.count(s)) return true;
        return false;
    };
    bool found = false;
    walk([&](const change_set_t& set) {
        found = set.own.size() <= symbols.size() ? intersects(set.own, symbols) : intersects(symbols, set.own);
        return !found;
    });
    return found;
}

std::set<symbol_t> change_set_t::all() const {
    std::set<symbol_t> members;
    walk([&](const change_set_t& set) {
        members.insert(set.own.begin(), set.own.end());
        return true;
    });
    return members;
}

bool change_set_t::empty() const {
    bool none = true;
    walk([&](const change_set_t& set) {
        none = set.own.empty();
        return none;
    });
    return none;
}

void change_set_t::clear() {
    own.clear();
    included.clear();
}

function_t::function_t() = default;
function_t::function_t(function_t&&) noexcept = default;
function_t& function_t::operator=(function_t&&) noexcept = default;
function_t::~function_t() = default;

namespace {
template <class T>
T* entityOf(const symbol_t& symbol, const type_t& base) {
    if (symbol.empty() || symbol.getType().getBase() != base) return nullptr;
    return static_cast<T*>(symbol.getData());
}
}  // namespace

function_t* functionOf(const symbol_t& symbol) { return entityOf<function_t>(symbol, FUNCTION); }
template_t* templateOf(const symbol_t& symbol) { return entityOf<template_t>(symbol, TEMPLATE); }
instance_t* instanceOf(const symbol_t& symbol) { return entityOf<instance_t>(symbol, INSTANCE); }

location_t& template_t::addLocation(const std::string& name, expression_t invariant) {
    bool duplicate = frame.getIndexOf(name) != -1;
    location_t& location = states.emplace_back();
    location.locationIndex = static_cast<int32_t>(states.size() - 1);
    location.invariant = std::move(invariant);
    location.symbol = frame.addSymbol(name, LOCATION, &location);
    if (duplicate) throw TypeException("Duplicate definition of %s", name.c_str());
    return location;
}

edge_t& template_t::addEdge(location_t* src, location_t* dst) {
    edge_t& edge = edges.emplace_back();
    edge.nr = static_cast<int32_t>(edges.size() - 1);
    edge.src = src;
    edge.dst = dst;
    edge.select = frame_t::createFrame();
    return edge;
}

TimedAutomataSystem::TimedAutomataSystem() {
    global.frame = frame_t::createFrame();
    global.frame.addSymbol("bool", type_t::createTypeName(BOOL));
    global.frame.addSymbol("int", type_t::createTypeName(INT));
    global.frame.addSymbol("chan", type_t::createTypeName(CHANNEL));
    global.frame.addSymbol("clock", type_t::createTypeName(CLOCK));
    global.frame.addSymbol("void", type_t::createTypeName(VOID_TYPE));
    addVariable(&global, CLOCK, "t(0)", expression_t());
}

TimedAutomataSystem::~TimedAutomataSystem() = default;

template_t& TimedAutomataSystem::addTemplate(const std::string& name, frame_t parameters) {
    template_t& templ = templates.emplace_back();
    templ.nr = static_cast<int32_t>(templates.size() - 1);
    templ.parameters = parameters;
    templ.symbol = global.frame.addSymbol(name, type_t::createTemplate(parameters), &templ);
    templ.frame = frame_t::createFrame(global.frame);
    for (int32_t i = 0; i < parameters.getSize(); ++i) templ.frame.addSymbol(parameters[i]);
    return templ;
}

variable_t* TimedAutomataSystem::addVariable(declarations_t* declarations, type_t type,
                                             const std::string& name, expression_t initialiser) {
    bool duplicate = declarations->frame.getIndexOf(name) != -1;
    variable_t& variable = declarations->variables.emplace_back();
    variable.expr = std::move(initialiser);
    variable.symbol = declarations->frame.addSymbol(name, std::move(type), &variable);
    if (duplicate) throw TypeException("Duplicate definition of identifier %s", name.c_str());
    return &variable;
}

bool TimedAutomataSystem::addFunction(declarations_t* declarations, type_t type,
                                      const std::string& name, function_t*& function) {
    bool isNew = declarations->frame.getIndexOf(name) == -1;
    function = &declarations->functions.emplace_back();
    function->symbol = declarations->frame.addSymbol(name, std::move(type), function);
    return isNew;
}

bool TimedAutomataSystem::addFunction(declarations_t* declarations, type_t type,
                                      const std::string& name) {
    function_t* ignored;
    return addFunction(declarations, std::move(type), name, ignored);
}

instance_t& TimedAutomataSystem::addInstance(const std::string& name, template_t* templ) {
    bool duplicate = global.frame.getIndexOf(name) != -1;
    instance_t& instance = instances.emplace_back();
    instance.templateRef = templ;
    instance.symbol = global.frame.addSymbol(
        name, type_t::createInstance(templ ? templ->parameters : frame_t::createFrame()),
        &instance);
    if (duplicate) throw TypeException("Duplicate definition of identifier %s", name.c_str());
    return instance;
}

process_t& TimedAutomataSystem::addProcess(const symbol_t& symbol) {
    const std::string& name = symbol.getName();
    process_t process;
    if (instance_t* instance = instanceOf(symbol)) {
        static_cast<instance_t&>(process) = *instance;
    } else if (template_t* templ = templateOf(symbol)) {
        if (templ->parameters.getSize() > 0)
            throw TypeException("Invalid use of parameterised template: %s", name.c_str());
        process.templateRef = templ;
    } else {
        throw TypeException("Not a template: %s", name.c_str());
    }
    if (!process.templateRef) throw TypeException("Not a template: %s", name.c_str());

    // The process type lists the template's symbols in a frame of its own: the
    // template frame's parent is the global frame, which holds this symbol, and
    // referring to it would make a cycle of counted references.
    frame_t members = frame_t::createFrame();
    const frame_t& local = process.templateRef->frame;
    for (int32_t i = 0; i < local.getSize(); ++i) members.addSymbol(local[i]);

    process.nr = static_cast<int32_t>(processes.size());
    process_t& added = processes.emplace_back(std::move(process));
    added.symbol = global.frame.addSymbol(name, type_t::createProcess(members), &added);
    return added;
}

void TimedAutomataSystem::addProgress(declarations_t* declarations, expression_t guard,
                                      expression_t measure) {
    declarations->progress.push_back(progress_t{std::move(guard), std::move(measure)});
}

void TimedAutomataSystem::visitDeclarations(declarations_t& d, SystemVisitor& visitor) {
    for (variable_t& v : d.variables) visitor.visitVariable(v);
    for (function_t& f : d.functions) visitor.visitFunction(f);
}

void TimedAutomataSystem::accept(SystemVisitor& visitor) {
    visitor.visitSystemBefore(*this);
    visitDeclarations(global, visitor);
    for (template_t& t : templates) {
        if (!visitor.visitTemplateBefore(t)) continue;
        visitDeclarations(t, visitor);
        for (location_t& l : t.states) visitor.visitLocation(l);
        for (edge_t& e : t.edges) visitor.visitEdge(e);
        visitor.visitTemplateAfter(t);
    }
    for (instance_t& i : instances) visitor.visitInstance(i);
    for (process_t& p : processes) visitor.visitProcess(p);
    visitor.visitSystemAfter(*this);
}

}  // namespace TRELVO
