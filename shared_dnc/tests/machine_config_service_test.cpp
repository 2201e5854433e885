/*
 * Tests the service that holds a machine's configuration and protocol settings as two copies, the
 * one read from the server and the one being edited. load() fills both, edits go straight into the
 * working messages, hasEdit() compares the copies by content, and save() writes what differs and
 * reads it back. protocolChanged() has to follow a change of the protocol type, as it fetches the
 * matching settings and adjusts the transfer flags. The fake server logs calls by name, so many
 * checks are about which calls were made and in what order.
 */
#include "shared_dnc/src/config/machine_config_service.h"

#include "config_fakes.h"
#include "dncsdk/tests/sdk_test_support.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace shared_dnc {
namespace {

using dncsdk::sdktest::run;
using testing::FakeServer;
using testing::machineId;

// A service that has finished loading machine m1, with an empty call log. The listener captures
// this, so the object has to stay where it was built.
struct Loaded {
    FakeServer server;
    std::shared_ptr<MachineConfigService> service;
    int notices = 0;

    explicit Loaded(pb::ProtocolType type, std::function<void(FakeServer &)> seed = {})
    {
        server.addMachine("m1", type);
        // Seeding comes after the machine exists and before the load, so that the seeded values
        // become the server copy the edits are compared with.
        if (seed)
            seed(server);
        service = std::make_shared<MachineConfigService>(machineId("m1"), server.hooks());
        service->addListener([this] { ++notices; });
        run(service->load());
        server.log.calls.clear();
    }
    // The cast checks nothing, so this may be called just while a serial protocol is loaded; for
    // an unknown type protocol() is null.
    pb::ProtocolSerial &serial() { return static_cast<pb::ProtocolSerial &>(*service->protocol()); }
};

TEST(MachineConfigService, LoadReadsTheConfigurationThenItsProtocolOnlyForAKnownType)
{
    FakeServer server;
    server.addMachine("m1", pb::ProtocolTypeSerial);
    server.addMachine("m2", pb::ProtocolTypeUnknown);
    auto serial = std::make_shared<MachineConfigService>(machineId("m1"), server.hooks());
    run(serial->load());
    // The number after "protocol.read:" is the protocol type, here 1 for serial.
    EXPECT_EQ(server.log.calls, (std::vector<std::string>{"config.read", "protocol.read:1"}));
    EXPECT_EQ(serial->loadedProtocolType(), pb::ProtocolTypeSerial);
    EXPECT_FALSE(serial->hasEdit());

    server.log.calls.clear();
    auto unknown = std::make_shared<MachineConfigService>(machineId("m2"), server.hooks());
    run(unknown->load());
    EXPECT_EQ(server.log.calls, (std::vector<std::string>{"config.read"}));
    // No protocol on either side is a match, not an edit, so a machine of unknown type starts out
    // unedited.
    EXPECT_EQ(unknown->protocol(), nullptr);
    EXPECT_FALSE(unknown->hasEdit());
}

TEST(MachineConfigService, HasEditFollowsBothWorkingCopies)
{
    Loaded l(pb::ProtocolTypeSerial, [](FakeServer &s) {
        pb::ReadMachineProtocolResponse r;
        r.mutable_serial()->set_serialport("COM1");
        // Stored settings are keyed by machine id and protocol type, so one machine can keep
        // settings for several types.
        s.protocols.stored[{"m1", 1}] = r;
    });
    ASSERT_NE(l.service->protocol(), nullptr);
    l.serial().set_serialport("COM2");
    EXPECT_TRUE(l.service->hasEdit());
    // Typing the old value back ends the edit, because the contents are compared and no "touched"
    // flag is kept.
    l.serial().set_serialport("COM1");
    EXPECT_FALSE(l.service->hasEdit());
    l.service->config()->set_info("a\nb");
    EXPECT_TRUE(l.service->hasEdit());
    l.service->config()->clear_info();
    EXPECT_FALSE(l.service->hasEdit());
    // A nested list counts too.
    l.service->config()->add_tools()->add_offsets()->set_name("R");
    EXPECT_TRUE(l.service->hasEdit());
}

TEST(MachineConfigService, SaveWritesTheProtocolFirstAndRereadsBoth)
{
    Loaded l(pb::ProtocolTypeSerial);
    // False means that there was nothing to save; a failure is thrown instead.
    EXPECT_FALSE(run(l.service->save()));
    EXPECT_TRUE(l.server.log.calls.empty()) << "nothing edited, nothing sent";

    l.service->config()->set_name("Tour");
    l.serial().set_serialport("COM3");
    EXPECT_TRUE(run(l.service->save()));
    // Each write is followed by a read of the same part, so the server copy is what the server
    // stored, not what was sent. That is what lets hasEdit() turn false.
    EXPECT_EQ(l.server.log.calls,
              (std::vector<std::string>{"protocol.update", "protocol.read:1", "config.update", "config.read"}));
    EXPECT_FALSE(l.service->hasEdit());
    EXPECT_EQ(l.server.configs.machines["m1"].name(), "Tour");
    EXPECT_EQ((l.server.protocols.stored[{"m1", 1}].serial().serialport()), "COM3");
    EXPECT_GE(l.notices, 1);
}

TEST(MachineConfigService, AFailedSaveKeepsTheWorkingCopiesAndStaysEdited)
{
    // The three points differ in what the server already has. When config.update fails the
    // protocol is already written, and when config.read fails both are, yet the name still counts
    // as edited because the server copy was not refreshed.
    for (const std::string failing : {"protocol.update", "config.update", "config.read"}) {
        SCOPED_TRACE(failing);
        Loaded l(pb::ProtocolTypeSerial);
        l.service->config()->set_name("Tour");
        l.serial().set_serialport("COM3");
        // The failure hits the next such call and is then gone, so the retry below succeeds.
        l.server.log.failNext[failing] = "UNAVAILABLE: server gone";
        EXPECT_THROW(run(l.service->save()), std::runtime_error);
        EXPECT_EQ(l.service->config()->name(), "Tour");
        EXPECT_EQ(l.serial().serialport(), "COM3");
        EXPECT_TRUE(l.service->hasEdit());
        // The next attempt sends the same edits again.
        EXPECT_TRUE(run(l.service->save()));
        EXPECT_FALSE(l.service->hasEdit());
        EXPECT_EQ(l.server.configs.machines["m1"].name(), "Tour");
    }
}

TEST(MachineConfigService, SavingAMachineSwitchedToNoProtocolLeavesNothingEdited)
{
    Loaded l(pb::ProtocolTypeSmb);
    l.service->config()->set_protocoltype(pb::ProtocolTypeUnknown);
    // With the unknown type there are no settings to fetch: the working protocol is dropped
    // without a server call, and the edit that remains is the type itself.
    run(l.service->protocolChanged());
    EXPECT_EQ(l.service->protocol(), nullptr);
    EXPECT_TRUE(l.service->hasEdit());
    EXPECT_TRUE(run(l.service->save()));
    // No protocol call appears, since there is no protocol left to write. The former SMB settings
    // must not count as a difference afterwards, or the machine would stay edited after each save.
    EXPECT_EQ(l.server.log.calls, (std::vector<std::string>{"config.update", "config.read"}));
    EXPECT_FALSE(l.service->hasEdit());
}

// The transfer flags each protocol wants, from every starting pair: one
// toast exactly when a flag had to change.
TEST(MachineConfigService, ProtocolChangeSetsTheTransferDefaults)
{
    struct Case {
        pb::ProtocolType type;
        bool autoSend, autoRemove;
    };
    const Case cases[] = {{pb::ProtocolTypeSerial, true, false},    {pb::ProtocolTypeFtpSrv, true, false},
                          {pb::ProtocolTypeSmb, true, false},       {pb::ProtocolTypeFocas, false, true},
                          {pb::ProtocolTypeLsv2, false, true},      {pb::ProtocolTypeTcBrother, false, true},
                          {pb::ProtocolTypeEip700, false, true}};
    for (const auto &c : cases) {
        // The two lowest bits of start are the flags: bit 0 is automatic sending, bit 1 automatic
        // removal from the queue. Serial wants true and false, which is start 1, so that start
        // gives no toast; start 3 changes one flag and start 2 both, and either gives a single
        // toast.
        for (int start = 0; start < 4; ++start) {
            SCOPED_TRACE("type " + std::to_string(c.type) + " start " + std::to_string(start));
            Loaded l(pb::ProtocolTypeUnknown, [start](FakeServer &s) {
                s.configs.machines["m1"].set_autosend(start & 1);
                s.configs.machines["m1"].set_autoremovequeue(start & 2);
            });
            l.service->config()->set_protocoltype(c.type);
            run(l.service->protocolChanged());
            EXPECT_EQ(l.service->config()->autosend(), c.autoSend);
            EXPECT_EQ(l.service->config()->autoremovequeue(), c.autoRemove);
            const bool changed = bool(start & 1) != c.autoSend || bool(start & 2) != c.autoRemove;
            ASSERT_EQ(l.server.toasts.size(), changed ? 1u : 0u);
            if (changed) {
                EXPECT_EQ(l.server.toasts[0].first, QStringLiteral("Des paramètres ont été automatiquement modifié"));
                EXPECT_EQ(l.server.toasts[0].second,
                          QStringLiteral("Envoi automatique et suppression automatique de la file d'attente"));
            }
            EXPECT_EQ(l.service->loadedProtocolType(), c.type);
            // The flags are changed in the working copy alone; they reach the server with the next
            // save.
            EXPECT_EQ(l.server.log.calls, (std::vector<std::string>{"protocol.read:" + std::to_string(c.type)}));
            // The listener was added before the load, so this one notice covers the load and the
            // change together.
            EXPECT_EQ(l.notices, 1);
        }
    }
}

TEST(MachineConfigService, ChangingTheProtocolAndBackReadsItAgainWithAToastPerChange)
{
    Loaded l(pb::ProtocolTypeSerial, [](FakeServer &s) {
        // Serial turns automatic sending on. Stored as true, the flag is back at its server value
        // after the round trip; otherwise hasEdit() would stay true at the end.
        s.configs.machines["m1"].set_autosend(true);
        pb::ReadMachineProtocolResponse r;
        r.mutable_serial()->set_serialport("COM7");
        s.protocols.stored[{"m1", 1}] = r;
    });
    l.serial().set_serialport("COM9");  // dropped by going away and back
    l.service->config()->set_protocoltype(pb::ProtocolTypeFocas);
    run(l.service->protocolChanged());
    EXPECT_EQ(l.service->protocol()->GetDescriptor()->name(), "ProtocolFocas");
    l.service->config()->set_protocoltype(pb::ProtocolTypeSerial);
    run(l.service->protocolChanged());
    EXPECT_EQ(l.server.log.calls, (std::vector<std::string>{"protocol.read:2", "protocol.read:1"}));
    // COM7 is the server's value: coming back reads the settings again and does not bring back the
    // unsaved COM9.
    EXPECT_EQ(l.serial().serialport(), "COM7");
    EXPECT_EQ(l.server.toasts.size(), 2u);
    EXPECT_FALSE(l.service->hasEdit());
}

TEST(MachineConfigService, FiltersKeepRanksAndOneDefault)
{
    Loaded l(pb::ProtocolTypeUnknown);
    auto &s = *l.service;
    // One answer is used per createFilter() call, in this order; an empty one stands for a
    // cancelled dialog.
    l.server.filterAnswers = {FilterType::standard, FilterType::heidenhain, std::nullopt, FilterType::eip700};
    run(s.createFilter());
    run(s.createFilter());
    run(s.createFilter());  // cancelled: nothing added
    run(s.createFilter());
    // This refers to the live list inside the working configuration, so the checks below see each
    // move and deletion without fetching it again.
    const auto &filters = s.config()->filter();
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(filters[0].name(), "Alphacam");
    // The first filter added becomes the default by itself, and later ones leave it alone.
    EXPECT_TRUE(filters[0].defaultinfilter());
    EXPECT_FALSE(filters[1].defaultinfilter());
    EXPECT_EQ(filters[2].transmissioncustomend(), "%");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(filters[i].rank(), i);

    const int before = l.notices;
    s.reorderFilterUp(0);
    s.reorderFilterDown(2);
    EXPECT_EQ(l.notices, before) << "moves past the ends do nothing";
    // The default mark belongs to the filter, not to its place: Alphacam takes it along to index
    // 1, while the ranks are written anew to match the places.
    s.reorderFilterDown(0);
    EXPECT_EQ(filters[0].name(), "Heidenhain");
    EXPECT_EQ(filters[1].name(), "Alphacam");
    EXPECT_EQ(filters[0].rank(), 0);
    EXPECT_EQ(filters[1].rank(), 1);

    s.deleteFilter(1);  // the default
    // Heidenhain and the EIP700 filter remain. The first takes over the default, and the second
    // goes from rank 2 to 1, so no gap is left.
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].defaultinfilter());
    EXPECT_EQ(filters[1].rank(), 1);
    s.setDefaultInputFilter(1);
    EXPECT_FALSE(filters[0].defaultinfilter());
    EXPECT_TRUE(filters[1].defaultinfilter());
    // The default is now at index 1, so this removes a plain filter; the next call removes the
    // last one, when there is nothing left to take over the default.
    s.deleteFilter(0);
    s.deleteFilter(0);
    EXPECT_TRUE(filters.empty());
}

TEST(MachineConfigService, MovingFiltersWhoseRanksDisagreeWithTheirPlaces)
{
    // A list from the server whose ranks are all 0.
    Loaded l(pb::ProtocolTypeUnknown, [](FakeServer &s) {
        for (const char *name : {"A", "B", "C"})
            s.configs.machines["m1"].add_filter()->set_name(name);
    });
    // Moves go by place in the list. Swapping ranks would change nothing here, as 0 would be
    // exchanged for 0; instead C passes B and the ranks are set from the new places.
    l.service->reorderFilterUp(2);
    const auto &f = l.service->config()->filter();
    EXPECT_EQ(f[0].name() + f[1].name() + f[2].name(), "ACB");
    EXPECT_EQ(f[2].rank(), 2);
}

TEST(MachineConfigService, ToolsOffsetsIllustrationAndDeletion)
{
    Loaded l(pb::ProtocolTypeFocas);
    auto &s = *l.service;
    s.createTool();
    s.createTool();
    s.createToolOffset(1);
    s.createToolOffset(1);
    // Naming the first offset shows which one is deleted: the one left has an empty name, so it is
    // the second.
    s.config()->mutable_tools(1)->mutable_offsets(0)->set_name("first");
    s.deleteToolOffset(1, 0);
    ASSERT_EQ(s.config()->tools(1).offsets_size(), 1);
    EXPECT_EQ(s.config()->tools(1).offsets(0).name(), "");
    EXPECT_EQ(s.config()->tools(0).offsets_size(), 0);
    s.deleteTool(0);
    EXPECT_EQ(s.config()->tools_size(), 1);

    pb::Illustration picture;
    picture.mutable_id()->set_uuid("i1");
    picture.set_name("fanuc");
    // Each answer is a confirmation and a picture. Confirming without a picture removes the
    // current one, while an unconfirmed dialog leaves it as it was.
    l.server.illustrationAnswers = {{true, picture}, {false, std::nullopt}, {true, std::nullopt}};
    run(s.updateIllustration(GrpcData(*s.config())));
    EXPECT_EQ(s.config()->illustration().name(), "fanuc");
    run(s.updateIllustration(GrpcData(*s.config())));
    EXPECT_TRUE(s.config()->has_illustration()) << "a dismissed dialog changes nothing";
    run(s.updateIllustration(GrpcData(*s.config())));
    EXPECT_FALSE(s.config()->has_illustration());

    bool deleted = false;
    // The first dialog is refused and the second confirmed. The callback and the server's delete
    // call belong to the confirmed one, hence the count of 1 at the end.
    l.server.deleteAnswers = {false, true};
    run(s.delete_([&] { deleted = true; }));
    EXPECT_FALSE(deleted);
    run(s.delete_([&] { deleted = true; }));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(l.server.deleteTexts[0], QStringLiteral("Veuillez confirmer la suppression de la machine Fraiseuse."));
    EXPECT_EQ(std::count(l.server.log.calls.begin(), l.server.log.calls.end(), "config.delete"), 1);
}

TEST(MachineConfigService, PingNeverFails)
{
    Loaded l(pb::ProtocolTypeFocas);
    EXPECT_TRUE(run(l.service->testPing(QStringLiteral("127.0.0.1"))));
    EXPECT_FALSE(run(l.service->testPing(QStringLiteral("10.0.0.9"))));
    // An error of the call itself gives false as well, so a caller cannot tell an unreachable
    // machine from a server that did not answer.
    l.server.log.failNext["ping:cnc"] = "UNAVAILABLE";
    EXPECT_FALSE(run(l.service->testPing(QStringLiteral("cnc"))));
}

TEST(MachineConfigService, EditsMadeWhileASaveRunsAreKept)
{
    Loaded l(pb::ProtocolTypeUnknown);
    l.service->config()->set_name("Tour");
    // The fake stops inside config.update until the gate is triggered, which holds the save open
    // between sending the request and reading the result back.
    l.server.log.holdOn = "config.update";
    // The coroutine runs at once up to its first wait, so the request already carries the name
    // when the description is typed on the next line.
    auto save = l.service->save();
    l.service->config()->set_description("typed meanwhile");
    // This fires when run() turns the event loop; without it the save would wait at the gate
    // forever.
    QTimer::singleShot(0, &l.server.log.gate, [&l] { l.server.log.gate.trigger(); });
    EXPECT_TRUE(run(std::move(save)));
    EXPECT_EQ(l.service->config()->name(), "Tour");
    EXPECT_EQ(l.service->config()->description(), "typed meanwhile");
    // The server copy shows that the late description was not part of the request. Replacing the
    // working copy with what was read back would therefore have lost it.
    EXPECT_EQ(l.service->serverConfig()->description(), "");
    EXPECT_TRUE(l.service->hasEdit()) << "the edit made during the save is still to be saved";
}

}  // namespace
}  // namespace shared_dnc
