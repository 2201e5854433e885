#include "veltra_edit/features/directcomm/dialogs/view_model.h"

#include "dncsdk/shared/exceptions.h"
#include "veltra_edit/service/directcomm_service/directcomm_service.h"

namespace veltra_edit::directcomm {

QString errorDisplayText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const DirectCommException &e) {
        return QStringLiteral("Exception: ") + QString::fromStdString(e.what());
    } catch (const dncsdk::StatusError &e) {
        return QString::fromStdString(e.status().error_message());
    } catch (const dncsdk::GrpcException &e) {
        return QString::fromStdString(e.what());
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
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
    if (failure) setError(failure);
    _busy = false;
    notify();
}

}  // namespace veltra_edit::directcomm
