// Expression trees of the model: a counted, shared body per node holding the
// kind, a value, a symbol (identifiers), a type and the sub-expressions.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frontend/symbols.h"

namespace TRELVO {

class expression_t {
public:
    expression_t() = default;
    expression_t(const expression_t& other);
    expression_t(expression_t&& other) noexcept : data(std::exchange(other.data, nullptr)) {}
    expression_t& operator=(expression_t other) noexcept {
        std::swap(data, other.data);
        return *this;
    }
    ~expression_t();

    // An empty handle answers kind -1, size 0 and empty symbol and type.
    bool empty() const { return data == nullptr; }
    kind_t getKind() const;
    int32_t getValue() const;
    // The symbol the expression denotes as a storage location (may be empty).
    symbol_t getSymbol() const;
    type_t getType() const;
    void setType(type_t type);
    position_t getPosition() const;
    uint32_t getSize() const;
    // Sub-expression i; throws Bug when i is not below getSize().
    expression_t& operator[](uint32_t i);
    const expression_t& operator[](uint32_t i) const;
    int getPrecedence() const;
    // Levels of the tree as built (a leaf is 1, an empty handle 0).
    uint32_t getDepth() const;

    // Body identity; equal() compares structure.
    bool operator==(const expression_t& o) const { return data == o.data; }
    bool operator!=(const expression_t& o) const { return data != o.data; }
    bool equal(const expression_t& other) const;

    // Old syntax prints an assignment as " := ".
    std::string toString(bool oldSyntax = false) const;

    bool dependsOn(const std::set<symbol_t>& symbols) const;
    bool isReferenceTo(const std::set<symbol_t>& symbols) const;
    bool changesVariable(const std::set<symbol_t>& symbols) const;

    static expression_t makeConstant(position_t position, int32_t value);
    static expression_t makeIdentifier(position_t position, symbol_t symbol);
    static expression_t makeUnary(position_t position, kind_t kind, expression_t a,
                                  type_t type = type_t());
    static expression_t makeBinary(position_t position, kind_t kind, expression_t a,
                                   expression_t b, type_t type = type_t());
    static expression_t makeTernary(position_t position, kind_t kind, expression_t a,
                                    expression_t b, expression_t c, type_t type = type_t());
    static expression_t makeDot(position_t position, expression_t a, int32_t fieldIndex,
                                type_t type = type_t());
    static expression_t makeSync(position_t position, expression_t a, int32_t syncKind);
    static expression_t makeDeadlock(position_t position);
    // LIST and FUNCALL (the callee identifier first, then the arguments).
    static expression_t makeNary(position_t position, kind_t kind,
                                 const std::vector<expression_t>& list, type_t type = type_t());

    struct expression_data;

private:
    explicit expression_t(expression_data* d);
    void print(std::string& out, bool oldSyntax) const;
    expression_data* data = nullptr;
};

// Operator arithmetic on constants for the binary operator kinds. Wraps in two's
// complement; division or remainder by 0 and INT_MIN / -1 raise
// InterpreterException, as does any kind that is not a binary operator.
int32_t evaluateBinary(int32_t kind, int32_t a, int32_t b);

// An initialiser that does not fit its variable's type.
class InitialiserException : public base::RecoverableError {
public:
    InitialiserException(expression_t expression, const std::string& message)
        : base::RecoverableError(message), expression_(std::move(expression)) {}
    const expression_t& getExpression() const { return expression_; }

private:
    expression_t expression_;
};

}  // namespace TRELVO
