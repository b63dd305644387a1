// The error and warning lists of a model load.
#include "frontend/errors.h"

#include <cstdarg>

namespace TRELVO {

// Stamps each message with the position and element path current when it is reported, so callers
// set both before they report.
void ErrorCollector::setCurrentPath(XPath* path) {
    path_ = path;
    // Without this reset a message under the new path could carry a position from the old one.
    position_ = position_t();
}

void ErrorCollector::setCurrentPosition(int32_t firstLine, int32_t firstColumn, int32_t lastLine,
                                        int32_t lastColumn) {
    position_ = position_t(firstLine, firstColumn, lastLine, lastColumn);
}

void ErrorCollector::setCurrentPosition(const position_t& position) { position_ = position; }

error_t ErrorCollector::record(std::string message) {
    // The provider is asked anew for each message, so it must stay alive while installed.
    return error_t{position_, path_ ? path_->get() : std::string(), std::move(message)};
}

void ErrorCollector::reportError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = base::formatMessageV(format, args);
    va_end(args);
    errors_.push_back(record(std::move(text)));
}

void ErrorCollector::reportWarning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = base::formatMessageV(format, args);
    va_end(args);
    warnings_.push_back(record(std::move(text)));
}

}  // namespace TRELVO
