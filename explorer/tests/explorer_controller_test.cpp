/*
 * Exercises ExplorerController against an in-memory source, without touching the disk. Fixture
 * fills a FakeSource, hands it to a controller and collects what the callbacks deliver; a test
 * runs the first load before it drives the controller. Tasks that can be awaited are run with
 * QCoro::waitFor, while calls such as undo are fire-and-forget and need settle before their result
 * is checked. FakeSource keeps the watcher's handler, so a test can send change events by calling
 * it.
 */
#include "explorer/explorer_controller.h"
#include "explorer/natural_sort.h"

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QCoroTimer>
#include <QObject>
#include <QTimer>

#include <QElapsedTimer>
#include <QThread>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

namespace explorer {
namespace {

class SlashParser final : public PathParser {
public:
    std::vector<PathItem> toItems(const QString &path) const override { return {{path, path}}; }
};

class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// An in-memory tree: "/" holds folders and files; a path can be made to
// fail, or to wait until its gate opens.
class FakeSource final : public FileTreeController {
public:
    std::shared_ptr<SlashParser> pathParser = std::make_shared<SlashParser>();
    std::map<QString, std::vector<std::pair<QString, bool>>> tree;  // folder -> (name, isDir)
    std::set<QString> failing;
    // Not owned: the gate must live until the read waiting on it has resumed.
    std::map<QString, Gate *> gates;
    int watches = 0;
    int disposes = 0;
    QString watched;
    EventsHandler handler;

    PathParserPtr parser() const override { return pathParser; }
    QString rootPath() const override { return QStringLiteral("/"); }
    QCoro::Task<std::vector<EntityPtr>> root() override { co_return co_await list(makeDirectory(pathParser, "/")); }

    // Does not consult failing, and tree[path] inserts an empty folder for an unknown path, so
    // refusals come from read alone.
    QCoro::Task<std::vector<EntityPtr>> list(EntityPtr directory) override
    {
        const QString path = directory->path();
        std::vector<EntityPtr> out;
        for (const auto &[name, dir] : tree[path]) {
            const QString child = (path == "/" ? path : path + "/") + name;
            out.push_back(dir ? makeDirectory(pathParser, child) : makeFile(pathParser, child));
        }
        SortFileItem::naturalSort(out);
        co_return out;
    }

    // The gate comes first, so failing and tree are looked at only once the wait is over. The root
    // needs no key in tree; another path without one is refused, which includes files.
    QCoro::Task<EntityPtr> read(QString path) override
    {
        if (auto it = gates.find(path); it != gates.end()) {
            Gate *gate = it->second;
            co_await qCoro(gate, &Gate::opened);
        }
        if (failing.count(path) || (path != "/" && !tree.count(path)))
            throw std::runtime_error(("cannot read " + path).toStdString());
        co_return makeDirectory(pathParser, path);
    }

    QCoro::Task<void> createWatcher(EntityPtr directory, EventsHandler onEvents) override
    {
        ++watches;
        watched = directory->path();
        handler = std::move(onEvents);
        co_return;
    }
    QCoro::Task<void> disposeWatcher() override
    {
        ++disposes;
        handler = nullptr;
        co_return;
    }
};

// The callbacks capture this, so a Fixture must stay where it was built. The controller is
// declared last and therefore destroyed first, while the source and the lists it writes to still
// exist.
struct Fixture {
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    std::vector<std::vector<EntityPtr>> opened;
    std::vector<std::pair<QString, QString>> notices;
    std::unique_ptr<ExplorerController> controller;

    explicit Fixture(const QString &initial = QStringLiteral("/"))
    {
        source->tree["/"] = {{"PROG", true}, {"SUB", true}, {"O10.nc", false}, {"O9.nc", false}, {"a.nc", false},
                             {"b.nc", false}, {"c.nc", false}, {"d.nc", false}};
        source->tree["/PROG"] = {{"P1", false}};
        source->tree["/SUB"] = {{"S1", false}, {"S2", false}};
        controller = std::make_unique<ExplorerController>(
            initial, nullptr, [this](const std::vector<EntityPtr> &files) { opened.push_back(files); }, source,
            [this](const QString &t, const QString &d) { notices.emplace_back(t, d); });
    }

    void load() { QCoro::waitFor(controller->initLoad()); }
    // Searches only the shown directory, so an entry of another folder gives null until that
    // folder has been opened.
    EntityPtr child(const QString &name) const
    {
        for (const auto &e : controller->children())
            if (e->name() == name)
                return e;
        return nullptr;
    }
    QStringList selectedNames() const
    {
        QStringList out;
        for (const auto &e : controller->selection())
            out << e->name();
        return out;
    }
    QStringList childNames() const
    {
        QStringList out;
        for (const auto &e : controller->children())
            out << e->name();
        return out;
    }
    QString currentPath() const { return controller->current() ? controller->current()->path() : QString(); }
};

// Lets the queued steps of fire-and-forget navigations run.
void settle()
{
    // One pass may not be enough, because a step that runs can queue the next.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(ExplorerController, FirstLoadFallsBackToTheRootAndKeepsItsFailureForTheView)
{
    // /missing has no key in tree, so its read throws and the controller turns to the root; the
    // failed attempt leaves neither an error nor a step to undo.
    Fixture f(QStringLiteral("/missing"));
    f.load();
    EXPECT_EQ(f.currentPath(), QStringLiteral("/"));
    EXPECT_FALSE(f.controller->error());
    EXPECT_FALSE(f.controller->busy());
    EXPECT_FALSE(f.controller->canUndo());
    EXPECT_EQ(f.source->watched, QStringLiteral("/"));
    // Sort keys are lower-cased, so O9 and O10 follow d, and 9 comes before 10.
    EXPECT_EQ(f.childNames(), (QStringList{"PROG", "SUB", "a.nc", "b.nc", "c.nc", "d.nc", "O9.nc", "O10.nc"}));

    // With the root refused as well there is nothing to show: the failure stays in error() for the
    // view and is not sent as a notice.
    Fixture broken(QStringLiteral("/missing"));
    broken.source->failing.insert("/");
    broken.load();
    EXPECT_TRUE(broken.controller->error());
    EXPECT_FALSE(broken.controller->busy());
    EXPECT_TRUE(broken.notices.empty());
}

TEST(ExplorerController, HistoryMovesBackAndForward)
{
    Fixture f;
    f.load();
    QCoro::waitFor(f.controller->openDir(f.child("PROG")));
    EXPECT_EQ(f.currentPath(), QStringLiteral("/PROG"));
    EXPECT_TRUE(f.controller->canUndo());
    f.controller->undo();
    settle();
    EXPECT_EQ(f.currentPath(), QStringLiteral("/"));
    EXPECT_TRUE(f.controller->canRedo());
    f.controller->redo();
    settle();
    EXPECT_EQ(f.currentPath(), QStringLiteral("/PROG"));
    f.controller->undo();
    settle();
    // A new navigation after undo drops the forward step to /PROG, leaving / and /SUB in the
    // history.
    QCoro::waitFor(f.controller->openDir(f.child("SUB")));
    EXPECT_FALSE(f.controller->canRedo());
    EXPECT_EQ(f.controller->history().size(), 2u);

    f.controller->select(f.child("S1"), false, false);
    const auto historyBefore = f.controller->history();
    f.controller->refresh();
    settle();
    EXPECT_EQ(f.controller->history(), historyBefore);
    EXPECT_TRUE(f.controller->selection().empty());
    EXPECT_EQ(f.source->watched, QStringLiteral("/SUB"));
}

TEST(ExplorerController, AFailedNavigationKeepsTheShownDirectoryAndSaysWhy)
{
    Fixture f;
    f.load();
    f.controller->select(f.child("a.nc"), false, false);
    // The full message is 113 characters: 12 for the words and their spaces, 1 slash and 100 x.
    // The notice keeps 80 and adds three dots, which makes 83.
    const QString longName = QString(100, QLatin1Char('x'));
    QCoro::waitFor(f.controller->openDir(makeDirectory(f.source->pathParser, "/" + longName)));
    EXPECT_EQ(f.currentPath(), QStringLiteral("/"));
    EXPECT_EQ(f.selectedNames(), QStringList{"a.nc"});
    ASSERT_EQ(f.notices.size(), 1u);
    EXPECT_EQ(f.notices[0].first, QStringLiteral("Une erreur est survenu"));
    EXPECT_EQ(f.notices[0].second.size(), 83);
    EXPECT_TRUE(f.notices[0].second.endsWith("..."));
    EXPECT_FALSE(f.controller->busy());
}

TEST(ExplorerController, TheLastNavigationAskedForWins)
{
    Fixture f;
    f.load();
    Gate gate;
    f.source->gates["/PROG"] = &gate;
    // QCoro tasks start at once, so this one runs up to the gate and waits there while /SUB is
    // opened.
    auto slow = f.controller->openDir(f.child("PROG"));
    QCoro::waitFor(f.controller->openDir(f.child("SUB")));
    EXPECT_EQ(f.currentPath(), QStringLiteral("/SUB"));
    EXPECT_TRUE(f.controller->busy());  // the slow one still runs
    // Resumes the older read. Its late result must change nothing: directory, children, watcher
    // and history are all checked to be those of /SUB.
    emit gate.opened();
    QCoro::waitFor(std::move(slow));
    EXPECT_EQ(f.currentPath(), QStringLiteral("/SUB"));
    EXPECT_EQ(f.childNames(), (QStringList{"S1", "S2"}));
    EXPECT_EQ(f.source->watched, QStringLiteral("/SUB"));
    EXPECT_EQ(f.controller->history().back()->path(), QStringLiteral("/SUB"));
    EXPECT_FALSE(f.controller->busy());
}

TEST(ExplorerController, PointerSelection)
{
    Fixture f;
    f.load();
    const auto &c = f.controller->children();  // PROG SUB a b c d O9 O10
    f.controller->select(c[5], false, false);
    // The third argument extends from the anchor, here d, to the given entry. The anchor is listed
    // first, then the rest in display order.
    f.controller->select(c[2], false, true);
    EXPECT_EQ(f.selectedNames(), (QStringList{"d.nc", "a.nc", "b.nc", "c.nc"}));
    // A new range from the same anchor replaces the old one, so a, b and c drop out.
    f.controller->select(c[7], false, true);
    EXPECT_EQ(f.selectedNames(), (QStringList{"d.nc", "O9.nc", "O10.nc"}));
    // The second argument toggles one entry and leaves the others, and the anchor stays at d.
    f.controller->select(c[7], true, false);
    EXPECT_EQ(f.selectedNames(), (QStringList{"d.nc", "O9.nc"}));
    f.controller->select(c[5], false, true);  // shift on the anchor
    EXPECT_EQ(f.selectedNames(), QStringList{"d.nc"});
    f.controller->select(c[5], true, false);
    EXPECT_TRUE(f.controller->selection().empty());
    EXPECT_EQ(f.controller->selectionType(), 0);
    // A folder with a file gives 3; the menu test gets 1 for files alone and 2 for a folder alone.
    f.controller->select(c[0], false, false);
    f.controller->select(c[3], true, false);
    EXPECT_EQ(f.controller->selectionType(), 3);
}

TEST(ExplorerController, KeyboardMovesWrapAndExtend)
{
    Fixture f;
    f.load();
    f.controller->toLast();
    // Past the last entry the plain move wraps to the first, and back again; extendNext below
    // stops at the end instead.
    f.controller->nextElement();
    EXPECT_EQ(f.selectedNames(), QStringList{"PROG"});
    f.controller->previousElement();
    EXPECT_EQ(f.selectedNames(), QStringList{"O10.nc"});
    f.controller->previousElement();
    f.controller->extendNext();
    EXPECT_EQ(f.selectedNames(), (QStringList{"O9.nc", "O10.nc"}));
    f.controller->extendNext();  // nothing after the last
    EXPECT_EQ(f.selectedNames(), (QStringList{"O9.nc", "O10.nc"}));
    f.controller->extendPrevious();  // shrinks towards the anchor
    EXPECT_EQ(f.selectedNames(), QStringList{"O9.nc"});
    f.controller->extendPrevious();
    EXPECT_EQ(f.selectedNames(), (QStringList{"O9.nc", "d.nc"}));
    // The anchor is still O9, so the range runs from it to the first entry and O10 is not part of
    // it.
    f.controller->extendToFirst();
    EXPECT_EQ(f.selectedNames(), (QStringList{"O9.nc", "PROG", "SUB", "a.nc", "b.nc", "c.nc", "d.nc"}));
    f.controller->toFirst();
    f.controller->extendToLast();
    EXPECT_EQ(f.controller->selection().size(), 8u);
    f.controller->resetSelection();
    f.controller->extendToLast();  // empty selection: select all
    EXPECT_EQ(f.controller->selection().size(), 8u);

    Fixture empty;
    empty.source->tree["/"] = {};
    empty.load();
    empty.controller->nextElement();
    empty.controller->extendPrevious();
    empty.controller->extendToFirst();
    EXPECT_TRUE(empty.controller->selection().empty());
}

TEST(ExplorerController, SortClicksAndSearchFilter)
{
    Fixture f;
    f.load();
    auto byName = std::make_shared<Attribut>();
    byName->key = QStringLiteral("name");
    // Unlike naturalSort this compares case as it stands, so capital O sorts before small a. It
    // ignores the direction it is given; the controller reverses the order itself.
    byName->compare = [](AttributSort, const EntityPtr &a, const EntityPtr &b) { return naturalCompare(a->name(), b->name()); };
    // Same key and comparison but another object: the sort treats it as a new column, so clicking
    // it starts at ascending again.
    auto other = std::make_shared<Attribut>(*byName);

    f.controller->onSort(byName);
    EXPECT_EQ(f.controller->sort(), AttributSort::asc);
    f.controller->onSort(byName);
    EXPECT_EQ(f.controller->sort(), AttributSort::desc);
    // Descending reverses within folders and within files; folders still come first.
    EXPECT_EQ(f.childNames(), (QStringList{"SUB", "PROG", "d.nc", "c.nc", "b.nc", "a.nc", "O10.nc", "O9.nc"}));
    f.controller->onSort(byName);
    EXPECT_EQ(f.controller->sort(), AttributSort::asc);
    f.controller->onSort(byName);
    f.controller->onSort(other);
    EXPECT_EQ(f.controller->sort(), AttributSort::asc);
    EXPECT_EQ(f.childNames(), (QStringList{"PROG", "SUB", "O9.nc", "O10.nc", "a.nc", "b.nc", "c.nc", "d.nc"}));

    // Matching respects case: O1 finds O10.nc, o1 finds nothing. Only filteredChildren narrows,
    // while children keeps all eight.
    f.controller->search(QStringLiteral("O1"));
    ASSERT_EQ(f.controller->filteredChildren().size(), 1u);
    f.controller->search(QStringLiteral("o1"));
    EXPECT_TRUE(f.controller->filteredChildren().empty());
    EXPECT_EQ(f.controller->children().size(), 8u);
    f.controller->search(std::nullopt);
    EXPECT_EQ(f.controller->filteredChildren().size(), 8u);
}

// A large folder is sorted on a worker when a column is chosen: busy
// meanwhile, then in the column's order; a watch batch that arrives while
// the sort runs is kept.
TEST(ExplorerController, ALargeFolderIsSortedOnAWorkerAndKeepsAWatchBatchOfMeanwhile)
{
    Fixture f;
    const int count = int(ExplorerController::syncSortLimit) + 500;
    auto &root = f.source->tree["/"];
    root.clear();
    for (int i = count; i > 0; --i)
        root.emplace_back(QStringLiteral("P%1.nc").arg(i, 5, 10, QLatin1Char('0')), false);
    f.load();
    QThread *const window = QThread::currentThread();
    std::mutex mutex;
    std::set<QThread *> sorters;
    // The worker is held until the test has looked at the busy state, so a
    // quick machine cannot finish the sort before anyone sees it running.
    std::condition_variable released;
    bool held = false;
    auto byName = std::make_shared<Attribut>();
    // Runs on whichever thread sorts and records it. Only threads other than the window's wait,
    // since the window's thread is the one that calls release and would hang itself; wait gives up
    // the mutex meanwhile.
    byName->compare = [&](AttributSort, const EntityPtr &a, const EntityPtr &b) {
        {
            std::unique_lock lock(mutex);
            sorters.insert(QThread::currentThread());
            if (QThread::currentThread() != window)
                released.wait(lock, [&] { return !held; });
        }
        return naturalCompare(a->name(), b->name());
    };
    const auto release = [&] {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        released.notify_all();
    };
    const struct {
        bool batchMeanwhile;
    } cases[] = {{false}, {true}};
    for (const auto &c : cases) {
        {
            std::lock_guard lock(mutex);
            held = true;
        }
        f.controller->onSort(byName);  // ascending, then descending
        EXPECT_TRUE(f.controller->busy());
        if (c.batchMeanwhile) {
            // Released before the assertion, which would otherwise leave the test with the worker
            // still waiting on locals that are going away.
            if (!f.source->handler)
                release();
            ASSERT_TRUE(f.source->handler);
            f.source->handler({{makeFile(f.source->pathParser, "/P00000.nc"), ExplorerEvent::created}});
        }
        release();
        QElapsedTimer waited;
        waited.start();
        // The end of the sort is seen through the event loop, so events are pumped until busy
        // clears, for about 30 seconds at most.
        while (f.controller->busy() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        ASSERT_FALSE(f.controller->busy());
        const QStringList names = f.childNames();
        ASSERT_EQ(names.size(), count + (c.batchMeanwhile ? 1 : 0));
        const bool desc = f.controller->sort() == AttributSort::desc;
        EXPECT_EQ(names.front(), desc ? QStringLiteral("P%1.nc").arg(count, 5, 10, QLatin1Char('0')) : QStringLiteral("P00001.nc"));
        EXPECT_EQ(names.contains(QStringLiteral("P00000.nc")), c.batchMeanwhile);
        std::lock_guard lock(mutex);
        if (!c.batchMeanwhile) {
            EXPECT_FALSE(sorters.empty());
            EXPECT_EQ(sorters.count(window), 0u) << "sorted on the window's thread";
        }
        sorters.clear();
    }
}

TEST(ExplorerController, OpenAndContextMenu)
{
    Fixture f;
    f.load();
    // Files and folders together: the files go to the callback and the folder is not entered. Two
    // folders do nothing, and a single folder, tried at the end, navigates.
    f.controller->open({f.child("PROG"), f.child("a.nc")});
    ASSERT_EQ(f.opened.size(), 1u);
    ASSERT_EQ(f.opened[0].size(), 1u);
    EXPECT_EQ(f.opened[0][0]->name(), QStringLiteral("a.nc"));
    f.controller->open({f.child("PROG"), f.child("SUB")});
    EXPECT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.currentPath(), QStringLiteral("/"));

    int kind = -1;
    std::size_t count = 0;
    ExplorerController withMenu(
        "/", [&](ExplorerController &, QPoint, const std::vector<EntityPtr> &sel, int type) { kind = type, count = sel.size(); },
        nullptr, f.source);
    QCoro::waitFor(withMenu.initLoad());
    const auto &c = withMenu.children();
    withMenu.select(c[2], false, false);
    withMenu.select(c[3], true, false);
    withMenu.contextMenu({}, c[3]);  // a selected entry keeps the selection
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(kind, 1);
    // An entry outside the selection becomes the selection before the menu opens; null stands for
    // no entry and gives an empty selection.
    withMenu.contextMenu({}, c[0]);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(kind, 2);
    withMenu.contextMenu({}, nullptr);
    EXPECT_EQ(count, 0u);

    f.controller->open({f.child("SUB")});
    settle();
    EXPECT_EQ(f.currentPath(), QStringLiteral("/SUB"));
}

TEST(ExplorerController, WatchBatchesReplaceByPathAndKeepTheSelection)
{
    Fixture f;
    f.load();
    auto byName = std::make_shared<Attribut>();
    byName->compare = [](AttributSort, const EntityPtr &a, const EntityPtr &b) { return naturalCompare(a->name(), b->name()); };
    f.controller->onSort(byName);
    const EntityPtr old = f.child("b.nc");
    f.controller->select(old, false, false);
    int notified = 0;
    f.controller->addListener([&] { ++notified; });
    const auto p = f.source->pathParser;
    ASSERT_TRUE(f.source->handler);
    // One batch of four changes gives a single notification. The update replaces by path, the new
    // entry is placed by the current sort, where 0 precedes O, and the undefined event is ignored.
    f.source->handler({{makeFile(p, "/b.nc", {{"size", 5}}), ExplorerEvent::updated},
                       {makeFile(p, "/0new.nc"), ExplorerEvent::created},
                       {makeFile(p, "/c.nc"), ExplorerEvent::removed},
                       {makeFile(p, "/zzz"), ExplorerEvent::undefined}});
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(f.childNames(), (QStringList{"PROG", "SUB", "0new.nc", "O9.nc", "O10.nc", "a.nc", "b.nc", "d.nc"}));
    EXPECT_NE(f.child("b.nc"), old);
    EXPECT_EQ(f.child("b.nc")->attrInt("size"), 5);
    // The shown entry is a new object while the selection still holds the old one, so pointers
    // cannot be used to match the two.
    EXPECT_EQ(f.controller->selection().front(), old);

    f.controller->dispose();
    EXPECT_FALSE(f.source->handler);
}

}  // namespace
}  // namespace explorer

#include "explorer_controller_test.moc"
