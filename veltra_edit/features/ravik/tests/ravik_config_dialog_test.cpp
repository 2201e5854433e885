// The Ravik pane's settings action against the stand-in server: it opens
// the server's configuration screens (not a stand-in pane) in the frame,
// under the program's texts, and their Stop runs the feature's own stop.
#include "standin/server/standin_server.h"
#include "veltra_edit/features/ravik/ravik.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/ravik_service/ravik_service.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "dncsdk/tests/sdk_test_support.h"
#include "ravik/ravik_ffi.h"
#include "veltraui/frame/frame_host.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

using namespace veltra_edit;
using dncsdk::sdktest::freePort;
using dncsdk::sdktest::run;
using dncsdk::sdktest::spinUntil;

namespace {


// Searches all descendants, however deeply nested, and compares the whole text; a label that
// merely contains it does not count.
bool hasLabel(const QWidget *root, const QString &text) {
    for (const auto *label : root->findChildren<QLabel *>())
        if (label->text() == text) return true;
    return false;
}

}  // namespace

TEST(RavikConfigDialog, TheSettingsActionOpensTheConfigurationScreensWhoseStopStopsTheServer) {
    auto &locale = i18n::LocaleSettings::instance();
    // The locale is a setting of the whole process, so the one found here is put back at the end
    // for the tests that follow.
    const i18n::AppLocale before = locale.currentLocale();
    locale.setLocaleSync(i18n::AppLocale::de);  // the tables' texts, not the screens' English defaults

    QTemporaryDir space;
    setenv("VELTRA_STANDIN_CONFIG_ROOT", space.path().toLocal8Bit().constData(), 1);
    const int port = freePort();
    setenv("VELTRA_STANDIN_DNC_PORT", std::to_string(port).c_str(), 1);
    dncsdk::DncSdkService::localMode = true;
    // The screens call the process's client: the service must sign that one in.
    auto &sdk = dncsdk::DncSdkService::instance();
    // Declared before the service, which holds a pointer to it, so it is destroyed after the
    // service.
    ravik::LibRavik lib(ravik::LibRavik::Options{{RAVIK_LIBRARY}, {}, {}});
    RavikService service(&lib, &sdk, port);

    auto &key = veltraui::rootNavigatorKey();
    // The key is shared by the whole process. One that already exists is kept, and the host is
    // attached to the same key the dialogs are opened through.
    if (!key) key = std::make_shared<veltraui::NavigatorKey>();
    veltraui::FrameHost host(key);
    host.resize(1300, 900);
    host.show();

    RavikFeature feature(&service);
    feature.init();
    EXPECT_TRUE(feature.rightPanel().front().actions.empty()) << "no settings action while stopped";
    run(feature.startRavik());
    // Read again after the start, since the entry looked at before it had no actions.
    const auto actions = feature.rightPanel().front().actions;
    ASSERT_EQ(actions.size(), 1u);

    actions.front().onPressed();
    // The action returns before the dialog is up, so the event loop has to run until the host
    // counts its route.
    ASSERT_TRUE(spinUntil([&] { return host.routeCount() == 1; }));
    QWidget *dialog = host.topRoute()->findChild<QWidget *>(QStringLiteral("configDialog"));
    ASSERT_NE(dialog, nullptr) << "the configuration screens, not a pane of their own";
    auto *title = dialog->findChild<QLabel *>(QStringLiteral("configTitle"));
    ASSERT_NE(title, nullptr);
    // The German title proves that the program's own table reached the screens, as their default
    // texts are English.
    EXPECT_EQ(title->text(), QStringLiteral("RAVIK-Konfiguration"));
    EXPECT_TRUE(spinUntil([&] { return dialog->findChild<QWidget *>(QStringLiteral("machinesPane")) != nullptr; }))
        << "the list of the signed-in client's machines";

    auto *entry = dialog->findChild<QAbstractButton *>(QStringLiteral("pane:RAVIK"));
    ASSERT_NE(entry, nullptr);
    entry->click();
    // The pane is built after the click on its entry, so its stop button has to be waited for
    // before it can be looked up.
    ASSERT_TRUE(spinUntil([&] { return dialog->findChild<QPushButton *>(QStringLiteral("stop")) != nullptr; }));
    auto *row = dialog->findChild<QWidget *>(QStringLiteral("stopRavik"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(hasLabel(row, QStringLiteral("RAVIK-Dienst stoppen")));
    auto *stop = dialog->findChild<QPushButton *>(QStringLiteral("stop"));
    EXPECT_EQ(stop->text(), QStringLiteral("Stopp"));

    stop->click();
    EXPECT_TRUE(spinUntil([&] { return host.routeCount() == 0; })) << "Stop closes the dialog at once";
    // Closing the dialog and stopping the server are separate steps. The library's state is read
    // only once the service is neither started nor busy, as a stop still under way could show an
    // intermediate state.
    EXPECT_TRUE(spinUntil([&] { return !service.started() && !service.busy(); }));
    EXPECT_EQ(lib.getServerState(), ravik::ServerState::stopped) << "the stop was the feature's own";
    EXPECT_TRUE(feature.rightPanel().front().actions.empty());

    feature.dispose();
    // The locale and the configuration root would otherwise carry over into later tests of the
    // same process.
    locale.setLocaleSync(before);
    unsetenv("VELTRA_STANDIN_CONFIG_ROOT");
}

// A second instance finds the port held by the first one's server, whose
// token it does not have: the start says why in the table's words.
TEST(RavikFeatureStart, AStartOnAPortHeldByAnotherServerSaysWhy) {
    standin::StandinServer::Options options;
    options.dncPort = freePort();
    options.directCommPort = -1;
    // Has to hold the port during the whole start attempt below, so it lives to the end of the
    // test.
    standin::StandinServer first(options);
    setenv("VELTRA_STANDIN_DNC_PORT", std::to_string(first.dncPort()).c_str(), 1);
    dncsdk::DncSdkService::localMode = true;
    ravik::LibRavik lib(ravik::LibRavik::Options{{RAVIK_LIBRARY}, {}, {}});
    RavikService service(&lib, &dncsdk::DncSdkService::instance(), first.dncPort());
    RavikFeature feature(&service);
    std::string said;
    // If the start throws nothing, the text stays as initialised and the comparison below fails,
    // so an unexpected success is noticed too.
    try {
        run(feature.startRavik());
    } catch (const std::exception &e) {
        said = e.what();
    }
    // The expected text comes from the same table with the port filled in, so the test holds in
    // whichever locale is current.
    EXPECT_EQ(said, i18n::t().features.ravik.errors.portTaken(QString::number(first.dncPort())).toStdString());
    // The refused start must also leave the service stopped, not half started against the other
    // server.
    EXPECT_FALSE(service.started());
}
