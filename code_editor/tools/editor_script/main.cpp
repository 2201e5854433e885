// editor_script [--expect EXPECTED] [SCRIPT]: runs an editor script (from the
// file, or standard input) against a headless editor tab and prints the
// state it reports; exit 1 when a command of the script failed. With
// --expect, the output is compared with the file's text instead: exit 0
// when equal (a failed command may be part of what is expected), 1 with
// both texts shown when not.

#include "code_editor/src/controllers/editor_script.h"

#include "cli/tool_cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

namespace {

std::optional<QString> readText(const QString& path)
{
    QFile f(path);
    const bool ok = path == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly) : f.open(QIODevice::ReadOnly);
    if (!ok)
        return std::nullopt;
    return QString::fromUtf8(f.readAll());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs an editor script against a headless editor tab and prints "
                                                    "the state it reports."));
    const QCommandLineOption expect(QStringLiteral("expect"),
                                    QStringLiteral("Compare the output with this file instead of printing it."),
                                    QStringLiteral("expected"));
    parser.addOption(expect);
    parser.addPositionalArgument(QStringLiteral("script"), QStringLiteral("The script; standard input when absent or -."),
                                 QStringLiteral("[script]"));
    if (const auto rc = cli::parse(parser, app.arguments(), {0, 1}))
        return *rc;
    const QString scriptPath = parser.positionalArguments().value(0, QStringLiteral("-"));
    const auto script = readText(scriptPath);
    if (!script)
        return cli::failure(QStringLiteral("cannot read ") + scriptPath);
    std::optional<QString> expected;
    if (parser.isSet(expect)) {
        expected = readText(parser.value(expect));
        if (!expected)
            return cli::failure(QStringLiteral("cannot read ") + parser.value(expect));
    }
    int failedCommands = 0;
    const QString out = code_editor::runEditorScript(*script, &failedCommands);
    if (!expected) {
        cli::write(stdout, out);
        if (!cli::outputComplete())
            return cli::failure(QStringLiteral("cannot write the output"));
        if (failedCommands > 0)
            return cli::failure(QStringLiteral("%1 command(s) of the script failed").arg(failedCommands));
        return 0;
    }
    if (out == *expected)
        return 0;
    return cli::failure(QStringLiteral("output differs from %1\n--- expected\n%2--- actual\n%3")
                            .arg(parser.value(expect), *expected, out));
}
