/*
 * Drives the real widgets over a temporary folder on disk, through LocalFileSource and, except for
 * the folder tree, ExplorerController. An input event goes from the view to the controller and the
 * source, and comes back as the view's list and footer. Listings come from a worker thread, so a
 * test either awaits the navigation or, after a key press, polls until the new folder is current.
 * Controllers are disposed at the end of a test, while their source and folder still exist.
 */
#include "explorer/explorer_view.h"
#include "explorer/folder_picker.h"
#include "explorer/local_file_source.h"
#include "explorer/natural_sort.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace explorer {
namespace {

// A real folder: two sub-folders (one with a file), files named to show the
// natural order.
struct Folder {
    // Deletes the folder when destroyed, so each test declares its Folder first and everything
    // that reads it afterwards.
    QTemporaryDir dir;
    Folder()
    {
        QDir d(dir.path());
        // Makes PROG on the way to SUB. The folders must exist before the loop, since opening a
        // file does not create its parents.
        d.mkpath("PROG/SUB");
        d.mkpath("ARCHIVE");
        for (const char *name : {"O10.nc", "O9.nc", "a.nc", "PROG/P1.nc", "PROG/SUB/S1.nc"}) {
            QFile f(d.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write("%\nM30\n%\n");
        }
    }
    // Cleaned so that the text equals the paths the source hands out.
    QString path(const QString &rel = {}) const { return rel.isEmpty() ? QDir::cleanPath(dir.path()) : QDir::cleanPath(dir.path() + "/" + rel); }
};

std::vector<AttributPtr> nameColumn()
{
    auto name = std::make_shared<Attribut>();
    name->key = QStringLiteral("name");
    name->title = QStringLiteral("Nom");
    name->defaultSort = true;
    // Lower-casing matches naturalSort, so the order is ARCHIVE, PROG, a, O9, O10 with either.
    name->compare = [](AttributSort, const EntityPtr &a, const EntityPtr &b) { return naturalCompare(a->name().toLower(), b->name().toLower()); };
    // Has no compare, which is what leaves this column's button disabled.
    auto plain = std::make_shared<Attribut>();
    plain->title = QStringLiteral("Sans tri");
    plain->width = 100;
    return {name, plain};
}

TEST(ExplorerView, HeaderFooterAndKeysFollowTheController)
{
    Folder folder;
    auto source = std::make_shared<LocalFileSource>(folder.path());
    ExplorerController controller(folder.path(), nullptr, nullptr, source);
    QCoro::waitFor(controller.initLoad());
    Explorer view(&controller, nameColumn());
    view.resize(800, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    EXPECT_EQ(view.footerText(), QStringLiteral("5 éléments"));
    EXPECT_FALSE(view.backButton()->isEnabled());
    EXPECT_FALSE(view.upButton()->isEnabled());  // the root has one breadcrumb item
    EXPECT_EQ(controller.sort(), AttributSort::asc);  // the default column
    const auto bar = view.attributsBar()->findChildren<QToolButton *>();
    ASSERT_EQ(bar.size(), 2);
    EXPECT_FALSE(bar[1]->isEnabled());  // no compare: not sortable

    // Down selects one entry and Shift+Down extends to a second, hence two in the footer.
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.footerText(), QStringLiteral("5 éléments | 2 sélectionnés"));
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(controller.selection().empty());
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(controller.selection().size(), 5u);

    // Typing filters nothing until Enter; Enter on an empty box shows all.
    view.searchBox()->setFocus();
    QTest::keyClicks(view.searchBox(), "O1");
    EXPECT_EQ(view.list()->entries().size(), 5u);
    QTest::keyClick(view.searchBox(), Qt::Key_Return);
    EXPECT_EQ(view.list()->entries().size(), 1u);
    // The filter narrows the list only: the footer still counts five entries, and the Ctrl+A
    // selection still holds all five.
    EXPECT_EQ(view.footerText(), QStringLiteral("5 éléments | 5 sélectionnés"));
    // Escape only has to give up the focus here; the filter is lifted below by Enter on the
    // emptied box.
    QTest::keyClick(view.searchBox(), Qt::Key_Escape);
    EXPECT_FALSE(view.searchBox()->hasFocus());
    view.searchBox()->clear();
    view.searchBox()->setFocus();
    QTest::keyClick(view.searchBox(), Qt::Key_Return);
    EXPECT_EQ(view.list()->entries().size(), 5u);

    // Enter on the folder PROG opens it; Backspace goes back.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Home);
    QTest::keyClick(&view, Qt::Key_Down);
    ASSERT_EQ(controller.selection().front()->name(), QStringLiteral("PROG"));
    QTest::keyClick(&view, Qt::Key_Return);
    // The key press returns before the worker has listed the folder, hence the polling.
    QTRY_COMPARE(controller.current()->path(), folder.path("PROG"));
    EXPECT_TRUE(view.upButton()->isEnabled());
    EXPECT_TRUE(view.backButton()->isEnabled());
    EXPECT_EQ(view.footerText(), QStringLiteral("2 éléments"));
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTRY_COMPARE(controller.current()->path(), folder.path());
    EXPECT_TRUE(view.forwardButton()->isEnabled());
    controller.dispose();
}

TEST(ExplorerView, RowsClickDoubleClickAndTheFirstLoadsError)
{
    Folder folder;
    auto source = std::make_shared<LocalFileSource>(folder.path());
    std::vector<EntityPtr> opened;
    ExplorerController controller(folder.path(), nullptr, [&](const std::vector<EntityPtr> &f) { opened = f; }, source);
    QCoro::waitFor(controller.initLoad());
    Explorer view(&controller, nameColumn());
    view.resize(800, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *list = view.list();
    const int fileRow = 2;  // ARCHIVE PROG a.nc O9.nc O10.nc
    ASSERT_EQ(list->entries()[fileRow]->name(), QStringLiteral("a.nc"));
    const QPoint at = list->rowRect(fileRow).center();
    QTest::mouseClick(list, Qt::LeftButton, {}, at);
    ASSERT_EQ(controller.selection().size(), 1u);
    QTest::mouseClick(list, Qt::LeftButton, {}, at);  // within 250 ms: a double click
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->name(), QStringLiteral("a.nc"));
    // Five rows do not fill a window 500 high, so this point near the bottom hits none and the
    // click clears the selection.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(10, list->height() - 5));  // below the rows
    EXPECT_TRUE(controller.selection().empty());

    // The root folder gone does not exist, and missing lies outside it, so neither the start path
    // nor the fallback can be shown and the error remains.
    ExplorerController broken(folder.path("missing"), nullptr, nullptr, std::make_shared<LocalFileSource>(folder.path("gone")));
    QCoro::waitFor(broken.initLoad());
    Explorer failed(&broken, nameColumn());
    failed.show();
    EXPECT_TRUE(failed.showsError());
    controller.dispose();
    broken.dispose();
}

// The listing and the sort of a folder run off the window's thread, and a
// folder the reader cannot list shows the reader's reason, not an empty
// folder: on the first load in the view, on a later navigation in a notice.
TEST(ExplorerView, ListsAndSortsOnAWorkerAndShowsTheReadersError)
{
    Folder folder;
    QThread *const window = QThread::currentThread();
    std::mutex mutex;
    std::set<QThread *> readers, sorters;
    // Takes the place of the default reader: notes the thread, refuses PROG and otherwise hands on
    // to listFolder. The set is written on a worker and read in the test, so both sides take the
    // mutex.
    auto source = std::make_shared<LocalFileSource>(folder.path(), [&](const LocalFileSource &self, const QString &path) {
        {
            std::lock_guard lock(mutex);
            readers.insert(QThread::currentThread());
        }
        if (path.endsWith(QStringLiteral("/PROG")))
            return LocalFileSource::Listing{{}, path + QStringLiteral(": Permission denied")};
        return LocalFileSource::listFolder(self, path);
    });
    auto columns = nameColumn();
    auto sorted = std::make_shared<Attribut>(*columns[0]);
    // The old compare is copied before columns[0] is replaced, and the lambda keeps its own copy;
    // sorted is a new Attribut, so the first one is unchanged.
    const auto byName = columns[0]->compare;
    sorted->compare = [&, byName](AttributSort sort, const EntityPtr &a, const EntityPtr &b) {
        {
            std::lock_guard lock(mutex);
            sorters.insert(QThread::currentThread());
        }
        return byName(sort, a, b);
    };
    columns[0] = sorted;

    std::vector<QString> notices;
    ExplorerController controller(folder.path(), nullptr, nullptr, source,
                                  [&](const QString &, const QString &text) { notices.push_back(text); });
    Explorer view(&controller, columns);
    view.show();  // takes its sort column
    QCoro::waitFor(controller.initLoad());
    // Loaded again with the column set: even five entries must be compared on a worker when they
    // come with a navigation.
    QCoro::waitFor(controller.openDir(makeDirectory(source->parser(), folder.path())));
    ASSERT_FALSE(controller.error());
    ASSERT_EQ(controller.children().size(), 5u);
    EXPECT_EQ(controller.children()[0]->name(), QStringLiteral("ARCHIVE"));
    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(readers.empty());
        EXPECT_FALSE(readers.count(window)) << "listed on the window's thread";
        EXPECT_FALSE(sorters.empty());
        EXPECT_FALSE(sorters.count(window)) << "sorted on the window's thread";
    }

    // A later navigation: the shown folder stays, the reason is told.
    QCoro::waitFor(controller.openDir(makeDirectory(source->parser(), folder.path("PROG"))));
    EXPECT_EQ(controller.current()->path(), folder.path());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], folder.path("PROG") + QStringLiteral(": Permission denied"));

    // The first load of a folder that cannot be listed: the view shows why.
    ExplorerController refused(folder.path("PROG"), nullptr, nullptr, source);
    // A start folder whose listing is refused is not replaced by the root, unlike the missing one
    // in the controller tests; its error is kept for the view.
    QCoro::waitFor(refused.initLoad());
    Explorer failed(&refused, columns);
    failed.show();
    EXPECT_TRUE(failed.showsError());
    EXPECT_EQ(errorText(refused.error()), folder.path("PROG") + QStringLiteral(": Permission denied"));
    bool shown = false;
    for (auto *label : failed.findChildren<QLabel *>())
        shown = shown || (label->isVisible() && label->text() == errorText(refused.error()));
    EXPECT_TRUE(shown) << "the reason is on the screen";
    controller.dispose();
    refused.dispose();
}

TEST(FolderTree, OpensAtAPathAndPressesSelectUnfoldAndFold)
{
    Folder folder;
    auto source = std::make_shared<LocalFileSource>(folder.path());
    std::vector<EntityPtr> selected;
    // The last argument is the folder to start at. load unfolds the way down to it and selects it,
    // so PROG is open and SUB is handed on.
    FileTreeView view(source, [&](const std::vector<EntityPtr> &e) { selected = e; }, FileSelectionType::directory,
                      folder.path("PROG/SUB"));
    QCoro::waitFor(view.load());
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->path(), folder.path("PROG/SUB"));
    // Top-level order is the source's: 0 is ARCHIVE, 1 is PROG and 2 is a.nc.
    QTreeWidgetItem *prog = view.tree()->topLevelItem(1);
    ASSERT_EQ(view.entryOf(prog)->name(), QStringLiteral("PROG"));
    EXPECT_TRUE(prog->isExpanded());

    QTreeWidgetItem *archive = view.tree()->topLevelItem(0);
    // The first press only selects ARCHIVE; once it is current, further presses unfold and fold it
    // in turn.
    QCoro::waitFor(view.pressItem(archive));
    EXPECT_FALSE(archive->isExpanded());
    QCoro::waitFor(view.pressItem(archive));
    EXPECT_TRUE(archive->isExpanded());
    QCoro::waitFor(view.pressItem(archive));
    EXPECT_FALSE(archive->isExpanded());

    // A file in the tree is never handed on as the selection.
    QTreeWidgetItem *file = view.tree()->topLevelItem(2);
    ASSERT_FALSE(view.entryOf(file)->isDirectory());
    // ARCHIVE was selected before, so the empty list shows that moving to a file reported an empty
    // selection instead of leaving the old one.
    view.tree()->setCurrentItem(file);
    EXPECT_TRUE(selected.empty());

    std::vector<EntityPtr> none;
    // GONE is missing from PROG: load still unfolds PROG, the last part of the way that exists,
    // and selects nothing.
    FileTreeView gone(source, [&](const std::vector<EntityPtr> &e) { none = e; }, FileSelectionType::directory,
                      folder.path("PROG/GONE"));
    QCoro::waitFor(gone.load());
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(gone.tree()->topLevelItem(1)->isExpanded());
}

}  // namespace
}  // namespace explorer
