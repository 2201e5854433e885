#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include <grpcpp/support/status.h>

namespace dncsdk {

// The runtime's gRPC status error as a throwable value: a status code 0..16
// and an optional message. Raised by the call frame for failed calls and by
// streams for failed streams.
class StatusError : public std::runtime_error {
public:
    explicit StatusError(grpc::Status status);
    const grpc::Status &status() const { return _status; }
    int code() const { return static_cast<int>(_status.error_code()); }

private:
    grpc::Status _status;
};

// Text of any failure: the what() of a std::exception, else a fixed text.
std::string errorText(const std::exception_ptr &error);
// The status code when the failure is a StatusError, else nothing.
std::optional<int> statusCodeOf(const std::exception_ptr &error);

// Wraps one failure of a server call (as a rule a StatusError). Its text
// follows the label table of the call frame; a wrapped non-status failure
// shows that failure's own text.
class GrpcException : public std::exception {
public:
    explicit GrpcException(std::exception_ptr error);
    const std::exception_ptr &error() const { return _error; }
    const char *what() const noexcept override { return _text.c_str(); }
    std::optional<int> statusCode() const { return statusCodeOf(_error); }

private:
    std::exception_ptr _error;
    std::string _text;
};

// The failure of the server connection stream.
class ConnectionLostException : public std::exception {
public:
    explicit ConnectionLostException(std::exception_ptr cause);
    const std::exception_ptr &cause() const { return _cause; }
    const char *what() const noexcept override { return _text.c_str(); }

private:
    std::exception_ptr _cause;
    std::string _text;
};

// Raised by the event-bus subscriptions while the bus stream is not open.
class NoStreamException : public std::exception {
public:
    const char *what() const noexcept override { return ""; }
};

// A download whose stream ended before the whole file had arrived: the
// server closed it early, or it was cancelled (sign-out). The bytes that
// did arrive are no file and are not handed on.
class IncompleteDownloadException : public std::runtime_error {
public:
    IncompleteDownloadException(long long received, std::optional<long long> announced);
    long long received() const { return _received; }
    const std::optional<long long> &announced() const { return _announced; }

private:
    long long _received;
    std::optional<long long> _announced;
};

// An answer of the server that lacks what the call needs (a machine without
// its id, a read without its element): no success, whatever its status.
class MalformedAnswerException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A server stream that sent a message which could not be read. The stream
// was ended there; nothing after it is trusted.
class BrokenStreamException : public MalformedAnswerException {
public:
    explicit BrokenStreamException(const std::string &stream)
        : MalformedAnswerException("incomplete answer: a message of " + stream + " that could not be read") {}
};

// The label of a status code in error texts ("NOT_FOUND", "Cancelled" ...).
std::string statusLabel(int code);

} // namespace dncsdk
