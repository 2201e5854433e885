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

#include <QByteArray>
#include <QCoroTask>
#include <QSet>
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

// The command an exec action starts as the user reads it: the program, a
// space and the argument line as typed (the program alone without one).
QString commandLine(const MacroActionExec &action);

// The command as the question before a run shows it, always on one line of
// a readable length, so that no command can hide another: control, format
// and separator characters (line breaks, direction overrides, invisible
// tags) are shown as visible marks, and an argument of more than
// kShownArgumentLength characters, or a program path of more than
// kShownPathLength, is cut with its whole length given.
inline constexpr qsizetype kShownArgumentLength = 80;
inline constexpr qsizetype kShownPathLength = 260;
QString shownCommand(const MacroActionExec &action);
// The list of that question: the number of programs, then one shown command
// a line.
QString shownCommandList(const QStringList &shownCommands);

// The exec commands the user allowed. Each is kept as the SHA-256 of its
// program path and argument line (as a JSON pair, so that no two commands
// share a key), so that a change to either asks again and the file says
// nothing of what the commands are. Kept in a file of the user's own folder,
// read at the first question and rewritten atomically at each approval.
class ExecApprovals {
public:
    explicit ExecApprovals(QString file) : _file(std::move(file)) {}

    static QString key(const MacroActionExec &action);
    bool approved(const MacroActionExec &action) const;
    // Remembers them; throws when the file cannot be written (they are
    // then asked for again next time).
    void approve(const std::vector<const MacroActionExec *> &actions);

private:
    QString _file;
    mutable std::optional<QSet<QString>> _keys;
    const QSet<QString> &_load() const;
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
    // Opens `file` in a synchronised tab with the configuration; false when
    // the file did not end up in an editor tab (the run then fails with
    // "Failed to open file " and the file). Unset until the synchronised tab
    // is part of the build.
    std::function<QCoro::Task<bool>(QString file, QString configID)> openSynchronized;
    // The compare feature's openFilesToCompare. Unset until that feature is
    // part of the build.
    std::function<QCoro::Task<void>(QString left, QString right)> compareFiles;
    std::function<QCoro::Task<void>()> closeAll;
    std::function<QCoro::Task<void>()> closeActive;
    std::function<bool(const QString &path)> fileExists;
    // What the user allowed to start. Before a run, every exec command of
    // the macro not yet approved is shown in one question (askApproval,
    // with the macro's name and the commands as shownCommand gives them);
    // declined, nothing of the macro runs. Unset: commands start without a
    // question.
    std::shared_ptr<ExecApprovals> approvals;
    std::function<QCoro::Task<bool>(QString macroName, QStringList commands)> askApproval;
    std::function<void(QString title, std::optional<QString> description)> successToast, errorToast, infoToast;
    std::function<std::chrono::microseconds()> now;

    // The shell's services and the kit's toasts.
    static std::shared_ptr<MacroHooks> &shared();
};

// What a waited program wrote, standard output and error together: the
// first `limit` bytes, and whether it wrote more.
struct ProgramOutput {
    QByteArray text;
    bool cut = false;
};

inline constexpr qint64 kMaxCapturedOutput = qint64(1) << 20;

// Runs the program without a command shell and waits for its end. Its output
// is read as it comes, so the program never blocks on a full pipe, and only
// the first `limit` bytes are kept, so a chatty program cannot fill the
// memory. The exit code is not looked at; throws when it cannot start.
QCoro::Task<ProgramOutput> runProgramAndWait(QString program, QStringList arguments, qint64 limit = kMaxCapturedOutput);

class MacroRunner {
public:
    explicit MacroRunner(std::shared_ptr<const MacroData> macro,
                         std::shared_ptr<const MacroHooks> hooks = MacroHooks::shared());

    QCoro::Task<void> run();

    static QStringList splitArguments(const QString &line);

private:
    QCoro::Task<void> _run(const MacroAction &action);
    QCoro::Task<void> _approve() const;
    void _checkFiles() const;

    std::shared_ptr<const MacroData> _macro;
    std::shared_ptr<const MacroHooks> _hooks;
};

}  // namespace veltra_edit::macro
