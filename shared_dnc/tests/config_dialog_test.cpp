#include "shared_dnc/config/config_dialog.h"

#include "dncsdk/tests/sdk_test_support.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QPushButton>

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

}  // namespace
}  // namespace shared_dnc
