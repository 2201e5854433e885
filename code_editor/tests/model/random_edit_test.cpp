/*
 * Runs seeded random edits on a TextManager and compares it with a simpler way to the same answer:
 * a plain string edited in step, a list of saved file texts, or a scan of every line. Positions
 * are drawn from the document as it stands, so they hold only until the next edit. Each seed
 * starts a fresh generator and document, and the failure messages name the seed, so a failing run
 * can be repeated with the same standard library.
 */
#include "code_editor/file/text_manager.h"
#include "code_editor/notifier/manual_timer.h"
#include "code_editor/tests/model/test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

using namespace code_editor;

namespace {

// The naive reference: the document as one string.
struct Reference {
    QString text;

    // Hops over one line break per line, then adds the column. In "ab\ncde", position (1, 2) finds
    // the break at 2, starts the line at 3 and gives 5. The position must lie in the text: a
    // missing break makes indexOf() return -1, and the count would start over at 0.
    qsizetype offset(const Position& p) const
    {
        qsizetype off = 0;
        for (int l = 0; l < p.line(); ++l)
            off = text.indexOf(u'\n', off) + 1;
        return off + p.column();
    }
    // split() keeps empty parts, so a text ending in a break has an empty last line and an empty
    // text is one line, as lineCount() is expected to say.
    QStringList lines() const { return text.split(u'\n'); }
};

// Both bounds are inclusive, so the column may be the line's length, the place just before its
// line break or the end of the document.
Position randomPosition(std::mt19937& rng, const TextManager& tm)
{
    const int line = std::uniform_int_distribution<int>(0, tm.lineCount() - 1)(rng);
    const int column = std::uniform_int_distribution<int>(0, tm.lineLength(line))(rng);
    return Position(line, column);
}

QString randomText(std::mt19937& rng)
{
    // The line break stands in twice, so 2 draws in 13 split a line; the last character lies
    // outside ASCII. The length may be 0, which makes an empty insert or turns a replacement into
    // a deletion.
    static const QString alphabet = QStringLiteral("GXYZ0123 .\n\n\u00e9");
    const int n = std::uniform_int_distribution<int>(0, 12)(rng);
    QString s;
    for (int i = 0; i < n; ++i)
        s += alphabet[std::uniform_int_distribution<int>(0, alphabet.size() - 1)(rng)];
    return s;
}

} // namespace

TEST(RandomEdits, MatchTheReferenceAndUndoRedoAll)
{
    // Nothing in this test advances the clock, so callbacks put on these timers do not run between
    // the edits.
    ManualTimerFactory timers;
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        TextManager tm(&timers);
        QStringList initial;
        for (int i = 0; i < 3000; ++i)
            initial.append(QStringLiteral("N%1 G1 X%2").arg(i).arg(i * 7 % 101));
        code_editor::testing::fill(tm, initial.join(u'\n'));
        Reference ref{tm.text()};
        const QString original = ref.text;

        for (int step = 0; step < 400; ++step) {
            const int op = std::uniform_int_distribution<int>(0, 5)(rng);
            // Both positions are drawn for every operation, needed or not, and put in order, so
            // that [a, b) is a valid range. It is empty when they are equal.
            Position a = randomPosition(rng, tm);
            Position b = randomPosition(rng, tm);
            if (b < a)
                std::swap(a, b);
            switch (op) {
            case 0: {
                const QString t = randomText(rng);
                tm.insert(a, t);
                ref.text.insert(ref.offset(a), t);
                break;
            }
            case 1:
                // The offsets are worked out from the reference's own text before it changes; once
                // the range is gone, b may no longer exist in it.
                ref.text.remove(ref.offset(a), ref.offset(b) - ref.offset(a));
                tm.deleteRange(a, b);
                break;
            case 2: {
                const QString t = randomText(rng);
                const qsizetype oa = ref.offset(a);
                ref.text.replace(oa, ref.offset(b) - oa, t);
                tm.set(a, b, t);
                break;
            }
            case 3: {
                const qsizetype off = ref.offset(a);
                tm.deleteAtLeft(a);
                // At the start of the document there is nothing to the left. At column 0 of a
                // later line the character removed is the line break, which joins the two lines.
                if (off > 0)
                    ref.text.remove(off - 1, 1);
                break;
            }
            case 4: {
                const qsizetype off = ref.offset(a);
                tm.deleteAtRight(a);
                // The mirror case: at the end of a line the break goes and the next line moves up,
                // and at the end of the document nothing happens.
                if (off < ref.text.size())
                    ref.text.remove(off, 1);
                break;
            }
            case 5: {
                // Move [a, b) to a target outside it.
                const Position target = randomPosition(rng, tm);
                // A target strictly inside the range has no meaning, so the step makes no edit; a
                // target equal to a or b is allowed. The checks below still run.
                if (target > a && target < b)
                    break;
                const qsizetype oa = ref.offset(a);
                const qsizetype ob = ref.offset(b);
                qsizetype ot = ref.offset(target);
                const QString moved = ref.text.mid(oa, ob - oa);
                ref.text.remove(oa, ob - oa);
                // The target is given in terms of the text before the move, so taking the range
                // out shifts a target behind it. In "abcdef", moving [1, 3) to 5 leaves "adef",
                // turns 5 into 3 and gives "adebcf".
                if (ot >= ob)
                    ot -= ob - oa;
                ref.text.insert(ot, moved);
                tm.move(a, b, target);
                break;
            }
            }
            ASSERT_EQ(tm.text(), ref.text) << "seed " << seed << " step " << step << " op " << op;
            ASSERT_EQ(tm.lineCount(), ref.lines().size());
            int longest = 0;
            for (const QString& l : ref.lines())
                longest = std::max(longest, int(l.size()));
            ASSERT_EQ(tm.maxLineLength(), longest);
        }
        const QString final = ref.text;
        // undo() returns an empty optional once nothing is left, so the bare loop takes back the
        // whole history; the redo loop below works the same way.
        while (tm.undo()) {
        }
        EXPECT_EQ(tm.text(), original) << "seed " << seed;
        while (tm.redo()) {
        }
        EXPECT_EQ(tm.text(), final) << "seed " << seed;
    }
}

namespace {

// Steps on the undo (redo) stack: a record flagged combined belongs to
// another one.
int steps(const Stack<History>& stack)
{
    const auto& items = stack.items();
    return static_cast<int>(std::count_if(items.begin(), items.end(), [](const History& h) { return !h.combined; }));
}

// Compared before and after an edit, this tells whether the edit opened a step of its own or
// joined the last one.
int undoSteps(const TextManager& tm)
{
    return steps(tm.history().undoStack());
}

// Returns -1 when there is no filler, or when the document has a single line, which is never
// offered for removal.
int randomFiller(std::mt19937& rng, const TextManager& tm)
{
    std::vector<int> fillers;
    for (int i = 0; i < tm.lineCount(); ++i) {
        if (tm.line(i).isNullLine())
            fillers.push_back(i);
    }
    if (fillers.empty() || tm.lineCount() == 1)
        return -1;
    return fillers[std::uniform_int_distribution<std::size_t>(0, fillers.size() - 1)(rng)];
}

} // namespace

// A compare tab puts filler lines in and takes them out without undo steps
// of their own, between edits, undos and redos: every undo and redo must
// still give the file it gave before, whatever rows the fillers moved. Small
// documents crowd the fillers into the edited lines.
TEST(RandomEdits, UndoAndRedoGiveTheSameFileWhileFillersComeAndGo)
{
    struct Run {
        int lines;
        unsigned seeds;
        int steps;
    };
    ManualTimerFactory timers;
    // The three-line document gets 45,000 steps over its seeds, the forty-line one 6,000 in longer
    // runs that build up deeper histories.
    for (const Run run : {Run{3, 300, 150}, Run{40, 12, 500}}) {
        for (unsigned seed = 1; seed <= run.seeds; ++seed) {
            std::mt19937 rng(seed);
            TextManager tm(&timers);
            QStringList initial;
            for (int i = 0; i < run.lines; ++i)
                initial.append(QStringLiteral("N%1 X%2").arg(i).arg(i * 7 % 101));
            code_editor::testing::fill(tm, initial.join(u'\n'));
            // states[k]: the file after k steps; `at` steps are done.
            const auto file = [&] { return tm.fileText(EOL::lf).toStdString(); };
            // There is at least one state, and those past `at` are the ones redo can reach. The
            // text comes from fileText() and must not show fillers, since adding one leaves the
            // states as they are.
            std::vector<std::string> states{file()};
            int at = 0;
            for (int step = 0; step < run.steps; ++step) {
                // 0 to 3 edit, 4 and 5 add a filler, 6 takes one out, 7 and 8 undo, and 9 redoes.
                const int op = std::uniform_int_distribution<int>(0, 9)(rng);
                const std::string where = std::to_string(run.lines) + " lines, seed " + std::to_string(seed)
                    + ", step " + std::to_string(step) + ", op " + std::to_string(op);
                Position a = randomPosition(rng, tm);
                Position b = randomPosition(rng, tm);
                if (b < a)
                    std::swap(a, b);
                if (op <= 3) {
                    const int before = undoSteps(tm);
                    switch (op) {
                    case 0: tm.insert(a, randomText(rng)); break;
                    case 1: tm.deleteRange(a, b); break;
                    case 2: tm.set(a, b, randomText(rng)); break;
                    default: {
                        std::vector<FileLine> lines;
                        const int n = std::uniform_int_distribution<int>(1, 4)(rng);
                        for (int i = 0; i < n; ++i)
                            lines.emplace_back(QStringLiteral("R%1 %2").arg(step).arg(i));
                        // Replaces up to three rows, fewer at the end of the document, by one to
                        // four lines, so the rows below may move either way.
                        tm.replaceLines(a.line(), std::min(tm.lineCount() - 1, a.line() + 2), std::move(lines));
                    }
                    }
                    const int after = undoSteps(tm);
                    ASSERT_LE(after, before + 1) << where;
                    if (after == before + 1) {
                        // A new edit ends the redo branch: with `at` at 2 and five states, the
                        // last two go before the new one becomes states[3].
                        states.resize(static_cast<std::size_t>(at) + 1);
                        states.push_back(file());
                        ++at;
                    } else if (file() != states[static_cast<std::size_t>(at)]) {
                        // Merged into the last step.
                        states.resize(static_cast<std::size_t>(at) + 1);
                        // The step count stayed, so this result takes the place of the last
                        // step's. An edit that adds no step and leaves the file the same gets to
                        // neither branch and keeps the states.
                        states[static_cast<std::size_t>(at)] = file();
                    }
                } else if (op <= 5) {
                    const int row = std::uniform_int_distribution<int>(0, tm.lineCount() - 1)(rng);
                    tm._insert(Position(row, 0), QString(), false, false, false, true);
                } else if (op == 6) {
                    if (const int row = randomFiller(rng, tm); row >= 0)
                        tm.removeFillerLine(row);
                    // Steps that cannot follow the filler out are let go, the
                    // oldest undo and the last redo steps; the others stay exact.
                    const int undoable = undoSteps(tm);
                    ASSERT_LE(undoable, at) << where;
                    // If `at` was 5 and 3 steps can still be undone, the two oldest states go and
                    // `at` becomes 3, so that states[0] is again the file that the last possible
                    // undo gives.
                    states.erase(states.begin(), states.begin() + (at - undoable));
                    at = undoable;
                    const auto redoable = static_cast<std::size_t>(steps(tm.history().redoStack()));
                    ASSERT_LE(static_cast<std::size_t>(at) + 1 + redoable, states.size()) << where;
                    // With `at` at 3 and one step left to redo, five states remain: three before
                    // the current one, itself and one after.
                    states.resize(static_cast<std::size_t>(at) + 1 + redoable);
                } else if (op <= 8) {
                    if (at == 0)
                        continue;
                    // The result of undo() is not looked at here; the comparison at the end of the
                    // step shows whether it gave the right file.
                    ASSERT_NO_THROW(tm.undo()) << where;
                    --at;
                } else {
                    if (at + 1 >= static_cast<int>(states.size()))
                        continue;
                    ASSERT_NO_THROW(tm.redo()) << where;
                    ++at;
                }
                // Also run after a filler came or went, where `at` still stands for the same file:
                // moving rows must not change it.
                ASSERT_EQ(file(), states[static_cast<std::size_t>(at)]) << where;
            }
            // Whatever the mix of steps, the history left at the end must lead back through each
            // saved state to the oldest one kept.
            while (at > 0) {
                ASSERT_NO_THROW(tm.undo()) << run.lines << " lines, seed " << seed;
                --at;
                ASSERT_EQ(file(), states[static_cast<std::size_t>(at)])
                    << run.lines << " lines, seed " << seed << ", back to " << at;
            }
        }
    }
}

// Edits within lines (typing, a line made "START", a long line cut short, an
// error set or cleared) update the longest line, the last START line and the
// error flag from the changed blocks alone. The edits aim mostly at the lines
// that count (a longest line, the last START line, an error line), where
// cutting one short means counting again, and each result is checked
// against a scan of every line, read after one to a dozen edits so that
// several changed blocks meet in one fold.
TEST(RandomEdits, InLineEditsKeepTheLongestLineStartLineAndErrorsRight)
{
    ManualTimerFactory timers;
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        std::mt19937 rng(seed);
        TextManager tm(&timers);
        QStringList initial;
        for (int i = 0; i < 400; ++i)
            initial.append(i % 90 == 7 ? QStringLiteral("START") : QStringLiteral("N%1 G1 X%2").arg(i).arg(i % 97));
        code_editor::testing::fill(tm, initial.join(u'\n'));
        // What a scan of every line finds: a longest line, the last START
        // line, an error line (-1 for none) and the longest length.
        struct Scan {
            int longestLine = 0, lastStart = -1, errorLine = -1, longest = 0;
        };
        const auto scan = [&] {
            Scan out;
            for (int i = 0; i < tm.lineCount(); ++i) {
                if (tm.lineLength(i) > out.longest) {
                    out.longest = tm.lineLength(i);
                    out.longestLine = i;
                }
                if (tm.line(i).contentEquals(QLatin1String("START")))
                    out.lastStart = i;
                if (tm.line(i).hasError())
                    out.errorLine = i;
            }
            return out;
        };
        const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); };
        int untilCheck = 0;
        for (int step = 0; step < 1500; ++step) {
            // Reads line by line and leaves the document's own maxLineLength(), posSTART() and
            // hasError() alone, so the changed blocks can pile up until the check.
            const Scan now = scan();
            const int aim = pick(0, 9);
            // The fallback for an aim of 7 to 9, or when the wanted line does not exist. With no
            // START line, an aim of 3 or 4 goes on to the error line if there is one.
            int line = pick(0, tm.lineCount() - 1);
            if (aim < 3)
                line = now.longestLine;
            else if (aim < 5 && now.lastStart >= 0)
                line = now.lastStart;
            else if (aim < 7 && now.errorLine >= 0)
                line = now.errorLine;
            const int length = tm.lineLength(line);
            const Position end(line, length);
            // None of these edits adds or removes a line break, so the document keeps its 400
            // lines.
            switch (pick(0, 9)) {
            case 0:
            case 1:
                tm.insert(Position(line, pick(0, length)), QStringLiteral("X"));
                break;
            case 2:
            case 3:
                // Stops one short of the line's end, where deleting to the right would take the
                // line break and join the next line.
                if (length > 0)
                    tm.deleteAtRight(Position(line, pick(0, length - 1)));
                break;
            case 4:
                tm.set(Position(line, 0), end, QStringLiteral("START"));
                break;
            case 5:
                // The lines loaded at the start have at most 11 characters, as in "N399 G1 X11",
                // so this makes the line the longest or a close rival.
                tm.set(Position(line, 0), end, QString(pick(20, 30), u'Y'));
                break;
            case 6:
                // Two characters in place of whatever was there: on the longest line the maximum
                // has to be found again, and on the last START line an earlier one takes over.
                tm.set(Position(line, 0), end, QStringLiteral("M3"));
                break;
            case 7:
                tm.setLineError(line, QStringLiteral("bad"));
                break;
            default:
                // Drawn twice as often as setting an error, so the document does get back to
                // having none.
                tm.setLineError(line, std::nullopt);
            }
            if (untilCheck-- > 0)
                continue;
            // Drawing 3 skips three steps and checks after the fourth edit; 0 checks after the
            // very next one, 11 after the twelfth.
            untilCheck = pick(0, 11);
            const Scan expected = scan();
            ASSERT_EQ(tm.maxLineLength(), expected.longest) << "seed " << seed << " step " << step;
            ASSERT_EQ(tm.posSTART(), expected.lastStart) << "seed " << seed << " step " << step;
            // The document's flag says only whether there is an error, so the scan's row is
            // reduced to that. The row of the longest line is not compared, as several may tie.
            ASSERT_EQ(tm.hasError(), expected.errorLine >= 0) << "seed " << seed << " step " << step;
        }
    }
}
