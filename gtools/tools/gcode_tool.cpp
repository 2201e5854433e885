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

#include "cli/tool_cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace gtools;
using code_editor::FileLine;

namespace {

// The text goes out as UTF-8 whatever the locale. The result of the write is not looked at here;
// main asks once, at the end, whether the output is complete.
void _print(const QString& s) { std::fputs(s.toUtf8().constData(), stdout); }

// Each line ends in a plain line feed, the last one too, so the line ends of the source file do
// not show in the output.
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

// Also serves as the description in the parser's help, so a new operation, mode or rule has to be
// added here as well as in the code that reads it.
const char* const _usage =
    "Runs one G-code rewrite, the analysis, a channel split or a synchronisation on a file\n"
    "and prints the result:\n"
    "  gcode_tool analyse|machine|human|removeComment|renumber|programs FILE\n"
    "  gcode_tool split MODE FILE\n"
    "  gcode_tool sync MODE [RULE...] FILE\n"
    "MODE: fanuc | mitsubishi | value:LINE | regex:PATTERN (how channels are cut)\n"
    "RULE: mcode:ITEMS | regex:PATTERN, with a leading + for an additional rule;\n"
    "      default mcode:900-999";

// The operations that take a file and nothing else. Each needs its branch in main: a name listed
// here without one would pass the check, print nothing and still end with success.
const QStringList _plainOperations{QStringLiteral("analyse"), QStringLiteral("machine"), QStringLiteral("human"),
                                   QStringLiteral("removeComment"), QStringLiteral("renumber"),
                                   QStringLiteral("programs")};

// Gives nothing for an unknown mode, which main turns into a usage error. Both prefixes are six
// characters long, hence mid(6): "value:$2" gives the value "$2".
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

// Takes its argument by value because the leading + is cut off before the kind of rule is read:
// "+regex:T1" becomes an additional regex rule with the value "T1". The colour is not set, so it
// stays the default of a new point.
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
    // Two passes are needed: a column's width is known only once all its cells are built, so the
    // first pass fills and measures and the second prints row by row.
    int rows = 0;
    std::vector<int> widths;
    std::vector<std::vector<QString>> cells(docs.size());
    for (std::size_t c = 0; c < docs.size(); ++c) {
        int w = 0;
        docs[c]->getAllLines().forEach([&](int, const FileLine& l) {
            QString s = l.isNullLine() ? QStringLiteral("~") : l.content();
            // The top byte of the highlight is its alpha. The colours of sync points carry alpha
            // 100 (0x64), so that value marks a point line and any other highlight a shaded one.
            if (const auto h = l.highlight())
                s += (*h >> 24) == 100 ? u'*' : u'+';
            if (const auto e = l.error())
                s += QStringLiteral(" !") + *e;
            // Measured after the marks and the error text are added, or a marked line could push
            // the later columns out of place.
            w = std::max<int>(w, int(s.size()));
            cells[c].push_back(s);
        });
        widths.push_back(w);
        rows = std::max(rows, docs[c]->lineCount());
    }
    for (int j = 0; j < rows; ++j) {
        QString row = QStringLiteral("%1 ").arg(j + 1, 4);
        for (std::size_t c = 0; c < docs.size(); ++c) {
            // A channel shorter than the longest one gives empty cells, padded like the rest, so
            // the columns after it stay aligned.
            const QString cell = j < int(cells[c].size()) ? cells[c][std::size_t(j)] : QString();
            row += QStringLiteral(" | ") + cell.leftJustified(widths[c]);
        }
        // Drops the padding of the last column. The loop ends at the latest at the row number.
        while (row.endsWith(u' '))
            row.chop(1);
        _print(row + u'\n');
    }
}

// Prints the channels, then joins them again and reports whether the source came back. A
// difference shows only in that last message; the return value is 0 either way.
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
    // These pointers are borrowed from the channels in r, which must stay alive until the join is
    // done.
    std::vector<const code_editor::TextManager*> docs;
    for (const auto& ch : r.channels)
        docs.push_back(&ch->textManager());
    const auto joined = GCodeSplitter::join(docs, r.layout);
    const bool same = joined == lines;
    _print(same ? QStringLiteral("--- joined back: identical to the source\n")
                : QStringLiteral("--- joined back: %1 lines (source %2)\n").arg(joined.size()).arg(lines.size()));
    return 0;
}

// Splits the lines, lets the synchroniser change the channel documents in place and prints them
// side by side. The config is taken by value because a default rule may be added to it.
int _sync(const gtools::SplitMode& mode, gtools::SyncConfig config,
          const std::vector<FileLine>& lines)
{
    // Without a rule on the command line, one default point is used: M codes 900-999, as the usage
    // text says.
    if (config.points.empty())
        config.points.emplace_back();
    const GCodeSplitResult r = GCodeSplitter::splitWithLayout({mode, lines, {}});
    // With a single channel there is nothing to align it with, so this ends as a failure before
    // any output.
    if (r.channels.size() < 2)
        return cli::failure(QStringLiteral("The number of channels must be greater than 1"));
    std::vector<code_editor::TextManager*> docs;
    for (const auto& ch : r.channels)
        docs.push_back(&ch->textManager());
    GCodeSynchronizer::sync(config, docs);
    _printColumns(docs);
    return 0;
}

// Only shows the file name each program would get from its number and the source path; no file is
// written.
void _printPrograms(const GCodeAnalyse& a, const QString& path)
{
    for (const auto& p : a.programs)
        _print(QStringLiteral("%1 -> %2 (lines %3-%4)\n")
                   .arg(p.number, programFileName(p.number, path))
                   .arg(p.start + 1)
                   .arg(p.end));
}

}  // namespace

// Checks the arguments, reads the file, then runs the one branch that matches the operation. Usage
// errors, failures and success each leave through their own return, so a script can rely on the
// exit code.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(_usage));
    parser.addPositionalArgument(QStringLiteral("operation"), QStringLiteral("What to do with the file."),
                                 QStringLiteral("OPERATION [MODE [RULE...]]"));
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The G-code file."), QStringLiteral("FILE"));
    if (const auto rc = cli::parse(parser, app.arguments(), {2, -1}))
        return *rc;
    const QStringList args = parser.positionalArguments();
    // The operation comes first and the file last, with everything between them in extra: "sync
    // fanuc mcode:900 a.nc" leaves "fanuc" and "mcode:900" there.
    const QString& op = args.front();
    const QString path = args.back();
    const QStringList extra = args.mid(1, args.size() - 2);

    // Every argument is checked before the file is read.
    const bool modeOp = op == u"split" || op == u"sync";
    if (!modeOp && !_plainOperations.contains(op))
        return cli::usageError(parser, QStringLiteral("unknown operation ") + op);
    // Split needs exactly one extra argument, sync at least one, and the other operations none, so
    // "machine fanuc a.nc" is refused.
    if (modeOp ? extra.isEmpty() || (op == u"split" && extra.size() != 1) : !extra.isEmpty()) {
        const QString takes = op == u"split" ? QStringLiteral("MODE FILE")
                              : op == u"sync" ? QStringLiteral("MODE [RULE...] FILE")
                                              : QStringLiteral("FILE only");
        return cli::usageError(parser, QStringLiteral("%1 takes %2").arg(op, takes));
    }
    std::optional<gtools::SplitMode> mode;
    gtools::SyncConfig config = gtools::SyncConfig::empty();
    if (modeOp) {
        mode = _splitMode(extra.front());
        if (!mode)
            return cli::usageError(parser, QStringLiteral("bad mode ") + extra.front());
        // The first extra argument was the mode. For split nothing is left after it, so only sync
        // can collect rules here.
        for (const QString& a : extra.mid(1)) {
            const auto p = _rule(a);
            if (!p)
                return cli::usageError(parser, QStringLiteral("bad rule ") + a);
            config.points.push_back(*p);
        }
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return cli::failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // The view taken below reads from this document, so doc has to live until the operation is
    // done.
    auto doc = code_editor::FileService::openContentSync(file.readAll());
    // The analysis reads the document's own lines; the rewrites take a copy
    // of them, shared and not widened.
    const code_editor::LinesView all = doc->textManager().getAllLines();
    std::vector<FileLine> lines;
    // The analysis and the program list work on the view alone, so for them the copy is skipped
    // and lines stays empty.
    if (op != u"analyse" && op != u"programs")
        all.forEach([&](int, const FileLine& l) { lines.push_back(l); });

    // Only split and sync set this; the other branches leave it at 0 or return a failure directly.
    int rc = 0;
    try {
        if (op == u"split") {
            rc = _split(*mode, lines);
        } else if (op == u"sync") {
            rc = _sync(*mode, std::move(config), lines);
        } else if (op == u"analyse") {
            _printAnalysis(GCodeAnalyser::analysis(doc->textManager().posSTART(), all));
        } else if (op == u"programs") {
            _printPrograms(GCodeAnalyser::analysis(doc->textManager().posSTART(), all), path);
        } else if (op == u"machine") {
            _printLines(GCodeFormatter::machineLines(lines, {true, true, false, false, false}).lines);
        } else if (op == u"human") {
            // Going through the machine form first removes the spacing of the source, so "G1   X1"
            // and "G1X1" both end up as "G1 X1".
            const auto machined = GCodeFormatter::machineLines(lines, {true, true, false, false, false}).lines;
            _printLines(GCodeFormatter::humanLines(machined, {false, false}));
        } else if (op == u"removeComment") {
            _printLines(GCodeFormatter::removeCommentLines(lines, {true}).lines);
        } else if (op == u"renumber") {
            // Numbers start at 10 and go up by 10.
            const RenumberResult r =
                GCodeRenumber::renumberLines(lines, {RenumberFormatType::anc, 10, 10, true, false});
            // A refused program, for example one with M99 P10, has no lines to print, so this test
            // must come before r.lines is read.
            if (!r.ok())
                return cli::failure(r.error);
            _printLines(*r.lines);
        }
    } catch (const std::exception& e) {
        return cli::failure(QString::fromUtf8(e.what()));
    }
    // A full disk or a closed pipe may show only now, and without this check the tool would report
    // success for a cut-off result. An earlier failure code is kept as it is.
    if (rc == 0 && !cli::outputComplete())
        return cli::failure(QStringLiteral("cannot write the result"));
    return rc;
}
