/*
 * Tests the controller behind one editor tab: how its panes share documents, scroll groups, path
 * identity and parameters, and what remains of them after dispose(). Documents are built in memory
 * by doc(), handed to EditorController::singleSync() or multi(), and the panes are then driven
 * directly. Scrolling needs lay() first, which binds a pane's scroll controllers and gives them a
 * size; tests that do not scroll skip it. The last two tests drive a single Controller without a
 * tab around it.
 */
#include "code_editor/controllers/editor_controller.h"
#include "code_editor/file/editor_error.h"
#include "code_editor/notifier/manual_timer.h"
#include "code_editor/tests/controllers/printers.h"

#include <gtest/gtest.h>

using namespace code_editor;

namespace {

// env holds the addresses of keys, clipboard and timers, so these are declared before it and
// outlive it. The file system goes into each document instead.
struct Tab : ::testing::Test {
    ManualTimerFactory timers;
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    MemoryFileSystem files;
    EditorEnvironment env{&keys, &clipboard, &timers};

    std::shared_ptr<FileService> doc(const QString& text, std::optional<QString> path = std::nullopt)
    {
        std::shared_ptr<FileService> fs(
            FileService::openContentSync(text.toUtf8(), std::nullopt, FileIOState::writable, false, path, &files));
        // The document and the environment use the same manual timers, so delayed work waits for
        // timers.runDue().
        fs->textManager().setTimerFactory(&timers);
        return fs;
    }

    // Rows of 20 px in a 100 px viewport; columns of 10 px in a 50 px one.
    static void lay(Controller* c)
    {
        // Bind first, then lay out. Fifty lines make 1000 px of text in a 100 px viewport, so
        // offsets up to 900 can be reached.
        c->scrollController().bind();
        c->numberScrollController().bind();
        c->scrollController().setLayout(c->lineCount(), 20.0 * c->lineCount(), 100);
        c->numberScrollController().setLayout(c->lineCount(), 20.0 * c->lineCount(), 100);
        ItemScrollController& h = c->horizontalScrollController();
        h.attach();
        // The width comes from this pane's own longest line: five columns just fill the 50 px and
        // leave nothing to scroll, 40 columns leave 350 px.
        const int cols = c->document().maxLineLength();
        h.setLayout(cols, 10.0 * cols, 50);
    }
};

QString lines(int n, const QString& text = QStringLiteral("G01 X1"))
{
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << text;
    return l.join(u'\n');
}

} // namespace

TEST_F(Tab, SingleSyncScrollsTextNumbersAndTheSharedScrollbarTogether)
{
    auto ec = EditorController::singleSync(&ControllerParams::def, doc(lines(50, QString(40, u'x'))), env);
    ASSERT_EQ(ec->controllers().size(), 1u);
    Controller* pane = ec->controllers()[0];
    lay(pane);
    EXPECT_TRUE(pane->sharedHorizontalScroll());

    pane->scrollController().jumpTo(200);
    EXPECT_DOUBLE_EQ(pane->numberScrollController().offset(), 200);

    LinkedScrollController& bar = ec->horizontalScrollbarController();
    EXPECT_EQ(&bar, &ec->horizontalScrollbarController()); // made once
    bar.bind();
    bar.setLayout(40, 400, 50);
    bar.jumpTo(120);
    EXPECT_DOUBLE_EQ(pane->horizontalScrollController().offset(), 120);
}

TEST_F(Tab, MultiLinksVerticalScrollingOnlyWhenAsked)
{
    for (const bool sync : {false, true}) {
        SCOPED_TRACE(sync);
        auto ec = EditorController::multi(&ControllerParams::def, {doc(lines(50)), doc(lines(50))}, sync, true, env);
        const auto panes = ec->controllers();
        ASSERT_EQ(panes.size(), 2u);
        lay(panes[0]);
        lay(panes[1]);
        panes[0]->scrollController().jumpTo(300);
        EXPECT_DOUBLE_EQ(panes[0]->numberScrollController().offset(), 300); // own group or shared: always
        EXPECT_DOUBLE_EQ(panes[1]->scrollController().offset(), sync ? 300 : 0);
        EXPECT_DOUBLE_EQ(panes[1]->numberScrollController().offset(), sync ? 300 : 0);
        // Horizontally linked by default.
        panes[1]->horizontalScrollController().jumpTo(10);
        EXPECT_DOUBLE_EQ(panes[0]->horizontalScrollController().offset(), 10);
    }
    // Without horizontal sync every pane keeps its own horizontal controller.
    auto ec = EditorController::multi(&ControllerParams::def, {doc("abcdefghij"), doc("abcdefghij")}, false, false, env);
    const auto panes = ec->controllers();
    lay(panes[0]);
    lay(panes[1]);
    EXPECT_FALSE(panes[0]->sharedHorizontalScroll());
    // Ten columns are 100 px wide in a 50 px viewport, so either pane has room to scroll by 30;
    // the one that was not asked has to stay at 0.
    panes[0]->horizontalScrollController().jumpTo(30);
    EXPECT_DOUBLE_EQ(panes[1]->horizontalScrollController().offset(), 0);
}

TEST_F(Tab, ALongerLineWidensAndTheActiveCursorScrollsEveryLinkedPane)
{
    auto ec = EditorController::multi(&ControllerParams::def, {doc("short\nline"), doc("ab")}, false, true, env);
    const auto panes = ec->controllers();
    lay(panes[0]);
    lay(panes[1]);
    LinkedScrollController& bar = ec->horizontalScrollbarController();
    bar.bind();
    bar.setLayout(5, 50, 50);
    int told = 0;
    ec->addListener([&] { ++told; });

    // Pane 1 is not the active one, yet its longer line must widen the tab: 2 + 30 = 32 columns
    // against 5 in pane 0.
    panes[1]->moveTo(0, 2);
    panes[1]->insertText(QString(30, u'y'));
    panes[1]->notifyListeners();
    EXPECT_EQ(ec->maxLineLength(), 32);
    // The scrollbar was laid out for 5 columns and takes up the new count without another
    // setLayout().
    EXPECT_EQ(bar.itemCount(), 32);
    EXPECT_EQ(told, 2);
    // The active pane is pane 0: its cursor column decides the scrolling.
    panes[0]->moveTo(0, 5);
    // The caret at column 5 needs columns 0 to 5 in view, which is 60 px, and the viewport shows
    // 50, so everything linked moves by 10.
    EXPECT_DOUBLE_EQ(bar.offset(), 10.0 * 6 - 50);
    EXPECT_DOUBLE_EQ(panes[0]->horizontalScrollController().offset(), 10);
    EXPECT_DOUBLE_EQ(panes[1]->horizontalScrollController().offset(), 10);
}

TEST_F(Tab, PathIdentityFollowsPanesAndTheirOrder)
{
    auto ab = EditorController::multi(&ControllerParams::def,
                                      {doc("1", QStringLiteral("C:\\a.nc")), doc("2", QStringLiteral("C:\\b.nc"))},
                                      false, true, env);
    auto ba = EditorController::multi(&ControllerParams::def,
                                      {doc("2", QStringLiteral("C:\\b.nc")), doc("1", QStringLiteral("C:\\a.nc"))},
                                      false, true, env);
    // The literal pins the id for these two paths in this order, so a change in how it is computed
    // shows up here even if the comparisons below still hold.
    EXPECT_EQ(ab->allPathId(), QStringLiteral("a7840374ed793f0ebd9d76abacdab9d45701332d"));
    EXPECT_NE(ab->allPathId(), ba->allPathId());
    // After the swap both tabs list the same paths in the same order, so the ids must agree.
    ba->swapControllers();
    EXPECT_EQ(ab->allPathId(), ba->allPathId());

    auto unsaved = EditorController::multi(&ControllerParams::def, {doc("1"), doc("2")}, false, true, env);
    EXPECT_EQ(unsaved->allPathId(), QString());
    // A pane without path adds nothing.
    auto half = EditorController::multi(&ControllerParams::def, {doc("1"), doc("2", QStringLiteral("C:\\a.nc"))},
                                        false, true, env);
    auto single = EditorController::singleSync(&ControllerParams::def, doc("2", QStringLiteral("C:\\a.nc")), env);
    // The pane without a path must not leave a gap or separator behind, or the two ids would
    // differ.
    EXPECT_EQ(half->allPathId(), single->allPathId());
}

TEST_F(Tab, DuplicateSharesDocumentsAndHistoryButNotPanes)
{
    auto one = EditorController::singleSync(&ControllerParams::def, doc("G00"), env);
    one->controllers()[0]->moveTo(0, 3);
    auto copy = one->duplicate();
    ASSERT_EQ(copy->controllers().size(), 1u);
    Controller* a = one->controllers()[0];
    Controller* b = copy->controllers()[0];
    // The document is one object in both tabs, which is why an edit or undo in either shows in the
    // other; the caret belongs to the pane.
    EXPECT_EQ(&a->fileService(), &b->fileService());
    EXPECT_TRUE(copy->syncVerticalScroll());
    EXPECT_EQ(b->cursor().position(), Position(0, 0)); // a fresh cursor
    a->insertText(QStringLiteral(" X5"));
    EXPECT_EQ(b->document().text(), QStringLiteral("G00 X5"));
    EXPECT_TRUE(b->canUndo());
    b->undo();
    EXPECT_EQ(a->document().text(), QStringLiteral("G00"));

    // Several panes: multi with the default flags, whatever the original's.
    auto two = EditorController::multi(&ControllerParams::def, {doc("1"), doc("2")}, true, false, env);
    // The original gets vertical sync on, horizontal sync off and pane 1 active, the opposite of
    // what the copy should have, so that a setting carried over would be noticed.
    two->_activeIdx(1);
    auto twoCopy = two->duplicate();
    ASSERT_EQ(twoCopy->controllers().size(), 2u);
    EXPECT_FALSE(twoCopy->syncVerticalScroll());
    EXPECT_TRUE(twoCopy->syncHorizontalScroll());
    EXPECT_EQ(twoCopy->activeIdx(), 0);
    EXPECT_EQ(twoCopy->controllers()[1]->document().text(), QStringLiteral("2"));
}

TEST_F(Tab, SwapOnlyExchangesTwoPanesAndKeepsTheIndex)
{
    auto two = EditorController::multi(&ControllerParams::def, {doc("1"), doc("2")}, false, true, env);
    const auto before = two->controllers();
    int changes = 0;
    two->addControllerChangeListener([&] { ++changes; });
    two->swapControllers();
    EXPECT_EQ(two->controllers()[0], before[1]);
    EXPECT_EQ(two->controllers()[1], before[0]);
    // The index stays 0 while the panes trade places, so the active pane is now the other one, and
    // no change listener hears of it.
    EXPECT_EQ(two->activeIdx(), 0);
    EXPECT_EQ(changes, 0);

    auto three = EditorController::multi(&ControllerParams::def, {doc("1"), doc("2"), doc("3")}, false, true, env);
    const auto order = three->controllers();
    three->swapControllers();
    EXPECT_EQ(three->controllers(), order);
}

TEST_F(Tab, ActivePaneChangesNotifyOnceInRegistrationOrder)
{
    auto ec = EditorController::multi(&ControllerParams::def, {doc("1"), doc("2")}, false, true, env);
    QString calls;
    ec->addControllerChangeListener([&] { calls += u'a'; });
    ec->addControllerChangeListener([&] { calls += u'b'; });
    // Choosing the pane that is already active is no change and stays silent.
    ec->_activeIdx(0);
    EXPECT_EQ(calls, QString());
    ec->_activeIdx(1);
    EXPECT_EQ(calls, QStringLiteral("ab"));
    EXPECT_EQ(ec->activeController(), ec->controllers()[1]);
}

TEST_F(Tab, DisposeReleasesPanesAndGroupsButKeepsTheDocuments)
{
    auto a = doc("kept text");
    auto ec = EditorController::multi(&ControllerParams::def, {a, doc("x")}, true, true, env);
    // Called for its effect: the scrollbar controller joins the horizontal group, which makes 2
    // panes + 1 = 3. The vertical group holds the text and the numbers of each pane, 2 x 2 = 4.
    ec->horizontalScrollbarController();
    EXPECT_EQ(ec->verticalGroup().size(), 4);
    EXPECT_EQ(ec->horizontalGroup().size(), 3);
    int told = 0;
    ec->addListener([&] { ++told; });
    Controller* pane = ec->controllers()[0];
    ec->dispose();
    EXPECT_EQ(ec->verticalGroup().size(), 0);
    EXPECT_EQ(ec->horizontalGroup().size(), 1); // only the scrollbar's own
    EXPECT_TRUE(ec->controllers().empty());
    (void)pane;
    // The document is alive, its hooks are gone, and another tab shows it.
    a->textManager().insert(Position(0, 0), QStringLiteral(">"));
    // A notice put off by the edit would arrive now, so told is checked after this.
    timers.runDue();
    EXPECT_EQ(told, 0);
    auto again = EditorController::singleSync(&ControllerParams::def, a, env);
    EXPECT_EQ(again->controllers()[0]->document().text(), QStringLiteral(">kept text"));
}

TEST_F(Tab, ParamsAreAskedAtEachUse)
{
    ControllerParams current;
    // The lambda captures current by reference, so the change below reaches the pane without
    // building it anew; current has to outlive the tab.
    auto ec = EditorController::singleSync([&] { return current; }, doc("x"), env);
    Controller* pane = ec->controllers()[0];
    EXPECT_FALSE(pane->params().denySearchLoop);
    current.denySearchLoop = true;
    EXPECT_TRUE(pane->params().denySearchLoop);
    EXPECT_EQ(ControllerParams::def(), (ControllerParams{false, true}));
}

TEST_F(Tab, PaneFileNameQueries)
{
    struct Case {
        std::optional<QString> path;
        // An absent value and an empty one differ: a document without a path has no extension at
        // all, while O1000 has an empty one. With several dots the last one counts, so b.tar.gz
        // gives .gz and b.tar.
        std::optional<QString> name, ext, stem;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {QStringLiteral("C:\\progs\\part.nc"), QStringLiteral("part.nc"), QStringLiteral(".nc"), QStringLiteral("part")},
        {QStringLiteral("/home/cnc/O1000"), QStringLiteral("O1000"), QString(), QStringLiteral("O1000")},
        {QStringLiteral("/a/b.tar.gz"), QStringLiteral("b.tar.gz"), QStringLiteral(".gz"), QStringLiteral("b.tar")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.value_or(QStringLiteral("<none>")).toStdString());
        if (c.path)
            files.put(*c.path, "x");
        Controller pane(doc("x", c.path), &ControllerParams::def, {}, env);
        EXPECT_EQ(pane.hasPath(), c.path.has_value());
        EXPECT_EQ(pane.fileName(), c.name);
        EXPECT_EQ(pane.fileExtension(), c.ext);
        EXPECT_EQ(pane.fileNameWithoutExt(), c.stem);
    }
}

TEST_F(Tab, SaveWritesThenNotifiesAndFailuresReachTheCaller)
{
    Controller pane(doc("G01\nM30"), &ControllerParams::def, {}, env);
    int told = 0;
    pane.addListener([&] { ++told; });

    // Caught by hand, since EXPECT_THROW would not look at the message; ADD_FAILURE covers the
    // case that nothing is thrown.
    try {
        pane.save();
        ADD_FAILURE() << "saved without a path";
    } catch (const EditorError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("No path set for save"));
    }
    EXPECT_EQ(told, 0);

    pane.saveAs(QStringLiteral("/nc/part.nc"));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(pane.path(), QStringLiteral("/nc/part.nc"));
    ASSERT_NE(files.file(QStringLiteral("/nc/part.nc")), nullptr);
    EXPECT_EQ(files.file(QStringLiteral("/nc/part.nc"))->bytes, QByteArray("G01\nM30"));

    pane.insertText(QStringLiteral("N1 "));
    // Fails one write and no more. The edit stays in the document, so the second save() writes it
    // without its being typed again, and the listener hears of the successful save alone.
    files.failNextWrite(QStringLiteral("disk full"));
    EXPECT_THROW(pane.save(), EditorError);
    EXPECT_EQ(told, 1);
    pane.save();
    EXPECT_EQ(told, 2);
    EXPECT_EQ(files.file(QStringLiteral("/nc/part.nc"))->bytes, QByteArray("N1 G01\nM30"));
}
