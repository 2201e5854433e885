// The Direct Comm settings page with its real configuration dialog, in a
// frame, against the stand-in server in this process: the dialog a user
// fills in after the ports came, also when the page redraws under it or a
// layout pass was already due when they came (a loaded machine).
#include "veltra_edit/features/directcomm/settings/settings.h"

#include "veltra_edit/core/services/service_locator.h"
#include "veltra_edit/service/settings/settings_service.h"

#include "dncsdk/tests/sdk_test_support.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/frame/frame_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

using namespace veltra_edit;
using namespace veltra_edit::directcomm;
using dncsdk::sdktest::run;
using dncsdk::sdktest::spinUntil;

namespace {

settings::SettingsService &settingsService() {
    static QTemporaryDir dir;
    if (!locator().isRegistered<settings::SettingsService>()) {
        locator().registerSingleton(std::make_unique<settings::SettingsService>(dir.path()));
        run(settings::SettingsService::instance().load());
    }
    return settings::SettingsService::instance();
}

// What a loaded machine does to the event queue: when the port row goes
// into the dialog, the card's layout pass is already waiting ahead of
// everything that change posts (a pending request keeps its place; Qt
// merges the later ones into it).
class EarlierLayoutPass : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::ChildAdded && watched->isWidgetType()) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType() && child->findChild<QComboBox *>(QStringLiteral("directCommPort"))) {
                for (auto *w = static_cast<QWidget *>(watched); w; w = w->parentWidget()) {
                    QCoreApplication::postEvent(w, new QEvent(QEvent::LayoutRequest));
                    if (qobject_cast<veltraui::DialogRoute *>(w)) break;
                }
            }
        }
        return false;
    }
};

class SettingsPageDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        settingsService().preferences().directComm = DirectComm::empty();
        standin::StandinServer::Options o;
        o.dncPort = -1;
        server = std::make_unique<standin::StandinServer>(o);
        LibPalvo::Hooks h;
        h.start = [] { return 0; };
        h.serverState = [] { return 2; };
        library = std::make_unique<LibPalvo>(h);
        DirectCommService::Hooks s;
        s.library = library.get();
        s.sdk = &sdk;
        s.port = server->directCommPort();
        service = std::make_unique<DirectCommService>(s);

        auto &key = veltraui::rootNavigatorKey();
        if (!key) key = std::make_shared<veltraui::NavigatorKey>();
        host = std::make_unique<veltraui::FrameHost>(key);
        host->resize(1100, 800);
        DirectCommSettings::Hooks hooks;
        hooks.service = service.get();
        page = new DirectCommSettings(hooks, host.get());
        page->setGeometry(0, 40, 1100, 700);
        page->initState();
        host->show();
    }
    void TearDown() override {
        delete page;
        host.reset();
        run(sdk.disconnect());
        server.reset();
    }

    QPushButton *addButton() const { return page->findChild<QPushButton *>(QStringLiteral("directCommAdd")); }
    veltraui::DialogRoute *openRoute() const {
        auto *route = qobject_cast<veltraui::DialogRoute *>(host->topRoute());
        return host->routeCount() == 1 && route && !route->closing() ? route : nullptr;
    }
    QWidget *openDialog() const {
        auto *route = openRoute();
        return route ? route->findChild<QWidget *>(QStringLiteral("directCommMachineConfig")) : nullptr;
    }
    // The card's height once no layout work is left: every row in view,
    // none behind the edge of the scroll area.
    void expectAllRowsInView(const char *machine) const {
        QWidget *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto *scroll = openRoute()->findChild<QScrollArea *>(QStringLiteral("directCommMachineConfigScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_GE(scroll->viewport()->height(), dialog->sizeHint().height()) << machine;
        EXPECT_EQ(openRoute()->card()->height(), openRoute()->card()->sizeHint().height()) << machine;
    }
    // Opens the dialog with the "+" button, fills in a name once the ports
    // came and saves; without waiting for the page to store it.
    void addMachine(const char *machine) {
        QTest::mouseClick(addButton(), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return openDialog() != nullptr; })) << machine;
        QWidget *dialog = openDialog();
        ASSERT_TRUE(spinUntil([&] { return dialog->findChild<QComboBox *>(QStringLiteral("directCommPort")) != nullptr; }))
            << machine << ": the ports the server reported";
        expectAllRowsInView(machine);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("directCommName"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(host->focusWidget(), name) << machine << ": the keys go to the name first";
        QTest::keyClicks(name, QString::fromLatin1(machine));
        auto *save = openRoute()->findChild<QPushButton *>(QStringLiteral("directCommSave"));
        ASSERT_NE(save, nullptr);
        ASSERT_TRUE(save->isEnabled()) << machine;
        save->click();
    }

    std::unique_ptr<standin::StandinServer> server;
    dncsdk::DirectCommSdk sdk;
    std::unique_ptr<LibPalvo> library;
    std::unique_ptr<DirectCommService> service;
    std::unique_ptr<veltraui::FrameHost> host;
    DirectCommSettings *page = nullptr;
};

}  // namespace

TEST_F(SettingsPageDialogs, TwoMachinesOneRightAfterTheOther) {
    addMachine("Fast");
    addMachine("Slow");  // the "+" of the page as it was before the first one was stored
    ASSERT_TRUE(spinUntil([&] { return settingsService().preferences().directComm.machines.size() == 2; }));
    EXPECT_EQ(settingsService().preferences().directComm.machines[0].name, QStringLiteral("Fast"));
    EXPECT_EQ(settingsService().preferences().directComm.machines[1].name, QStringLiteral("Slow"));
}

TEST_F(SettingsPageDialogs, TheDialogKeepsItsRowsWhenALayoutPassWasDueAsThePortsCame) {
    EarlierLayoutPass pressure;
    qApp->installEventFilter(&pressure);
    addMachine("Fast");
    addMachine("Slow");
    qApp->removeEventFilter(&pressure);
    EXPECT_TRUE(spinUntil([&] { return settingsService().preferences().directComm.machines.size() == 2; }));
}

TEST_F(SettingsPageDialogs, ASettingsChangeWhileTheDialogIsOpenLeavesItAsItWas) {
    QTest::mouseClick(addButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return openDialog() != nullptr; }));
    QWidget *dialog = openDialog();
    const int rebuilds = page->rebuildCount();
    run(settingsService().savePreferences());  // a change made elsewhere: the page redraws under the dialog
    EXPECT_GT(page->rebuildCount(), rebuilds);
    ASSERT_EQ(openDialog(), dialog);
    ASSERT_TRUE(spinUntil([&] { return dialog->findChild<QComboBox *>(QStringLiteral("directCommPort")) != nullptr; }));
    expectAllRowsInView("after a redraw");
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("directCommName"));
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, QStringLiteral("Lathe"));
    openRoute()->findChild<QPushButton *>(QStringLiteral("directCommSave"))->click();
    ASSERT_TRUE(spinUntil([&] { return settingsService().preferences().directComm.machines.size() == 1; }));
    EXPECT_EQ(settingsService().preferences().directComm.machines[0].name, QStringLiteral("Lathe"));
}
