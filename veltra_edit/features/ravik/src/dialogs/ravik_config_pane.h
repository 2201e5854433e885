#pragma once

// RavikConfigPane: the application's own pane of the machine configuration
// dialog, from which the user stops the local server ("Stop RAVIK
// service"). Until the configuration screens are part of the build, the
// pane's dialog shows it alone under the dialog's title.
//
// Threading: UI thread.

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace veltra_edit::ravik_panel {

// The labelled row with the filled Stop button; `stop` runs on a press.
QWidget *makeRavikConfigPane(std::function<void()> stop);

// Shows the pane in a dialog titled "RAVIK Config" (not dismissible by a
// click outside). Stop calls `stop` without waiting and closes the dialog.
QCoro::Task<void> showRavikConfigDialog(std::function<void()> stop);

}  // namespace veltra_edit::ravik_panel
