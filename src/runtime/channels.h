// The process-wide channel table of the installed compilation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Channel {
    int32_t number;  // 1-based: position + 1
    bool urgent;
    bool broadcast;
    std::string name;
    int32_t priority;
};

class ChannelTable {
public:
    // Answers the channel's number.
    static int32_t addChannel(bool urgent, bool broadcast, const std::string& name, int32_t priority);
    static void clearChannels();
    static const Channel& at(int32_t number);
    static int32_t size();
    // While 0, no synchronisation can be urgent.
    static int32_t urgentCount();
};
