#include "shared_dnc/src/files/dnc_file_controller.h"

#include "dncsdk/tests/sdk_test_support.h"
#include "explorer/explorer_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace shared_dnc {
namespace {

using dncsdk::sdktest::run;
using dncsdk::sdktest::spinUntil;

// Browses a machine's own files on the stand-in server, as the remote view
// does: folders first, natural order, dates and sizes, and a watch that
// reports a program the machine writes.
TEST(DncFileStandin, BrowsesAndWatchesAMachinesFiles)
{
    dncsdk::DncSdkService::localMode = true;
    standin::StandinServer server(standin::StandinServer::Options{});
    dncsdk::DncSdkService sdk;
    run(sdk.connect("127.0.0.1", server.dncPort()));
    run(sdk.signInUser(dncsdk::pb::UserId(), server.token()));
    const auto machine = run(sdk.machineConfig()->create("Mill"));
    const QString uuid = QString::fromStdString(machine.uuid());

    const auto files = std::make_shared<DncFileController>(
        QStringLiteral("veltrafs://machine-rmt.") + uuid + QLatin1Char('/'), false, &sdk, sdk.file());
    explorer::ExplorerController explorer(files->rootPath(), nullptr, nullptr, files);
    run(explorer.initLoad());
    ASSERT_FALSE(explorer.error()) << explorer::errorText(explorer.error()).toStdString();
    QStringList names;
    for (const auto &e : explorer.children())
        names << e->name();
    EXPECT_EQ(names, (QStringList{"PROG", "O1000", "O2000"}));
    const auto o1000 = explorer.children()[1];
    EXPECT_GT(DncAttributs::size(*o1000), 0);
    ASSERT_TRUE(DncAttributs::modTime(*o1000));
    EXPECT_GT(DncAttributs::modTime(*o1000)->date().year(), 2000);
    EXPECT_EQ(vpPretty(o1000->path()), QStringLiteral("/O1000"));

    ASSERT_TRUE(spinUntil([&] { return server.activeWatches() == 1; }));
    const auto folder = server.configRoot().parent_path() / (server.configRoot().filename().string() + "-machines") /
                        machine.uuid() / "remote";
    std::ofstream(folder / "O4000") << "%\nO4000\nM30\n%\n";
    EXPECT_TRUE(spinUntil([&] { return explorer.children().size() == 4; }));

    // A machine the server does not know is refused, not created.
    EXPECT_THROW(run(files->read(QStringLiteral("veltrafs://machine-rmt.ffffffff-ffff-ffff-ffff-ffffffffffff/"))),
                 std::exception);
    explorer.dispose();
    run(files->disposeWatcher());
    run(sdk.signOutUser());
    run(sdk.disconnect());
}

}  // namespace
}  // namespace shared_dnc
