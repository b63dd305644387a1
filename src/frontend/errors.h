// Positions in model text, the error and warning lists of a model load, and
// the exceptions the front end raises.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/exceptions.h"

namespace TRELVO {

// Lines and columns start at 1; the column range is half-open. Unset is all -1.
struct position_t {
    int32_t first_line = -1;
    int32_t first_column = -1;
    int32_t last_line = -1;
    int32_t last_column = -1;

    position_t() = default;
    position_t(int32_t fl, int32_t fc, int32_t ll, int32_t lc)
        : first_line(fl), first_column(fc), last_line(ll), last_column(lc) {}
    bool operator==(const position_t&) const = default;
};

// One error or warning: where, in which model element, and what.
struct error_t {
    position_t position;
    std::string xpath;  // empty when no path provider was installed
    std::string message;
};

// Names the model element being processed (the XML reader provides one).
class XPath {
public:
    virtual ~XPath() = default;
    virtual std::string get() = 0;
};

class ErrorCollector {
public:
    ErrorCollector() = default;

    // Installs (or clears, with null) the path provider; the position is reset.
    void setCurrentPath(XPath* path);
    XPath* getCurrentPath() const { return path_; }
    void setCurrentPosition(int32_t firstLine, int32_t firstColumn, int32_t lastLine,
                            int32_t lastColumn);
    void setCurrentPosition(const position_t& position);
    const position_t& getCurrentPosition() const { return position_; }

    // printf-style; at most 255 characters of the text are kept.
    void reportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void reportWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const std::vector<error_t>& getErrors() const { return errors_; }
    const std::vector<error_t>& getWarnings() const { return warnings_; }
    bool hasErrors() const { return !errors_.empty(); }

private:
    error_t record(std::string message);

    std::vector<error_t> errors_;
    std::vector<error_t> warnings_;
    XPath* path_ = nullptr;
    position_t position_;
};

// Model construction refused a declaration (the builder turns it into an error).
ZELTRA_FORMATTED_EXCEPTION(TypeException, base::RecoverableError);

// A builder was asked for an operation it does not implement; ends the parse.
ZELTRA_FORMATTED_EXCEPTION(NotSupportedException, base::RecoverableError);

// getParent on a frame without parent: a misuse, not a user error.
class NoParentException : public base::RecoverableError {
public:
    NoParentException() : base::RecoverableError("NoParentException") {}
};

// A constant expression cannot be evaluated from the valuation at hand.
class InterpreterException : public base::RecoverableError {
public:
    InterpreterException() : base::RecoverableError("InterpreterException") {}
};

// The range analysis cannot give an interval for an expression.
class UndefinedRangeException : public base::RecoverableError {
public:
    UndefinedRangeException() : base::RecoverableError("UndefinedRangeException") {}
};

}  // namespace TRELVO
