// gcode_tool OPERATION [ARGS] FILE: runs one G-code rewrite, the analysis,
// a channel split or a synchronisation on a file and prints the result to
// standard output. The rewrites use the default options of the editor's
// dialogs. See _usage for the operations.
#include "gtools/gcode_formatter.h"
#include "gtools/gcode_analyser.h"
#include "gtools/gcode_renumber.h"
#include "gtools/bounded_regex.h"
#include "gtools/gcode_splitter.h"
#include "gtools/program_file_name.h"
#include "gtools/gcode_synchronizer.h"

#include "code_editor/file/file_service.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace gtools;
using code_editor::FileLine;

namespace {

void _print(const QString& s) { std::fputs(s.toUtf8().constData(), stdout); }

void _printLines(const std::vector<FileLine>& lines)
{
    for (const auto& l : lines)
        _print(l.content() + u'\n');
}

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
        for (const auto& v : d.vars) {
            QStringList ls;
            for (auto n : v.lines)
                ls << QString::number(n);
            _print(QStringLiteral("  %1 lines %2\n").arg(v.name(), ls.join(u',')));
        }
    }
}

const char* const _usage =
    "usage: gcode_tool analyse|machine|human|removeComment|renumber|programs FILE\n"
    "       gcode_tool split MODE FILE\n"
    "       gcode_tool sync MODE [RULE...] FILE\n"
    "MODE: fanuc | mitsubishi | value:LINE | regex:PATTERN (how channels are cut)\n"
    "RULE: mcode:ITEMS | regex:PATTERN, with a leading + for an additional rule;\n"
    "      default mcode:900-999\n";

std::optional<gtools::SplitMode> _splitMode(const QString& arg)
{
    using gtools::SplitMode;
    if (arg == u"fanuc")
        return SplitMode::fanuc();
    if (arg == u"mitsubishi")
        return SplitMode::mitsubishi();
    if (arg.startsWith(u"value:"))
        return SplitMode::value(arg.mid(6));
    if (arg.startsWith(u"regex:"))
        return SplitMode::regex(arg.mid(6));
    return std::nullopt;
}

std::optional<gtools::SyncConfigPoint> _rule(QString arg)
{
    gtools::SyncConfigPoint p;
    if (arg.startsWith(u'+')) {
        p.additional = true;
        arg.remove(0, 1);
    }
    if (arg.startsWith(u"mcode:")) {
        p.syncMode = gtools::SyncConfigPoint::mcodeMode;
        p.syncValue = arg.mid(6);
    } else if (arg.startsWith(u"regex:")) {
        p.syncMode = gtools::SyncConfigPoint::regexMode;
        p.syncValue = arg.mid(6);
    } else {
        return std::nullopt;
    }
    return p;
}

// Channel documents in columns: "~" marks a filler line, "*" a point line,
// "+" a shaded line, and an error text follows "!".
void _printColumns(const std::vector<code_editor::TextManager*>& docs)
{
    int rows = 0;
    std::vector<int> widths;
    std::vector<std::vector<QString>> cells(docs.size());
    for (std::size_t c = 0; c < docs.size(); ++c) {
        int w = 0;
        docs[c]->getAllLines().forEach([&](int, const FileLine& l) {
            QString s = l.isNullLine() ? QStringLiteral("~") : l.content();
            if (const auto h = l.highlight())
                s += (*h >> 24) == 100 ? u'*' : u'+';
            if (const auto e = l.error())
                s += QStringLiteral(" !") + *e;
            w = std::max<int>(w, int(s.size()));
            cells[c].push_back(s);
        });
        widths.push_back(w);
        rows = std::max(rows, docs[c]->lineCount());
    }
    for (int j = 0; j < rows; ++j) {
        QString row = QStringLiteral("%1 ").arg(j + 1, 4);
        for (std::size_t c = 0; c < docs.size(); ++c) {
            const QString cell = j < int(cells[c].size()) ? cells[c][std::size_t(j)] : QString();
            row += QStringLiteral(" | ") + cell.leftJustified(widths[c]);
        }
        while (row.endsWith(u' '))
            row.chop(1);
        _print(row + u'\n');
    }
}

int _split(const gtools::SplitMode& mode, const std::vector<FileLine>& lines)
{
    const GCodeSplitResult r = GCodeSplitter::splitWithLayout({mode, lines, {}});
    for (std::size_t c = 0; c < r.channels.size(); ++c) {
        const auto& doc = r.channels[c]->textManager();
        _print(QStringLiteral("--- channel %1 (%2 lines)\n").arg(c + 1).arg(doc.lineCount()));
        doc.getAllLines().forEach([&](int, const FileLine& l) { _print(l.content() + u'\n'); });
    }
    if (!r.layout.rest.empty())
        _print(QStringLiteral("--- %1 line(s) after the last channel, kept for the join\n").arg(r.layout.rest.size()));
    std::vector<const code_editor::TextManager*> docs;
    for (const auto& ch : r.channels)
        docs.push_back(&ch->textManager());
    const auto joined = GCodeSplitter::join(docs, r.layout);
    const bool same = joined == lines;
    _print(same ? QStringLiteral("--- joined back: identical to the source\n")
                : QStringLiteral("--- joined back: %1 lines (source %2)\n").arg(joined.size()).arg(lines.size()));
    return 0;
}

int _sync(const gtools::SplitMode& mode, const QStringList& ruleArgs, const std::vector<FileLine>& lines)
{
    gtools::SyncConfig config = gtools::SyncConfig::empty();
    for (const QString& a : ruleArgs) {
        auto p = _rule(a);
        if (!p) {
            std::fprintf(stderr, "bad rule %s\n%s", qPrintable(a), _usage);
            return 2;
        }
        config.points.push_back(*p);
    }
    if (config.points.empty())
        config.points.emplace_back();
    const GCodeSplitResult r = GCodeSplitter::splitWithLayout({mode, lines, {}});
    if (r.channels.size() < 2) {
        std::fprintf(stderr, "The number of channels must be greater than 1\n");
        return 1;
    }
    std::vector<code_editor::TextManager*> docs;
    for (const auto& ch : r.channels)
        docs.push_back(&ch->textManager());
    GCodeSynchronizer::sync(config, docs);
    _printColumns(docs);
    return 0;
}

void _printPrograms(const GCodeAnalyse& a, const QString& path)
{
    for (const auto& p : a.programs)
        _print(QStringLiteral("%1 -> %2 (lines %3-%4)\n")
                   .arg(p.number, programFileName(p.number, path))
                   .arg(p.start + 1)
                   .arg(p.end));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fputs(_usage, stderr);
        return 2;
    }
    const QString& op = args[1];
    const QString path = args.back();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return 1;
    }
    auto doc = code_editor::FileService::openContentSync(file.readAll());
    std::vector<FileLine> lines;
    doc->textManager().getAllLines().forEach([&](int, const FileLine& l) { lines.push_back(l); });

    const QStringList extra = args.mid(2, args.size() - 3);
    const bool modeOp = op == u"split" || op == u"sync";
    if (modeOp ? extra.isEmpty() || (op == u"split" && extra.size() != 1) : !extra.isEmpty()) {
        std::fputs(_usage, stderr);
        return 2;
    }
    try {
        if (modeOp) {
            const auto mode = _splitMode(extra.front());
            if (!mode) {
                std::fprintf(stderr, "bad mode %s\n%s", qPrintable(extra.front()), _usage);
                return 2;
            }
            return op == u"split" ? _split(*mode, lines) : _sync(*mode, extra.mid(1), lines);
        }
        if (op == u"analyse") {
            _printAnalysis(GCodeAnalyser::analysis(doc->textManager().posSTART(), lines));
        } else if (op == u"programs") {
            _printPrograms(GCodeAnalyser::analysis(doc->textManager().posSTART(), lines), path);
        } else if (op == u"machine") {
            _printLines(GCodeFormatter::machineLines(lines, {true, true, false, false, false}).lines);
        } else if (op == u"human") {
            const auto machined = GCodeFormatter::machineLines(lines, {true, true, false, false, false}).lines;
            _printLines(GCodeFormatter::humanLines(machined, {false, false}));
        } else if (op == u"removeComment") {
            _printLines(GCodeFormatter::removeCommentLines(lines, {true}).lines);
        } else if (op == u"renumber") {
            const RenumberResult r =
                GCodeRenumber::renumberLines(lines, {RenumberFormatType::anc, 10, 10, true, false});
            if (!r.ok()) {
                std::fprintf(stderr, "%s\n", qPrintable(r.error));
                return 1;
            }
            _printLines(*r.lines);
        } else {
            std::fprintf(stderr, "unknown operation %s\n%s", qPrintable(op), _usage);
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
