#pragma once

// MacroRunner runs one macro: its actions one after the other, each awaited
// before the next starts, then one toast with the outcome and the time
// taken. The first failure stops the run; what earlier actions did stays
// done. Before the first action every file the macro names for opening,
// synchronising or comparing must exist, so that a macro pointing at a
// moved file stops with a clear message and changes nothing.
//
// The runner reaches the shell, the synchronised tab and the compare feature
// only through `Hooks`, which the application binds (tests give their own).
// Threading: UI event loop; the run never fails to its caller.

#include "veltra_edit/features/macro/macro_data.h"

#include <QCoroTask>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace veltra_edit::macro {

// The runners' own failures; shown as "Exception: " and the message.
class MacroException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MacroHooks {
    // The shell's openFile (linked, recorded among recent files); an
    // unreadable file is reported by the shell itself.
    std::function<QCoro::Task<void>(QString path)> openFile;
    // Runs the program and waits for its end (output and exit code dropped);
    // throws when it cannot be started.
    std::function<QCoro::Task<void>(QString program, QStringList arguments)> runAndWait;
    // Starts the program detached; gives its process id, throws when it
    // cannot be started.
    std::function<qint64(QString program, QStringList arguments)> startDetached;
    // The ids of the synchronisation configurations, in their order.
    std::function<QStringList()> syncConfigIds;
    // Opens `file` in a synchronised tab with the configuration; throws
    // MacroException("Failed to open file " + file) when it does not end up
    // in an editor. Unset until the synchronised tab is part of the build.
    std::function<QCoro::Task<void>(QString file, QString configID)> openSynchronized;
    // The compare feature's openFilesToCompare. Unset until that feature is
    // part of the build.
    std::function<QCoro::Task<void>(QString left, QString right)> compareFiles;
    std::function<QCoro::Task<void>()> closeAll;
    std::function<QCoro::Task<void>()> closeActive;
    std::function<bool(const QString &path)> fileExists;
    std::function<void(QString title, std::optional<QString> description)> successToast, errorToast, infoToast;
    std::function<std::chrono::microseconds()> now;

    // The shell's services and the kit's toasts.
    static std::shared_ptr<MacroHooks> &shared();
};

class MacroRunner {
public:
    explicit MacroRunner(std::shared_ptr<const MacroData> macro,
                         std::shared_ptr<const MacroHooks> hooks = MacroHooks::shared());

    QCoro::Task<void> run();

    static QStringList splitArguments(const QString &line);

private:
    QCoro::Task<void> _run(const MacroAction &action);
    void _checkFiles() const;

    std::shared_ptr<const MacroData> _macro;
    std::shared_ptr<const MacroHooks> _hooks;
};

}  // namespace veltra_edit::macro
