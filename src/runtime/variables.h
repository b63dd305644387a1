// Runtime variables: every name byte code can mention, reached by id through a
// VariableTable. Arrays and records are trees whose children are the elements
// or fields in order.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/object.h"
#include "frontend/symbols.h"

class ControlState;
class PublicState;

class Variable {
public:
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;
    virtual ~Variable() = default;

    virtual int32_t getValue(PublicState& state) const;
    // False when the value is out of range; the variable is then unchanged.
    virtual bool setValue(PublicState& state, int32_t value);
    virtual bool increment(PublicState& state, int32_t delta);
    virtual std::string getName() const;
    virtual void print(std::ostream& out) const;

    int32_t getId() const { return id_; }
    const TRELVO::symbol_t& getSymbol() const { return symbol_; }
    Variable* getParent() const { return parent_; }
    Variable* getFirstChild() const { return children_.empty() ? nullptr : children_.front(); }
    Variable* getNextSibling() const { return nextSibling_; }
    // Children by number, for the array instruction.
    const std::vector<Variable*>& getChildren() const { return children_; }

protected:
    explicit Variable(TRELVO::symbol_t symbol) : symbol_(std::move(symbol)) {}

private:
    friend class VariableTable;
    int32_t id_ = -1;
    TRELVO::symbol_t symbol_;
    Variable* parent_ = nullptr;
    Variable* nextSibling_ = nullptr;
    std::vector<Variable*> children_;
};

class ConstantVariable : public Variable {
public:
    ConstantVariable(TRELVO::symbol_t symbol, int32_t value)
        : Variable(std::move(symbol)), value_(value) {}
    int32_t getValue(PublicState&) const override { return value_; }
    int32_t getConstantValue() const { return value_; }
    void print(std::ostream& out) const override;

private:
    int32_t value_;
};

// Its value is its clock index; assigning resets the clock.
class ClockVariable : public Variable {
public:
    ClockVariable(TRELVO::symbol_t symbol, int32_t clock) : Variable(std::move(symbol)), clock_(clock) {}
    int32_t getValue(PublicState&) const override { return clock_; }
    bool setValue(PublicState& state, int32_t value) override;
    std::string getName() const override;
    int32_t getClock() const { return clock_; }

private:
    int32_t clock_;
};

// A word of the state's integer area, ranged by the integer VariableInfo.
class RegularVariable : public Variable {
public:
    RegularVariable(TRELVO::symbol_t symbol, int32_t index) : Variable(std::move(symbol)), index_(index) {}
    int32_t getValue(PublicState& state) const override;
    bool setValue(PublicState& state, int32_t value) override;
    std::string getName() const override;

private:
    int32_t index_;
};

// A word of the state's meta area, ranged by the meta VariableInfo.
class MetaVariable : public Variable {
public:
    MetaVariable(TRELVO::symbol_t symbol, int32_t index) : Variable(std::move(symbol)), index_(index) {}
    int32_t getValue(PublicState& state) const override;
    bool setValue(PublicState& state, int32_t value) override;
    std::string getName() const override;

private:
    int32_t index_;
};

// 1 while its process is in this location.
class Location : public Variable {
public:
    Location(TRELVO::symbol_t symbol, int32_t process, const ControlState* location)
        : Variable(std::move(symbol)), process_(process), location_(location) {}
    int32_t getValue(PublicState& state) const override;
    std::string getName() const override;

private:
    int32_t process_;
    const ControlState* location_;
};

// Holds its value itself, outside every state: constants, array and record
// nodes, function parameters and locals.
class StaticVariable : public Variable {
public:
    StaticVariable(TRELVO::symbol_t symbol, std::string name, int32_t lower, int32_t upper)
        : Variable(std::move(symbol)), name_(std::move(name)), lower_(lower), upper_(upper) {}
    int32_t getValue(PublicState&) const override { return value_; }
    bool setValue(PublicState& state, int32_t value) override;
    std::string getName() const override { return name_; }

private:
    std::string name_;
    int32_t lower_;
    int32_t upper_;
    int32_t value_ = 0;
};

// Owns the variables of a compilation; byte code names them by id.
class VariableTable : public base::Object {
public:
    VariableTable() = default;
    VariableTable(const VariableTable&) = delete;
    VariableTable& operator=(const VariableTable&) = delete;
    ~VariableTable() override;

    ConstantVariable* addConstant(Variable* parent, TRELVO::symbol_t symbol, int32_t value);
    ClockVariable* addClockVariable(Variable* parent, TRELVO::symbol_t symbol, int32_t clock);
    RegularVariable* addRegular(Variable* parent, TRELVO::symbol_t symbol, int32_t index);
    MetaVariable* addMeta(Variable* parent, TRELVO::symbol_t symbol, int32_t index);
    Location* addLocation(Variable* parent, TRELVO::symbol_t symbol, int32_t process,
                          const ControlState* location);
    StaticVariable* addStatic(Variable* parent, TRELVO::symbol_t symbol, const std::string& name,
                              int32_t lower, int32_t upper);

    int32_t size() const { return int32_t(variables_.size()); }
    Variable* at(int32_t id) const;
    Variable* const* data() const { return variables_.data(); }

    // The clock indices of the clock variables among the given ones.
    static std::set<int32_t> collectClocks(const std::set<Variable*>& variables);

private:
    template <class V>
    V* add(Variable* parent, std::unique_ptr<V> variable);
    std::vector<Variable*> variables_;
};
