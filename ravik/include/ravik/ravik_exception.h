#pragma once

// The two failures of the native binding. A time-out is a RavikException,
// so that callers that catch the one catch the other.

#include <stdexcept>
#include <string>

namespace ravik {

class RavikException : public std::runtime_error {
public:
    explicit RavikException(const std::string &message) : RavikException("RavikException: ", message) {}
    const std::string &message() const { return _message; }

protected:
    RavikException(const char *prefix, const std::string &message)
        : std::runtime_error(prefix + message), _message(message) {}

private:
    std::string _message;
};

class RavikTimeoutException : public RavikException {
public:
    explicit RavikTimeoutException(const std::string &message) : RavikException("RavikTimeoutException: ", message) {}
};

// Start refused because another server holds the local server's port (as
// a rule the server of a second instance of the application): the code by
// which the library tells it. Its text is that of any refused start.
class RavikPortTakenException : public RavikException {
public:
    static constexpr int code = 98;
    RavikPortTakenException() : RavikException("start failed with code: " + std::to_string(code)) {}
};

}  // namespace ravik
