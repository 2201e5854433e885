/*
 * Sorts a caught exception into a FailureKind and turns that into the text for the user, writing
 * the technical detail to the log. failureKind unwraps the client's exception types and leaves the
 * rest to ofStatus, which goes by the gRPC status code; failureText builds on both.
 */
#include "shared_dnc/failures.h"

#include "dncsdk/shared/exceptions.h"
#include "shared_dnc/i18n/strings.g.h"
#include "shared_dnc/limits.h"

#include <spdlog/spdlog.h>

namespace shared_dnc {

namespace {

// gRPC status codes, kept as plain numbers.
constexpr int cancelled = 1, deadlineExceeded = 4, unavailable = 14;

FailureKind ofStatus(const std::exception_ptr &error)
{
    const auto code = dncsdk::statusCodeOf(error);
    if (code == cancelled)
        return FailureKind::cancelled;
    // A deadline passed is a server that does not answer: for the user the
    // same as one that went away.
    if (code == unavailable || code == deadlineExceeded)
        return FailureKind::connectionLost;
    return FailureKind::other;
}

}  // namespace

FailureKind failureKind(const std::exception_ptr &error)
{
    if (!error)
        return FailureKind::other;
    try {
        std::rethrow_exception(error);
    } catch (const dncsdk::GrpcException &wrapped) {
        // A wrapper counts as whatever it wraps, at any depth.
        return wrapped.error() ? failureKind(wrapped.error()) : FailureKind::other;
    } catch (const dncsdk::ConnectionLostException &lost) {
        // A connection lost because the call was cancelled is reported as cancelled, not as a
        // fault of the server.
        return ofStatus(lost.cause()) == FailureKind::cancelled ? FailureKind::cancelled : FailureKind::connectionLost;
    } catch (const dncsdk::MalformedAnswerException &) {
        return FailureKind::malformedAnswer;
    } catch (const TooLarge &) {
        return FailureKind::tooLarge;
    } catch (...) {
        return ofStatus(error);
    }
}

QString failureText(const std::exception_ptr &error, const QString &otherwise, const char *context)
{
    const FailureKind kind = failureKind(error);
    if (kind == FailureKind::tooLarge) {
        try {
            // Rethrown to get at the exception's own message, which is shown in place of a general
            // text.
            std::rethrow_exception(error);
        } catch (const TooLarge &refused) {
            spdlog::warn("{}: {}", context, refused.message().toStdString());
            return refused.message();
        } catch (...) {
        }
    }
    spdlog::warn("{}: {}", context, dncsdk::errorText(error));
    switch (kind) {
    case FailureKind::connectionLost: return i18n::t().errors.connectionLost;
    case FailureKind::malformedAnswer: return i18n::t().errors.malformedAnswer;
    // Cancelled and other failures get the caller's wording.
    default: return otherwise;
    }
}

}  // namespace shared_dnc
