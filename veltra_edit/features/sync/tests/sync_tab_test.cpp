/*
 * Exercises a tab that shows the channels of a G-code program side by side, aligned on their
 * synchronising codes. Typically a program is opened in an editor tab, a sync tab is built on that
 * tab's controller and opened, and the test reads the channel documents, where texts() writes a
 * filler row as "~". Edits go into the channel documents and reach the source when the sync tab is
 * hidden or asked to close. One test builds the tab on two open files instead, and there the
 * alignment happens in their own documents. Toasts and save questions end up in a record shared
 * with the tab's environment.
 */
#include "veltra_edit/features/sync/sync_tab.h"

#include "veltra_edit/features/sync/sync_tab_view.h"
#include "veltra_edit/features/sync/tests/sync_test_support.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/ui/workbench/status_bar/status_bar.h"

#include "code_editor/file/file_service.h"
#include "code_editor/file/text_manager.h"
#include "code_editor/scroll/linked_scroll.h"
#include "code_editor/view/editor.h"

#include <QLabel>

using namespace veltra_edit;
using namespace veltra_edit::testing;
using namespace gtools;
using namespace veltra_edit::sync;
using namespace veltra_edit::sync::testing;
using gtools::SplitMode;

namespace {

// Highlight expected on a row aligned on a point. mcodeConfig sets no colour itself, so this value
// has to agree with the defaults of SyncConfigPoint.
constexpr code_editor::Argb kGreen = 0x64107C10u;

// Two Fanuc channels whose M950 stand on rows 3 and 2 before aligning.
const QByteArray kTwoChannels = "%\nO1\nG0\nM950\nG1\n%\n%\nO2\nM950\nG1\n%\n";

class SyncTabTest : public GCodeTabFixture {
protected:
    // Only builds the tab: nothing is split until open() activates it. The source's controller is
    // handed over as well as the tab, and the later join goes back into that source document.
    SyncTab *single(EditorTab *source, const gtools::SyncConfig &config) {
        return SyncTab::singleController(config, source->controller(), source, "Synchronization", env);
    }
    // Opens the tab (which activates it) and waits for its split.
    void open(SyncTab *tab) {
        // The open task can finish before the split has, hence the second wait on loading(). A
        // failed assertion leaves just this helper, not the calling test, so tests that use the
        // controller assert it again.
        wait(manager.openPrivate(tab));
        ASSERT_TRUE(spinUntil([&] { return !tab->loading(); }));
    }
    // Needs a tab that has a controller: a refused split gives none, and hiding a single-source
    // tab drops it. Fetch the reference anew after either.
    static code_editor::TextManager &channel(SyncTab *tab, int i) {
        return tab->controller()->controllers()[size_t(i)]->document();
    }

    // Declared before env because members are initialised in this order and the environment's
    // callbacks capture this pointer.
    std::shared_ptr<TabRecord> record = std::make_shared<TabRecord>();
    std::shared_ptr<SyncTabEnvironment> env = recordingEnvironment(record);
};

TEST_F(SyncTabTest, ChannelsAreAlignedOnTheirPointsAndScrollTogether) {
    EditorTab *source = openTab(kTwoChannels, "PROG.NC", "/nc/PROG.NC");
    SyncTab *tab = single(source, mcodeConfig(SplitMode::fanucCode));
    open(tab);
    ASSERT_TRUE(tab->controller());
    ASSERT_EQ(tab->controller()->controllers().size(), 2u);
    // The second channel waits one row for M950; the first is padded.
    EXPECT_EQ(texts(channel(tab, 0)), (QStringList{"%", "O1", "G0", "M950", "G1", "%", "~"}));
    EXPECT_EQ(texts(channel(tab, 1)), (QStringList{"%", "O2", "~", "M950", "G1", "%", ""}));
    // Row 3 holds M950 in both channels now; in the second it stood on row 2 until the filler came
    // in above it.
    for (int c = 0; c < 2; ++c) EXPECT_EQ(channel(tab, c).line(3).highlight(), kGreen);
    EXPECT_EQ(tab->status(), i18n::t().features.sync.syncOk);

    // The panes share one vertical scroll: moving one moves the other.
    auto panes = tab->controller()->controllers();
    EXPECT_TRUE(tab->controller()->syncVerticalScroll());
    // Compares addresses: both panes must hang on the very same scroll group, not on two groups
    // that happen to agree.
    EXPECT_EQ(&panes[0]->scrollController().group(), &tab->controller()->verticalGroup());
    EXPECT_EQ(&panes[1]->scrollController().group(), &tab->controller()->verticalGroup());
}

// Each gutter counts its own file's lines: a filler row shows no number and
// the rows after it go on with the file's next line, also after an edit.
TEST_F(SyncTabTest, TheGuttersShowEachSidesFileLineNumbers) {
    EditorTab *source = openTab(kTwoChannels, "PROG.NC", "/nc/PROG.NC");
    SyncTab *tab = single(source, mcodeConfig(SplitMode::fanucCode));
    open(tab);
    ASSERT_TRUE(tab->controller());
    // Reads the panes afresh on each call, so the same helper serves before and after the edit. An
    // empty optional stands for a row without a number.
    const auto numbers = [&](int c) {
        const code_editor::Controller *pane = tab->controller()->controllers()[size_t(c)];
        std::vector<std::optional<int>> out;
        for (int i = 0; i < pane->lineCount(); ++i) out.push_back(pane->gutterNumber(i));
        return out;
    };
    using N = std::vector<std::optional<int>>;
    const auto none = std::nullopt;
    EXPECT_EQ(numbers(0), (N{1, 2, 3, 4, 5, 6, none}));
    EXPECT_EQ(numbers(1), (N{1, 2, none, 3, 4, 5, 6}));
    // A line typed at the top of the second channel: one more file line
    // there, and the filler moves to the first channel.
    code_editor::Controller *second = tab->controller()->controllers()[1];
    // One more line on top brings the second channel's M950 from file row 2 to row 3, level with
    // the first channel's, so it needs no filler any more.
    second->moveTo(0, 0, false);
    second->insertText(QStringLiteral("N1\n"));
    ASSERT_TRUE(spinUntil([&] { return texts(channel(tab, 1)).value(0) == "N1"; }));
    const QStringList first = texts(channel(tab, 0)), other = texts(channel(tab, 1));
    for (int c = 0; c < 2; ++c) {
        const QStringList lines = c == 0 ? first : other;
        // The expected numbers are worked out from the texts just read, so the check does not
        // depend on which rows got the fillers. For %, O2, ~, M950 the loop gives 1, 2, none, 3.
        N expected;
        int n = 0;
        for (const QString &l : lines) expected.push_back(l == "~" ? std::optional<int>() : std::optional<int>(++n));
        EXPECT_EQ(numbers(c), expected) << lines.join('|').toStdString();
    }
}

// The status bar follows the caret of the focused channel and counts that
// channel's own lines, as its gutter does: the filler row above M950 in the
// second channel takes no number, and a caret on it stands where the
// channel's next line would be.
TEST_F(SyncTabTest, TheStatusBarReadsTheFocusedChannelsLine) {
    EditorTab *source = openTab(kTwoChannels, "PROG.NC", "/nc/PROG.NC");
    SyncTab *tab = single(source, mcodeConfig(SplitMode::fanucCode));
    open(tab);
    ASSERT_TRUE(tab->controller());
    // The rows in the cases below count fillers too, so this layout has to hold before they mean
    // anything.
    ASSERT_EQ(texts(channel(tab, 1)), (QStringList{"%", "O2", "~", "M950", "G1", "%", ""}));
    StatusBar bar(manager);
    const QString status = tab->status().value_or(QString());
    // Row and column are zero-based positions in the aligned display; the shown text is one-based,
    // with the file line first. Row 3, column 2 of the second channel has one filler above it, so
    // it reads 3:3, while the same position in the first channel reads 4:3.
    struct Case {
        const char *name;
        int channel;
        int row;
        int column;
        QString shown;
    };
    const Case cases[] = {
        {"M950 of the first channel", 0, 3, 2, "4:3"},
        {"M950 of the second channel", 1, 3, 2, "3:3"},
        {"the filler of the second channel", 1, 2, 0, "3:1"},
        {"after the filler", 1, 4, 1, "4:2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The channel gets the focus before its caret moves, since the bar reports the focused
        // pane and would otherwise still show the one from the previous case.
        tab->controller()->_activeIdx(c.channel);
        code_editor::Controller *pane = tab->controller()->controllers()[size_t(c.channel)];
        pane->moveTo(c.row, c.column);
        EXPECT_EQ(bar.model().caretPane(), pane);
        // The whole list is compared, so the bar must show the sync status followed by the caret
        // position and nothing else.
        EXPECT_EQ(bar.shownTexts(), (QStringList{status, c.shown}));
    }
}

// Covers the way back: fillers exist only in the display, and however many lines were typed into a
// channel, the source takes the join as a single change.
TEST_F(SyncTabTest, AnEditRealignsAndLeavingJoinsTheChannelsBackAsOneUndoStep) {
    EditorTab *source = openTab(kTwoChannels, "PROG.NC", "/nc/PROG.NC");
    code_editor::TextManager &document = source->activePane()->document();
    SyncTab *tab = single(source, mcodeConfig(SplitMode::fanucCode));
    open(tab);
    code_editor::Controller *second = tab->controller()->controllers()[1];
    tab->controller()->_activeIdx(1);
    // Position (1, 2) is the end of "O2", so the text opens two new lines below it. M950 moves to
    // file row 4 there, one below its row in the first channel, and the second channel's old
    // filler is no longer needed.
    second->document().insert(code_editor::Position(1, 2), "\nG4 X1\nG4 X2");
    // Two lines more above M950 in channel 2: channel 1 now needs the fillers.
    EXPECT_EQ(texts(channel(tab, 0)), (QStringList{"%", "O1", "G0", "~", "M950", "G1", "%", "~"}));
    EXPECT_EQ(channel(tab, 1).line(4).content(), "M950");
    EXPECT_EQ(channel(tab, 0).line(4).highlight(), kGreen);

    // Hiding the tab is what triggers the join; the controller is gone afterwards, so only the
    // source document may be read from here on.
    showHome();
    EXPECT_FALSE(tab->controller());
    EXPECT_EQ(document.text(), "%\nO1\nG0\nM950\nG1\n%\n%\nO2\nG4 X1\nG4 X2\nM950\nG1\n%\n");
    // One undo has to bring back the original text, which it could not do if the join were made of
    // several steps.
    document.undo();
    EXPECT_EQ(document.text(), QString::fromLatin1(kTwoChannels));
}

TEST_F(SyncTabTest, ClosingTheDisplayJoinsTheEditedChannelsBackOnce) {
    EditorTab *source = openTab(kTwoChannels, "PROG.NC", "/nc/PROG.NC");
    code_editor::TextManager &document = source->activePane()->document();
    SyncTab *tab = single(source, mcodeConfig(SplitMode::fanucCode));
    open(tab);
    // Pushes M950 of the first channel to row 4, so the second channel needs two fillers above it
    // instead of one.
    channel(tab, 0).insert(code_editor::Position(1, 2), "\nG4");
    const QString joined = "%\nO1\nG4\nG0\nM950\nG1\n%\n%\nO2\nM950\nG1\n%\n";
    // Asked first: the edits are in the source, and the display stays whole
    // and aligned in case the close is refused.
    EXPECT_EQ(wait(tab->onClose(false, CloseActions::ok)), CloseActions::ok);
    EXPECT_EQ(document.text(), joined);
    ASSERT_TRUE(tab->controller());
    EXPECT_EQ(texts(channel(tab, 1)).mid(0, 5), (QStringList{"%", "O2", "~", "~", "M950"}));
    // Closed for good: no second join, no filler line reaches the source.
    wait(manager.close(tab, false, CloseActions::saveNone));
    spinUntil([&] { return manager.allTabs().size() == 2; });
    EXPECT_EQ(document.text(), joined);
    // A second join during the close would have added an undo step of its own, and this single
    // undo would then not reach the original text.
    document.undo();
    EXPECT_EQ(document.text(), QString::fromLatin1(kTwoChannels));
}

TEST_F(SyncTabTest, LeavingAnUntouchedDisplayLeavesTheSourceAlone) {
    EditorTab *source = openTab(kTwoChannels, "PROG.NC", "/nc/PROG.NC");
    code_editor::TextManager &document = source->activePane()->document();
    SyncTab *tab = single(source, mcodeConfig(SplitMode::fanucCode));
    open(tab);
    showHome();
    EXPECT_EQ(document.text(), QString::fromLatin1(kTwoChannels));
    // Text alone would not show a join that writes back the same content; an empty undo history
    // does.
    EXPECT_FALSE(document.canUndo());
    // Shown again: split anew from the source.
    wait(manager.select(*manager.locate(tab)));
    ASSERT_TRUE(spinUntil([&] { return !tab->loading(); }));
    ASSERT_TRUE(tab->controller());
    EXPECT_EQ(tab->controller()->controllers().size(), 2u);
}

TEST_F(SyncTabTest, AWrongNumberOfChannelsIsShownInsteadOfTheEditor) {
    QByteArray many;
    // The heads run from $2 to $22, which is 21 sections. With the G0 put in front of the first
    // head they make 22 channels, the number the message has to name.
    for (int i = 0; i < 21; ++i) many += "$" + QByteArray::number(i + 2) + "\nG0\n";
    const struct {
        const char *name;
        QByteArray text;
        QString mode;
        QString expected;
    } cases[] = {
        {"nothing separates", "G0\nG1\nM30\n", SplitMode::fanucCode, i18n::t().features.sync.channelMustBeMoreThanOne},
        {"a mode that cuts nothing", kTwoChannels, SplitMode::noneCode, i18n::t().features.sync.channelMustBeMoreThanOne},
        {"21 channels", "G0\n" + many, SplitMode::mitsubishiCode, i18n::t().features.sync.tooManyChannels(22)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditorTab *source = openTab(c.text, "P.NC");
        SyncTab *tab = single(source, mcodeConfig(c.mode));
        // Loading ends in these cases too; the tab then carries a message in place of a
        // controller.
        open(tab);
        EXPECT_FALSE(tab->controller());
        EXPECT_EQ(tab->message(), c.expected);
        EXPECT_EQ(tab->status(), i18n::t().features.sync.syncErr);
        // The view is built after the split has been refused, so it must pick up the message from
        // the tab's state and create no editor.
        SyncTabView view(*tab);
        EXPECT_EQ(view.findChild<QLabel *>("syncMessageText")->text(), c.expected);
        EXPECT_FALSE(view.editor());
        showHome();
        EXPECT_EQ(source->activePane()->document().text(), QString::fromLatin1(c.text));
    }
}

// Here the split itself works and the alignment fails. The channels therefore stay on show, and
// the error appears as a toast and in the status, not as a message in place of the editor.
TEST_F(SyncTabTest, AFailingSynchronisationIsToastedAndMarkedInTheStatus) {
    // Channel 3 holds the codes in crossed order: 990 stands at no head.
    EditorTab *source =
        openTab("M910\nM920\n$2\nM920\nM910\nM990\n$3\nM920\nM910\nM990\n", "P.NC");
    SyncTab *tab = single(source, mcodeConfig(SplitMode::mitsubishiCode));
    open(tab);
    ASSERT_TRUE(tab->controller());
    EXPECT_TRUE(tab->hasError());
    EXPECT_EQ(tab->status(), i18n::t().features.sync.syncErr);
    // Asserted, not just expected, because the next line indexes the list. The recorder joins
    // title and description with a colon.
    ASSERT_EQ(record->toasts.size(), 1);
    EXPECT_EQ(record->toasts[0], "Synchronization failed: Code not found: should find 990");
}

TEST_F(SyncTabTest, ASplitPatternTheEngineRefusesEndsTheActivationWithItsMessage) {
    EditorTab *source = openTab(kTwoChannels, "P.NC");
    // The parenthesis is left open on purpose, which makes the pattern an invalid regular
    // expression. The failure has to end the loading state as well, or open() would wait in vain.
    SyncTab *tab = single(source, mcodeConfig(SplitMode::regexCode, "(unclosed"));
    open(tab);
    EXPECT_FALSE(tab->loading());
    EXPECT_TRUE(tab->hasError());
    ASSERT_TRUE(tab->message());
    EXPECT_FALSE(tab->message()->isEmpty());
}

TEST_F(SyncTabTest, MultiFileChannelsAreTheOpenDocumentsAndAreCleanedWhenHidden) {
    EditorTab *a = openTab("G0\nM950\nG1\n", "A.NC", "/nc/A.NC");
    EditorTab *b = openTab("M950\nG1\n", "B.NC", "/nc/B.NC");
    // The controller is built on the file services of the two open tabs, so no text is split or
    // joined: the fillers go straight into the documents those tabs show.
    auto controller = code_editor::EditorController::multi(
        &code_editor::ControllerParams::def,
        {a->activePane()->sharedFileService(), b->activePane()->sharedFileService()}, true, true);
    auto *tab = new SyncTab(mcodeConfig(SplitMode::noneCode), std::move(controller), "Synchronization", env);
    code_editor::TextManager &second = b->activePane()->document();
    // Synchronised at once, in the open document itself.
    EXPECT_EQ(texts(second), (QStringList{"~", "M950", "G1", ""}));
    // Fillers and highlights must not count as edits, or merely looking at the files would mark
    // them as unsaved.
    EXPECT_FALSE(b->needSave());
    open(tab);
    SyncTabView view(*tab);
    EXPECT_EQ(view.findChild<QLabel *>("syncChannelName2")->text(), "B.NC (" + i18n::t().features.sync.channel(2) + ")");
    // Hiding has to take out what the alignment put in, since these documents stay open in their
    // own tabs: the filler above M950 and the colour on its row.
    showHome();
    EXPECT_EQ(texts(second), (QStringList{"M950", "G1", ""}));
    EXPECT_FALSE(second.line(0).highlight());
    EXPECT_FALSE(b->needSave());
}

TEST_F(SyncTabTest, AChannelIsSavedUnderTheProposedNameInTheSourceFolder) {
    // Both cases open the tab under the same title, so the proposed name depends on the path:
    // without one it is the bare channel name, with one it is the file's base name, the channel
    // and the extension. The recorder writes "-" for no folder.
    const struct {
        std::optional<QString> path;
        QString asked;
    } cases[] = {
        {std::nullopt, "CANAL2 in -"},
        {QString("/nc/PROG.NC"), "PROG_CANAL2.NC in /nc"},
    };
    for (const auto &c : cases) {
        // The record outlives each case; without clearing it, the second comparison would also see
        // the first question.
        record->saveAsked.clear();
        record->saveAnswer = std::nullopt;
        EditorTab *source = openTab(kTwoChannels, "PROG.NC", c.path);
        SyncTab *tab = single(source, mcodeConfig(SplitMode::fanucCode));
        open(tab);
        code_editor::Controller *pane = tab->controller()->controllers()[1];
        // The number passed is one-based and goes into the name, while the pane was taken from
        // index 1.
        wait(tab->saveChannelAs(pane, 2));
        EXPECT_EQ(record->saveAsked, QStringList{c.asked});
        EXPECT_FALSE(pane->hasPath());  // cancelled: nothing saved
        showHome();
    }
}

TEST_F(SyncTabTest, ClosingTheSourceTabFirstLeavesTheSyncTabWhole) {
    EditorTab *source = openTab(kTwoChannels, "PROG.NC", "/nc/PROG.NC");
    // Shares ownership of the document, so it can still be read once the source tab is closed. The
    // source pointer itself must not be used after that.
    std::shared_ptr<code_editor::FileService> document = source->activePane()->sharedFileService();
    SyncTab *tab = single(source, mcodeConfig(SplitMode::fanucCode));
    open(tab);
    wait(manager.close(source, false, CloseActions::saveNone));
    spinUntil([&] { return manager.allTabs().size() == 2; });
    tab->controller()->controllers()[0]->document().insert(code_editor::Position(1, 2), "\nG4");
    // The join must reach the document although no editor tab shows it any more.
    showHome();
    EXPECT_TRUE(document->textManager().text().startsWith("%\nO1\nG4\nG0\n"));
}

// The id decides whether a source already has its sync tab. Files without a path cannot be told
// apart by path, so two of them must still get different ids, and asking twice for one controller
// must give the same id.
TEST_F(SyncTabTest, TwoUnsavedSourcesGetTwoTabsAndOneSourceOne) {
    EditorTab *first = openTab(kTwoChannels, "A.NC");
    EditorTab *second = openTab(kTwoChannels, "B.NC");
    EXPECT_NE(syncTabId(first->controller()), syncTabId(second->controller()));
    EXPECT_EQ(syncTabId(first->controller()), syncTabId(first->controller()));
    EditorTab *saved = openTab(kTwoChannels, "C.NC", "/nc/C.NC");
    EXPECT_EQ(syncTabId(saved->controller()), "tab-sync-" + saved->controller().allPathId());
}

}  // namespace
