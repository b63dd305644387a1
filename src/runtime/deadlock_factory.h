// The hook through which the compiler creates the deadlock expression: the
// deadlock objects need the engine's successor filters, which sit above the
// runtime, so the engine installs the factory at start-up.
#pragma once

#include "base/object.h"
#include "runtime/tctl_expression.h"

class System;

using DeadlockFactory = base::Ref<TCTLExpression> (*)(const base::Ref<System>& system);

// Null removes the factory.
void setDeadlockFactory(DeadlockFactory factory);
// Null while none is installed.
DeadlockFactory deadlockFactory();
