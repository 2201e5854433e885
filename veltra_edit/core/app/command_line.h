#pragma once

// The program's command line: "open" (the default) opens files, "compare"
// compares two files, "help" prints the usage; the global flag "instance"
// asks for an independent instance. The same runner serves the program's
// own arguments after start-up and the ones a later instance hands over.
//
// The runner is built afresh for each run from the current texts, so usage
// and errors follow the language in force. What the commands do is given as
// hooks, so the parsing and the rules can be tested without a window.
//
// Threading: UI thread. `runArgs` never throws: every failure is logged and
// shown through the error hook.

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace veltra_edit {

// A command line that does not parse, or a command used wrongly: the
// parser's explanation and the usage text that goes with it.
class UsageException : public std::runtime_error {
public:
    UsageException(QString message, QString usage);
    const QString &message() const { return _message; }
    const QString &usage() const { return _usage; }

private:
    QString _message;
    QString _usage;
};

// A failure a command reports with one of its own texts.
class CommandError : public std::runtime_error {
public:
    explicit CommandError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

struct ParsedArgs {
    bool help = false;      // the global or the command's "help" option
    bool instance = false;  // the global "instance" flag
    std::optional<QString> command;
    std::map<QString, bool> flags;  // the command's flags, by long name
    QStringList rest;               // the command's arguments
    std::vector<qsizetype> restIndexes;  // where each of `rest` stands in the parsed list
};

struct CommandHooks {
    std::function<bool(const QString &)> fileExists;
    std::function<QCoro::Task<void>(QStringList paths, bool linkPath, bool tempFile)> openFiles;
    std::function<bool()> compareEnabled;
    std::function<QCoro::Task<void>(QString first, QString second)> openFilesToCompare;
    std::function<QCoro::Task<void>(QString usage)> showUsage;
    std::function<QCoro::Task<void>(std::exception_ptr error)> showError;
};

class VeltraCommandRunner {
public:
    static constexpr const char *executableName = "veltra_edit";

    VeltraCommandRunner();

    // Throws UsageException for an unknown option or command, a value given
    // to a flag, or an option where none is allowed.
    ParsedArgs parse(const QStringList &args) const;

    QString usage() const;
    // The usage of one command; empty for an unknown name.
    QString commandUsage(const QString &command) const;

    // The copy of `args` that runs: "open" in front when it parses and
    // names no command, or when only that makes it parse ("-D a.nc");
    // unchanged when it does not parse.
    QStringList prepare(const QStringList &args) const;

private:
    struct Option {
        QString name;
        QChar abbr;
        QString help;
        bool negatable = true;
    };
    struct Command {
        QString name;
        QString description;
        QString invocation;  // "[arguments]" and the like
        std::vector<Option> options;  // the "help" option comes first
    };

    const Command *_command(const QString &name) const;
    static QString _optionListing(const std::vector<Option> &options);
    static const Option *_findLong(const std::vector<Option> &options, const QString &name, bool *negated);
    static const Option *_findAbbr(const std::vector<Option> &options, QChar abbr);

    QString _description;
    std::vector<Option> _global;
    std::vector<Command> _commands;  // in name order
};

// The files a command line opens in editors as linked, not temporary
// files (the "open" command without "detach" or "temp"); none for any other
// command or a line that does not parse. Never throws.
QStringList linkedFilesOpenedBy(const QStringList &args);

// Runs a command line (see the header comment).
QCoro::Task<void> runArgs(QStringList args, CommandHooks hooks);
// The command line as a later start hands it over: the file paths of "open"
// and "compare" made absolute against `workingDirectory` (the first instance
// runs in another folder, where a relative path names another file). A line
// that does not parse is left as it is.
QStringList absoluteCommandLine(const QStringList &args, const QString &workingDirectory);
// True when the "instance" flag is set; false also when it does not parse.
bool requestNewInstance(const QStringList &args);

}  // namespace veltra_edit
