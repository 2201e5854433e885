// The rules of the Ravik panel that need no server: what sending queues (and
// when it refuses), the names of saved programs, the error toasts, the
// settings section and the tool offset dialog's answer.
#include "veltra_edit/core/services/service_locator.h"
#include "veltra_edit/features/ravik/ravik.h"
#include "veltra_edit/features/ravik/right_panel/machine_queue.h"
#include "veltra_edit/features/ravik/right_panel/ravik_machine_vm.h"
#include "veltra_edit/service/machine_tool_service/machine_tool_service.h"
#include "veltra_edit/ui/dialogs/tool_offset_dialog.h"
#include "veltra_edit/ui/tool_management/tool/tool.h"
#include "veltra_edit/ui/tool_management/tool/tool_model.h"
#include "veltraui/toast/toast.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "dncsdk/tests/sdk_test_support.h"

#include "veltraui/inputs/decimal_spin_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <limits>
#include <map>

#include <gtest/gtest.h>

using namespace veltra_edit;
using namespace veltra_edit::ravik_panel;
using dncsdk::sdktest::run;

namespace {

// One editor tab as sending sees it; `switchTo` replaces the active tab
// while the confirmation is open.
struct FakeTabs {
    // Serves as the tab's identity: hooks() turns the number into a pointer, so 1 and 2 are two
    // different tabs.
    int tab = 1;  // 0: no editor tab
    int panes = 1;
    bool dirty = false;
    bool saveWorks = true;
    bool confirm = true;
    // Written with backslashes, so the default case already covers the change to forward slashes.
    // An empty optional plays a document that was never saved.
    std::optional<QString> path = QStringLiteral("C:\\work\\p1.nc");
    std::optional<int> switchTo;
    // Counted so that the tests can tell a question that was not asked from one that was refused.
    int confirms = 0, saves = 0;
    std::vector<QString> toasts;
    std::vector<std::string> appended;

    // The lambdas capture this and read the fields when they are called, so a change made between
    // two hooks, such as a switched tab, is seen by the next one. The FakeTabs object must outlive
    // the hooks.
    SendHooks hooks() {
        SendHooks h;
        // The pointer only carries a number and nothing lives at that address, so it may be
        // compared but not dereferenced.
        h.activeTab = [this]() -> const void * { return tab ? reinterpret_cast<const void *>(static_cast<intptr_t>(tab)) : nullptr; };
        h.paneCount = [this] { return panes; };
        h.needSave = [this] { return dirty; };
        // Clears dirty only when the save works, so needSave asked again after a failed save still
        // says yes.
        h.save = [this]() -> QCoro::Task<bool> {
            ++saves;
            if (saveWorks) dirty = false;
            co_return saveWorks;
        };
        h.activePath = [this] { return path; };
        // The switch happens before the answer is returned, so the sender resumes with a different
        // active tab than the one it asked about.
        h.confirmSave = [this]() -> QCoro::Task<bool> {
            ++confirms;
            if (switchTo) tab = *switchTo;
            co_return confirm;
        };
        h.errorToast = [this](QString text) { toasts.push_back(text); };
        h.append = [this](std::vector<std::string> paths) -> QCoro::Task<void> {
            appended.insert(appended.end(), paths.begin(), paths.end());
            co_return;
        };
        return h;
    }
};

}  // namespace

// Each case starts from a saved document in a single pane and changes only what it is about. The
// expected counts tell how far sending got before it stopped.
TEST(RavikSend, QueuesOnlyASavedCurrentVersion) {
    const struct {
        const char *name;
        // Changes the default FakeTabs before the hooks are used; an empty function leaves the
        // plain saved document.
        std::function<void(FakeTabs &)> set;
        bool queued;
        int confirms, saves;
        std::vector<QString> toasts;
        std::string path;
    } cases[] = {
        {"saved document", [](FakeTabs &) {}, true, 0, 0, {}, "veltrafs://config/C:/work/p1.nc"},
        {"forward slashes stay", [](FakeTabs &f) { f.path = QStringLiteral("C:/work/O1000.nc"); }, true, 0, 0, {},
         "veltrafs://config/C:/work/O1000.nc"},
        {"a POSIX path starts at the root", [](FakeTabs &f) { f.path = QStringLiteral("/home/u/O1000.nc"); }, true, 0, 0,
         {}, "veltrafs://config/home/u/O1000.nc"},
        {"no editor tab", [](FakeTabs &f) { f.tab = 0; }, false, 0, 0, {}, ""},
        {"two panes", [](FakeTabs &f) { f.panes = 2; }, false, 0, 0, {"The number of controllers is limited to 1"}, ""},
        {"never saved", [](FakeTabs &f) { f.path.reset(); }, false, 0, 0, {}, ""},
        {"modified, saved first", [](FakeTabs &f) { f.dirty = true; }, true, 1, 1, {}, "veltrafs://config/C:/work/p1.nc"},
        {"modified, cancelled", [](FakeTabs &f) { f.dirty = true; f.confirm = false; }, false, 1, 0, {}, ""},
        {"modified, save failed", [](FakeTabs &f) { f.dirty = true; f.saveWorks = false; }, false, 1, 1,
         {"An undefined error occurred"}, ""},
        // Another modified tab became active while the question was open:
        // neither it nor the first one is sent.
        {"tab changed during the question", [](FakeTabs &f) { f.dirty = true; f.switchTo = 2; }, false, 1, 1, {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeTabs tabs;
        c.set(tabs);
        // The return value and the append hook are checked separately: sending has to report false
        // whenever nothing was handed to the queue, and true only with one path.
        const bool queued = run(sendCurrentFile(tabs.hooks()));
        EXPECT_EQ(queued, c.queued);
        EXPECT_EQ(tabs.confirms, c.confirms);
        EXPECT_EQ(tabs.saves, c.saves);
        EXPECT_EQ(tabs.toasts, c.toasts);
        if (c.queued) {
            // Ends the test before appended[0] is read when the list does not hold exactly one
            // path.
            ASSERT_EQ(tabs.appended.size(), 1u);
            EXPECT_EQ(tabs.appended[0], c.path);
        } else {
            EXPECT_TRUE(tabs.appended.empty());
        }
    }
}

TEST(RavikQueueNames, ProposedSaveNameFollowsTheFirstFilterMask) {
    // Two masks, so the cases can tell the extension that is added, the first one, from those that
    // are merely accepted.
    dncsdk::pb::Machine nc;
    nc.add_filtermasks()->set_extension(".nc");
    nc.add_filtermasks()->set_extension(".h");
    // Has a filter mask whose extension was never set, which must count as no extension to add.
    dncsdk::pb::Machine emptyMask;
    emptyMask.add_filtermasks();
    // :1234 becomes O1234 and then gets .nc from the first mask. O1234.H stays as it is, because
    // it already ends in the second mask when case is ignored. The name .hidden fits no mask and
    // becomes .hidden.nc. In A:1 the colon is not at the start, so it is kept.
    const struct {
        std::string name;
        std::optional<dncsdk::pb::Machine> machine;
        QString expected;
    } cases[] = {{":1234", nc, "O1234.nc"},           {"O1234.H", nc, "O1234.H"},
                 {".hidden", nc, ".hidden.nc"},       {":1234", dncsdk::pb::Machine(), "O1234"},
                 {":1234", emptyMask, "O1234"},       {"A:1", std::nullopt, "A:1"}};
    for (const auto &c : cases) EXPECT_EQ(proposedSaveName(c.name, c.machine), c.expected) << c.name;
}

TEST(RavikErrors, ToastTextsOfFailedCalls) {
    using dncsdk::GrpcException;
    // Builds the inner error that a GrpcException carries. The cases below wrap it directly or
    // with a ConnectionLostException in between, because the text has to come out right at both
    // depths.
    auto status = [](grpc::StatusCode code, const char *message) {
        return std::make_exception_ptr(dncsdk::StatusError(grpc::Status(code, message)));
    };
    const GrpcException failed(status(grpc::StatusCode::INTERNAL, "bus broken"));
    EXPECT_EQ(ravikErrorToastText(failed), QStringLiteral("INTERNAL: bus broken"));
    // The status sits two levels down here, inside a ConnectionLostException. Silence is expressed
    // by an empty optional, not by an empty text.
    const GrpcException cancelled(std::make_exception_ptr(
        dncsdk::ConnectionLostException(status(grpc::StatusCode::CANCELLED, ""))));
    EXPECT_EQ(ravikErrorToastText(cancelled), std::nullopt) << "the client's own cancellation stays silent";
    const GrpcException cancelledCall(status(grpc::StatusCode::CANCELLED, ""));
    EXPECT_EQ(ravikErrorToastText(cancelledCall), std::nullopt) << "so does a call cancelled by a stopping server";
    const GrpcException lost(std::make_exception_ptr(
        dncsdk::ConnectionLostException(status(grpc::StatusCode::UNAVAILABLE, "gone"))));
    // The transport's texts become the table's words; other server errors
    // keep their own text.
    const QString lostWords = QStringLiteral("The connection to the DNC server was lost.");
    EXPECT_EQ(ravikErrorToastText(lost), lostWords);
    EXPECT_EQ(ravikErrorToastText(GrpcException(status(grpc::StatusCode::UNAVAILABLE, "Socket closed"))), lostWords);
    EXPECT_EQ(ravikErrorToastText(GrpcException(status(grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline Exceeded"))), lostWords);
    // The detail about the missing id is dropped for the user; the toast shows only the general
    // sentence.
    EXPECT_EQ(ravikErrorToastText(GrpcException(std::make_exception_ptr(dncsdk::MalformedAnswerException("a machine without its id")))),
              QStringLiteral("The DNC server sent an incomplete answer."));
}

TEST(RavikSettingsSection, ReadsMissingAsFalseRefusesOtherTypesAndWritesBothKeys) {
    using json_readers::Json;
    using veltra_edit::settings::Ravik;
    // Only one key is present, so the other has to fall back to false instead of making the read
    // fail.
    const auto onlyAutoStart = Ravik::fromJson(Json::parse(R"({"autoStart":true})"));
    EXPECT_FALSE(onlyAutoStart.enabled);
    EXPECT_TRUE(onlyAutoStart.autoStart);
    // Compared as text, so the test also fixes the order of the keys, enabled before autoStart,
    // and that a false value is written out.
    EXPECT_EQ(onlyAutoStart.toJson().dump(), R"({"enabled":false,"autoStart":true})");
    EXPECT_EQ(Ravik::fromJson(Json::object()), Ravik());
    // A null counts like a missing key, whereas the two lines below show that a value of another
    // type is refused.
    EXPECT_EQ(Ravik::fromJson(Json::parse(R"({"enabled":null})")), Ravik());
    // Neither the string yes nor the number 1 is converted to a boolean; both raise the settings
    // error, so a damaged section is noticed and not read as false.
    EXPECT_THROW(Ravik::fromJson(Json::parse(R"({"autoStart":"yes"})")), json_readers::SettingsTypeError);
    EXPECT_THROW(Ravik::fromJson(Json::parse(R"({"enabled":1})")), json_readers::SettingsTypeError);
}

// Follows one tool from the server's message to the dialog's values and on to the updates, first
// untouched and then edited. One offset starts with a value and one without, and the edit swaps
// the two.
TEST(ToolOffsets, TheDialogSendsTheOffsetsThatHaveAValueEachWithItsOwn) {
    dncsdk::pb::MachineTool tool;
    auto *wear = tool.add_offsets();
    wear->mutable_id()->set_uuid("wear");
    wear->set_name("Wear");
    wear->mutable_value()->set_value(0.125);
    // Adding a second offset leaves the pointer wear usable, because a repeated message field
    // allocates its elements separately. Both pointers are read again near the end.
    auto *geometry = tool.add_offsets();
    geometry->mutable_id()->set_uuid("geometry");
    geometry->set_name("Geometry");

    // One pair for each offset, in the tool's order, with an empty optional where the machine sent
    // no value. An offset without a value is thus kept in the list and left out only when the
    // updates are made.
    auto values = initialToolOffsetValues(tool);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].second, 0.125);
    EXPECT_EQ(values[1].second, std::nullopt);
    // Two entries go in and one update comes out: geometry has no value and is skipped, so an
    // unset offset is not written as 0.
    auto untouched = toolOffsetWrites(values);
    ASSERT_EQ(untouched.size(), 1u);
    EXPECT_EQ(untouched[0].id().uuid(), "wear");
    ASSERT_TRUE(untouched[0].has_valuetowrite());
    EXPECT_EQ(untouched[0].valuetowrite().value(), 0.125);

    // Wear is emptied and geometry filled. The single update must now carry geometry's id with
    // -2.0; pairing values with ids by their position among the updates would give it wear's id.
    values[0].second.reset();
    values[1].second = -2.0;
    auto edited = toolOffsetWrites(values);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].id().uuid(), "geometry");
    EXPECT_EQ(edited[0].valuetowrite().value(), -2.0);

    // The badges read the tool's message, which the edit of values above did not touch, so wear
    // still shows 0.125 and geometry a dash.
    EXPECT_EQ(offsetBadgeText(*wear), "Wear: 0.125");
    EXPECT_EQ(offsetBadgeText(*geometry), "Geometry: -");
    // A whole number keeps one decimal, so 2 reads 2.0; small values stay in plain notation, so
    // -0.0001 does not turn into an exponent.
    EXPECT_EQ(offsetValueText(2), "2.0");
    EXPECT_EQ(offsetValueText(0.1), "0.1");
    EXPECT_EQ(offsetValueText(-0.0001), "-0.0001");
}

// A value the machine sent that is no finite number is shown as invalid and
// never written back by a dialog saved untouched.
TEST(ToolOffsets, ANonFiniteValueIsShownInvalidAndNeverSentBack) {
    struct Case {
        const char *name;
        double value;
    };
    // The three doubles that are not finite. Not-a-number compares unequal even to itself, so a
    // check by comparison with a fixed value would miss it.
    const std::vector<Case> cases = {
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"minus infinity", -std::numeric_limits<double>::infinity()},
    };
    for (const auto &c : cases) {
        dncsdk::pb::MachineTool tool;
        auto *wear = tool.add_offsets();
        wear->mutable_id()->set_uuid("wear");
        wear->set_name("Wear");
        wear->mutable_value()->set_value(c.value);
        auto *geometry = tool.add_offsets();
        geometry->mutable_id()->set_uuid("geometry");
        geometry->set_name("Geometry");
        // A finite neighbour: it proves that the bad value is dropped by itself and does not hold
        // back the tool's other offsets.
        geometry->mutable_value()->set_value(1.5);
        EXPECT_EQ(offsetBadgeText(*wear), "Wear: invalid") << c.name;
        // The same two steps as a dialog saved untouched: read the initial values, then make the
        // updates from them.
        const auto updates = toolOffsetWrites(initialToolOffsetValues(tool));
        ASSERT_EQ(updates.size(), 1u) << c.name;
        EXPECT_EQ(updates[0].id().uuid(), "geometry") << c.name;
        EXPECT_EQ(updates[0].valuetowrite().value(), 1.5) << c.name;
    }
}

namespace {

// The server's tools per machine, and what was written to which tool.
struct FakeMachineTools final : dncsdk::SdkMachineToolService {
    // Keyed by the machine's uuid. Tests change it between calls to play a server whose tools have
    // changed.
    std::map<std::string, std::vector<dncsdk::pb::MachineTool>> server;
    std::vector<std::string> finds;
    std::vector<std::string> updated;  // tool uuids
    // The fake answers from memory, so it needs no channel and both connection calls do nothing.
    void connect(const std::shared_ptr<grpc::Channel> &) override {}
    void disconnect() override {}
    std::exception_ptr findFailure;  // raised by Find when set
    QCoro::Task<std::vector<dncsdk::pb::MachineTool>> find(dncsdk::pb::MachineId id) override {
        // Logged before the failure is raised, so a refused attempt counts as a call too and a
        // test can wait for it.
        finds.push_back(id.uuid());
        if (findFailure) std::rethrow_exception(findFailure);
        // Looking up an unknown machine adds an empty list and returns it, which plays a machine
        // without tools.
        auto tools = server[id.uuid()];
        co_return tools;
    }
    QCoro::Task<void> refresh(dncsdk::pb::MachineToolId) override { co_return; }
    std::exception_ptr updateFailure;  // raised by Update when set
    // Records only the tool's id and leaves server as it was. New values seen after a write
    // therefore cannot have come from this fake.
    QCoro::Task<void> update(dncsdk::pb::MachineToolId id, std::vector<dncsdk::pb::UpdateOffset>) override {
        updated.push_back(id.uuid());
        if (updateFailure) std::rethrow_exception(updateFailure);
        co_return;
    }
};

// One tool with a single Wear offset of 0.5. The offset's id is derived from the tool's, m1-t1
// giving m1-t1-wear, so offsets of different tools stay distinct.
dncsdk::pb::MachineTool machineTool(const std::string &uuid, int toolId) {
    dncsdk::pb::MachineTool t;
    t.mutable_id()->set_uuid(uuid);
    t.set_toolid(toolId);
    auto *o = t.add_offsets();
    o->mutable_id()->set_uuid(uuid + "-wear");
    o->set_name("Wear");
    o->mutable_value()->set_value(0.5);
    return t;
}

dncsdk::pb::Machine machineNamed(const std::string &uuid, const std::string &name) {
    dncsdk::pb::Machine m;
    m.mutable_id()->set_uuid(uuid);
    m.set_name(name);
    return m;
}

}  // namespace

// Two machines' tool tabs: each shows and writes its own machine's tools,
// whichever loaded last.
TEST(ToolManagement, EachTabShowsAndWritesOnlyItsOwnMachinesTools) {
    // Declared before sdk and service, so it is destroyed after them; sdk.services holds only a
    // plain pointer to it.
    FakeMachineTools fake;
    fake.server["m3"] = {machineTool("m3-t1", 1), machineTool("m3-t2", 2)};
    fake.server["m1"] = {machineTool("m1-t1", 1), machineTool("m1-t2", 2), machineTool("m1-t3", 3)};
    dncsdk::DncSdkService sdk;
    sdk.services.insert(sdk.services.begin(), &fake);
    MachineToolService service(&sdk);
    ToolModel::Hooks hooks;
    // Plays a dialog saved without any change: the tool's own values come back as updates, which
    // is enough to trigger a write.
    hooks.editOffsets = [](dncsdk::pb::MachineTool tool) -> QCoro::Task<std::optional<std::vector<dncsdk::pb::UpdateOffset>>> {
        std::optional<std::vector<dncsdk::pb::UpdateOffset>> answer = toolOffsetWrites(initialToolOffsetValues(tool));
        co_return answer;
    };
    // Both models share one service, so a service that kept a single list would show the last
    // loaded machine's tools in both tabs.
    ToolModel mill03(machineNamed("m3", "Mill-03"), service, hooks);
    ToolModel mill01(machineNamed("m1", "Mill-01"), service, hooks);
    run(mill03.init());
    run(mill01.init());
    // Reads the service's list anew on each call and reduces it to uuids, so the same helper works
    // before and after a refresh.
    auto uuids = [&](const std::string &machine) {
        std::vector<std::string> out;
        dncsdk::pb::MachineId id;
        id.set_uuid(machine);
        for (const auto &t : service.tools(id)) out.push_back(t.id().uuid());
        return out;
    };
    EXPECT_EQ(uuids("m3"), (std::vector<std::string>{"m3-t1", "m3-t2"})) << "Mill-03's tab after Mill-01's loaded";
    EXPECT_EQ(uuids("m1"), (std::vector<std::string>{"m1-t1", "m1-t2", "m1-t3"}));

    // Editing T2 in Mill-03's tab writes Mill-03's T2.
    run(mill03.editTool(service.tools(mill03.machine().id()).at(1)));
    EXPECT_EQ(fake.updated, std::vector<std::string>{"m3-t2"});

    // A second open of a loaded machine asks nothing; a refresh asks again.
    run(mill03.init());
    EXPECT_EQ(fake.finds, (std::vector<std::string>{"m3", "m1"}));
    // Removes m3-t2 on the server's side only; the service keeps its old list until refresh() asks
    // again.
    fake.server["m3"].pop_back();
    run(mill03.refresh());
    EXPECT_EQ(uuids("m3"), std::vector<std::string>{"m3-t1"});
    EXPECT_EQ(uuids("m1").size(), 3u) << "another machine's refresh leaves this list alone";
    // Takes the plain pointer out again before sdk and the fake are destroyed.
    sdk.services.erase(sdk.services.begin());
}

// A tool list the server refused reads as that, with the server's words,
// not as a machine without tools.
TEST(ToolManagement, ARefusedToolListSaysWhyAndAnEmptyOneSaysThereIsNone) {
    // failure is what the server answers with, bar the object name of the message bar to look for,
    // and words a text that has to appear in it.
    struct Case {
        const char *name;
        std::exception_ptr failure;
        const char *bar;
        const char *words;
    };
    const Case cases[] = {
        {"refused", std::make_exception_ptr(std::runtime_error("PERMISSION_DENIED: tools are locked")), "toolListError",
         "PERMISSION_DENIED: tools are locked"},
        {"empty", nullptr, "noTools", "No tool has been configured."},
    };
    for (const Case &c : cases) {
        FakeMachineTools fake;
        fake.findFailure = c.failure;
        dncsdk::DncSdkService sdk;
        sdk.services.insert(sdk.services.begin(), &fake);
        // Tool is given no service of its own, so the one over the fake is registered in the
        // locator before the view is built.
        locator().registerSingleton<MachineToolService>(std::make_unique<MachineToolService>(&sdk));
        {
            // The inner block destroys the view before the service is taken away from the locator
            // below.
            Tool view(machineNamed(std::string("m-") + c.name, "Mill-01"));
            // Both conditions are needed: the model may not be busy yet when the view has just
            // been built, so the wait also asks that the server was called.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.finds.empty() && !view.model().busy(); })) << c.name;
            // The bar of the first build, before the list came, goes later.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const auto *bar = view.findChild<veltraui::InfoBar *>(QString::fromLatin1(c.bar));
            ASSERT_NE(bar, nullptr) << c.name;
            QStringList texts;
            // The words may sit in any label of the bar, so the texts are joined and searched
            // together.
            for (const auto *label : bar->findChildren<QLabel *>()) texts << label->text();
            EXPECT_TRUE(texts.join(u'\n').contains(QString::fromLatin1(c.words))) << c.name << ": " << texts.join(u'|').toStdString();
            // A refused list must not also claim that there are no tools; this bar belongs to the
            // empty case alone.
            EXPECT_EQ(view.findChild<veltraui::InfoBar *>(QStringLiteral("noTools")) != nullptr, c.failure == nullptr) << c.name;
        }
        sdk.services.erase(sdk.services.begin());
        // Puts a lazily built service back, so that later tests do not reach one whose sdk and
        // fake lived in this loop.
        locator().registerLazySingleton<MachineToolService>([] { return std::make_unique<MachineToolService>(); });
    }
}

// After a write the server accepted, the tool's badges read the written
// values without a refresh of the list; a refused write changes none.
TEST(ToolManagement, BadgesShowTheWrittenValuesOnceTheServerAcceptedThem) {
    FakeMachineTools fake;
    // Starts with Wear at 0.5, and the Length added below gets no value, so one edit can show both
    // an emptied and a newly filled offset.
    auto tool = machineTool("m1-t1", 1);
    auto *length = tool.add_offsets();
    length->mutable_id()->set_uuid("m1-t1-length");
    length->set_name("Length");
    fake.server["m1"] = {tool, machineTool("m1-t2", 2)};
    dncsdk::DncSdkService sdk;
    sdk.services.insert(sdk.services.begin(), &fake);
    MachineToolService service(&sdk);
    int notified = 0;
    // Counts the changes announced to views, so the test can tell an accepted write from a refused
    // one.
    service.addListener([&] { ++notified; });
    // Wear emptied, Length typed as 125.5.
    std::map<std::string, std::optional<double>> typed = {{"m1-t1-wear", std::nullopt}, {"m1-t1-length", 125.5}};
    ToolModel::Hooks hooks;
    // Returns an update for each offset, including the emptied one, whose update carries an id but
    // no value to write. That differs from toolOffsetWrites, which leaves such offsets out.
    hooks.editOffsets = [&](dncsdk::pb::MachineTool t) -> QCoro::Task<std::optional<std::vector<dncsdk::pb::UpdateOffset>>> {
        std::vector<dncsdk::pb::UpdateOffset> out;
        for (const auto &o : t.offsets()) {
            dncsdk::pb::UpdateOffset u;
            *u.mutable_id() = o.id();
            // Only the first tool may be edited with this hook: typed knows its two offsets, and
            // at() throws for another id.
            if (const auto v = typed.at(o.id().uuid())) u.mutable_valuetowrite()->set_value(*v);
            out.push_back(u);
        }
        std::optional<std::vector<dncsdk::pb::UpdateOffset>> answer = out;
        co_return answer;
    };
    ToolModel model(machineNamed("m1", "Mill-01"), service, hooks);
    run(model.init());
    auto badges = [&](std::size_t index) {
        std::vector<std::string> out;
        for (const auto &o : service.tools(model.machine().id()).at(index).offsets()) out.push_back(offsetBadgeText(o).toStdString());
        return out;
    };
    ASSERT_EQ(badges(0), (std::vector<std::string>{"Wear: 0.5", "Length: -"}));

    // The refusal is tried first, while the badges still have their loaded values, so any early
    // change would show.
    fake.updateFailure = std::make_exception_ptr(std::runtime_error("UNAVAILABLE: Socket closed"));
    // Taken after the first load, which may have notified as well, so the counts below concern
    // only the writes.
    const int before = notified;
    EXPECT_THROW(run(model.editTool(service.tools(model.machine().id()).at(0))), std::runtime_error);
    EXPECT_EQ(badges(0), (std::vector<std::string>{"Wear: 0.5", "Length: -"})) << "a refused write shows nothing new";
    EXPECT_EQ(notified, before);

    fake.updateFailure = nullptr;
    // The same edit again, now accepted. Wear goes from 0.5 to a dash and Length from a dash to
    // 125.5.
    run(model.editTool(service.tools(model.machine().id()).at(0)));
    EXPECT_EQ(badges(0), (std::vector<std::string>{"Wear: -", "Length: 125.5"}));
    EXPECT_EQ(notified, before + 1) << "the view rebuilds once";
    EXPECT_EQ(badges(1), std::vector<std::string>{"Wear: 0.5"}) << "the other tool keeps its values";
    // The one read dates from init(); as the fake does not store writes, a second read would have
    // brought back 0.5 and an empty Length.
    EXPECT_EQ(fake.finds, std::vector<std::string>{"m1"}) << "without reading the list again";
    sdk.services.erase(sdk.services.begin());
}

// What a machinist types into an offset box, under the program's number
// format and another: "." and the locale's decimal separator both read as
// the decimal point; anything else keeps the box's text, shows the error
// and lets nothing be saved.
TEST(ToolOffsets, TypedOffsetsReadWithEitherDecimalPointOrShowAnError) {
    struct Case {
        const char *locale;
        QString typed;
        bool readable;
        std::optional<double> sent;
    };
    // Asked from Qt and not written out, so the case follows the character in the locale data that
    // Qt uses.
    const QString frPoint = QLocale(QStringLiteral("fr_CH")).decimalPoint();
    // The same text can change its meaning with the locale: 125,5 is 125.5 in de_DE, but in en_US
    // the comma separates thousands and the text has to be refused, not read as 1255.
    const std::vector<Case> cases = {
        {"fr_CH", QStringLiteral("125.5"), true, 125.5},
        {"fr_CH", QStringLiteral("125") + frPoint + QStringLiteral("5"), true, 125.5},
        {"fr_CH", QStringLiteral("-0.25"), true, -0.25},
        {"fr_CH", QStringLiteral("7"), true, 7.0},
        {"de_DE", QStringLiteral("125.5"), true, 125.5},
        {"de_DE", QStringLiteral("125,5"), true, 125.5},
        {"en_US", QStringLiteral("125.5"), true, 125.5},
        {"en_US", QStringLiteral("125,5"), false, std::nullopt},
        {"fr_CH", QStringLiteral("12a"), false, std::nullopt},
        {"fr_CH", QStringLiteral("1.2.3"), false, std::nullopt},
        {"fr_CH", QStringLiteral("."), false, std::nullopt},
    };
    // A QLocale built without arguments takes the current default, which is put back after the
    // loop so that other tests do not inherit a case's locale.
    const QLocale before;
    for (const auto &c : cases) {
        // Set before the dialog is built, because widgets take the default locale when they are
        // created.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        dncsdk::pb::MachineTool tool;
        auto *wear = tool.add_offsets();
        wear->mutable_id()->set_uuid("wear");
        wear->set_name("Wear");
        wear->mutable_value()->set_value(1.0);
        ToolOffsetDialog dialog(tool);
        std::optional<std::vector<dncsdk::pb::UpdateOffset>> saved;
        // The second callback receives the dialog's answer; as long as it has not run, saved stays
        // empty. The unique_ptr owns the card and with it the widgets looked up below.
        std::unique_ptr<QWidget> card(dialog.build([] {}, [&](std::optional<std::vector<dncsdk::pb::UpdateOffset>> a) { saved = a; }));
        // Looked up by object name. The tool has a single offset, so there is only one box to
        // find.
        auto *box = card->findChild<veltraui::DecimalSpinBox *>(QStringLiteral("offsetValue"));
        auto *save = card->findChild<QPushButton *>(QStringLiteral("saveOffsets"));
        auto *problem = card->findChild<QLabel *>(QStringLiteral("offsetProblem"));
        ASSERT_TRUE(box && save && problem) << c.locale;
        auto *edit = box->findChild<QLineEdit *>();
        // Clears the initial 1.0 first. The text is then typed key by key, so the box also meets
        // the unfinished states on the way, such as a lone minus sign.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text(), c.typed) << c.locale << " " << c.typed.toStdString() << ": no character is dropped";
        EXPECT_EQ(save->isEnabled(), c.readable) << c.locale << " " << c.typed.toStdString();
        // The card is never shown, so isVisible() would be false in each case; isVisibleTo() asks
        // whether the label would show if the card did.
        EXPECT_EQ(problem->isVisibleTo(card.get()), !c.readable) << c.locale << " " << c.typed.toStdString();
        // Clicked in the unreadable cases too: a disabled button ignores click(), so saved has to
        // stay empty.
        save->click();
        if (!c.readable) {
            EXPECT_FALSE(saved) << c.locale << " " << c.typed.toStdString() << ": nothing is sent";
            continue;
        }
        // Stops here if there is no answer or not exactly one update, since the lines below
        // dereference it.
        ASSERT_TRUE(saved && saved->size() == 1u) << c.locale << " " << c.typed.toStdString();
        ASSERT_TRUE((*saved)[0].has_valuetowrite()) << c.locale << " " << c.typed.toStdString();
        EXPECT_DOUBLE_EQ((*saved)[0].valuetowrite().value(), *c.sent) << c.locale << " " << c.typed.toStdString();
    }
    QLocale::setDefault(before);
}
