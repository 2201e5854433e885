/*
 * Checks the export from editor lines to the written file: the text for the machine options, the
 * encoded bytes, the source line reported for a character that cannot be encoded, cancelling, file
 * replacement and file names. Most tests are tables of cases run in a loop, with SCOPED_TRACE
 * naming the case that fails. The sliced conversion is compared with stepByStep, a plain
 * sequential version of the same steps kept here. Writing is tested on the real disk for links and
 * on an in-memory file system for failures.
 */
#include "veltra_edit/features/exportnc/export_conversion.h"

#include "code_editor/file/editor_error.h"
#include "code_editor/file/file_reader.h"
#include "code_editor/file/file_system.h"
#include "gtools/gcode_formatter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace veltra_edit::exportnc {
namespace {

using code_editor::EOL;
using code_editor::FileEncoding;
using code_editor::FileLine;
using veltra_edit::settings::exportnc::ExtensionType;

std::vector<FileLine> linesOf(const QStringList &texts) {
    std::vector<FileLine> lines;
    for (const QString &t : texts) lines.emplace_back(t);
    return lines;
}

// A program as the editor holds it: a block before START, an editor
// comment, a comment line, an empty line and a character outside ASCII.
const QStringList program{
    "%",
    "START",
    "O1000 (PLATE \u00d88)",
    "N10 G0 X10. Y0 'rapid",
    "",
    "(ROUGH)",
    "N20 G1 Z-0.5 F200",
    "'editor only",
    "M30",
};

QByteArray encoded(QStringList lines, const QByteArray &eol, FileEncoding encoding) {
    // \x01 stands in for the line end, as it occurs in none of the lines. Joining first and
    // replacing it in the bytes keeps the expected line ends independent of the code under test.
    QByteArray out = lines.join(QStringLiteral("\x01")).toLatin1().replace('\x01', eol);
    // U+00D8 is the single byte D8 in Latin-1 and the pair C3 98 in UTF-8. It is the only
    // character outside ASCII in these lines, so one replacement gives the whole UTF-8 form.
    return encoding == FileEncoding::utf8 ? out.replace('\xd8', "\xc3\x98") : out;
}

// Every encoding with every line end and every option set: the bytes of
// the written file.
TEST(ExportConversion, EncodingsLineEndsAndOptions) {
    // The expected lines leave out "%" and START, which come before the exported part, and the
    // line that is only an editor comment. The blank before 'rapid stays in every variant, and so
    // does the comment on the O1000 line, even where (ROUGH) is removed.
    const struct {
        const char *name;
        bool format, removeComments, removeEmpty;
        QStringList lines;
    } options[] = {
        {"plain", false, false, false,
         {"O1000 (PLATE \u00d88)", "N10 G0 X10. Y0 ", "", "(ROUGH)", "N20 G1 Z-0.5 F200", "M30"}},
        // Without formatting the two options under it do nothing.
        {"options without format", false, true, true,
         {"O1000 (PLATE \u00d88)", "N10 G0 X10. Y0 ", "", "(ROUGH)", "N20 G1 Z-0.5 F200", "M30"}},
        {"format", true, false, false,
         {"O1000 (PLATE \u00d88)", "N10G0X10.Y0 ", "", "(ROUGH)", "N20G1Z-0.5F200", "M30"}},
        {"format, no empty lines", true, false, true,
         {"O1000 (PLATE \u00d88)", "N10G0X10.Y0 ", "(ROUGH)", "N20G1Z-0.5F200", "M30"}},
        {"format, no comments", true, true, false,
         {"O1000 (PLATE \u00d88)", "N10G0X10.Y0 ", "", "N20G1Z-0.5F200", "M30"}},
        {"format, no comments nor empty lines", true, true, true,
         {"O1000 (PLATE \u00d88)", "N10G0X10.Y0 ", "N20G1Z-0.5F200", "M30"}},
    };
    // A machine without a line end setting and one set to EOL::none are both expected to get LF.
    const struct {
        std::optional<EOL> eol;
        QByteArray bytes;
    } eols[] = {{std::nullopt, "\n"}, {EOL::none, "\n"}, {EOL::crlf, "\r\n"}, {EOL::lf, "\n"}, {EOL::cr, "\r"}};
    const FileEncoding encodings[] = {FileEncoding::system, FileEncoding::utf8, FileEncoding::latin1};

    // The source's own line ends play no part.
    std::vector<FileLine> source = linesOf(program);
    source[3].setOwnLineEnd(FileLine::OwnLineEnd::crlf);
    source[6].setOwnLineEnd(FileLine::OwnLineEnd::cr);
    // Six option sets, five line end settings and three encodings make 90 combinations.
    for (const auto &o : options)
        for (const auto &e : eols)
            for (const FileEncoding encoding : encodings) {
                SCOPED_TRACE(std::string(o.name) + " / " + (e.eol ? e.eol->label() : QStringLiteral("none")).toStdString() +
                             " / " + encoding.name().toStdString());
                MachineConfig m = MachineConfig::empty();
                m.exportFormat = o.format;
                m.exportRemoveComments = o.removeComments;
                m.exportRemoveEmptyLine = o.removeEmpty;
                m.eol = e.eol;
                m.encoding = encoding;
                // exportText takes its lines by value, so it moves from a copy and `source` is
                // intact for the next combination.
                const EncodedExport out = encodeExport(exportText(source, m), encoding);
                EXPECT_FALSE(out.unencodableLine);
                EXPECT_EQ(out.bytes, encoded(o.lines, e.bytes, encoding));
            }
}

TEST(ExportConversion, StartFillerAndEmptyPrograms) {
    MachineConfig m = MachineConfig::empty();
    m.eol = EOL::crlf;
    // An expected text ends in a line end only if the last line is empty, since line ends separate
    // lines and do not close them. That is why "A" and "" give "A\r\n", while a filler at the end
    // adds nothing. The second START has blanks around it and must still be recognised.
    const struct {
        const char *name;
        std::vector<FileLine> lines;
        QString text;
    } cases[] = {
        {"two START lines: from the last one", linesOf({"A", "START", "B", "  START ", "C", "D"}), "C\r\nD"},
        {"START as the last line", linesOf({"A", "START"}), ""},
        {"no lines", {}, ""},
        {"filler lines are left out", {FileLine("A"), FileLine::nullLine(), FileLine("B"), FileLine::nullLine()}, "A\r\nB"},
        {"a last empty line keeps its line end before it", linesOf({"A", ""}), "A\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exportText(c.lines, m).text, c.text);
    }
}

// A character the encoding cannot hold stops the export at the editor line
// that holds it (counted in the source, before START and comments went).
TEST(ExportConversion, UnencodableCharactersNameTheirEditorLine) {
    // The six lines have the indexes 0 to 5. X and START go with the part before the program, and
    // 'drop at index 3 goes as an editor comment. The line at index 2 loses only its note and
    // stays.
    const std::vector<FileLine> lines = linesOf({"X", "START", "G1 'note", "'drop", "(EURO \u20ac)", "(ARROW \u2192)"});
    MachineConfig m = MachineConfig::empty();
    const ExportedText text = exportText(lines, m);
    // ASSERT, because the line numbers expected below are looked up in this list.
    ASSERT_EQ(text.sourceLines, (std::vector<int>{2, 4, 5}));
    // Latin-1 has no euro sign. The second exported line fails, and sourceLines[1] is 4.
    EXPECT_EQ(encodeExport(text, FileEncoding::latin1).unencodableLine, 4);
    // The system encoding is expected to take the euro sign and to fail at the arrow, one line
    // later.
    EXPECT_EQ(encodeExport(text, FileEncoding::system).unencodableLine, 5);
    const EncodedExport utf8 = encodeExport(text, FileEncoding::utf8);
    EXPECT_FALSE(utf8.unencodableLine);
    EXPECT_EQ(utf8.bytes, QString("G1 \n(EURO \u20ac)\n(ARROW \u2192)").toUtf8());

    // With a lone CR as line end the search for the failing line must still count lines; if it
    // knew only LF, it would see a single line and report index 2.
    m.eol = EOL::cr;
    EXPECT_EQ(encodeExport(exportText(lines, m), FileEncoding::latin1).unencodableLine, 4);
    // A failed encoding must hand back no bytes at all, so that a caller cannot write half a
    // program.
    EXPECT_TRUE(encodeExport(exportText(linesOf({"(\u20ac)"}), m), FileEncoding::latin1).bytes.isEmpty());
}

TEST(ExportConversion, CancelStopsBeforeAnythingIsMade) {
    ExportProgress progress;
    // Set before the call, so the first check in exportText throws, before a line is touched or a
    // thread started.
    progress.cancelled = true;
    EXPECT_THROW(exportText(linesOf(program), MachineConfig::empty(), &progress), ExportCancelled);
    ExportProgress running;
    exportText(linesOf(program), MachineConfig::empty(), &running);
    // Only asks that progress was reported at all, so the steps along the way can be changed
    // freely.
    EXPECT_GT(running.permille.load(), 0);
}

// The steps one after the other over the whole program, as the formatter's
// commands make them: what the walk in slices side by side must give.
ExportedText stepByStep(const std::vector<FileLine> &source, const MachineConfig &m) {
    using gtools::FormattedLines;
    using gtools::GCodeFormatter;
    std::vector<FileLine> lines;
    std::vector<int> sources;
    for (std::size_t i = 0; i < source.size(); ++i)
        if (!source[i].isNullLine()) {
            lines.push_back(source[i]);
            sources.push_back(int(i));
        }
    // Without a start line the result is -1, and start + 1 erases nothing. Lines and sources are
    // cut at the same place to stay in step.
    const int start = GCodeFormatter::lastStartLine(lines);
    lines.erase(lines.begin(), lines.begin() + (start + 1));
    sources.erase(sources.begin(), sources.begin() + (start + 1));
    const auto apply = [&](FormattedLines r) {
        std::vector<int> kept;
        // Written out here and not shared with the exporter, so that a mistake in its bookkeeping
        // shows as a difference. k moves on only at a match, which needs the removed indexes in
        // ascending order.
        for (std::size_t i = 0, k = 0; i < sources.size(); ++i)
            if (k < r.removed.size() && r.removed[k] == int(i))
                ++k;
            else
                kept.push_back(sources[i]);
        sources = std::move(kept);
        lines = std::move(r.lines);
    };
    apply(GCodeFormatter::removeEditorCommentLines(lines));
    if (m.exportFormat) {
        if (m.exportRemoveComments) apply(GCodeFormatter::removeCommentLines(lines, {.keepDescription = true}));
        // The switches are given by position and must agree with the named ones in the exporter,
        // or the comparison fails for a reason that has nothing to do with slices.
        apply(GCodeFormatter::machineLines(lines, {true, true, false, false, m.exportRemoveEmptyLine}));
    }
    QStringList texts;
    for (const FileLine &l : lines) texts << l.content();
    // join puts line ends between lines only, as the exporter does within and between its slices.
    return {texts.join(m.exportedEol().sequence()), sources};
}

// A program long enough to be converted in several slices and encoded in
// several pieces, made of the lines where the steps meet: comments of every
// kind inside one another, an editor comment inside and after a comment,
// description lines, lines that only the comment or only the formatting
// empties, white space that is not a space, filler lines, and a character
// outside the BMP late in the program.
TEST(ExportConversion, SlicesSideBySideGiveTheStepsByteForByte) {
    // There are 22 kinds. Since 22 and 3 have no common factor, the line number added to every
    // third line below reaches each kind: the pattern repeats after 66 lines, with each kind once
    // numbered and twice plain.
    const QStringList kinds{
        "G1 X10. Y-0.5 Z0 F200 (FINISHING PASS ALONG THE OUTER CONTOUR)",
        "N10 G0 X10. Y0 'rapid",
        "(A 'QUOTE' IN A COMMENT) G1 X1",
        "G1 X1 (NOT CLOSED 'EDITOR",
        "<SUB ; X> G2 X0.5 I.5",
        "O1000 (DESCRIPTION) 'kept?",
        " :12 (HEADER LINE)",
        "   ",
        "",
        "'only the editor's",
        "   'indented editor comment",
        "; a semicolon comment",
        "G1 X.5 Y0.  (  SPACED  )   ",
        ") G1 X1 ( A )  B",
        "G1 X1 ((NESTED) STILL) Y2",
        "\tG1\tX1 \t",
        "(ONLY A COMMENT)",
        "( )  ",
        "X1 \u00a0",
        "\u00a0",
        "M3 S1200 (\u00d8 20 - PLATE \u00b5)",
        "G1 X1 (A) Y2 (B) Z3",
    };
    std::vector<FileLine> source;
    source.emplace_back(QStringLiteral("%"));
    source.emplace_back(QStringLiteral("DROPPED 'before START"));
    source.emplace_back(QStringLiteral("START"));
    qsizetype size = 0;
    for (int n = 0; n < 120000; ++n) {
        // A filler before every 97th line shifts the source index against the program line by a
        // growing amount, so a wrong entry in sourceLines cannot go unnoticed.
        if (n % 97 == 0) source.push_back(FileLine::nullLine());
        const QString &kind = kinds[n % kinds.size()];
        source.emplace_back(n % 3 == 0 ? QStringLiteral("N%1 ").arg(n) + kind : kind);
        size += source.back().length() + 1;
    }
    // This index must not fall on a filler. Fillers stand at 3 + 98k, and 100001 - 3 leaves 38
    // when divided by 98, so it is a program line. With six slices it lies in the fifth, which
    // makes the report depend on indexes from a later slice.
    const int emoji = 100001;
    // One emoji stands outside the comment, so the line still cannot be encoded in Latin-1 when
    // comments are removed. The other kinds use only characters that Latin-1 has, so this line is
    // the first to fail.
    source[emoji].setContent(QString::fromUcs4(U"G1 X1 \U0001F600 (AND \U0001F600)"));
    source.emplace_back(QStringLiteral("M30"));
    // Several slices and several pieces on any machine with more than one core.
    ASSERT_GT(size, 2 << 20);

    for (const bool format : {false, true})
        for (const bool removeComments : {false, true})
            for (const bool removeEmpty : {false, true})
                for (const EOL eol : {EOL::crlf, EOL::cr}) {
                    // CR runs only with all three options on: eight runs with CR LF and one with
                    // CR, instead of sixteen over the long program.
                    if (eol == EOL::cr && !(format && removeComments && removeEmpty)) continue;
                    SCOPED_TRACE(testing::Message() << "format " << format << ", comments " << removeComments
                                                    << ", empty lines " << removeEmpty << ", " << eol.label().toStdString());
                    MachineConfig m = MachineConfig::empty();
                    m.exportFormat = format;
                    m.exportRemoveComments = removeComments;
                    m.exportRemoveEmptyLine = removeEmpty;
                    m.eol = eol;
                    // Both calls get the same source; exportText works on its own copy, so the
                    // order of the two does not matter.
                    const ExportedText expected = stepByStep(source, m);
                    const ExportedText text = exportText(source, m);
                    // ASSERT ends the test at the first difference; the checks after it would only
                    // repeat the same fault over a very long text.
                    ASSERT_EQ(text.text, expected.text);
                    ASSERT_EQ(text.sourceLines, expected.sourceLines);
                    EXPECT_EQ(encodeExport(text, FileEncoding::utf8).bytes, expected.text.toUtf8());
                    // Expected in every variant, as the index counts in the source and does not
                    // depend on how many lines the options removed.
                    EXPECT_EQ(encodeExport(text, FileEncoding::latin1).unencodableLine, emoji);
                }
}

// A byte-order mark is how a file says its encoding, not a character of the
// program: the machine gets none (nor is the export refused for it), while
// the same character further on is text like any other.
TEST(ExportConversion, AByteOrderMarkOpeningTheDocumentIsNotExported) {
    const QString bom(QChar(0xFEFF));
    MachineConfig m = MachineConfig::empty();
    m.eol = EOL::lf;
    const struct {
        const char *name;
        QStringList lines;
        QString text;
    } cases[] = {
        {"before the first line", {bom + "O1000", "M30"}, "O1000\nM30"},
        {"alone on the first line", {bom, "M30"}, "\nM30"},
        {"before an editor comment", {bom + "'note", "M30"}, "M30"},
        {"before START", {bom + "%", "START", "M30"}, "M30"},
        {"further on, kept", {"O1000", bom + "M30"}, "O1000\n" + bom + "M30"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exportText(linesOf(c.lines), m).text, c.text);
    }
    const ExportedText text = exportText(linesOf({bom + "O1000 (\u00d8)", "M30"}), m);
    const EncodedExport latin1 = encodeExport(text, FileEncoding::latin1);
    EXPECT_FALSE(latin1.unencodableLine);
    EXPECT_EQ(latin1.bytes, QByteArray("O1000 (\xd8)\nM30"));
}

// A link under the export's name in the machine folder is replaced by the
// exported file; whatever it pointed to, present or not, is never written.
TEST(ExportConversion, WriteReplacesALinkNeverItsTarget) {
    QTemporaryDir root;
    const QString machine = root.filePath(QStringLiteral("machine"));
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(machine) && QDir().mkpath(elsewhere));
    const QString victim = elsewhere + QStringLiteral("/victim.txt");
    const struct {
        const char *what;
        bool targetExists;
    } cases[] = {{"link to a file", true}, {"dangling link", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the round before left, so that the dangling case really starts without a
        // target.
        QFile::remove(victim);
        if (c.targetExists) {
            QFile f(victim);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("precious");
        }
        const QString exported = machine + QStringLiteral("/P1.anc");
        // QFile::link does not overwrite an existing name, and after the first round a regular
        // file stands here.
        QFile::remove(exported);
        ASSERT_TRUE(QFile::link(victim, exported));
        writeExport(exported, "G0 X1\r\n", code_editor::localFileSystem());
        const QFileInfo written(exported);
        // Reading the content back would not be enough: a write through the link gives the same
        // bytes under this name. The file type tells the two apart.
        EXPECT_FALSE(written.isSymLink());
        EXPECT_TRUE(written.isFile());
        QFile f(exported);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("G0 X1\r\n"));
        if (c.targetExists) {
            QFile v(victim);
            ASSERT_TRUE(v.open(QIODevice::ReadOnly));
            EXPECT_EQ(v.readAll(), QByteArray("precious"));
        } else {
            // Writing through a dangling link would create its target, so the target must still be
            // missing.
            EXPECT_FALSE(QFileInfo::exists(victim));
        }
        // Only the exported file is left in the machine folder: no temporary.
        EXPECT_EQ(QDir(machine).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"P1.anc"});
    }
}

// An atomic replacement: the old file stays whole when the write fails.
TEST(ExportConversion, WriteReplacesOrLeavesTheOldFileWhole) {
    code_editor::MemoryFileSystem fs;
    const QString path = QStringLiteral("/machines/mazak/O1000.H");
    fs.put(path, "old");
    // The ordinary case first: an existing file is replaced without complaint, and "new" is the
    // content that the failures below must leave in place.
    writeExport(path, "new", fs);
    EXPECT_EQ(fs.file(path)->bytes, "new");

    fs.failNextWrite(QStringLiteral("No space left on device"));
    try {
        writeExport(path, "newer", fs);
        // Reached only if writeExport returns normally. A swallowed error would otherwise pass, as
        // the checks in the catch block would not run.
        ADD_FAILURE() << "the failed write went unreported";
    } catch (const code_editor::EditorError &e) {
        // The message of the file system has to arrive unchanged, since it tells the user the
        // cause.
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("No space left on device"));
    }
    EXPECT_EQ(fs.file(path)->bytes, "new");

    // 0444 is read-only for everyone. Replacing a file by renaming needs no write permission on
    // the old one on Unix systems, so the refusal has to be tested separately.
    fs.setPermissions(path, 0444);
    EXPECT_THROW(writeExport(path, "newer", fs), code_editor::EditorError);
    EXPECT_EQ(fs.file(path)->bytes, "new");

    // One byte over the limit, the smallest size that is refused. writeExport throws before it
    // calls the file system, so no file may appear under this name.
    EXPECT_THROW(writeExport(QStringLiteral("/big"), QByteArray(code_editor::fileSizeLimit + 1, 'x'), fs),
                 code_editor::EditorError);
    EXPECT_FALSE(fs.exists(QStringLiteral("/big")));
}

TEST(ExportConversion, FileNameRules) {
    const QString all = QStringLiteral("All files");
    auto machine = [](std::optional<QString> extension) {
        MachineConfig m = MachineConfig::empty();
        m.extension = std::move(extension);
        return m;
    };
    using Filters = std::vector<std::pair<QString, QStringList>>;
    const Filters allOnly{{all, {"*"}}};
    // With @keep the extension comes from the tab and not from the title, so "PROG" becomes
    // "PROG.anc". A custom extension keeps its case in the file name and the pattern, and only the
    // label is in capitals: "mpf" is listed as "MPF". Without an extension the name loses its dot
    // too, and the filter for all files is the only one left.
    const struct {
        QString title, tabExtension;
        std::optional<QString> extension;
        QString fileName;
        Filters filters;
    } cases[] = {
        {"O1234.anc", ".anc", "@keep", "O1234.anc", {{"ANC", {"anc"}}, {all, {"*"}}}},
        {"PROG", ".anc", "@keep", "PROG.anc", {{"ANC", {"anc"}}, {all, {"*"}}}},
        {"P1.nc", ".nc", "H", "P1.H", {{"H", {"H"}}, {all, {"*"}}}},
        {"P1.nc", ".nc", "mpf", "P1.mpf", {{"MPF", {"mpf"}}, {all, {"*"}}}},
        {"P1.nc", ".nc", "@none", "P1", allOnly},
        {"P1.nc", ".nc", std::nullopt, "P1", allOnly},
        {"P1.nc", ".nc", "", "P1", allOnly},
        {"a.b.nc", ".nc", "@keep", "a.b.nc", {{"NC", {"nc"}}, {all, {"*"}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.title + " " + c.extension.value_or("<none>")).toStdString());
        const ExportFileName name = exportFileName(c.title, c.tabExtension, machine(c.extension), all);
        EXPECT_EQ(name.fileName, c.fileName);
        // The comparison includes the order: the filter for the machine's extension must come
        // before the one for all files.
        EXPECT_EQ(name.filters, c.filters);
    }
    EXPECT_EQ(machine("@keep").extensionType(), ExtensionType::keep);
}

}  // namespace
}  // namespace veltra_edit::exportnc
