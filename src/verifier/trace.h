// Traces: sequences of edge sets rebuilt from the trace store when a client
// asks for a diagnostic run, and their concatenation (prefix, then loop).
#pragma once

#include <vector>

#include "base/object.h"
#include "engine/edge_array.h"

class Trace : public base::Object {
public:
    virtual void reset() = 0;
    // No effect at the end.
    virtual void next() = 0;
    virtual int length() = 0;
    virtual ConstEdgeArray current() = 0;
    virtual bool atEnd() = 0;
};

class NullTrace final : public Trace {
public:
    void reset() override {}
    void next() override {}
    int length() override { return 0; }
    ConstEdgeArray current() override { return emptyEdgeArray(); }
    bool atEnd() override { return true; }
};

// The steps of one stored path, built back to front.
class MTSTrace final : public Trace {
public:
    void reset() override { position_ = 0; }
    void next() override {
        if (position_ < steps_.size()) ++position_;
    }
    int length() override { return int(steps_.size()); }
    ConstEdgeArray current() override { return atEnd() ? emptyEdgeArray() : steps_[steps_.size() - 1 - position_]; }
    bool atEnd() override { return position_ >= steps_.size(); }
    void prepend(ConstEdgeArray edges) { steps_.push_back(edges); }

private:
    // Stored last step first: prepending is an append.
    std::vector<ConstEdgeArray> steps_;
    std::size_t position_ = 0;
};

class ConcatTrace final : public Trace {
public:
    ConcatTrace(base::Ref<Trace> first, base::Ref<Trace> second);
    void reset() override;
    void next() override;
    int length() override { return first_->length() + second_->length(); }
    ConstEdgeArray current() override { return current_ != nullptr ? current_->current() : emptyEdgeArray(); }
    bool atEnd() override { return current_ == nullptr; }

private:
    // Skips parts that are at their end, so atEnd is exact.
    void settle();

    base::Ref<Trace> first_;
    base::Ref<Trace> second_;
    Trace* current_ = nullptr;
};

// a followed by b; an empty operand answers the other one itself.
base::Ref<Trace> concat(base::Ref<Trace> a, base::Ref<Trace> b);
