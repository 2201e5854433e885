// compare_dump LEFT RIGHT: aligns two text files as the compare tab does and
// prints one row per aligned line pair, then the sections.
//
// Row format: index, then for each side "|" + flags + text, where the flags
// are F (filler), H (highlighted) and the decorated column ranges [s-e].
#include "compare/src/compare/file_compare.h"
#include "compare/compare/whole_text_diff.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <QTextStream>

#include <cstdio>

using namespace compare;

namespace {

bool readText(const QString &path, QString &out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "compare_dump: cannot read %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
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
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: compare_dump LEFT RIGHT\n");
        return 2;
    }
    QString left, right;
    if (!readText(args[1], left) || !readText(args[2], right)) {
        return 1;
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
    return l.size() == r.size() ? 0 : 1;
}
