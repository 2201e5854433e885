#pragma once

// The confirmation before the local server's data is deleted; true only
// when "Confirm deletion" was pressed. Not dismissible by a click outside.

#include <QCoroTask>

namespace veltra_edit::ravik_panel {

QCoro::Task<bool> showCleanDialog();

}  // namespace veltra_edit::ravik_panel
