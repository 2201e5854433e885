/*
 * Builds the texts and codes that the SDK's errors carry. A gRPC status becomes a label plus its
 * message, while a captured exception is rethrown locally to read its text or code. The wrapping
 * exceptions compute their text once, at construction, from the error they keep.
 */
#include "dncsdk/shared/exceptions.h"

namespace dncsdk {

namespace {
std::string _statusText(const grpc::Status &status) {
    const int code = static_cast<int>(status.error_code());
    // Only this text rewords code 7; code 5 with message "x" gives "NOT_FOUND: x".
    if (code == 7) {
        return "Permission denied: " + status.error_message();
    }
    return statusLabel(code) + ": " + status.error_message();
}
} // namespace

// The base is initialised before _status, so the text is read before the status is moved away.
StatusError::StatusError(grpc::Status status)
    : std::runtime_error(_statusText(status)), _status(std::move(status)) {}

std::string statusLabel(int code) {
    // The index is the gRPC code, so the order must stay and the bound below must match the last
    // entry.
    static const char *const labels[] = {
        "OK", "Cancelled", "Unknown", "INVALID_ARGUMENT", "DEADLINE_EXCEEDED", "NOT_FOUND",
        "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION",
        "Aborted", "OUT_OF_RANGE", "Unimplemented", "INTERNAL", "UNAVAILABLE", "DATA_LOSS",
        "UNAUTHENTICATED"};
    if (code >= 0 && code <= 16) {
        return labels[code];
    }
    // No label is defined outside 0..16; the number keeps the text useful.
    return "Status " + std::to_string(code);
}

std::string errorText(const std::exception_ptr &error) {
    // rethrow_exception needs a non-null pointer.
    if (!error) {
        return "";
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::optional<int> statusCodeOf(const std::exception_ptr &error) {
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const StatusError &e) {
        return e.code();
    } catch (...) {
        return std::nullopt;
    }
}

// _error must be declared before _text, which is computed from it.
GrpcException::GrpcException(std::exception_ptr error)
    : _error(std::move(error)), _text(errorText(_error)) {}

ConnectionLostException::ConnectionLostException(std::exception_ptr cause)
    : _cause(std::move(cause)), _text("Connection lost: " + errorText(_cause)) {}

// The optional is tested for presence, not value: 10 received of an announced 0 still reads "10 of
// 0 bytes arrived".
IncompleteDownloadException::IncompleteDownloadException(long long received, std::optional<long long> announced)
    : std::runtime_error(announced ? "download incomplete: " + std::to_string(received) + " of " +
                                         std::to_string(*announced) + " bytes arrived"
                                   : "download incomplete: the stream ended after " + std::to_string(received) +
                                         " bytes without its end"),
      _received(received), _announced(announced) {}

} // namespace dncsdk
