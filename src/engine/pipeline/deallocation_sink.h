// DeallocationSink: the end of a pipeline whose states are not wanted.
#pragma once

#include "engine/pipeline/connectable.h"

class GlobalState;

class DeallocationSink : public pipeline::Sink<GlobalState> {
public:
    // Releases the state into its pool.
    bool put(GlobalState* state) override;
};
