// highlight_dump --type gcode|siemens|heidenhain|visualbasic|template|default
//                [--dark] FILE
// Prints each line of FILE with its highlighted runs (column, length,
// colours, flags, text), for review and for comparison with other
// implementations. The file is read as UTF-8.

#include "code_editor/src/highlight/highlight_dump.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints the highlighted runs of every line of a file."));
    parser.addHelpOption();
    const QCommandLineOption type(QStringLiteral("type"),
                                  QStringLiteral("gcode, siemens, heidenhain, visualbasic, template or default."),
                                  QStringLiteral("dialect"), QStringLiteral("gcode"));
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Use the dark colour set."));
    parser.addOption(type);
    parser.addOption(dark);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The program to highlight."));
    parser.process(app);

    if (parser.positionalArguments().size() != 1) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    const auto highlighter = code_editor::makeHighlighter(parser.value(type), parser.isSet(dark));
    if (!highlighter) {
        std::fprintf(stderr, "Unknown type: %s\n", qPrintable(parser.value(type)));
        return 2;
    }
    QFile file(parser.positionalArguments().front());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Cannot read %s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
        return 1;
    }
    const QString text = QString::fromUtf8(file.readAll());
    QTextStream out(stdout);
    out << code_editor::dumpHighlighting(*highlighter, text, parser.isSet(dark));
    return 0;
}
