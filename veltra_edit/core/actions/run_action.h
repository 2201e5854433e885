#pragma once

#include <QCoroTask>

namespace veltra_edit {

// Runs an action that nobody awaits. A failure is logged at error level and
// shown in the error dialog; it never reaches the event loop.
void runAction(QCoro::Task<void> task, const char *what);

}  // namespace veltra_edit
