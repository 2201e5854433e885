#pragma once

// The command line of every tool of ours, as a well-kept Unix tool has it:
//   --help, -h      the usage on standard output; exit code 0
//   a bad argument  (unknown option, missing or extra positional argument,
//                   bad value) its reason and the usage on standard error;
//                   exit code 2
//   a failure       (unreadable file, failed run, failed write) its message
//                   on standard error; exit code 1
//   success         exit code 0
// A tool parses before it starts anything (a server, a window, a run), so
// that a wrong call leaves nothing behind. Header-only: each tool is one
// source file and links this as an interface library.
//
// Usage:
//   QCoreApplication app(argc, argv);   // or QApplication: it takes Qt's
//   QCommandLineParser parser;          // own options out first
//   parser.addOption(...);
//   if (const auto rc = cli::parse(parser, app.arguments(), {1, 1})) return *rc;

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace cli {

inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

// How many positional arguments the tool takes; max < 0 is no limit.
struct Positionals {
    qsizetype min = 0;
    qsizetype max = -1;
};

// Writes UTF-8 text as it is (no line end added) and flushes, so that a
// message is out before the tool goes on or ends.
inline void write(FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
    std::fflush(to);
}

// The tool's name as messages start with it; the executable's name.
inline QString toolName()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationName() : QStringLiteral("tool");
}

// A bad argument: "NAME: REASON", then the usage, on standard error.
inline int usageError(const QCommandLineParser &parser, const QString &reason)
{
    write(stderr, toolName() + QStringLiteral(": ") + reason + u'\n' + parser.helpText());
    return exitUsage;
}

// A failure: "NAME: MESSAGE" on standard error.
inline int failure(const QString &message)
{
    write(stderr, toolName() + QStringLiteral(": ") + message + u'\n');
    return exitFailure;
}

// True when everything written to standard output got there: a full disk or
// a closed pipe must not pass for a complete output. Call after the last
// write (a QTextStream on stdout flushed first).
inline bool outputComplete()
{
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// Adds --help (and Qt's --help-all), parses `arguments` (the first is the
// program) and checks the number of positional arguments. Returns the exit
// code when the tool must end now (help shown: 0; bad argument: 2), nothing
// when it may go on.
inline std::optional<int> parse(QCommandLineParser &parser, const QStringList &arguments, Positionals positionals = {})
{
    const QCommandLineOption help = parser.addHelpOption();
    if (!parser.parse(arguments))
        return usageError(parser, parser.errorText());
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        write(stdout, parser.helpText());
        return exitSuccess;
    }
    const QStringList given = parser.positionalArguments();
    if (given.size() < positionals.min)
        return usageError(parser, QStringLiteral("missing argument"));
    if (positionals.max >= 0 && given.size() > positionals.max)
        return usageError(parser, QStringLiteral("unexpected argument '%1'").arg(given.at(positionals.max)));
    return std::nullopt;
}

}  // namespace cli
