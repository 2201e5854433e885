/*
 * Parses the program's command line, completes it and carries it out through the caller's hooks.
 * `prepare` first supplies a missing "open", `parse` then splits the line into command, flags and
 * remaining words, and `runArgs` acts on the result. The functions that only ask something about a
 * line go through the same two steps, so they read it just as the run does. Parsing keeps no state
 * in the runner; errors travel as exceptions, which the free functions turn into a plain answer or
 * a dialog.
 */
#include "veltra_edit/core/app/command_line.h"

#include "veltra_edit/i18n/strings.g.h"

#include <QDir>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace veltra_edit {

// The base is built before the members, so both texts are still whole when they are joined for
// `what()`; only then are they moved.
UsageException::UsageException(QString message, QString usage)
    : std::runtime_error((message + QStringLiteral("\n\n") + usage).toStdString()),
      _message(std::move(message)),
      _usage(std::move(usage)) {}

namespace {

const QString helpText = QStringLiteral("Print this usage information.");

}  // namespace

VeltraCommandRunner::VeltraCommandRunner() {
    // Descriptions are taken from the text table now, so the language must be applied before a
    // runner is made whose usage will be shown.
    const auto &t = i18n::t();
    _description = t.args.description;
    _global = {{QStringLiteral("help"), QLatin1Char('h'), helpText, false},
               {QStringLiteral("instance"), QLatin1Char('i'), t.args.newInstance, true}};
    const Option commandHelp{QStringLiteral("help"), QLatin1Char('h'), helpText, false};
    _commands = {
        {QStringLiteral("compare"), t.args.compareDescription, QStringLiteral("[arguments]"), {commandHelp}},
        {QStringLiteral("help"),
         QStringLiteral("Display help information for %1.").arg(QLatin1String(executableName)),
         QStringLiteral("help [command]"),
         {commandHelp}},
        {QStringLiteral("open"),
         t.args.openDescription,
         QStringLiteral("[arguments]"),
         {commandHelp,
          {QStringLiteral("detach"), QLatin1Char('D'), t.args.openDetached, true},
          {QStringLiteral("temp"), QLatin1Char('t'), t.args.openTemp, true}}},
    };
}

const VeltraCommandRunner::Command *VeltraCommandRunner::_command(const QString &name) const {
    for (const Command &c : _commands)
        if (c.name == name) return &c;
    return nullptr;
}

// An exact name wins over the "no-" reading. "no-temp" matches no option as it stands, so "temp"
// is looked up and `negated` set. Whether the option may be negated is left to the caller. The
// pointer returned points into `options`.
const VeltraCommandRunner::Option *VeltraCommandRunner::_findLong(const std::vector<Option> &options,
                                                                  const QString &name, bool *negated) {
    *negated = false;
    for (const Option &o : options)
        if (o.name == name) return &o;
    if (name.startsWith(QLatin1String("no-"))) {
        const QString base = name.mid(3);
        for (const Option &o : options)
            if (o.name == base) {
                *negated = true;
                return &o;
            }
    }
    return nullptr;
}

// Case counts: "-D" is detach, while "-d" is unknown.
const VeltraCommandRunner::Option *VeltraCommandRunner::_findAbbr(const std::vector<Option> &options, QChar abbr) {
    for (const Option &o : options)
        if (o.abbr == abbr) return &o;
    return nullptr;
}

// Reads the words from left to right; options are sought in the command's list first and then in
// the global one. For "open -D -i a.nc b.nc" the command is open, `flags` has detach as true,
// `instance` is true, `rest` is a.nc and b.nc, and `restIndexes` is 3 and 4.
ParsedArgs VeltraCommandRunner::parse(const QStringList &args) const {
    ParsedArgs out;
    const Command *command = nullptr;
    bool optionsEnded = false;

    auto usageFor = [&] { return command ? commandUsage(command->name) : usage(); };
    // Always throws, so the code after a failed lookup can use `option` without another null test.
    // The usage attached is that of the command read so far.
    auto fail = [&](const QString &message) { throw UsageException(message, usageFor()); };

    // Sets a flag found in the command's options first, then the global ones.
    auto apply = [&](const Option *option, bool global, bool value) {
        // The global branch knows two options: whatever is not help sets `instance`. A third
        // global option needs its own branch here.
        if (global) {
            if (option->name == QLatin1String("help")) out.help = value;
            else out.instance = value;
        } else if (option->name == QLatin1String("help")) {
            out.help = value;
        } else {
            out.flags[option->name] = value;
        }
    };

    for (qsizetype at = 0; at < args.size(); ++at) {
        const QString &arg = args[at];
        // After "--" each word is an argument, even one that starts with a dash or names a
        // command.
        if (optionsEnded) {
            out.rest << arg;
            out.restIndexes.push_back(at);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg.startsWith(QLatin1String("--"))) {
            QString name = arg.mid(2);
            const qsizetype eq = name.indexOf(QLatin1Char('='));
            const bool hasValue = eq >= 0;
            // The value is cut off before the lookup, so "--temp=1" is recognised as temp and
            // refused for its value, not as an unknown name.
            if (hasValue) name = name.left(eq);
            bool negated = false;
            bool global = false;
            const Option *option = command ? _findLong(command->options, name, &negated) : nullptr;
            if (!option) {
                option = _findLong(_global, name, &negated);
                global = option != nullptr;
            }
            if (!option) fail(QStringLiteral("Could not find an option named \"--%1\".").arg(name));
            if (hasValue) fail(QStringLiteral("Flag \"%1\" does not take a value.").arg(option->name));
            if (negated && !option->negatable) fail(QStringLiteral("Cannot negate option \"%1\".").arg(option->name));
            apply(option, global, !negated);
            continue;
        }
        // Letters may be grouped: "-Dt" after open sets detach and temp. A lone "-" is taken as an
        // ordinary argument.
        if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            for (const QChar c : arg.mid(1)) {
                bool global = false;
                const Option *option = command ? _findAbbr(command->options, c) : nullptr;
                if (!option) {
                    option = _findAbbr(_global, c);
                    global = option != nullptr;
                }
                if (!option) fail(QStringLiteral("Could not find an option or flag \"-%1\".").arg(c));
                apply(option, global, true);
            }
            continue;
        }
        // Only the first command name counts. In "help open" the second word is an argument of
        // help, while "a.nc open" is refused because an argument came before the command.
        if (!command) {
            if (const Command *c = _command(arg)) {
                if (!out.rest.isEmpty()) fail(QStringLiteral("Cannot specify arguments before a command."));
                command = c;
                out.command = c->name;
                continue;
            }
        }
        out.rest << arg;
        out.restIndexes.push_back(at);
    }
    return out;
}

QString VeltraCommandRunner::_optionListing(const std::vector<Option> &options) {
    std::vector<std::pair<QString, QString>> rows;
    int width = 0;
    for (const Option &o : options) {
        QString left = o.abbr.isNull() ? QStringLiteral("    ") : QStringLiteral("-%1, ").arg(o.abbr);
        left += o.negatable ? QStringLiteral("--[no-]") + o.name : QStringLiteral("--") + o.name;
        // The help column starts four characters after the widest option. For open that is "-D,
        // --[no-]detach" with 17 characters, so each left part is padded to 21.
        width = std::max(width, int(left.size()));
        rows.emplace_back(left, o.help);
    }
    QStringList lines;
    for (const auto &[left, help] : rows) lines << (left.leftJustified(width + 4) + help).trimmed();
    return lines.join(QLatin1Char('\n'));
}

QString VeltraCommandRunner::usage() const {
    int width = 0;
    for (const Command &c : _commands) width = std::max(width, int(c.name.size()));
    QStringList commandLines;
    // Only the first line of a description goes into the list, which keeps one row per command.
    for (const Command &c : _commands)
        commandLines << QStringLiteral("  ") + c.name.leftJustified(width) + QStringLiteral("   ") +
                            c.description.section(QLatin1Char('\n'), 0, 0);
    const QString exe = QLatin1String(executableName);
    return _description + QStringLiteral("\n\nUsage: ") + exe + QStringLiteral(" <command> [arguments]\n\n") +
           QStringLiteral("Global options:\n") + _optionListing(_global) + QStringLiteral("\n\n") +
           QStringLiteral("Available commands:\n") + commandLines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
           QStringLiteral("Run \"%1 help <command>\" for more information about a command.").arg(exe);
}

QString VeltraCommandRunner::commandUsage(const QString &name) const {
    const Command *c = _command(name);
    // The empty text is how `_run` recognises an unknown command name.
    if (!c) return {};
    const QString exe = QLatin1String(executableName);
    // The invocation of help already contains its name; for the others the name is put in front.
    const QString invocation = c->name == QLatin1String("help") ? c->invocation : c->name + QLatin1Char(' ') + c->invocation;
    return c->description + QStringLiteral("\n\nUsage: ") + exe + QLatin1Char(' ') + invocation + QLatin1Char('\n') +
           _optionListing(c->options) + QStringLiteral("\n\n") +
           QStringLiteral("Run \"%1 help\" to see global options.").arg(exe);
}

// Returns the line with "open" in front when it names no command: "a.nc" becomes "open a.nc", and
// an empty line becomes "open" alone. A line that cannot be repaired comes back unchanged, so the
// later parse throws the error again for the user to see.
QStringList VeltraCommandRunner::prepare(const QStringList &args) const {
    QStringList copy = args;
    try {
        const ParsedArgs parsed = parse(copy);
        if (!parsed.command) copy.prepend(QStringLiteral("open"));
    } catch (const UsageException &) {
        // An option of "open" before the paths ("-D a.nc") does not parse at
        // the top level; the line means "open" as soon as it parses with it.
        for (const QString &arg : copy)
            if (_command(arg)) return copy;
        QStringList withOpen = copy;
        withOpen.prepend(QStringLiteral("open"));
        try {
            // Called just to see whether it throws; the result is not needed.
            parse(withOpen);
            return withOpen;
        } catch (const UsageException &) {
            // reported by the run, with the top level's explanation
        }
    }
    return copy;
}

// Makes the paths independent of the working directory. With "a.nc" given in /w, the prepared line
// is "open a.nc", the argument's index is 1, and the result is "open /w/a.nc".
QStringList absoluteCommandLine(const QStringList &args, const QString &workingDirectory) {
    const VeltraCommandRunner runner;
    QStringList copy = runner.prepare(args);
    ParsedArgs parsed;
    try {
        parsed = runner.parse(copy);
    } catch (const UsageException &) {
        return args;  // the run reports it, with the line as it was given
    }
    // The arguments of help are command names and must not be turned into paths.
    if (!parsed.command || (*parsed.command != QLatin1String("open") && *parsed.command != QLatin1String("compare")))
        return copy;
    const QDir base(workingDirectory);
    // The indexes belong to `copy`, not to `args`, which may lack the added "open". An empty
    // argument is skipped because Qt would resolve it to the directory itself.
    for (const qsizetype at : parsed.restIndexes)
        if (!copy[at].isEmpty()) copy[at] = QDir::cleanPath(base.absoluteFilePath(copy[at]));
    return copy;
}

bool requestNewInstance(const QStringList &args) {
    try {
        const VeltraCommandRunner runner;
        return runner.parse(runner.prepare(args)).instance;
    } catch (const std::exception &) {
        // A line that does not parse asks for no new instance.
        return false;
    }
}

namespace {

// Like `_run`, this keeps `hooks` as a reference across its suspension. That holds because
// `runArgs` owns the hooks in its own frame and awaits the task before leaving.
QCoro::Task<void> _usage(const CommandHooks &hooks, QString text) {
    if (!hooks.showUsage) co_return;
    auto shown = hooks.showUsage(std::move(text));
    co_await std::move(shown);
}

// The part of runArgs that may fail; runArgs catches.
QCoro::Task<void> _run(const VeltraCommandRunner &runner, QStringList args, const CommandHooks &hooks) {
    const ParsedArgs parsed = runner.parse(args);
    const auto &t = i18n::t();
    if (!parsed.command) {
        // Only reached for a top-level "help" or a line of options alone.
        {
            auto shown = _usage(hooks, runner.usage());
            co_await std::move(shown);
        }
        co_return;
    }
    // Tested before the command's own work, so "open -h a.nc" shows the usage and opens nothing.
    if (parsed.help) {
        {
            auto shown = _usage(hooks, runner.commandUsage(*parsed.command));
            co_await std::move(shown);
        }
        co_return;
    }
    if (*parsed.command == QLatin1String("help")) {
        if (parsed.rest.isEmpty()) {
            {
            auto shown = _usage(hooks, runner.usage());
            co_await std::move(shown);
        }
            co_return;
        }
        const QString usage = runner.commandUsage(parsed.rest.front());
        if (usage.isEmpty())
            throw UsageException(QStringLiteral("Could not find a command named \"%1\".").arg(parsed.rest.front()),
                                 runner.usage());
        {
            auto shown = _usage(hooks, usage);
            co_await std::move(shown);
        }
        co_return;
    }
    if (*parsed.command == QLatin1String("open")) {
        // All paths are checked before the first file is opened: one missing file fails the whole
        // line. `fileExists` is called without a test, so the hook must be set.
        for (const QString &path : parsed.rest)
            if (!hooks.fileExists(path)) throw CommandError(t.args.fileNotFound(path));
        if (parsed.rest.isEmpty()) co_return;
        // A flag that was not given is absent from the map and counts as false. Plain "open a.nc"
        // therefore has `linkPath` true and `tempFile` false; "-D" turns the link off.
        const auto detach = parsed.flags.find(QStringLiteral("detach"));
        const auto temp = parsed.flags.find(QStringLiteral("temp"));
        const bool linkPath = !(detach != parsed.flags.end() && detach->second);
        const bool tempFile = temp != parsed.flags.end() && temp->second;
        auto opened = hooks.openFiles(parsed.rest, linkPath, tempFile);
        co_await std::move(opened);
        co_return;
    }
    if (*parsed.command == QLatin1String("compare")) {
        // A missing hook counts as disabled. This comes before the number and existence of the
        // files, so a user without the feature is told that first.
        if (!hooks.compareEnabled || !hooks.compareEnabled()) throw CommandError(t.args.compareDisabled);
        if (parsed.rest.size() != 2) throw CommandError(t.args.compareTwoFilesRequired);
        for (const QString &path : parsed.rest)
            if (!hooks.fileExists(path)) throw CommandError(t.args.fileNotFound(path));
        auto compared = hooks.openFilesToCompare(parsed.rest[0], parsed.rest[1]);
        co_await std::move(compared);
    }
}

}  // namespace

// Answers the paths that `_run` would open with the link kept and not as temporary files, so the
// two must keep the same flag rules. The paths are as written on the line, and whether they exist
// is not checked.
QStringList linkedFilesOpenedBy(const QStringList &args) {
    try {
        const VeltraCommandRunner runner;
        const ParsedArgs parsed = runner.parse(runner.prepare(args));
        if (parsed.help || parsed.command != QStringLiteral("open")) return {};
        for (const char *flag : {"detach", "temp"}) {
            const auto f = parsed.flags.find(QString::fromLatin1(flag));
            if (f != parsed.flags.end() && f->second) return {};
        }
        return parsed.rest;
    } catch (...) {
        return {};
    }
}

// Takes both arguments by value so that they live in the coroutine's frame while it is suspended.
// Failures are logged with the line as given, not as prepared.
QCoro::Task<void> runArgs(QStringList args, CommandHooks hooks) {
    std::exception_ptr failure;
    try {
        const VeltraCommandRunner runner;
        const QStringList prepared = runner.prepare(args);
        auto task = _run(runner, prepared, hooks);
        co_await std::move(task);
    } catch (const std::exception &e) {
        spdlog::error("Command line {} failed: {}", args.join(QLatin1Char(' ')).toStdString(), e.what());
        failure = std::current_exception();
    } catch (...) {
        spdlog::error("Command line {} failed", args.join(QLatin1Char(' ')).toStdString());
        failure = std::current_exception();
    }
    // Outside the handlers because `co_await` is not allowed in them. Without a `showError` hook
    // the log entry is all that remains, and a failing dialog is only logged too.
    if (failure && hooks.showError) {
        try {
            auto shown = hooks.showError(failure);
            co_await std::move(shown);
        } catch (...) {
            spdlog::error("The error dialog of the command line failed");
        }
    }
}

}  // namespace veltra_edit
