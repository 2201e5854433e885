// spdlog first: fmt calls an unqualified compare() that must not meet this
// library's namespace of the same name.
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "compare/tab/compare_tab.h"
#include "compare/tests/compare_tab_fixture.h"

#include "code_editor/controllers/clipboard.h"
#include "code_editor/controllers/key_input.h"
#include "code_editor/file/file_system.h"
#include "code_editor/notifier/manual_timer.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include <random>

using namespace compare;
using code_editor::Controller;
using code_editor::FileService;

namespace {

struct CompareHistoryTest : compare::test::CompareTabFixture {
    // One random sequence (see RandomEditsUndoAndRedoMatchThePlainFiles).
    void randomSequence(unsigned seed, int steps = 120);

    static QStringList texts(const Controller &pane) {
        QStringList out;
        for (int i = 0; i < pane.lineCount(); ++i)
            out << (pane.getLine(i).isNullLine() ? QStringLiteral("<filler>") : pane.getLine(i).content());
        return out;
    }
};

}  // namespace


// Typed into a filler, taken back, redone after the tab was left and came
// back (its fillers taken out and put in again): the typed line comes back
// as a line of its own, at the second filler of a run and at a later one.
TEST_F(CompareHistoryTest, RedoOfATextTypedIntoAFillerAfterTheTabCameBack) {
    struct Case {
        const char *right;
        int filler;  // of the run, counted from 1
        const char *redone;
    };
    const Case cases[] = {
        {"A\nD\nE\n", 2, "A\nX\nD\nE\n"},
        {"A\nE\n", 3, "A\nX\nE\n"},
        {"A\nE\n", 1, "A\nX\nE\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.right);
        auto tab = open("A\nB\nC\nD\nE\n", c.right);
        Controller *right = tab->rightController();
        tab->editorController()._activeIdx(1);
        int row = -1;
        for (int i = 0, seen = 0; i < right->lineCount() && row < 0; ++i)
            if (right->getLine(i).isNullLine() && ++seen == c.filler) row = i;
        ASSERT_GE(row, 0);
        right->moveTo(row, 0);
        right->insertText(QStringLiteral("X"));
        right->undo();
        ASSERT_EQ(right->document().text(), QString::fromLatin1(c.right));
        QCoro::waitFor(tab->deactivate());
        QCoro::waitFor(tab->activate());
        right->redo();
        EXPECT_EQ(right->document().text(), QString::fromLatin1(c.redone));
        EXPECT_EQ(tab->leftController()->lineCount(), right->lineCount());
        right->undo();
        EXPECT_EQ(right->document().text(), QString::fromLatin1(c.right));
    }
}

namespace {

// A side's undo and redo steps (records taken together count once).
int steps(const code_editor::Stack<code_editor::History> &stack) {
    int n = 0;
    for (const code_editor::History &h : stack.items()) n += h.combined ? 0 : 1;
    return n;
}

// Warnings and errors logged while it lives.
struct LogWatch {
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    LogWatch() {
        ring->set_level(spdlog::level::warn);
        spdlog::default_logger()->sinks().push_back(ring);
    }
    ~LogWatch() {
        auto &sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::find(sinks.begin(), sinks.end(), ring));
    }
    LogWatch(const LogWatch &) = delete;
    LogWatch &operator=(const LogWatch &) = delete;
};

}  // namespace

// Random keys, selections deleted, undos, redos, the tab left and shown
// again and comparisons made again, on both sides of files with mixed line
// ends, against the plain files: each undo gives back the file as it was
// before the step, each redo the file after it, byte for byte with every
// line end; an edit on one side leaves the other side's file as it is; the
// panes stay row for row with no row of two fillers and nothing logged; and
// what is saved at the end is the plain file.
void CompareHistoryTest::randomSequence(unsigned seed, int length) {
    const QByteArray ends[] = {"\r\n", "\n", "\r"};
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // What the tab logs (its failures) while the sequence runs.
        const LogWatch log;
        std::mt19937 rng(seed);
        const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, std::max(0, n - 1))(rng); };
        QByteArray left, right;
        for (int i = 0; i < 24; ++i) {
            const QByteArray line = "N" + QByteArray::number(i) + " G1";
            const QByteArray end = ends[pick(5) == 0 ? pick(3) : 0];
            left += line + end;
            switch (pick(5)) {
            case 0: break;
            case 1: right += "M" + QByteArray::number(i) + ends[pick(3)] + line + end; break;
            case 2: right += line + " X1" + end; break;
            default: right += line + end;
            }
        }
        auto tab = open(left, right);
        ASSERT_FALSE(tab->error());
        Controller *panes[2] = {tab->leftController(), tab->rightController()};
        const auto file = [&](int side) {
            return panes[side]->document().fileText(panes[side]->fileService().fileIO().eol).toLatin1();
        };
        std::vector<QByteArray> undos[2], redos[2];
        for (int step = 0; step < length; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            const int side = pick(2);
            Controller &pane = *panes[side];
            code_editor::TextManager &document = pane.document();
            tab->editorController()._activeIdx(side);
            const QByteArray before[2] = {file(0), file(1)};
            const int undoSteps = steps(document.history().undoStack());
            const int kind = pick(12);
            const auto moveAnywhere = [&] {
                const int row = pick(pane.lineCount());
                pane.moveTo(row, pick(document.lineLength(row) + 1));
            };
            if (kind == 0) {
                if (!document.canUndo()) continue;
                pane.undo();
                ASSERT_FALSE(undos[side].empty());
                ASSERT_EQ(file(side), undos[side].back());
                redos[side].push_back(before[side]);
                undos[side].pop_back();
            } else if (kind == 1) {
                if (!document.canRedo()) continue;
                pane.redo();
                ASSERT_FALSE(redos[side].empty());
                ASSERT_EQ(file(side), redos[side].back());
                undos[side].push_back(before[side]);
                redos[side].pop_back();
            } else if (kind == 2) {
                if (pick(3) == 0) {
                    QCoro::waitFor(tab->deactivate());
                    QCoro::waitFor(tab->activate());
                } else {
                    QCoro::waitFor(tab->updateComparison());
                }
                ASSERT_FALSE(tab->error()) << tab->error()->toStdString();
            } else {
                moveAnywhere();
                switch (kind) {
                case 3:
                case 4: pane.insertText(pick(3) ? QStringLiteral("X") : QStringLiteral("Y\nZ")); break;
                case 5:
                case 6: pane.newLine(); break;
                case 7:
                case 8: pane.deleteLeft(); break;
                case 9: pane.deleteRight(); break;
                default: {
                    const code_editor::Position from = pane.cursor().position();
                    moveAnywhere();
                    pane.select(from, pane.cursor().position());
                    pane.deleteSelection();
                }
                }
                if (steps(document.history().undoStack()) > undoSteps) undos[side].push_back(before[side]);
                if (!document.canRedo()) redos[side].clear();
            }
            // The other side's file is never changed by this one's edits.
            ASSERT_EQ(file(1 - side), before[1 - side]);
            // Steps let go of (rows they can no longer find) go from the
            // bottom of their stacks.
            for (int s = 0; s < 2; ++s) {
                const auto &h = panes[s]->document().history();
                ASSERT_LE(steps(h.undoStack()), int(undos[s].size()));
                ASSERT_LE(steps(h.redoStack()), int(redos[s].size()));
                undos[s].erase(undos[s].begin(), undos[s].end() - steps(h.undoStack()));
                redos[s].erase(redos[s].begin(), redos[s].end() - steps(h.redoStack()));
            }
            ASSERT_EQ(panes[0]->lineCount(), panes[1]->lineCount());
            for (int row = 0; row < panes[0]->lineCount(); ++row)
                ASSERT_FALSE(panes[0]->getLine(row).isNullLine() && panes[1]->getLine(row).isNullLine()) << row;
            ASSERT_TRUE(log.ring->last_formatted().empty()) << log.ring->last_formatted().back();
        }
        for (int s = 0; s < 2; ++s) {
            const QByteArray now = file(s);
            ASSERT_TRUE(QCoro::waitFor(tab->saveController(panes[s])));
            EXPECT_EQ(files.readAll(s == 0 ? "/l.nc" : "/r.nc"), now);
            // Every step taken back, one at a time.
            tab->editorController()._activeIdx(s);
            while (panes[s]->document().canUndo()) {
                SCOPED_TRACE(testing::Message() << "undo " << undos[s].size());
                ASSERT_FALSE(undos[s].empty());
                panes[s]->undo();
                ASSERT_EQ(file(s), undos[s].back());
                undos[s].pop_back();
                undos[s].erase(undos[s].begin(), undos[s].end() - steps(panes[s]->document().history().undoStack()));
            }
        }
    }
}

TEST_F(CompareHistoryTest, RandomEditsUndoAndRedoMatchThePlainFiles) {
    for (unsigned seed = 1; seed <= 10; ++seed) randomSequence(seed);
}

// Longer sequences, which empty a side, delete from fillers into the lines
// after them and compare again near the files' ends: each of these once put
// back a line end that was not the line's, a break too many, or a step at
// a row that had gone.
TEST_F(CompareHistoryTest, RandomEditsUndoAndRedoMatchThePlainFilesNearTheEnd) {
    for (const unsigned seed : {10u, 11u, 23u, 162u, 163u, 195u, 338u, 512u, 526u, 565u, 705u, 708u, 761u, 807u, 839u,
                                971u, 1245u, 1317u, 1764u, 2264u})
        randomSequence(seed, 160);
}


// A side emptied by one selection, compared again (its empty file is then
// one empty line, not only fillers) and the deletion undone: the file comes
// back as it was, without a line break too many or the step lost.
TEST_F(CompareHistoryTest, ASideEmptiedAndComparedAgainUndoesToItsFile) {
    for (const char *left : {"X", "X\r\n", "X\nY", "X\nY\n"}) {
        SCOPED_TRACE(left);
        auto tab = open(left, "A\r\nB\r\nC\r\n");
        Controller *pane = tab->leftController();
        tab->editorController()._activeIdx(0);
        const int last = pane->lineCount() - 1;
        pane->select(code_editor::Position(0, 0), code_editor::Position(last, pane->document().lineLength(last)));
        pane->deleteSelection();
        ASSERT_TRUE(pane->document().fileText(pane->fileService().fileIO().eol).isEmpty());
        QCoro::waitFor(tab->updateComparison());
        ASSERT_TRUE(pane->document().canUndo());
        pane->undo();
        EXPECT_EQ(pane->document().fileText(pane->fileService().fileIO().eol).toLatin1(), QByteArray(left));
    }
}

// A line's text deleted from the filler above it: the line's own end stays
// with what is left of it, so the fillers that a new comparison takes out
// and puts in do not take it along, and the undo gives the line back with
// its end.
TEST_F(CompareHistoryTest, TheOwnEndOfALineEmptiedFromAFillerSurvivesANewComparison) {
    const QByteArray left = "A\r\nB\nC\r\n";
    auto tab = open(left, "A\r\nM\r\nB\r\nC\r\n");
    Controller *pane = tab->leftController();
    tab->editorController()._activeIdx(0);
    ASSERT_TRUE(pane->getLine(1).isNullLine());
    pane->select(code_editor::Position(1, 0), code_editor::Position(2, 1));
    pane->deleteSelection();
    QCoro::waitFor(tab->deactivate());
    QCoro::waitFor(tab->activate());
    pane->undo();
    EXPECT_EQ(pane->document().fileText(pane->fileService().fileIO().eol).toLatin1(), left);
}

// A text typed into a filler, the line opposite it deleted, compared again
// and the typing undone: the filler that comes back stands opposite another
// filler, and that row goes.
TEST_F(CompareHistoryTest, UndoingTypingIntoAFillerLeavesNoRowOfTwoFillers) {
    auto tab = open("A\nB\nC\n", "A\nC\n");
    Controller *left = tab->leftController();
    Controller *right = tab->rightController();
    tab->editorController()._activeIdx(1);
    ASSERT_TRUE(right->getLine(1).isNullLine());
    right->moveTo(1, 0);
    right->insertText(QStringLiteral("X"));
    tab->editorController()._activeIdx(0);
    left->moveTo(1, 0);
    left->deleteLine();
    QCoro::waitFor(tab->updateComparison());
    tab->editorController()._activeIdx(1);
    right->undo();
    EXPECT_EQ(right->document().fileText(right->fileService().fileIO().eol).toLatin1(), QByteArray("A\nC\n"));
    ASSERT_EQ(left->lineCount(), right->lineCount());
    for (int row = 0; row < left->lineCount(); ++row)
        EXPECT_FALSE(left->getLine(row).isNullLine() && right->getLine(row).isNullLine()) << row;
}
