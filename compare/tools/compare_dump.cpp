// compare_dump LEFT RIGHT: aligns two text files as the compare tab does and
// prints one row per aligned line pair, then the sections.
//
// Row format: index, then for each side "|" + flags + text, where the flags
// are F (filler), H (highlighted) and the decorated column ranges [s-e].
// Exit code 1 when a file cannot be read or the two sides do not align to
// the same number of rows.
#include "compare/src/compare/file_compare.h"
#include "compare/compare/whole_text_diff.h"

#include "cli/tool_cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <QTextStream>


using namespace compare;

namespace {

bool readText(const QString &path, QString &out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        cli::failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    out = decoder.decode(file.readAll());
    // The documents hold lines without their ends; the comparison joins them
    // with line feeds.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return true;
}

QString describe(const FileLine &line) {
    QString flags;
    if (line.isNullLine()) {
        flags += u'F';
    }
    if (line.highlight()) {
        flags += u'H';
    }
    for (const auto &d : line.decorations()) {
        flags += QStringLiteral("[%1-%2]").arg(d.start).arg(d.end);
    }
    return flags + u' ' + line.content();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Aligns two text files as the compare tab does and prints one row per aligned line pair, then the sections."));
    parser.addPositionalArgument(QStringLiteral("left"), QStringLiteral("The left file."));
    parser.addPositionalArgument(QStringLiteral("right"), QStringLiteral("The right file."));
    if (const auto rc = cli::parse(parser, app.arguments(), {2, 2})) {
        return *rc;
    }
    const QStringList args = parser.positionalArguments();
    QString left, right;
    if (!readText(args[0], left) || !readText(args[1], right)) {
        return cli::exitFailure;
    }
    const auto [l, r] = _syncCompare(diffWholeTexts(left, right, kWholeFileTimeoutSeconds));
    QTextStream out(stdout);
    for (size_t i = 0; i < l.size(); ++i) {
        out << i << u'\t' << u'|' << describe(l[i]) << u'\t' << u'|'
            << (i < r.size() ? describe(r[i]) : QStringLiteral("<missing>")) << u'\n';
    }
    out << "sections:";
    for (const Section &s : _calculateSections(l, r)) {
        out << u' ' << s.start << u'-' << s.end;
    }
    out << u'\n';
    out.flush();
    if (out.status() != QTextStream::Ok || !cli::outputComplete()) {
        return cli::failure(QStringLiteral("cannot write the rows"));
    }
    if (l.size() != r.size()) {
        return cli::failure(QStringLiteral("the sides have %1 and %2 rows").arg(l.size()).arg(r.size()));
    }
    return 0;
}
