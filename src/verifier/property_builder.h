// PropertyBuilder: reads a property text against the current model, type-checks
// every property and records it with its kind and its TCTL object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/object.h"
#include "frontend/errors.h"
#include "frontend/expression_builder.h"
#include "frontend/type_checker.h"
#include "runtime/tctl_expression.h"

class ZeltraSystem;

// Property kinds as the checker decides them.
enum PropertyKind : int32_t {
    PROPERTY_AG = 0,       // A[] p
    PROPERTY_EF = 1,       // E<> p
    PROPERTY_EG = 2,       // E[] p
    PROPERTY_AF = 3,       // A<> p
    PROPERTY_LEADSTO = 4,  // p --> q
};

struct PropertyRecord {
    int32_t line = 0;   // as the grammar reports it
    int32_t index = 0;  // position in the builder's list
    int32_t kind = 0;   // a PropertyKind
    // For leads-to a LEADSTO expression whose operands are p and q.
    TRELVO::expression_t expression;
    // For leads-to an OrExpr used as the pair (p, q), not as a disjunction.
    base::Ref<TCTLExpression> tctl;
};

class PropertyBuilder : public TRELVO::ExpressionBuilder, public base::Object {
public:
    // The holder gives the model and the compiler context of its compiled
    // system; it is kept alive as long as the builder.
    explicit PropertyBuilder(base::Ref<ZeltraSystem> holder);

    // Forgets earlier records and errors, then parses; -1 when the parser gave up.
    int parse(const std::string& text);

    const std::vector<PropertyRecord>& properties() const { return records_; }
    bool hasErrors() const { return collector_.hasErrors(); }
    const std::vector<TRELVO::error_t>& errorList() const { return collector_.getErrors(); }
    // Whether the text held the property "quit".
    bool quitRequested() const { return quit_; }

    void property(TRELVO::kind_t kind, int32_t line) override;
    void quit() override { quit_ = true; }

private:
    base::Ref<TCTLExpression> translate(const TRELVO::expression_t& expression);

    bool quit_ = false;
    std::vector<PropertyRecord> records_;
    base::Ref<ZeltraSystem> holder_;
    TRELVO::ErrorCollector collector_;
    TRELVO::TypeChecker checker_;
};
