/*
 * Wraps a task so that its failure ends in the log and an error dialog instead of leaving the
 * coroutine. `what` is copied into a string because the caller's pointer need not outlive the
 * detached run.
 */
#include "veltra_edit/core/actions/run_action.h"

#include "veltraui/dialogs/dialogs.h"

#include <spdlog/spdlog.h>

#include <string>

namespace veltra_edit {

namespace {

QCoro::Task<void> _guarded(QCoro::Task<void> task, std::string what) {
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        spdlog::error("{} failed: {}", what, e.what());
        failure = std::current_exception();
    } catch (...) {
        spdlog::error("{} failed", what);
        failure = std::current_exception();
    }
    // The dialog is awaited out here because C++ forbids `co_await` inside a catch handler.
    if (!failure) co_return;
    try {
        auto shown = veltraui::showErrorDialog(veltraui::ErrorValue::fromException(failure));
        co_await std::move(shown);
    } catch (...) {
        spdlog::error("the error dialog of {} failed", what);
    }
}

}  // namespace

void runAction(QCoro::Task<void> task, const char *what) {
    veltraui::runDetached(_guarded(std::move(task), what), what);
}

}  // namespace veltra_edit
