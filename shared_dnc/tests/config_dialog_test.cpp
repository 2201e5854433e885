#include "shared_dnc/src/config/config_dialog.h"

#include "dncsdk/tests/sdk_test_support.h"

#include <gtest/gtest.h>

#include <QPushButton>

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

}  // namespace
}  // namespace shared_dnc
