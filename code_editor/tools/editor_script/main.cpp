// editor_script [--expect EXPECTED] [SCRIPT]: runs an editor script (from the
// file, or standard input) against a headless editor tab and prints the
// state it reports. With --expect, the output is compared with the file's
// text instead: exit 0 when equal, 1 with both texts shown when not.

#include "code_editor/src/controllers/editor_script.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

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
    QStringList args = app.arguments().mid(1);
    std::optional<QString> expectPath;
    if (args.size() >= 2 && args[0] == QLatin1String("--expect")) {
        expectPath = args[1];
        args = args.mid(2);
    }
    if (args.size() > 1 || (!args.isEmpty() && args[0].startsWith(QLatin1String("--")))) {
        std::fprintf(stderr, "usage: editor_script [--expect EXPECTED] [SCRIPT]\n");
        return 2;
    }
    const QString scriptPath = args.isEmpty() ? QStringLiteral("-") : args[0];
    const auto script = readText(scriptPath);
    if (!script) {
        std::fprintf(stderr, "editor_script: cannot read %s\n", qPrintable(scriptPath));
        return 2;
    }
    const QString out = code_editor::runEditorScript(*script);
    if (!expectPath) {
        std::fputs(out.toUtf8().constData(), stdout);
        return 0;
    }
    const auto expected = readText(*expectPath);
    if (!expected) {
        std::fprintf(stderr, "editor_script: cannot read %s\n", qPrintable(*expectPath));
        return 2;
    }
    if (out == *expected)
        return 0;
    std::fprintf(stderr, "editor_script: output differs from %s\n--- expected\n%s--- actual\n%s", qPrintable(*expectPath),
                 expected->toUtf8().constData(), out.toUtf8().constData());
    return 1;
}
