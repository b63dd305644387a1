// A location of a compiled process, as states and Location variables name it,
// with what the urgency test and the successor generation ask of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/model_visitor.h"
#include "runtime/tctl_expression.h"

class Edge;

// Channel numbers as bits: bit n - 1 stands for channel n.
class ChannelSet {
public:
    void resize(int32_t channels) { words_.assign((size_t(channels) + 63) / 64, 0); }
    void set(int32_t channel) { words_[size_t(channel - 1) / 64] |= uint64_t(1) << ((channel - 1) % 64); }
    bool test(int32_t channel) const {
        return ((words_[size_t(channel - 1) / 64] >> ((channel - 1) % 64)) & 1) != 0;
    }
    bool any() const {
        for (uint64_t w : words_)
            if (w != 0) return true;
        return false;
    }
    bool intersects(const ChannelSet& other) const {
        for (size_t i = 0; i < words_.size() && i < other.words_.size(); ++i)
            if ((words_[i] & other.words_[i]) != 0) return true;
        return false;
    }

private:
    std::vector<uint64_t> words_;
};

struct ChannelSets {
    ChannelSet send;
    ChannelSet receive;
};

class ControlState : public ModelElement {
public:
    int32_t processIndex = 0;
    int32_t id = 0;             // position in the system's location vector
    int32_t locationIndex = 0;  // number within its template
    bool committed = false;
    bool urgent = false;
    bool loopEntry = false;  // entered by a back edge of a search from the initial location
    std::string name;
    // Non-broadcast synchronisations of the outgoing edges, and those on urgent channels.
    ChannelSets channels;
    ChannelSets urgentChannels;
    // Outgoing edges on urgent binary channels, and those only sending on
    // urgent broadcast channels. The process owns the edges.
    std::vector<Edge*> urgentBinaryEdges;
    std::vector<Edge*> urgentBroadcastSenders;
    base::Ref<TCTLExpression> invariant = ConstantTrue::instance();
    std::string invariantText;

    void accept(ModelVisitor& visitor) override { visitor.visitLocation(*this); }
};
