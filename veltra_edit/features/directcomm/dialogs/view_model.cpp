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
    const auto &t = i18n::t().features.directcomm.errors;
    try {
        std::rethrow_exception(error);
    } catch (const NoDataReceived &) {
        return t.noData;
    } catch (const DirectCommException &) {
        // The service's refused or timed-out start; in a transfer only a
        // guard the buttons keep from being reached.
        return stage == FailureStage::start ? t.serverNotStarted : t.unexpected;
    } catch (const dncsdk::StatusError &e) {
        return unreachable(e.code()) ? t.serverUnreachable : t.transferFailed;
    } catch (const dncsdk::GrpcException &e) {
        return unreachable(e.statusCode()) ? t.serverUnreachable : t.transferFailed;
    } catch (const std::exception &) {
        // While opening, the only other failure is the library that cannot
        // be loaded: the server cannot start without it.
        return stage == FailureStage::start ? t.serverNotStarted : t.unexpected;
    } catch (...) {
        return t.unexpected;
    }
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
