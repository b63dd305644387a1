// DeallocationSink: releases every state it receives.
#include "engine/pipeline/deallocation_sink.h"

#include "state/global_state.h"

bool DeallocationSink::put(GlobalState* state) {
    state->release();
    return true;
}
