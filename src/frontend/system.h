// The parsed model: declarations, templates with their locations and edges,
// instances, processes, and the visitor that walks them in a fixed order.
// Entities live in lists at stable addresses; symbols point at them through
// their user data.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "frontend/expression.h"

namespace TRELVO {

class BlockStatement;
class TimedAutomataSystem;

struct variable_t {
    symbol_t symbol;
    expression_t expr;  // initialiser, empty when none
};

struct location_t {
    symbol_t symbol;
    expression_t invariant;
    int32_t locationIndex = 0;
};

struct edge_t {
    int32_t nr = 0;
    location_t* src = nullptr;
    location_t* dst = nullptr;
    frame_t select;
    expression_t guard;
    expression_t assign;
    expression_t sync;
};

// What a function may modify: the symbols its body changes itself and,
// shared rather than copied, everything the functions it calls may change (a
// chain of n functions each calling the previous one would otherwise hold n^2
// symbols). The included sets are those of functions of the same system.
class change_set_t {
public:
    void insert(const symbol_t& symbol) { own.insert(symbol); }
    // Everything `callee` may change, also what is added to it later.
    void include(const change_set_t& callee);
    // Whether some member is in `symbols`.
    bool meets(const std::set<symbol_t>& symbols) const;
    // Every member, those of the included sets too.
    std::set<symbol_t> all() const;
    bool empty() const;
    void clear();

private:
    // Visits this set and every set it includes, each once.
    template <class Visit>
    void walk(Visit visit) const;

    std::set<symbol_t> own;
    std::set<const change_set_t*> included;
};

struct function_t {
    symbol_t symbol;
    change_set_t changes;
    std::list<variable_t> variables;
    std::unique_ptr<BlockStatement> body;

    function_t();
    function_t(function_t&&) noexcept;
    function_t& operator=(function_t&&) noexcept;
    ~function_t();
};

struct progress_t {
    expression_t guard;  // empty when none
    expression_t measure;
};

struct declarations_t {
    frame_t frame;
    std::list<variable_t> variables;
    std::list<function_t> functions;
    std::list<progress_t> progress;
};

struct template_t : declarations_t {
    symbol_t symbol;
    int32_t nr = 0;
    frame_t parameters;
    symbol_t init;  // initial location, empty until set
    std::list<location_t> states;
    std::list<edge_t> edges;

    // Adds a location; a name already defined in the template's frame throws
    // TypeException after the location was added.
    location_t& addLocation(const std::string& name, expression_t invariant);
    edge_t& addEdge(location_t* src, location_t* dst);
};

struct instance_t {
    symbol_t symbol;
    template_t* templateRef = nullptr;
    std::map<symbol_t, expression_t> argumentMap;
};

struct process_t : instance_t {
    int32_t nr = 0;
};

// The entity a symbol stands for, or null when its type base is not the expected one.
function_t* functionOf(const symbol_t& symbol);
template_t* templateOf(const symbol_t& symbol);
instance_t* instanceOf(const symbol_t& symbol);

class SystemVisitor {
public:
    virtual ~SystemVisitor() = default;
    virtual void visitSystemBefore(TimedAutomataSystem&) {}
    virtual void visitSystemAfter(TimedAutomataSystem&) {}
    virtual void visitVariable(variable_t&) {}
    virtual bool visitTemplateBefore(template_t&) { return true; }
    virtual void visitTemplateAfter(template_t&) {}
    virtual void visitLocation(location_t&) {}
    virtual void visitEdge(edge_t&) {}
    virtual void visitInstance(instance_t&) {}
    virtual void visitProcess(process_t&) {}
    virtual void visitFunction(function_t&) {}
};

class TimedAutomataSystem {
public:
    // The global frame starts with the type names bool, int, chan, clock, void
    // and the reference clock "t(0)".
    TimedAutomataSystem();
    TimedAutomataSystem(const TimedAutomataSystem&) = delete;
    TimedAutomataSystem& operator=(const TimedAutomataSystem&) = delete;
    ~TimedAutomataSystem();

    template_t& addTemplate(const std::string& name, frame_t parameters);
    // Throws TypeException for a name already defined in the same frame (after adding).
    variable_t* addVariable(declarations_t* declarations, type_t type, const std::string& name,
                            expression_t initialiser);
    // Answers whether the name was new in the declarations' frame.
    bool addFunction(declarations_t* declarations, type_t type, const std::string& name,
                     function_t*& function);
    bool addFunction(declarations_t* declarations, type_t type, const std::string& name);
    instance_t& addInstance(const std::string& name, template_t* templ);
    // An instance, or a template without parameters, becomes a process; its
    // symbol (type PROCESS) is added to the global frame.
    process_t& addProcess(const symbol_t& symbol);
    void addProgress(declarations_t* declarations, expression_t guard, expression_t measure);

    void setBeforeUpdate(expression_t e) { beforeUpdate = std::move(e); }
    expression_t getBeforeUpdate() const { return beforeUpdate; }
    void setAfterUpdate(expression_t e) { afterUpdate = std::move(e); }
    expression_t getAfterUpdate() const { return afterUpdate; }

    declarations_t& getGlobals() { return global; }
    std::list<template_t>& getTemplates() { return templates; }
    std::list<instance_t>& getInstances() { return instances; }
    std::list<process_t>& getProcesses() { return processes; }

    void accept(SystemVisitor& visitor);

    // Every constant variable's initialiser; filled by the type checker.
    std::map<symbol_t, expression_t> constantValuation;

private:
    void visitDeclarations(declarations_t& d, SystemVisitor& visitor);

    declarations_t global;
    std::list<template_t> templates;
    std::list<instance_t> instances;
    std::list<process_t> processes;
    expression_t beforeUpdate;
    expression_t afterUpdate;
};

}  // namespace TRELVO
