#include "veltra_edit/features/directcomm/connection.h"

namespace veltra_edit::directcomm {

QCoro::Task<void> ensureDirectCommConnection(DirectCommService &service) {
    auto starting = service.start();
    co_await std::move(starting);
    auto connecting = service.sdk().connect(QStringLiteral("localhost"), service.port());
    co_await std::move(connecting);
}

}  // namespace veltra_edit::directcomm
