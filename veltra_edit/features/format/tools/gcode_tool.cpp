// gcode_tool analyse|machine|human|renumber FILE: runs one G-code rewrite (or
// the analysis) on a file and prints the result to standard output. The
// rewrites use the default options of the editor's dialogs.
#include "veltra_edit/features/format/gcode_formatter.h"
#include "veltra_edit/features/gcode_data/gcode_analyser.h"
#include "veltra_edit/features/renumber/gcode_renumber.h"

#include "code_editor/src/file/file_service.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace veltra::gtools;
using code_editor::FileLine;

namespace {

void _print(const QString& s) { std::fputs(s.toUtf8().constData(), stdout); }

void _printLines(const std::vector<FileLine>& lines)
{
    for (const auto& l : lines)
        _print(l.content() + u'\n');
}

// A range that was not found prints as "-", one from 0 to 250 as "0..250".
QString _range(const std::optional<MinMax>& m)
{
    return m ? QString::number(m->min) + QStringLiteral("..") + QString::number(m->max) : QStringLiteral("-");
}

void _printAnalysis(const GCodeAnalyse& a)
{
    for (const auto& p : a.programs) {
        _print(QStringLiteral("%1 \"%2\" lines %3-%4 (%5 lines, %6 chars)\n")
                   .arg(p.number, p.description.value_or(QString()))
                   .arg(p.start + 1)
                   .arg(p.end)
                   .arg(p.lineCount - 1)
                   .arg(p.length));
        const GCodeData& d = *p.data;
        _print(QStringLiteral("  S %1  F %2\n").arg(_range(d.speed), _range(d.feed)));
        for (const auto& ax : d.axes)
            _print(QStringLiteral("  %1 %2\n").arg(ax.letter, _range(ax.minMax)));
        for (const auto& t : d.tools)
            _print(QStringLiteral("  %1 at line %2\n").arg(t.name).arg(t.line + 1));
        // Variable lines are printed as stored, without the + 1 that tool lines get.
        for (const auto& v : d.vars) {
            QStringList ls;
            for (auto n : v.lines)
                ls << QString::number(n);
            _print(QStringLiteral("  %1 lines %2\n").arg(v.name(), ls.join(u',')));
        }
    }
}

}  // namespace

// Exit codes: 0 when the result was printed, 1 when the file cannot be read or renumbering fails,
// 2 for a wrong argument count or an unknown operation.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name counts as the first argument, hence three.
    if (args.size() != 3) {
        std::fputs("usage: gcode_tool analyse|machine|human|renumber FILE\n", stderr);
        return 2;
    }
    const QString& op = args[1];
    QFile file(args[2]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(args[2]), qPrintable(file.errorString()));
        return 1;
    }
    // Works on bytes already read into memory, so the rewrites never touch the file itself; it is
    // opened read-only and results go to standard output.
    auto doc = code_editor::FileService::openContentSync(file.readAll());
    std::vector<FileLine> lines;
    doc->textManager().getAllLines().forEach([&](int, const FileLine& l) { lines.push_back(l); });

    if (op == u"analyse") {
        _printAnalysis(GCodeAnalyser::analysis(doc->textManager().posSTART(), lines));
    } else if (op == u"machine") {
        _printLines(GCodeFormatter::machineLines(lines, {true, true, false, false, false}).lines);
    } else if (op == u"human") {
        // The human form is built from the machine form, not from the file's own lines, with the
        // same options as the "machine" operation.
        const auto machined = GCodeFormatter::machineLines(lines, {true, true, false, false, false}).lines;
        _printLines(GCodeFormatter::humanLines(machined, {false, false}));
    } else if (op == u"renumber") {
        const RenumberResult r =
            GCodeRenumber::renumberLines(lines, {RenumberFormatType::anc, 10, 10, true, false});
        // Must come before the lines are dereferenced; on failure standard output stays empty and
        // the reason goes to standard error.
        if (!r.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(r.error));
            return 1;
        }
        _printLines(*r.lines);
    } else {
        // Reached only after the file was opened and loaded, so an unknown operation on an
        // unreadable file ends with 1, not 2.
        std::fprintf(stderr, "unknown operation %s\n", qPrintable(op));
        return 2;
    }
    return 0;
}
