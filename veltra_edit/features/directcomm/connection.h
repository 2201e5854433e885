#pragma once

#include "veltra_edit/service/directcomm_service/directcomm_service.h"

#include <QCoroTask>

namespace veltra_edit::directcomm {

// What every direct-communication dialog runs when it opens: the service's
// start, then a fresh channel of the client to "localhost" in every case, so
// that a dialog never inherits a channel that an earlier dialog left broken.
// The dialogs are modal, so no other call runs on the channel it replaces.
// Raises what the start raises.
QCoro::Task<void> ensureDirectCommConnection(DirectCommService &service = DirectCommService::instance());

}  // namespace veltra_edit::directcomm
