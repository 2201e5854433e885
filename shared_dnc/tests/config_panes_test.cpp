/*
 * Checks the display texts and input widgets of the machine configuration panes against the
 * in-memory server. A small fixture loads one serial machine through the real service. The widget
 * tests build a widget on that service, act on its child widgets as a user would, and read the
 * result from the service's protocol message, where edits land without a save.
 */
#include "shared_dnc/src/config/machine_panes.h"

#include "config_fakes.h"
#include "dncsdk/tests/sdk_test_support.h"
#include "veltraui/inputs/inputs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace shared_dnc {
namespace {

using dncsdk::sdktest::run;
using dncsdk::sdktest::spinUntil;

TEST(ConfigPanes, DisplayTextsOfPathsTypesAndNames)
{
    // The config prefix is cut off, an empty path becomes a dash, and a path on a remote machine
    // is shown whole.
    const std::pair<QString, QString> paths[] = {{"veltrafs://config/NC/out", "NC/out"}, {"", "-"}, {"veltrafs://machine-rmt.x/A", "veltrafs://machine-rmt.x/A"}};
    for (const auto &[path, shown] : paths)
        EXPECT_EQ(toDisplayPath(path), shown) << path.toStdString();
    EXPECT_EQ(ToolType::parseValue(30).label, QStringLiteral("L: Wear 4th"));
    EXPECT_EQ(ToolType::parseValue(12).value, 0) << "an unknown number shows the first type";
    EXPECT_EQ(ToolType::parseValue(std::nullopt).value, 0);
    ASSERT_EQ(ToolType::all().size(), 16u);
    EXPECT_EQ(ToolType::all()[8].value, 4) << "table order, not sorted by value";
    EXPECT_EQ(protocolName(99), QStringLiteral("Unknown"));
    EXPECT_EQ(protocolName(pb::ProtocolTypeFtpSrv), QStringLiteral("FTP Server"));
    EXPECT_EQ(nameConversionText(pb::ProtocolSmb::NameFastPercent), QStringLiteral("Fast (%)"));
    EXPECT_EQ(nameConversionText(pb::ProtocolFtpSrv_NameConversion(42)), QStringLiteral("Inconnu"));
}

// The server is declared before the service, so it is destroyed after the service whose hooks
// point into it.
struct SerialMachine {
    testing::FakeServer server;
    std::shared_ptr<MachineConfigService> service;
    SerialMachine()
    {
        server.addMachine("m1", pb::ProtocolTypeSerial);
        // The ports are out of order so that sorting shows. COM10 and COM2 tell text order (COM1,
        // COM10, COM2) from number order, and COM2 alone has an address to ping.
        for (const auto &[com, ip] : std::vector<std::pair<std::string, std::string>>{{"COM10", ""}, {"COM2", "10.0.0.7"}, {"COM1", ""}}) {
            pb::ComPort p;
            p.set_com(com);
            p.set_type("USB");
            p.set_ip(ip);
            server.protocols.ports.push_back(p);
        }
        service = std::make_shared<MachineConfigService>(testing::machineId("m1"), server.hooks());
        run(service->load());
    }
    // The cast is unchecked; it holds because m1 is created as a serial machine and loaded in the
    // constructor.
    pb::ProtocolSerial &serial() { return static_cast<pb::ProtocolSerial &>(*service->protocol()); }
};

TEST(ConfigPanes, TheComPortSelectorSortsPortsAndPingsTheChosenOnesAddress)
{
    SerialMachine m;
    m.serial().set_serialport("COM2");
    // Two builds at one place of a screen share its memory.
    auto memory = std::make_shared<FormMemory>();
    auto build = [&] {
        return std::unique_ptr<QWidget>(buildWithMemory(memory, [&] { return new SerialComPort(m.service, *m.service->protocol()); }));
    };
    auto first = build();
    QWidget &selector = *first;
    // The ports arrive through a task, so the combo box appears some time after the build.
    ASSERT_TRUE(spinUntil([&] { return selector.findChild<QComboBox *>() != nullptr; }));
    auto *combo = selector.findChild<QComboBox *>();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("COM1 - USB"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("COM10 - USB"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("COM2 - USB (10.0.0.7)"));
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_TRUE(selector.findChild<veltraui::PingButton *>()->isEnabled());

    // A port the server no longer lists is shown unchosen, with the kit's note.
    m.serial().set_serialport("COM9");
    auto rebuilt = build();
    QWidget &gone = *rebuilt;
    // No waiting here: the second build must have the list at once, from the shared memory.
    auto *select = gone.findChild<veltraui::SelectInputBase *>();
    ASSERT_NE(select, nullptr) << "the list is kept from the first load";
    EXPECT_EQ(select->message(), QStringLiteral("COM9 is invalid"));
    EXPECT_FALSE(gone.findChild<veltraui::PingButton *>()->isEnabled());

    // Setting the index from code does not emit activated, so the test emits it to stand for a
    // user's choice of COM1.
    emit gone.findChild<QComboBox *>()->activated(0);
    EXPECT_EQ(m.serial().serialport(), "COM1");
    EXPECT_EQ(std::count(m.server.log.calls.begin(), m.server.log.calls.end(), "protocol.ports"), 1);
}

TEST(ConfigPanes, DurationBoxesWriteSecondsAndNanoseconds)
{
    SerialMachine m;
    MachProtocolPane pane(m.service);
    std::unique_ptr<QWidget> view(pane.build());
    auto *box = view->findChild<veltraui::NumberInput *>("duration:receptionTimeout");
    ASSERT_NE(box, nullptr);
    // Selecting the text first makes the typed digits replace the old value instead of adding to
    // it.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "1.5");
    // 1.5 splits into 1 second and 0.5 × 1,000,000,000 = 500,000,000 nanoseconds.
    EXPECT_EQ(m.serial().receptiontimeout().seconds(), 1);
    EXPECT_EQ(m.serial().receptiontimeout().nanos(), 500000000);
    box->lineEdit()->selectAll();
    QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
    // Presence is checked, not the value, because an absent duration differs from one of zero.
    EXPECT_FALSE(m.serial().has_receptiontimeout()) << "emptying the box clears the field";
}

}  // namespace
}  // namespace shared_dnc
