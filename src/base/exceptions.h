// The exception classes shared by every subsystem. Messages are formatted
// printf-style and cut to 255 characters, as the client expects.
#pragma once

#include <cstdarg>
#include <exception>
#include <string>

namespace base {

// Formats into a 256-byte buffer: at most 255 characters survive.
std::string formatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatMessageV(const char* format, va_list args);
std::string cutMessage(const std::string& text);

// Carries its message; the derived classes only name the kind of failure.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(cutMessage(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A failure caused by the user's model or options rather than by the server:
// the command loop answers it with an error block and keeps serving.
class RecoverableError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace base

#define ZELTRA_FORMATTED_EXCEPTION(Name, Base)                                         \
    class Name : public Base {                                                         \
    public:                                                                            \
        explicit Name(const std::string& message) : Base(message) {}                  \
        explicit Name(const char* message) : Base(std::string(message)) {}             \
        template <class... Args>                                                       \
            requires(sizeof...(Args) > 0)                                              \
        Name(const char* format, Args... args) : Base(base::formatMessage(format, args...)) {} \
    }

// The client broke the protocol or sent a value that cannot be used.
ZELTRA_FORMATTED_EXCEPTION(ProtocolError, base::Exception);
// A property text sent by the client has errors.
ZELTRA_FORMATTED_EXCEPTION(InputError, base::Exception);
// An internal inconsistency: the server cannot trust its own state any more.
ZELTRA_FORMATTED_EXCEPTION(Bug, base::Exception);
// A verification set-up that the model does not allow.
ZELTRA_FORMATTED_EXCEPTION(SystemException, base::RecoverableError);
// A verification set-up that the options do not allow.
ZELTRA_FORMATTED_EXCEPTION(InvalidOptionsException, base::RecoverableError);
// Byte code that cannot be evaluated on a given state.
ZELTRA_FORMATTED_EXCEPTION(CannotEvaluateExpression, base::Exception);
// Variable tables and system construction refused the model.
ZELTRA_FORMATTED_EXCEPTION(RuntimeError, base::RecoverableError);
