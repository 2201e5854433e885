#pragma once

// The machine configuration dialog of the Ravik panel: the DNC server's
// configuration screens (shared_dnc's ConfigContent: the machines pane, the
// "RAVIK" pane that stops the local server, and one machine's screen in
// place of the list) under the program's own texts. The screens talk to the
// process's DNC client, the one the local service signed in.
//
// Threading: UI thread.

#include "shared_dnc/config/config_dialog.h"

#include <QCoroTask>

#include <functional>

namespace veltra_edit::ravik_panel {

// The dialog's title and stop row, from the program's text tables.
shared_dnc::ConfigDialogTexts configDialogTexts();

// Not closed by a click outside; completes when the dialog has closed.
// Stop calls `stop` without waiting for it and closes the dialog at once.
QCoro::Task<void> showConfigDialog(std::function<void()> stop);

}  // namespace veltra_edit::ravik_panel
