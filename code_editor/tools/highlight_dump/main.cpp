// highlight_dump --type gcode|siemens|heidenhain|visualbasic|template|default
//                [--dark] FILE
// Prints each line of FILE with its highlighted runs (column, length,
// colours, flags, text), for review and for comparison with other
// implementations. The file is read as UTF-8.

#include "code_editor/src/highlight/highlight_dump.h"

#include "cli/tool_cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

// Turns the command line into a highlighter and a file, then writes the listing to standard output
// in one go. Each step that can fail returns early with its own exit code, so no listing is
// started for an unknown dialect or a file that cannot be opened.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints the highlighted runs of every line of a file."));
    const QCommandLineOption type(QStringLiteral("type"),
                                  QStringLiteral("gcode, siemens, heidenhain, visualbasic, template or default."),
                                  QStringLiteral("dialect"), QStringLiteral("gcode"));
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Use the dark colour set."));
    parser.addOption(type);
    parser.addOption(dark);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The program to highlight."));
    // Bounds {1, 1} require exactly one positional argument, which front() below relies on; a
    // value returned here is the exit code.
    if (const auto rc = cli::parse(parser, app.arguments(), {1, 1}))
        return *rc;

    const auto highlighter = code_editor::makeHighlighter(parser.value(type), parser.isSet(dark));
    if (!highlighter)
        return cli::usageError(parser, QStringLiteral("unknown type %1").arg(parser.value(type)));
    QFile file(parser.positionalArguments().front());
    if (!file.open(QIODevice::ReadOnly))
        return cli::failure(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    // Malformed UTF-8 does not fail here: Qt decodes it to replacement characters, which then
    // appear in the listing.
    const QString text = QString::fromUtf8(file.readAll());
    QTextStream out(stdout);
    out << code_editor::dumpHighlighting(*highlighter, text, parser.isSet(dark));
    // QTextStream buffers, so a write error may only show in status() after this flush.
    out.flush();
    if (out.status() != QTextStream::Ok || !cli::outputComplete())
        return cli::failure(QStringLiteral("cannot write the listing"));
    return 0;
}
