#pragma once

// The Support panel's remote assistance on the program's side: the
// remote-support tool delivered beside the executable, started without
// arguments and waited for until it ends. The kit's assistance dialog shows
// what this fails with ("Exception: " and the message).
//
// Threading: UI event loop; nothing here blocks it.

#include <QCoroTask>
#include <QString>

namespace veltra_edit {

// The tool's full path in the program's folder.
QString remoteSupportTool(const QString &programFolder);

// Completes when the tool has ended, whatever its exit code. Fails with
// "QuickSupport tool not found: " and the tool's path when it is not there,
// or with the system's reason when it cannot be started.
QCoro::Task<void> startRemoteSupport(QString programFolder);

}  // namespace veltra_edit
