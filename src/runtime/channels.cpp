// The channel table: a vector of channel records and the urgent-channel count.
#include "runtime/channels.h"

#include "base/exceptions.h"

namespace {

// Keeps the channels in one process-wide vector where a channel's number is its position plus one,
// so 0 never names a channel. The urgent count changes only in addChannel and clearChannels,
// together with the vector.
struct Table {
    std::vector<Channel> channels;
    int32_t urgent = 0;
};

// A function-local static is built on first use, whichever caller comes first.
Table& table() {
    static Table instance;
    return instance;
}

}  // namespace

int32_t ChannelTable::addChannel(bool urgent, bool broadcast, const std::string& name,
                                 int32_t priority) {
    Table& t = table();
    const int32_t number = int32_t(t.channels.size()) + 1;
    t.channels.push_back({number, urgent, broadcast, name, priority});
    if (urgent) ++t.urgent;
    return number;
}

void ChannelTable::clearChannels() {
    table().channels.clear();
    table().urgent = 0;
}

const Channel& ChannelTable::at(int32_t number) {
    const std::vector<Channel>& channels = table().channels;
    // Number 1 reads element 0; 0 and size + 1 both throw.
    if (number < 1 || size_t(number) > channels.size()) throw Bug("No channel number %d", number);
    return channels[size_t(number) - 1];
}

int32_t ChannelTable::size() { return int32_t(table().channels.size()); }

int32_t ChannelTable::urgentCount() { return table().urgent; }
