// Recording properties: type check, kind, and the TCTL translation made by the
// compiler context of the checker's system.
#include "verifier/property_builder.h"

#include "base/exceptions.h"
#include "frontend/parser.h"
#include "runtime/tctl_expressions.h"
#include "verifier/zeltra_system.h"

namespace {

// Translates the parser's kind into the PropertyKind that records and jobs carry. Any kind but
// these five throws Bug, and property() calls this outside its try block, so that is not reported
// as an error in the text.
int32_t propertyKind(TRELVO::kind_t kind) {
    switch (kind) {
        case TRELVO::AG: return PROPERTY_AG;
        case TRELVO::EF: return PROPERTY_EF;
        case TRELVO::EG: return PROPERTY_EG;
        case TRELVO::AF: return PROPERTY_AF;
        case TRELVO::LEADSTO: return PROPERTY_LEADSTO;
        default: throw Bug("Invalid property type");
    }
}

}  // namespace

// The base class reads holder before it is moved into holder_; checker_ can use holder_ and
// collector_ because the class declares both ahead of it.
PropertyBuilder::PropertyBuilder(base::Ref<ZeltraSystem> holder)
    : TRELVO::ExpressionBuilder(holder->modelRef()),
      holder_(std::move(holder)),
      checker_(holder_->modelRef(), collector_) {}

int PropertyBuilder::parse(const std::string& text) {
    records_.clear();
    collector_ = TRELVO::ErrorCollector();
    fragments.clear();
    return TRELVO::parsePropertyText(text.c_str(), this, &collector_);
}

base::Ref<TCTLExpression> PropertyBuilder::translate(const TRELVO::expression_t& expression) {
    holder_->prepare();
    return holder_->compilerContext()->translate(expression);
}

// Operands lie on the fragment stack with the last one read on top: for p --> q, fragment(0) is q
// and fragment(1) is p. Each return below pops them first, so the next property finds its own
// operands.
void PropertyBuilder::property(TRELVO::kind_t kind, int32_t line) {
    const int32_t propertyKindValue = propertyKind(kind);
    const bool leadsTo = kind == TRELVO::LEADSTO;
    const size_t operands = leadsTo ? 2 : 1;
    if (leadsTo) checker_.checkProperty(fragment(1));
    checker_.checkProperty(fragment(0));
    auto popOperands = [&] {
        for (size_t i = 0; i < operands; ++i) pop();
    };
    // The collector is emptied only by parse(), so an error in an earlier property also keeps
    // later ones out of the list, though they are still type-checked.
    if (collector_.hasErrors()) {
        popOperands();
        return;
    }

    PropertyRecord record;
    record.line = line;
    record.index = static_cast<int32_t>(records_.size());
    record.kind = propertyKindValue;
    try {
        if (leadsTo) {
            TRELVO::expression_t p = fragment(1);
            TRELVO::expression_t q = fragment(0);
            // Translated in its own statement, p comes before q and is released if translating q
            // throws.
            base::Ref<TCTLExpression> left = translate(p);
            record.tctl = new OrExpr(left, translate(q));
            record.expression = TRELVO::expression_t::makeBinary(position, TRELVO::LEADSTO, p, q);
        } else {
            record.expression = fragment(0);
            record.tctl = translate(record.expression);
        }
    } catch (const base::RecoverableError& e) {
        // A construct the type checker lets through but the compiler cannot
        // express is the text's fault: reported like a type error.
        collector_.setCurrentPosition(position);
        collector_.reportError("%s", e.what());
        popOperands();
        return;
    }
    records_.push_back(std::move(record));
    popOperands();
}
