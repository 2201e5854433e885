/*
 * Runs the format actions on editor tabs, with hooks in place of the dialogs that answer from a
 * shared record. Several tests repeat their cases with a worker threshold of 10000 and of 1, so
 * that the same text is rewritten both at once and on a worker. The tests about typing or
 * cancelling during a rewrite call `rewriteDocument` directly and hold the rewrite at a semaphore,
 * which fixes the order of events between the two threads. The last test leaves the feature out
 * and operates a dialog's card.
 */
#include "veltra_edit/features/format/format_feature.h"

#include "veltra_edit/core/actions/app_shortcuts.h"
#include "veltra_edit/features/format/format_dialogs.h"
#include "veltra_edit/features/format/tests/gcode_tab_fixture.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/inputs/inputs.h"

#include <QApplication>
#include <QPushButton>
#include <QSemaphore>

#include <atomic>

using namespace veltra_edit;
using namespace veltra_edit::testing;
using namespace gtools;
using namespace veltra_edit::format;

namespace {

// The dialogs answer what the test put here (none: cancelled) and count
// how often they were shown.
struct Answers {
    // Both kinds of comment spacing are kept and nothing else is removed; the last value is
    // `removeEmptyLine`.
    std::optional<MachineFormatCfg> machine = MachineFormatCfg{true, true, false, false, false};
    std::optional<HumanFormatCfg> readable = HumanFormatCfg{false, false};
    // Keeps the description, which is why "O1 (PART)" survives comment removal while "(NOTE)"
    // goes.
    std::optional<RemoveCommentFormatCfg> removeComment = RemoveCommentFormatCfg{true};
    int shown = 0;
};

class FormatFeatureTest : public GCodeTabFixture {
protected:
    // The test documents have a few lines, so the default threshold rewrites them at once and a
    // threshold of 1 sends them to a worker.
    std::unique_ptr<FormatFeature> make(int workerThreshold = 10000) {
        FormatFeature::Hooks hooks;
        hooks.tabs = &manager;
        hooks.rewrite.workerThreshold = workerThreshold;
        // The hooks share the record rather than copy it, so a test may change an answer after
        // `make()` and the next dialog gives the new one.
        auto a = answers;
        // This lambda is a coroutine and reads `a` from its closure, not from a copy in the
        // coroutine's frame. The closure lives in the feature's hooks, so the feature has to stay
        // alive until the task is done.
        hooks.machineDialog = [a]() -> QCoro::Task<std::optional<MachineFormatCfg>> {
            ++a->shown;
            co_return a->machine;
        };
        hooks.readableDialog = [a]() -> QCoro::Task<std::optional<HumanFormatCfg>> {
            ++a->shown;
            co_return a->readable;
        };
        hooks.removeCommentDialog = [a]() -> QCoro::Task<std::optional<RemoveCommentFormatCfg>> {
            ++a->shown;
            co_return a->removeComment;
        };
        return std::make_unique<FormatFeature>(hooks);
    }
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
};

TEST_F(FormatFeatureTest, MenuEntriesFollowTheKindOfTheActiveTab) {
    const auto &t = i18n::t().menu.gcode.format;
    auto feature = make();
    // The flags stand in menu order: comment removal, readable, machine, editor comments, START.
    // The first three depend on G-code; "a.h" opens as an editor tab of another kind.
    const struct {
        const char *tab;  // none: the home tab
        std::vector<bool> enabled;
    } cases[] = {
        {nullptr, {false, false, false, true, true}},
        {"a.nc", {true, true, true, true, true}},
        {"a.h", {false, false, false, true, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tab ? c.tab : "home");
        if (c.tab) openTab("G1 X1\n", c.tab);
        else showHome();
        // One feature serves all the cases, so this also shows that the states are worked out anew
        // for each menu.
        const MenuList menu = feature->menuNC();
        ASSERT_EQ(menu.size(), 1u);
        EXPECT_EQ(menu[0]->label(), t.button);
        EXPECT_TRUE(menu[0]->enabled());
        EXPECT_EQ(menu[0]->width(), 300);
        const auto got = entries(menu[0]);
        const std::vector<QString> labels{t.removeComment, t.formatReadable, t.formatMachine, t.removeEditorComment,
                                          t.removeStart};
        ASSERT_EQ(got.size(), labels.size());
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(got[i].first, labels[i]);
            EXPECT_EQ(got[i].second, c.enabled[i]) << i;
        }
    }
}

TEST_F(FormatFeatureTest, ShortcutsNeedCtrlAndExactlyOneOfShiftAndAlt) {
    auto feature = make();
    const auto map = feature->actions();
    ASSERT_EQ(map.count(Qt::Key_L), 1u);
    ASSERT_EQ(map.count(Qt::Key_C), 1u);
    // With Ctrl, Shift and Alt all down nothing matches, because the first L shortcut wants Shift
    // up and the second wants Alt up.
    const struct {
        Qt::KeyboardModifiers mods;
        int key;
        int matches;  // index of the matching shortcut in the key's list, -1 none
    } cases[] = {
        {Qt::ControlModifier | Qt::AltModifier, Qt::Key_L, 0},
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_L, 1},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, Qt::Key_L, -1},
        {Qt::ControlModifier, Qt::Key_L, -1},
        {Qt::AltModifier, Qt::Key_L, -1},
        {Qt::ControlModifier | Qt::AltModifier, Qt::Key_C, 0},
        {Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, Qt::Key_C, -1},
    };
    for (const auto &c : cases) {
        const ModifierState keys(c.mods);
        const auto &list = map.at(c.key);
        int found = -1;
        // Keeps the first match, so the index also pins the order within the key's list: readable
        // formatting before machine formatting.
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].matchModifier(keys) && found < 0) found = int(i);
        EXPECT_EQ(found, c.matches) << int(c.mods) << " key " << c.key;
    }
}

TEST_F(FormatFeatureTest, EachActionRewritesTheWholeDocumentAndUndoRestoresIt) {
    // Machine formatting joins the words but keeps the space before the comment and both spaces in
    // "(GO  ON)". Readable formatting sets the words apart again and, with its options off, leaves
    // "X10." and ".5" as they are, which gives the source text. Comment removal drops the "(NOTE)"
    // line whole but leaves the space after "Y.5".
    const QByteArray source = "%\nO1 (PART)\nG01 X10. Y.5 (GO  ON)\n(NOTE)\nM30\n";
    const struct {
        const char *name;
        std::function<QCoro::Task<void>(FormatFeature &)> run;
        QString expected;
        int undos;  // readable formatting is machine formatting, then the spacing
    } cases[] = {
        {"machine", [](FormatFeature &f) { return f.formatMachine(); }, "%\nO1 (PART)\nG01X10.Y.5 (GO  ON)\n(NOTE)\nM30\n", 1},
        {"readable", [](FormatFeature &f) { return f.formatReadable(); }, "%\nO1 (PART)\nG01 X10. Y.5 (GO  ON)\n(NOTE)\nM30\n", 2},
        {"comments", [](FormatFeature &f) { return f.formatRemoveComment(); }, "%\nO1 (PART)\nG01 X10. Y.5 \nM30\n", 1},
    };
    for (int threshold : {10000, 1}) {  // at once, and on a worker
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (threshold == 1 ? " worker" : ""));
            auto feature = make(threshold);
            EditorTab *tab = openTab(source);
            wait(c.run(*feature));
            EXPECT_EQ(text(tab), c.expected);
            for (int i = 0; i < c.undos; ++i) tab->activePane()->undo();
            EXPECT_EQ(text(tab), QString::fromUtf8(source));
            // Together with the restored text this shows that the action made no more history
            // steps than `undos` says.
            EXPECT_FALSE(tab->activePane()->canUndo());
        }
    }
}

TEST_F(FormatFeatureTest, ReadableFormattingIsTwoUndoSteps) {
    for (int threshold : {10000, 1}) {
        SCOPED_TRACE(threshold);
        auto feature = make(threshold);
        // Both options on: the dot of "X10." goes and ".5" gets its zero. The first undo below
        // shows that these changes belong to the second step, as the text between still reads
        // "X10." and "Y.5".
        answers->readable = HumanFormatCfg{true, true};
        EditorTab *tab = openTab("G01 X10. Y.5\n");
        wait(feature->formatReadable());
        EXPECT_EQ(text(tab), "G01 X10 Y0.5\n");
        tab->activePane()->undo();
        EXPECT_EQ(text(tab), "G01X10.Y.5\n");
        tab->activePane()->undo();
        EXPECT_EQ(text(tab), "G01 X10. Y.5\n");
        EXPECT_FALSE(tab->activePane()->canUndo());
    }
}

// Each rewrite places the cursor by its own rule: formatting keeps the line
// index, comment removal goes to the end of the line the cursor's line
// became once lines above went, editor-comment removal keeps the column
// there.
TEST_F(FormatFeatureTest, TheCursorFollowsEachRewritesRule) {
    const struct {
        const char *name;
        std::function<QCoro::Task<void>(FormatFeature &)> run;
        const char *text;
        int line, column;                  // before
        int expectedLine, expectedColumn;  // after
    } cases[] = {
        {"machine, column past the shorter line", [](FormatFeature &f) { return f.formatMachine(); },
         "G01 X10. Y.5\nG1 X1\n", 0, 12, 0, 10},
        {"machine, column inside", [](FormatFeature &f) { return f.formatMachine(); }, "G01 X10. Y.5\nG1 X1\n", 1, 2,
         1, 2},
        {"machine, empty lines dropped above keep the index", [](FormatFeature &f) { return f.formatMachine(); },
         "\n\nG1 X1\nG2\nG3\nG4\n", 2, 1, 2, 1},
        {"machine, the index is gone", [](FormatFeature &f) { return f.formatMachine(); }, "\n\nG1 X1\nG2\n", 3, 1, 1,
         2},
        {"readable", [](FormatFeature &f) { return f.formatReadable(); }, "G01X10.Y.5\n", 0, 7, 0, 7},
        {"comments, a line removed above", [](FormatFeature &f) { return f.formatRemoveComment(); },
         "N1 (A)\n(ONLY)\nG1 X5 (CUT)\n", 2, 2, 1, 6},
        {"comments, nothing removed above", [](FormatFeature &f) { return f.formatRemoveComment(); },
         "G1 X5 (CUT)\nG2 X1\n", 1, 1, 1, 1},
        {"comments, column past the shorter line", [](FormatFeature &f) { return f.formatRemoveComment(); },
         "G1 X5 (CUT)\nG2\n", 0, 10, 0, 6},
        {"editor comments, a line removed above", [](FormatFeature &f) { return f.removeEditorComment(); },
         "'note\nG1 X5 'move\n", 1, 3, 0, 3},
        {"editor comments, column past the line", [](FormatFeature &f) { return f.removeEditorComment(); },
         "'note\nG1 X5 'move\n", 1, 11, 0, 6},
    };
    // The last value turns on `removeEmptyLine`, without which no line would go in the machine
    // cases and their line index could not get lost.
    answers->machine = MachineFormatCfg{true, true, false, false, true};
    answers->removeComment = RemoveCommentFormatCfg{false};
    for (int threshold : {10000, 1}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (threshold == 1 ? " worker" : ""));
            auto feature = make(threshold);
            EditorTab *tab = openTab(c.text);
            tab->activePane()->moveTo(c.line, c.column, false);
            wait(c.run(*feature));
            const auto pos = tab->activePane()->cursor().position();
            EXPECT_EQ(pos.line(), c.expectedLine);
            EXPECT_EQ(pos.column(), c.expectedColumn);
        }
    }
}

TEST_F(FormatFeatureTest, EditorCommentsAndStartGoOnEveryEditorTab) {
    auto feature = make();
    // The lines before START go along with it, so "N1" disappears too.
    EditorTab *tab = openTab("N1\nSTART\nG1 X1\n", "a.h");
    feature->removeStart();
    EXPECT_EQ(text(tab), "G1 X1\n");
    tab->activePane()->undo();
    EXPECT_EQ(text(tab), "N1\nSTART\nG1 X1\n");
    // No START line: nothing changes and no undo step is made.
    EditorTab *other = openTab("G1 X1\n", "b.h");
    feature->removeStart();
    EXPECT_EQ(text(other), "G1 X1\n");
    EXPECT_FALSE(other->activePane()->canUndo());
}

TEST_F(FormatFeatureTest, NothingHappensWithoutAGCodeTabACancelOrAWritableDocument) {
    auto feature = make();
    // Without an editor tab the three calls end at different points: the G-code check, the missing
    // tab in `_rewrite` and the missing pane in `removeStart`.
    showHome();
    wait(feature->formatMachine());
    wait(feature->removeEditorComment());
    feature->removeStart();
    EXPECT_EQ(answers->shown, 0);

    // Here a tab is open but holds no G-code, so the count of shown dialogs must stay at 0: the
    // check comes before the question.
    EditorTab *heidenhain = openTab("G01 X10.\n", "a.h");
    wait(feature->formatMachine());
    wait(feature->formatReadable());
    wait(feature->formatRemoveComment());
    EXPECT_EQ(answers->shown, 0);
    EXPECT_EQ(text(heidenhain), "G01 X10.\n");

    // An empty answer stands for "Cancel". The dialog is shown this time, but neither the text nor
    // the history changes.
    answers->machine.reset();
    EditorTab *gcode = openTab("G01 X10.\n");
    wait(feature->formatMachine());
    EXPECT_EQ(answers->shown, 1);
    EXPECT_EQ(text(gcode), "G01 X10.\n");
    EXPECT_FALSE(gcode->activePane()->canUndo());

    answers->machine = MachineFormatCfg{true, true, false, false, false};
    // A G-code tab that cannot be written: the dialog is answered, yet the text must stay.
    // `removeStart` has its own check for this, so it is tried as well.
    EditorTab *locked = openTab("G01 X10.\nSTART\n", "r.nc", {}, code_editor::FileIOState::notWritable);
    wait(feature->formatMachine());
    feature->removeStart();
    EXPECT_EQ(text(locked), "G01 X10.\nSTART\n");
}

TEST_F(FormatFeatureTest, AWorkerResultOvertakenByTypingIsRedoneOnTheNewText) {
    EditorTab *tab = openTab("G01 X1\nG01 X2\n");
    QSemaphore gate;
    std::atomic<int> runs = 0;
    RewriteFunction rewrite = [&](gtools::LineRange lines, const gtools::Slicing &) {
        // Holds the first run alone. The repeat on the new text passes straight through, so one
        // release is enough.
        if (runs++ == 0) gate.acquire();
        RewriteOutcome out;
        out.lines = GCodeFormatter::machineLines(lines, {true, true, false, false, false}).lines;
        return out;
    };
    // The leading 1 is the worker threshold. On the test's own thread the rewrite would block at
    // the gate and the typing could not take place.
    auto pending = veltraui::testing::start(rewriteDocument(activePaneLocator(tab), rewrite, RewriteOptions{1, 3}));
    // The typing has to wait until the worker is inside the rewrite; otherwise the first run might
    // already see the new text and no second run would follow.
    ASSERT_TRUE(spinUntil([&] { return runs.load() == 1; }));
    tab->activePane()->moveStartDoc();
    tab->activePane()->insertText("N5 ");
    gate.release();
    // An empty answer means that the rewrite was not refused, although its first result was given
    // up.
    EXPECT_FALSE(pending.wait().has_value());
    EXPECT_EQ(runs.load(), 2);
    // "N5 " lost its space as well, so this result was made from the typed text and not from the
    // one the worker read first.
    EXPECT_EQ(text(tab), "N5G01X1\nG01X2\n");
    // The typing and the formatting are separate steps.
    tab->activePane()->undo();
    EXPECT_EQ(text(tab), "N5 G01 X1\nG01 X2\n");
}

// A rewrite on the worker shows one progress display for as long as it
// runs; cancelling it leaves the document and its history as they were,
// and a result that comes after the cancel is never applied.
TEST_F(FormatFeatureTest, ACancelledRewriteLeavesTheDocumentAsItWas) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "run to its end");
        EditorTab *tab = openTab("G01 X1\nG01 X2\n");
        QSemaphore gate;
        // Written on the worker and polled on the test's thread, hence atomic.
        std::atomic<bool> started = false, finished = false;
        RewriteFunction rewrite = [&](gtools::LineRange lines, const gtools::Slicing &) {
            started = true;
            gate.acquire();
            RewriteOutcome out;
            out.lines = GCodeFormatter::machineLines(lines, {true, true, false, false, false}).lines;
            finished = true;
            return out;
        };
        int shown = 0, closed = 0;
        std::function<void()> stop;
        RewriteOptions options{1, 3, {}};
        // `rewriteDocument` hands over the function that cancels and gets back the one that closes
        // the display, so the counters show that both happen once per rewrite.
        options.progress = [&](std::function<void()> cancelIt) {
            ++shown;
            stop = std::move(cancelIt);
            return std::function<void()>([&closed] { ++closed; });
        };
        auto pending = veltraui::testing::start(rewriteDocument(activePaneLocator(tab), rewrite, options));
        ASSERT_TRUE(spinUntil([&] { return started.load(); }));
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(closed, 0);
        if (cancel) {
            stop();
            // The gate is still shut, so the cancelled task has to end without waiting for the
            // worker.
            EXPECT_FALSE(pending.wait().has_value());
            EXPECT_EQ(closed, 1);
            // Opened after the cancel, so the worker's result is late for certain. Waiting for
            // `finished` also keeps the gate and the flags, which the rewrite uses by reference,
            // in scope until it is done with them.
            gate.release();
            // The worker's late result lands nowhere.
            ASSERT_TRUE(spinUntil([&] { return finished.load(); }));
            // Gives a result that was posted to this thread the chance to arrive before the text
            // is checked.
            QCoreApplication::processEvents();
            EXPECT_EQ(text(tab), "G01 X1\nG01 X2\n");
            EXPECT_FALSE(tab->activePane()->canUndo());
        } else {
            gate.release();
            EXPECT_FALSE(pending.wait().has_value());
            EXPECT_EQ(closed, 1);
            EXPECT_EQ(text(tab), "G01X1\nG01X2\n");
            tab->activePane()->undo();
            EXPECT_EQ(text(tab), "G01 X1\nG01 X2\n");
        }
        EXPECT_EQ(shown, 1);
    }
}

// The rewrite on the worker reads the document's lines where they are and
// is handed the cancel, so that its slices stop once the user cancels
// rather than run to the end for a result nobody takes.
TEST_F(FormatFeatureTest, TheRewriteOnTheWorkerReadsTheDocumentAndSeesTheCancel) {
    EditorTab *tab = openTab("G01 X1\nG01 X2\n");
    QSemaphore gate;
    std::atomic<bool> started = false, finished = false, sawCancel = false;
    // A plain list is enough: the worker fills it before it sets `started`, and the test reads it
    // after seeing that flag, which orders the two accesses.
    QStringList read;
    RewriteFunction rewrite = [&](gtools::LineRange lines, const gtools::Slicing &how) {
        lines.forEach([&read](int, const code_editor::FileLine &l) { read << l.content(); });
        started = true;
        gate.acquire();
        // Asked after the gate, which the test opens once it has cancelled; asked any earlier, the
        // answer could still be false.
        sawCancel = how.stopped();
        finished = true;
        return RewriteOutcome{};
    };
    std::function<void()> stop;
    RewriteOptions options{1, 3, {}};
    options.progress = [&](std::function<void()> cancelIt) {
        stop = std::move(cancelIt);
        return std::function<void()>([] {});
    };
    auto pending = veltraui::testing::start(rewriteDocument(activePaneLocator(tab), rewrite, options));
    ASSERT_TRUE(spinUntil([&] { return started.load(); }));
    // The text ends in a line break, so the document has a third, empty line.
    EXPECT_EQ(read, (QStringList{"G01 X1", "G01 X2", ""}));
    stop();
    EXPECT_FALSE(pending.wait().has_value());
    gate.release();
    ASSERT_TRUE(spinUntil([&] { return finished.load(); }));
    EXPECT_TRUE(sawCancel.load());
    EXPECT_EQ(text(tab), "G01 X1\nG01 X2\n");
}

TEST(FormatDialogs, OpenWithTheDefaultsAndConfirmWhatWasSwitched) {
    const auto &t = veltra_edit::i18n::t().features.format.machine;
    // The second round repeats the first with a new dialog. If the switched toggle were
    // remembered, `zero` would start out checked there.
    for (int round = 0; round < 2; ++round) {
        MachineFormatDialog dialog;
        std::optional<MachineFormatCfg> confirmed;
        bool cancelled = false;
        // The card has no parent here, so the test owns it and deletes it at the end of the round.
        std::unique_ptr<QWidget> card(
            dialog.build([&] { cancelled = true; }, [&](std::optional<MachineFormatCfg> c) { confirmed = c; }));
        // The rows are found by their label, which serves as the object name of the input.
        auto *zero = card->findChild<veltraui::BoolInput *>(t.deleteZero);
        auto *space = card->findChild<veltraui::BoolInput *>(t.keepSpaceComment);
        ASSERT_TRUE(zero && space);
        // A choice of the first round is not remembered.
        EXPECT_FALSE(zero->toggle()->isChecked());
        EXPECT_TRUE(space->toggle()->isChecked());
        zero->toggle()->setChecked(true);
        emit zero->toggle()->toggled(true);
        card->findChild<QPushButton *>(QStringLiteral("main"))->click();
        ASSERT_TRUE(confirmed.has_value());
        EXPECT_TRUE(confirmed->removeLeadingZero);
        // The switches that were not touched must come through with their defaults, so one toggle
        // does not write into another's field.
        EXPECT_TRUE(confirmed->preserveSpaceBeforeComment);
        EXPECT_FALSE(confirmed->removeEmptyLine);
        EXPECT_FALSE(cancelled);
    }
}

}  // namespace
