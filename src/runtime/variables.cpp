// Runtime variables and the table that owns them.
#include "runtime/variables.h"

#include <memory>
#include <ostream>

#include "base/exceptions.h"
#include "dbm/dbm.h"
#include "state/public_state.h"
#include "runtime/control_state.h"
#include "runtime/variable_info.h"

// Reached only by kinds without an override. Likewise a constant or a location inherits the
// setValue below, so assigning to one throws instead of answering false.
int32_t Variable::getValue(PublicState&) const {
    throw Bug("Variable::getValue() should never be called.");
}

bool Variable::setValue(PublicState&, int32_t) {
    throw Bug("Variable::setValue() should never be called.");
}

// Both calls are virtual, so the range is that of the actual kind. INT32_MAX plus 1 wraps to
// INT32_MIN, which a variable ranged 0..10 refuses, keeping its old value.
bool Variable::increment(PublicState& state, int32_t delta) {
    // Wraps rather than overflowing; the range check then refuses the result.
    return setValue(state, int32_t(uint32_t(getValue(state)) + uint32_t(delta)));
}

std::string Variable::getName() const { return symbol_.empty() ? std::string() : symbol_.getName(); }

void Variable::print(std::ostream& out) const { out << id_ << ": " << getName(); }

void ConstantVariable::print(std::ostream& out) const {
    out << getId() << ": const " << getName() << " = " << value_;
}

bool ClockVariable::setValue(PublicState& state, int32_t value) {
    // Beyond the largest bound a zone can hold the value would be lost.
    if (value < 0 || value > DBM_MAX_CONSTANT) return false;
    // Reached only for 0..DBM_MAX_CONSTANT, both ends included; a refused value leaves the zone
    // untouched.
    state.resetClock(clock_, value);
    return true;
}

std::string ClockVariable::getName() const { return ClockInfo::at(clock_).name; }

namespace {
// The index comes from the compiler, yet a bad one must not read outside the area.
int32_t checkedIndex(const VariableInfo& info, int32_t index) {
    if (uint32_t(index) >= uint32_t(info.size())) throw RuntimeError("Index out of range in VariableInfo.");
    return index;
}

bool storeRanged(const VariableInfo& info, int32_t* area, int32_t index, int32_t value) {
    // at throws on a bad index, so the write below needs no check of its own. Both bounds are
    // inclusive: a range of 0..3 stores 3 and refuses 4, leaving the word unchanged.
    const VariableInfo::Entry& e = info.at(index);
    if (value < e.lower || value > e.upper) return false;
    area[index] = value;
    return true;
}
}  // namespace

int32_t RegularVariable::getValue(PublicState& state) const {
    // The variable holds only its index; range and name are looked up in the process-wide table at
    // each use, so the table must still be that of this variable's compilation.
    return state.getIntegers()[checkedIndex(VariableInfo::integers(), index_)];
}

bool RegularVariable::setValue(PublicState& state, int32_t value) {
    return storeRanged(VariableInfo::integers(), state.getIntegers(), index_, value);
}

std::string RegularVariable::getName() const { return VariableInfo::integers().at(index_).name; }

int32_t MetaVariable::getValue(PublicState& state) const {
    return state.getMetaVariables()[checkedIndex(VariableInfo::meta(), index_)];
}

bool MetaVariable::setValue(PublicState& state, int32_t value) {
    return storeRanged(VariableInfo::meta(), state.getMetaVariables(), index_, value);
}

std::string MetaVariable::getName() const { return VariableInfo::meta().at(index_).name; }

int32_t Location::getValue(PublicState& state) const {
    // Compares addresses, not names: locations of the same name in different processes stay
    // distinct, and states must point to the very ControlState given to this variable.
    return state.getLocation(process_) == location_ ? 1 : 0;
}

std::string Location::getName() const { return location_ ? location_->name : std::string(); }

bool StaticVariable::setValue(PublicState&, int32_t value) {
    if (value < lower_ || value > upper_) return false;
    // The value stays in the object until the next assignment, whichever state is passed, so it
    // does not go back when the engine turns to another state.
    value_ = value;
    return true;
}

VariableTable::~VariableTable() {
    // Children are listed here as well as in their parent, whose links do not own them, so each
    // variable is deleted once.
    for (Variable* v : variables_) delete v;
}

template <class V>
V* VariableTable::add(Variable* parent, std::unique_ptr<V> owned) {
    // The slot first, so that the table owns the variable once released. (A
    // reserve of one more would reallocate on every call: quadratic in the
    // size of a large array.)
    variables_.push_back(nullptr);
    // If push_back threw, owned still frees the variable; from here to the store nothing can
    // throw, so it always has an owner.
    V* variable = owned.release();
    variables_.back() = variable;
    // The id is the slot number, which lets at and users of data() index directly. Variables are
    // never removed singly, so ids stay valid for the table's life.
    variable->id_ = int32_t(variables_.size() - 1);
    if (parent) {
        // The link must be set before the push: afterwards back() would be the new variable,
        // linked to itself. Adding c to children a and b makes b's next sibling c.
        if (!parent->children_.empty()) parent->children_.back()->nextSibling_ = variable;
        parent->children_.push_back(variable);
        variable->parent_ = parent;
    }
    return variable;
}

ConstantVariable* VariableTable::addConstant(Variable* parent, TRELVO::symbol_t symbol, int32_t value) {
    return add(parent, std::make_unique<ConstantVariable>(std::move(symbol), value));
}

ClockVariable* VariableTable::addClockVariable(Variable* parent, TRELVO::symbol_t symbol,
                                               int32_t clock) {
    return add(parent, std::make_unique<ClockVariable>(std::move(symbol), clock));
}

RegularVariable* VariableTable::addRegular(Variable* parent, TRELVO::symbol_t symbol, int32_t index) {
    return add(parent, std::make_unique<RegularVariable>(std::move(symbol), index));
}

MetaVariable* VariableTable::addMeta(Variable* parent, TRELVO::symbol_t symbol, int32_t index) {
    return add(parent, std::make_unique<MetaVariable>(std::move(symbol), index));
}

Location* VariableTable::addLocation(Variable* parent, TRELVO::symbol_t symbol, int32_t process,
                                     const ControlState* location) {
    // Only the pointer is kept, so the ControlState must stay at its address while the variable is
    // in use.
    return add(parent, std::make_unique<Location>(std::move(symbol), process, location));
}

StaticVariable* VariableTable::addStatic(Variable* parent, TRELVO::symbol_t symbol,
                                         const std::string& name, int32_t lower, int32_t upper) {
    return add(parent, std::make_unique<StaticVariable>(std::move(symbol), name, lower, upper));
}

Variable* VariableTable::at(int32_t id) const {
    if (uint32_t(id) >= variables_.size()) throw Bug("No variable with id %d", id);
    return variables_[id];
}

std::set<int32_t> VariableTable::collectClocks(const std::set<Variable*>& variables) {
    std::set<int32_t> clocks;
    // Other kinds are skipped and arrays are not descended into: a clock in an array counts only
    // if its own variable is in the set. Two variables of clock 3 yield a single 3.
    for (Variable* v : variables)
        if (auto* clock = dynamic_cast<ClockVariable*>(v)) clocks.insert(clock->getClock());
    return clocks;
}
