#include "veltra_edit/features/directcomm/dialogs/view_model.h"

#include "dncsdk/shared/exceptions.h"
#include "veltra_edit/i18n/strings.g.h"

#include <spdlog/spdlog.h>

namespace veltra_edit::directcomm {

namespace {

// The server or the way to it is gone: the call could not reach it, or it
// did not answer in time.
bool unreachable(std::optional<int> code) {
    return code == int(grpc::StatusCode::UNAVAILABLE) || code == int(grpc::StatusCode::DEADLINE_EXCEEDED);
}

}  // namespace

QString errorDisplayText(const std::exception_ptr &error, FailureStage stage) {
    // The error bar says why the transfer failed, in the failure's own text
    // form: "Exception: " and the message for this feature's errors (the
    // server that did not start, a reception without data), the status
    // message of a gRPC status error (the line's own failure, as the server
    // tells it), the text of the SDK's error, and the loading error of a
    // library that could not be loaded. A server that cannot be reached, and
    // a failure without any text of its own, are told in the table's words.
    const auto &t = i18n::t().features.directcomm.errors;
    const QString fallback = stage == FailureStage::start ? t.serverNotStarted : t.unexpected;
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const DirectCommException &e) {
        return QStringLiteral("Exception: ") + QString::fromStdString(e.what());
    } catch (const dncsdk::StatusError &e) {
        // A server that cannot be reached has no reason to give: the
        // transport's words ("failed to connect to all addresses") go to the
        // log, the bar says that it does not answer.
        if (unreachable(e.code())) return t.serverUnreachable;
        text = QString::fromStdString(e.status().error_message());
        if (text.isEmpty()) return t.transferFailed;
    } catch (const dncsdk::GrpcException &e) {
        if (unreachable(e.statusCode())) return t.serverUnreachable;
        text = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    return text.isEmpty() ? fallback : text;
}

std::string errorLogText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const DirectCommException &e) {
        return std::string("Exception: ") + e.what();
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

QCoro::Task<void> DialogViewModel::start() {
    _error.reset();
    _busy = true;
    notify();
    std::exception_ptr failure;
    try {
        auto running = onStart();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        setError(failure, FailureStage::start);
        spdlog::error("serial dialog start: {}", errorLogText(failure));
    }
    _busy = false;
    notify();
}

}  // namespace veltra_edit::directcomm
