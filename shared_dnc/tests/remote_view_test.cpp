#include "shared_dnc/files/remote_view.h"

#include "dncsdk/tests/sdk_test_support.h"
#include "shared_dnc/src/files/dnc_file_controller.h"
#include "explorer/explorer_view.h"

#include "veltraui/dialogs/dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>

namespace shared_dnc {
namespace {

using dncsdk::sdktest::run;
using dncsdk::sdktest::spinUntil;
namespace pb = ::veltradnc::connect;

// Signs `sdk` in to the stand-in `server` and makes one machine there.
auto signInWithAMachine(dncsdk::DncSdkService &sdk, standin::StandinServer &server)
{
    // The order matters: the sign-in goes over the connection made first, and the machine is
    // created once the user is signed in. The returned id carries the uuid from which the tests
    // build the machine's root path.
    run(sdk.connect("127.0.0.1", server.dncPort()));
    run(sdk.signInUser(pb::UserId(), server.token()));
    return run(sdk.machineConfig()->create("Mill"));
}

TEST(RemoteView, ColumnsFollowTheWidth)
{
    // The pairs straddle both steps: 500 still gives 2 columns and 501 gives 3, 680 gives 3 and
    // 681 gives 4, so an off-by-one in either comparison fails.
    const std::vector<std::pair<int, int>> table = {{300, 2}, {500, 2}, {501, 3}, {680, 3}, {681, 4}, {1200, 4}};
    for (const auto &[width, columns] : table)
        EXPECT_EQ(RemoteView::columnCountFor(width), columns) << width;
}

// A machine's files on the stand-in server: the reception folder is marked,
// another folder can be made the reception folder, opening files fetches
// them and deleting several asks first.
TEST(RemoteView, MarksTheReceptionFolderAndFetchesAndDeletesFiles)
{
    // A static member, so it holds for the whole process and not just for the sdk made below.
    dncsdk::DncSdkService::localMode = true;
    standin::StandinServer server(standin::StandinServer::Options{});
    dncsdk::DncSdkService sdk;
    const auto machine = signInWithAMachine(sdk, server);
    const QString uuid = QString::fromStdString(machine.uuid());
    const QString root = QStringLiteral("veltrafs://machine-rmt.") + uuid + QLatin1Char('/');
    // The reception folder starts as the machine's root, which is why the freshly loaded view
    // counts as active further down.
    run(sdk.file()->setRemotePath(root.toStdString()));

    QStringList asked;
    RemoteViewCalls calls;
    calls.file = sdk.file();
    calls.receiving = sdk.receivingQueue();
    // Called with a machine's uuid; for this machine the path equals root. The sdk is captured by
    // reference and must outlive the view, which holds because the view is declared later and so
    // destroyed first.
    calls.source = [&sdk](const QString &id) -> std::shared_ptr<explorer::FileTreeController> {
        return std::make_shared<DncFileController>(QStringLiteral("veltrafs://machine-rmt.") + id + QLatin1Char('/'), false, &sdk,
                                                   sdk.file());
    };
    // Takes the place of the confirmation dialog: it keeps the question and answers no, so asked
    // tells whether remove put a question at all.
    calls.confirmDelete = [&asked](QString text) -> QCoro::Task<bool> {
        asked << text;
        co_return false;
    };
    RemoteView view(uuid, calls);
    view.resize(600, 500);
    view.show();
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    ASSERT_FALSE(view.error()) << explorer::errorText(view.error()).toStdString();
    ASSERT_TRUE(view.controller());
    // The view is 600 wide, which lies between 501 and 680 and so gives 3 columns.
    EXPECT_EQ(view.explorerView()->columns().size(), 3u);
    EXPECT_TRUE(view.isActive());
    EXPECT_FALSE(view.canSetActive());

    explorer::EntityPtr prog;
    for (const auto &e : view.controller()->children())
        if (e->name() == QStringLiteral("PROG"))
            prog = e;
    ASSERT_TRUE(prog);
    run(view.controller()->openDir(prog));
    EXPECT_FALSE(view.isActive());
    EXPECT_TRUE(view.canSetActive());
    run(view.setActiveFolder());
    EXPECT_TRUE(view.isActive());
    EXPECT_FALSE(view.canSetActive());
    // The server's own record is compared as well: root ends in a slash, PROG is added to it, and
    // no slash follows.
    EXPECT_EQ(run(sdk.file()->activeRemotePath(machine)), (root + "PROG").toStdString());

    // Opening a file asks the server to fetch it.
    const auto files = view.controller()->children();
    ASSERT_EQ(files.size(), 1u);
    // There is no task to wait on here, so the fetch is seen by polling the receiving queue until
    // it has an entry.
    view.controller()->open(files);
    ASSERT_TRUE(spinUntil([&] { return !run(sdk.receivingQueue()->list(machine)).empty(); }));

    // Two files ask first; refused, nothing is deleted.
    run(view.controller()->openDir(explorer::makeDirectory(std::make_shared<DncPathParser>(), root)));
    // The root's listing holds the folder PROG too, so directories are dropped and just the two
    // files go to remove.
    std::vector<explorer::EntityPtr> two;
    for (const auto &e : view.controller()->children())
        if (!e->isDirectory())
            two.push_back(e);
    ASSERT_EQ(two.size(), 2u);
    run(view.remove(two));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Voulez-vous vraiment supprimer 2 éléments ?")});
    EXPECT_EQ(server.callCount("FileService/Remove"), 0);
    // A single file goes without a question: asked keeps its one entry, and the server sees a
    // Remove although confirmDelete would have refused.
    run(view.remove({two[0]}));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(server.callCount("FileService/Remove"), 1);

    run(sdk.signOutUser());
    run(sdk.disconnect());
}

// A machine folder the server cannot list shows the server's reason, not an
// empty folder; a server that went away is told in the table's words, not
// by the transport's text. While the answer is on its way the view shows
// its ring and the window goes on (the call does not hold the event loop).
TEST(RemoteView, AFolderTheServerCannotListShowsTheServersReason)
{
    // The label must contain shown and must not contain hidden; an empty hidden skips the second
    // check. The status message itself is looked for in view.error() in both cases.
    const struct {
        const char *name;
        grpc::Status refusal;
        QString shown, hidden;
    } cases[] = {
        {"refused", grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "PROG: Permission denied"),
         QStringLiteral("Permission denied"), QString()},
        {"server gone", grpc::Status(grpc::StatusCode::UNAVAILABLE, "Socket closed"),
         QStringLiteral("The connection to the DNC server was lost."), QStringLiteral("Socket closed")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dncsdk::DncSdkService::localMode = true;
        standin::StandinServer server(standin::StandinServer::Options{});
        dncsdk::DncSdkService sdk;
        const auto machine = signInWithAMachine(sdk, server);
    const QString uuid = QString::fromStdString(machine.uuid());

        standin::Fault refused;
        refused.status = c.refusal;
        // Leaves room for the five 10 ms ticks awaited below, about 50 ms, while the answer is
        // still out.
        refused.delay = std::chrono::milliseconds(300);
        // Set before the view exists, because it is the view's first listing that has to fail.
        server.injectFault("FileService/ReadDir", refused);

        RemoteViewCalls calls;
        calls.file = sdk.file();
        calls.receiving = sdk.receivingQueue();
        calls.source = [&sdk](const QString &id) -> std::shared_ptr<explorer::FileTreeController> {
            return std::make_shared<DncFileController>(QStringLiteral("veltrafs://machine-rmt.") + id + QLatin1Char('/'), false, &sdk,
                                                       sdk.file());
        };
        RemoteView view(uuid, calls);
        view.resize(600, 500);
        view.show();
        // The window turns while the server takes its time.
        int turns = 0;
        // A timer fires from the event loop, so five ticks with loading() still true show that the
        // loop kept turning during the call.
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] { ++turns; });
        probe.start(10);
        ASSERT_TRUE(spinUntil([&] { return turns >= 5; }));
        EXPECT_TRUE(view.loading());
        auto *ring = view.findChild<veltraui::ProgressRing *>();
        ASSERT_TRUE(ring);
        EXPECT_TRUE(ring->isVisible());

        ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
        ASSERT_TRUE(view.error());
        EXPECT_NE(explorer::errorText(view.error()).indexOf(QString::fromStdString(c.refusal.error_message())), -1)
            << "the view keeps the failure as it came";
        auto *shown = view.findChild<QLabel *>(QStringLiteral("remoteError"));
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_NE(shown->text().indexOf(c.shown), -1) << shown->text().toStdString();
        if (!c.hidden.isEmpty()) {
            EXPECT_EQ(shown->text().indexOf(c.hidden), -1) << shown->text().toStdString();
        }

        run(sdk.signOutUser());
        run(sdk.disconnect());
    }
}

}  // namespace
}  // namespace shared_dnc
