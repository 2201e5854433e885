#include "shared_dnc/config/config_dialog.h"

#include "config_fakes.h"
#include "dncsdk/tests/sdk_test_support.h"
#include "shared_dnc/src/config/machine_config_pane.h"
#include "shared_dnc/src/config/machine_panes.h"
#include "veltraui/tests/dialog_host.h"
#include "veltraui/tests/test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <atomic>

namespace shared_dnc {
namespace {

using dncsdk::sdktest::spinUntil;

TEST(ConfigDialog, StopAsksTheStopAndClosesAtOnce)
{
    std::vector<std::string> calls;
    ConfigContent content([&] { calls.push_back("close"); }, [&] { calls.push_back("stop"); }, {});
    content.resize(1000, 700);
    content.show();
    auto *entry = content.findChild<QAbstractButton *>("pane:RAVIK");
    ASSERT_NE(entry, nullptr);
    entry->click();
    ASSERT_TRUE(spinUntil([&] { return content.findChild<QPushButton *>("stop") != nullptr; }));
    EXPECT_EQ(content.findChild<QPushButton *>("stop")->text(), QStringLiteral("Stop"));
    content.findChild<QPushButton *>("stop")->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "close"}));
}

// Without a server the machine's first load fails, and the screen gives way
// to the list again instead of showing an empty form.
TEST(ConfigDialog, AMachineThatCannotBeLoadedGoesBackToTheList)
{
    ConfigContent content([] {}, [] {}, {});
    content.show();
    content.openMachine(QStringLiteral("0123456789abcdef0123456789abcdef0123"));
    EXPECT_TRUE(content.machineOpen());
    ASSERT_TRUE(spinUntil([&] { return !content.machineOpen(); }));
    EXPECT_TRUE(spinUntil([&] { return content.findChild<QWidget *>("configView") != nullptr; }));
}

std::atomic<int> painterWarnings{0};
QtMessageHandler previousHandler = nullptr;
void countPainterWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("QPainter")) || message.contains(QLatin1String("QWidgetEffectSource")))
        ++painterWarnings;
    if (previousHandler)
        previousHandler(type, context, message);
}

// The dialog's card fades in through a graphics effect of its own; the
// screens' cross-fade inside it must draw without a second one.
TEST(ConfigDialog, ScreensFadeInsideTheFadedCardWithoutPainterFailures)
{
    QWidget card;
    auto *fade = new QGraphicsOpacityEffect(&card);
    fade->setOpacity(1.0);
    card.setGraphicsEffect(fade);
    auto *content = new ConfigContent([] {}, [] {}, {}, &card);
    card.resize(1000, 700);
    content->resize(1000, 700);
    painterWarnings = 0;
    previousHandler = qInstallMessageHandler(countPainterWarnings);
    card.show();
    content->openMachine(QStringLiteral("0123456789abcdef0123456789abcdef0123"));
    // The machine cannot load without a server: the list comes back, a
    // second switch; both fades run to their end.
    ASSERT_TRUE(spinUntil([&] { return !content->machineOpen() && !content->findChild<QWidget *>("fadeCover"); }));
    qInstallMessageHandler(previousHandler);
    EXPECT_EQ(painterWarnings.load(), 0);
    for (auto *w : content->findChildren<QWidget *>())
        EXPECT_EQ(w->graphicsEffect(), nullptr) << w->objectName().toStdString();
}

// The dialog as the Ravik panel shows it, on a window of the kit's; an
// opened machine is served from memory and answers the unsaved-changes
// question from a queue.
class ConfigDialogKeys : public veltraui::testing::DialogHostTest {
protected:
    void SetUp() override
    {
        DialogHostTest::SetUp();
        server.addMachine("m1", pb::ProtocolTypeSerial);
        open();
    }
    // Shows the dialog (again).
    void open()
    {
        server.log.calls.clear();
        auto shownTask = showConfigDialog([this] { ++stops; });
        shown = veltraui::testing::startVoid(std::move(shownTask));
        ASSERT_TRUE(spinUntil([&] { return content() != nullptr; }));
        content()->setMachineScreenBuilder([this](const QString &uuid, std::function<void()> back) -> QWidget * {
            MachineConfigPane::Hooks hooks;
            hooks.makeService = [this](const pb::MachineId &id) { return std::make_shared<MachineConfigService>(id, server.hooks()); };
            hooks.cancelChangesDialog = [this]() -> QCoro::Task<CancelResponse> {
                ++asked;
                const CancelResponse a = answers.front();
                answers.erase(answers.begin());
                co_return a;
            };
            hooks.successToast = [](QString) {};
            hooks.infoToast = [](QString) {};
            pb::MachineId id;
            id.set_uuid(uuid.toStdString());
            return new MachineConfigPane(
                id, [back](const std::shared_ptr<MachineConfigService> &service) { return machinePanes(service, back); }, back,
                hooks);
        });
    }

    ConfigContent *content() const
    {
        QWidget *c = card();
        return c ? dynamic_cast<ConfigContent *>(c->findChild<QWidget *>(QStringLiteral("configContent"))) : nullptr;
    }
    MachineConfigPane *machine() const
    {
        ConfigContent *c = content();
        return c ? c->findChild<MachineConfigPane *>() : nullptr;
    }
    // Opens m1 and waits for its form; `edited` changes its name first.
    void openMachine(bool edited)
    {
        content()->openMachine(QStringLiteral("m1"));
        ASSERT_TRUE(spinUntil([&] { return machine() && !machine()->loading(); }));
        if (edited)
            machine()->service()->config()->set_name(machine()->service()->config()->name() + "+");
        server.log.calls.clear();
    }
    void press(Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(keyTarget(), &event);
    }
    bool closed() { return shown.ready(); }
    // Closing starts at once (the route fades out afterwards).
    bool closing() const
    {
        auto *route = qobject_cast<veltraui::DialogRoute *>(host->topRoute());
        return !route || route->closing();
    }
    bool saved() const
    {
        return std::count(server.log.calls.begin(), server.log.calls.end(), "config.update") > 0;
    }

    testing::FakeServer server;
    std::vector<CancelResponse> answers;
    int asked = 0;
    int stops = 0;
    veltraui::testing::Pending<bool> shown;
};

// Escape leaves the dialog as its back buttons do: at once from the list
// and from a machine without edits, after the question from a machine
// with edits, and not at all when the question is answered Cancel.
TEST_F(ConfigDialogKeys, EscapeClosesAsBackDoesAndAsksAboutAMachinesEdits)
{
    struct Case {
        const char *name;
        bool machineOpen;
        bool edited;
        std::vector<CancelResponse> answers;
        bool closes;
        int asked;
        bool saves;
    };
    const std::vector<Case> cases = {
        {"the list", false, false, {}, true, 0, false},
        {"a machine without edits", true, false, {}, true, 0, false},
        {"edits, closed without saving", true, true, {CancelResponse::forceClose}, true, 1, false},
        {"edits, saved and closed", true, true, {CancelResponse::closeAndSave}, true, 1, true},
        {"edits, Cancel stays", true, true, {CancelResponse::cancel}, false, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!content())
            open();
        if (c.machineOpen)
            openMachine(c.edited);
        answers = c.answers;
        asked = 0;
        press(Qt::Key_Escape);
        ASSERT_TRUE(spinUntil([&] { return asked == c.asked; }));
        if (c.closes) {
            EXPECT_TRUE(spinUntil([&] { return closed(); }));
        } else {
            EXPECT_FALSE(closing());
            EXPECT_TRUE(content()->machineOpen());
        }
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(saved(), c.saves);
        EXPECT_EQ(stops, 0) << "Escape never stops the server";
        if (closed())
            spinUntil([&] { return host->routeCount() == 0; });
    }
}

// After Escape was answered Cancel, the machine's back button goes back to
// the list again instead of closing the dialog.
TEST_F(ConfigDialogKeys, BackAfterAnEscapeAnsweredCancelShowsTheList)
{
    openMachine(true);
    answers = {CancelResponse::cancel, CancelResponse::forceClose};
    press(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return asked == 1; }));
    auto *back = machine()->findChild<QToolButton *>(QStringLiteral("back"));
    ASSERT_NE(back, nullptr);
    back->click();
    ASSERT_TRUE(spinUntil([&] { return !content()->machineOpen(); }));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(closing());
}

// Enter saves the open machine and leaves the dialog open; on the list it
// does nothing.
TEST_F(ConfigDialogKeys, EnterSavesTheOpenMachineAndNothingElse)
{
    press(Qt::Key_Return);
    EXPECT_FALSE(closing());
    openMachine(true);
    press(Qt::Key_Return);
    EXPECT_TRUE(spinUntil([&] { return saved(); }));
    EXPECT_EQ(server.configs.machines["m1"].name(), machine()->service()->config()->name());
    EXPECT_FALSE(closing());
    EXPECT_TRUE(content()->machineOpen());
}

}  // namespace
}  // namespace shared_dnc
