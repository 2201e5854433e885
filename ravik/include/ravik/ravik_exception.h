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

}  // namespace ravik
