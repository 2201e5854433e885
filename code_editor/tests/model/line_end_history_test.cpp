/*
 * Checks that undo, redo and save keep the line end of each line in a file mixing CRLF, LF and CR.
 * The same edit goes to a real document through TextManager and to PlainFile, a small model of
 * text and end bytes kept line by line, and the two must then give the same bytes. One test runs a
 * fixed table of edits on one small file. The other runs seeded random edits, where two stacks of
 * whole PlainFile copies follow the document's own undo and redo history. Files live in memory, so
 * a save can be read straight back.
 */
#include "code_editor/file/file_service.h"
#include "code_editor/file/file_system.h"
#include "code_editor/file/text_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <utility>
#include <vector>

using namespace code_editor;

namespace {

// The file as a user sees it: each line with the bytes that end it in the
// file (none after the last). A break typed in gets the document's line
// end; the break that ended the line it was typed into moves on after the
// typed text, and a deletion leaves the end of its last line.
struct PlainFile {
    struct Line {
        QString text;
        QByteArray end;
    };
    std::vector<Line> lines;
    QByteArray eol;

    // The break that ends a line stays with that line, and the rest after the last break is always
    // added as a line of its own. "A\n" therefore gives two lines, the second empty, and empty
    // input gives one, so lines is never empty and end() can use back().
    static PlainFile of(const QByteArray& bytes, const QByteArray& eol)
    {
        PlainFile f;
        f.eol = eol;
        QString text;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c != '\r' && c != '\n') {
                text += QChar::fromLatin1(c);
                continue;
            }
            // CRLF has to be recognised as one break before a lone CR is accepted, or "A\r\nB"
            // would give an empty line between A and B. The bound on i covers a CR that is the
            // last byte.
            const bool crlf = c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
            f.lines.push_back({text, crlf ? QByteArray("\r\n") : QByteArray(1, c)});
            text.clear();
            if (crlf)
                ++i;
        }
        f.lines.push_back({text, {}});
        return f;
    }
    // Characters map one to one to Latin-1 bytes in both directions, so an unedited PlainFile
    // gives back exactly the bytes it was made from.
    QByteArray bytes() const
    {
        QByteArray out;
        for (const Line& l : lines)
            out += l.text.toLatin1() + l.end;
        return out;
    }
    // Typing "a\nb" at column 2 of "N2 LF" ended by LF, with CRLF as eol, gives "N2a" with CRLF
    // and "b LF" with LF: the old end moves to the last piece. The text must use bare \n for its
    // breaks.
    void insert(const Position& at, const QString& text)
    {
        const QStringList parts = text.split(u'\n');
        Line& line = lines[at.line()];
        const QString tail = line.text.mid(at.column());
        // Copied before line.end is overwritten below, as the last new line still needs it.
        const QByteArray end = line.end;
        line.text = line.text.left(at.column()) + parts.front();
        if (parts.size() == 1) {
            line.text += tail;
            return;
        }
        line.end = eol;
        std::vector<Line> fresh;
        for (qsizetype i = 1; i < parts.size(); ++i)
            fresh.push_back({parts[i], eol});
        fresh.back().text += tail;
        fresh.back().end = end;
        // This may reallocate lines and leave the reference line dangling, so it comes after the
        // last use of it.
        lines.insert(lines.begin() + at.line() + 1, fresh.begin(), fresh.end());
    }
    // Expects from not to be after to. Removing (1,5) to (2,0) from "N2 LF" with LF and "N3 CR"
    // with CR leaves "N2 LFN3 CR" with CR. Within one line the end is assigned to itself and the
    // erased range is empty.
    void remove(const Position& from, const Position& to)
    {
        Line& first = lines[from.line()];
        first.text = first.text.left(from.column()) + lines[to.line()].text.mid(to.column());
        first.end = lines[to.line()].end;
        lines.erase(lines.begin() + from.line() + 1, lines.begin() + to.line() + 1);
    }
    Position end() const { return Position(int(lines.size()) - 1, int(lines.back().text.size())); }
};

struct LineEndHistory : ::testing::Test {
    // Opened documents save into this file system, so it has to outlive them; as a fixture member
    // it does, the documents being locals of the test body.
    MemoryFileSystem files;

    std::unique_ptr<FileService> open(const QByteArray& bytes)
    {
        files.put(QStringLiteral("/p.nc"), bytes);
        return FileService::openContentSync(bytes, std::nullopt, FileIOState::writable, false,
                                            QStringLiteral("/p.nc"), &files);
    }
    // What a save would write now, read back from the file.
    QByteArray saved(FileService& document)
    {
        // The tests save between the edit, the undo and the redo, so they also require the history
        // to survive a save.
        document.save();
        return files.readAll(QStringLiteral("/p.nc"));
    }
};

// Holds each kind of end, and none after the last line. The first four lines are five characters
// long, which the positions in the table below rely on: (1, 5) is the end of "N2 LF".
const QByteArray kMixed("N1 G0\r\nN2 LF\nN3 CR\rN4 G1\r\nN5 M30");

} // namespace

// Every kind of edit taken back puts back the lines it took with the ends
// they had in the file, and redo takes them out again: the file saved after
// an undo is the file read, and after the redo the edited one.
TEST_F(LineEndHistory, UndoPutsBackTheLinesWithTheirOwnEnds)
{
    struct Case {
        const char* name;
        std::function<void(TextManager&)> edit;
        std::function<void(PlainFile&)> plain;
    };
    const Case cases[] = {
        {"delete across lines", [](TextManager& tm) { tm.deleteRange(Position(0, 2), Position(3, 2)); },
         [](PlainFile& f) { f.remove(Position(0, 2), Position(3, 2)); }},
        {"delete whole lines", [](TextManager& tm) { tm.deleteRange(Position(1, 0), Position(3, 0)); },
         [](PlainFile& f) { f.remove(Position(1, 0), Position(3, 0)); }},
        {"join two lines", [](TextManager& tm) { tm.deleteAtRight(Position(1, 5)); },
         [](PlainFile& f) { f.remove(Position(1, 5), Position(2, 0)); }},
        {"join with backspace", [](TextManager& tm) { tm.deleteAtLeft(Position(3, 0)); },
         [](PlainFile& f) { f.remove(Position(2, 5), Position(3, 0)); }},
        {"remove a line", [](TextManager& tm) { tm.removeLine(2); },
         [](PlainFile& f) { f.remove(Position(1, 5), Position(2, 5)); }},
        {"remove lines", [](TextManager& tm) { tm.removeLines(1, 3); },
         [](PlainFile& f) { f.remove(Position(1, 0), Position(3, 0)); }},
        {"remove lines to the end", [](TextManager& tm) { tm.removeLines(2, 5); },
         [](PlainFile& f) { f.remove(Position(2, 0), f.end()); }},
        {"move lines", [](TextManager& tm) { tm.move(Position(1, 0), Position(3, 0), Position(4, 0)); },
         [](PlainFile& f) {
             f.remove(Position(1, 0), Position(3, 0));
             // With two lines gone, the target (4, 0) has become (2, 0). The moved lines count as
             // typed in, so both now end in CRLF instead of their own LF and CR; only undo brings
             // those back.
             f.insert(Position(2, 0), QStringLiteral("N2 LF\nN3 CR\n"));
         }},
        {"replace across lines", [](TextManager& tm) { tm.set(Position(0, 3), Position(3, 3), QStringLiteral("X")); },
         [](PlainFile& f) {
             f.remove(Position(0, 3), Position(3, 3));
             f.insert(Position(0, 3), QStringLiteral("X"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = open(kMixed);
        TextManager& tm = document->textManager();
        // CRLF is taken as the document's line end here; kMixed has it twice, LF and CR once each.
        PlainFile plain = PlainFile::of(kMixed, "\r\n");
        c.edit(tm);
        c.plain(plain);
        EXPECT_EQ(saved(*document), plain.bytes());
        while (tm.canUndo())
            tm.undo();
        EXPECT_EQ(saved(*document), kMixed);
        while (tm.canRedo())
            tm.redo();
        EXPECT_EQ(saved(*document), plain.bytes());
        // A single undo must be enough this time, so each edit in the table, the move and the
        // replacement included, has to be one step of the history.
        tm.undo();
        EXPECT_EQ(saved(*document), kMixed);
    }
}

// Random edits, undos and redos on files with mixed line ends, against the
// plain file: after each step, the text with its line ends; after undoing
// everything, the bytes saved are those read; after redoing everything,
// the edited file's.
TEST_F(LineEndHistory, RandomEditsUndoAndRedoKeepEachLinesEnd)
{
    const QByteArray ends[] = {"\r\n", "\n", "\r"};
    for (const unsigned seed : {11u, 12u, 13u, 14u, 15u, 16u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        // Gives 0 to n - 1, so n must be at least 1. Each draw advances rng, so adding or
        // reordering draws changes everything a seed produces afterwards.
        const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        QByteArray bytes;
        for (int i = 0; i < 40; ++i)
            bytes += "N" + QByteArray::number(i) + " G1" + (i < 39 || pick(2) ? ends[pick(3)] : QByteArray());
        auto document = open(bytes);
        TextManager& tm = document->textManager();
        // Asked of the document, since the ends are random and no fixed value would suit each
        // seed.
        const QByteArray eol = document->fileIO().eol.sequence().toLatin1();
        PlainFile plain = PlainFile::of(bytes, eol);
        // Whole files as they were before each step that can be undone, the latest at the back;
        // redos holds those to return to in the same order.
        std::vector<PlainFile> undos;
        std::vector<PlainFile> redos;
        const auto position = [&] {
            const int line = pick(tm.lineCount());
            // The + 1 lets the column fall after the last character, where breaks are joined.
            return Position(line, pick(tm.lineLength(line) + 1));
        };
        const auto typed = [&] {
            // Two of the six characters are breaks, so about a third of what is typed splits a
            // line. The text may also come out empty.
            static const QString alphabet = QStringLiteral("XY1 \n\n");
            QString s;
            for (int n = pick(6); n > 0; --n)
                s += alphabet[pick(int(alphabet.size()))];
            return s;
        };
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            // 8 and 9 mean undo and redo. With nothing to undo or redo they fall through to the
            // edits, where kind % 8 makes them an insertion or a deletion.
            const int kind = pick(10);
            if (kind == 8 && !undos.empty()) {
                ASSERT_TRUE(tm.undo());
                redos.push_back(plain);
                plain = undos.back();
                undos.pop_back();
            } else if (kind == 9 && !redos.empty()) {
                ASSERT_TRUE(tm.redo());
                undos.push_back(plain);
                plain = redos.back();
                redos.pop_back();
            } else {
                Position a = position();
                Position b = position();
                if (b < a)
                    std::swap(a, b);
                const PlainFile before = plain;
                // An edit merged into the step before it leaves this size unchanged. Nothing is
                // pushed then, and the copy at the back of undos is still the state that undo must
                // reach.
                const int steps = tm.history().undoStack().size();
                switch (kind % 8) {
                case 0: {
                    const QString t = typed();
                    // Leaves the whole step, not just the switch: an edit that changes nothing
                    // must not clear redos, as the document was not touched either.
                    if (t.isEmpty())
                        continue;
                    tm.insert(a, t);
                    plain.insert(a, t);
                    break;
                }
                case 1:
                    if (a == b)
                        continue;
                    tm.deleteRange(a, b);
                    plain.remove(a, b);
                    break;
                case 2: {
                    const QString t = typed();
                    if (a == b && t.isEmpty())
                        continue;
                    tm.set(a, b, t);
                    plain.remove(a, b);
                    plain.insert(a, t);
                    break;
                }
                case 3:
                    // The first line has no line above it whose end the model could start from.
                    if (a.line() == 0)
                        continue;
                    tm.removeLine(a.line());
                    plain.remove(Position(a.line() - 1, int(before.lines[a.line() - 1].text.size())),
                                 Position(a.line(), int(before.lines[a.line()].text.size())));
                    break;
                case 4: {
                    if (a.line() == b.line())
                        continue;
                    tm.removeLines(a.line(), b.line());
                    plain.remove(Position(a.line(), 0), Position(b.line(), 0));
                    break;
                }
                case 5:
                    if (a.line() + 1 >= tm.lineCount())
                        continue;
                    tm.deleteAtRight(Position(a.line(), tm.lineLength(a.line())));
                    plain.remove(Position(a.line(), int(plain.lines[a.line()].text.size())), Position(a.line() + 1, 0));
                    break;
                case 6:
                    // Only a backspace at the start of a line after the first joins two lines.
                    if (a.line() == 0 || a.column() != 0)
                        continue;
                    tm.deleteAtLeft(a);
                    plain.remove(Position(a.line() - 1, int(plain.lines[a.line() - 1].text.size())), a);
                    break;
                case 7:
                    tm.newLine(a);
                    plain.insert(a, QStringLiteral("\n"));
                    break;
                }
                // Keys typed or deleted one after the other in a line are one
                // step.
                if (tm.history().undoStack().size() > steps)
                    undos.push_back(before);
                redos.clear();
            }
            // Compares the text with its ends without saving, so a mismatch is caught at the step
            // that caused it.
            ASSERT_EQ(tm.fileText(document->fileIO().eol).toLatin1(), plain.bytes());
        }
        while (tm.canUndo())
            tm.undo();
        EXPECT_EQ(saved(*document), bytes);
        while (tm.canRedo())
            tm.redo();
        // Everything redone: the file as it was before the undos that were
        // not redone since.
        PlainFile last = plain;
        while (!redos.empty()) {
            // The back is the next redo and the front the furthest. After undoing from S3 to S1,
            // redos is S3, S2 and plain is S1, so the loop ends with last at S3.
            last = redos.back();
            redos.pop_back();
        }
        EXPECT_EQ(saved(*document), last.bytes());
    }
}
