// What the runtime needs of the clock-constraint objects: clock guards and
// invariants are applied to states through them. The property objects of the
// verifier derive from TCTLExpression and extend it; the runtime sees no more.
#pragma once

#include "base/object.h"

class PublicState;

class TCTLExpression : public base::Object {
public:
    // Tests the state; zone-based objects also restrict its zone and answer
    // false when it became empty.
    virtual bool satisfies(PublicState& state) = 0;
};

// Stands for a missing invariant or clock guard.
class ConstantTrue final : public TCTLExpression {
public:
    bool satisfies(PublicState&) override { return true; }
    // One shared object, so that locations and edges without constraints
    // cost no allocation.
    static const base::Ref<TCTLExpression>& instance() {
        static const base::Ref<TCTLExpression> shared(new ConstantTrue);
        return shared;
    }
};
