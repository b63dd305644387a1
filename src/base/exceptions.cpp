// Message formatting for the shared exceptions.
#include "base/exceptions.h"

#include <cstdio>

namespace base {

namespace {
constexpr std::size_t kMessageBuffer = 256;
}

std::string formatMessageV(const char* format, va_list args) {
    char buffer[kMessageBuffer];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    // A negative count is a formatting failure, so the buffer's contents cannot be relied on.
    if (n < 0) return std::string();
    // For 300 characters n is 300, yet the buffer holds the first 255 and a terminator.
    return std::string(buffer);
}

std::string formatMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = formatMessageV(format, args);
    va_end(args);
    return s;
}

std::string cutMessage(const std::string& text) {
    // Text of 255 characters passes whole; 256 loses its last.
    return text.size() < kMessageBuffer ? text : text.substr(0, kMessageBuffer - 1);
}

}  // namespace base
