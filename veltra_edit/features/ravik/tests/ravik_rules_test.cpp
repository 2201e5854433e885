// The rules of the Ravik panel that need no server: what sending queues (and
// when it refuses), the names of saved programs, the error toasts, the
// settings section and the tool offset dialog's answer.
#include "veltra_edit/features/ravik/ravik.h"
#include "veltra_edit/features/ravik/right_panel/machine_queue.h"
#include "veltra_edit/features/ravik/right_panel/ravik_machine_vm.h"
#include "veltra_edit/ui/dialogs/tool_offset_dialog.h"
#include "veltra_edit/ui/tool_management/tool/tool_model.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "dncsdk/tests/sdk_test_support.h"

#include <gtest/gtest.h>

using namespace veltra_edit;
using namespace veltra_edit::ravik_panel;
using dncsdk::sdktest::run;

namespace {

// One editor tab as sending sees it; `switchTo` replaces the active tab
// while the confirmation is open.
struct FakeTabs {
    int tab = 1;  // 0: no editor tab
    int panes = 1;
    bool dirty = false;
    bool saveWorks = true;
    bool confirm = true;
    std::optional<QString> path = QStringLiteral("C:\\work\\p1.nc");
    std::optional<int> switchTo;
    int confirms = 0, saves = 0;
    std::vector<QString> toasts;
    std::vector<std::string> appended;

    SendHooks hooks() {
        SendHooks h;
        h.activeTab = [this]() -> const void * { return tab ? reinterpret_cast<const void *>(static_cast<intptr_t>(tab)) : nullptr; };
        h.paneCount = [this] { return panes; };
        h.needSave = [this] { return dirty; };
        h.save = [this]() -> QCoro::Task<bool> {
            ++saves;
            if (saveWorks) dirty = false;
            co_return saveWorks;
        };
        h.activePath = [this] { return path; };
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

TEST(RavikSend, QueuesOnlyASavedCurrentVersion) {
    const struct {
        const char *name;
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
        const bool queued = run(sendCurrentFile(tabs.hooks()));
        EXPECT_EQ(queued, c.queued);
        EXPECT_EQ(tabs.confirms, c.confirms);
        EXPECT_EQ(tabs.saves, c.saves);
        EXPECT_EQ(tabs.toasts, c.toasts);
        if (c.queued) {
            ASSERT_EQ(tabs.appended.size(), 1u);
            EXPECT_EQ(tabs.appended[0], c.path);
        } else {
            EXPECT_TRUE(tabs.appended.empty());
        }
    }
}

TEST(RavikQueueNames, ProposedSaveNameFollowsTheFirstFilterMask) {
    dncsdk::pb::Machine nc;
    nc.add_filtermasks()->set_extension(".nc");
    nc.add_filtermasks()->set_extension(".h");
    dncsdk::pb::Machine emptyMask;
    emptyMask.add_filtermasks();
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
    auto status = [](grpc::StatusCode code, const char *message) {
        return std::make_exception_ptr(dncsdk::StatusError(grpc::Status(code, message)));
    };
    const GrpcException failed(status(grpc::StatusCode::INTERNAL, "bus broken"));
    EXPECT_EQ(ravikErrorToastText(failed), QStringLiteral("INTERNAL: bus broken"));
    const GrpcException cancelled(std::make_exception_ptr(
        dncsdk::ConnectionLostException(status(grpc::StatusCode::CANCELLED, ""))));
    EXPECT_EQ(ravikErrorToastText(cancelled), std::nullopt) << "the client's own cancellation stays silent";
    const GrpcException cancelledCall(status(grpc::StatusCode::CANCELLED, ""));
    EXPECT_EQ(ravikErrorToastText(cancelledCall), std::nullopt) << "so does a call cancelled by a stopping server";
    const GrpcException lost(std::make_exception_ptr(
        dncsdk::ConnectionLostException(status(grpc::StatusCode::UNAVAILABLE, "gone"))));
    const auto text = ravikErrorToastText(lost);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->startsWith(QStringLiteral("Connection lost: "))) << text->toStdString();
}

TEST(RavikSettingsSection, ReadsMissingAsFalseRefusesOtherTypesAndWritesBothKeys) {
    using json_readers::Json;
    using veltra_edit::settings::Ravik;
    const auto onlyAutoStart = Ravik::fromJson(Json::parse(R"({"autoStart":true})"));
    EXPECT_FALSE(onlyAutoStart.enabled);
    EXPECT_TRUE(onlyAutoStart.autoStart);
    EXPECT_EQ(onlyAutoStart.toJson().dump(), R"({"enabled":false,"autoStart":true})");
    EXPECT_EQ(Ravik::fromJson(Json::object()), Ravik());
    EXPECT_EQ(Ravik::fromJson(Json::parse(R"({"enabled":null})")), Ravik());
    EXPECT_THROW(Ravik::fromJson(Json::parse(R"({"autoStart":"yes"})")), json_readers::SettingsTypeError);
    EXPECT_THROW(Ravik::fromJson(Json::parse(R"({"enabled":1})")), json_readers::SettingsTypeError);
}

TEST(ToolOffsets, TheDialogSendsEveryOffsetAndValuesOnlyWhereSet) {
    dncsdk::pb::MachineTool tool;
    auto *wear = tool.add_offsets();
    wear->mutable_id()->set_uuid("wear");
    wear->set_name("Wear");
    wear->mutable_value()->set_value(0.125);
    auto *geometry = tool.add_offsets();
    geometry->mutable_id()->set_uuid("geometry");
    geometry->set_name("Geometry");

    auto values = initialToolOffsetValues(tool);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].second, 0.125);
    EXPECT_EQ(values[1].second, std::nullopt);
    auto untouched = toolOffsetUpdates(values);
    ASSERT_EQ(untouched.size(), 2u);
    EXPECT_EQ(untouched[0].id().uuid(), "wear");
    EXPECT_TRUE(untouched[0].has_valuetowrite());
    EXPECT_EQ(untouched[0].valuetowrite().value(), 0.125);
    EXPECT_FALSE(untouched[1].has_valuetowrite());

    values[0].second.reset();
    values[1].second = -2.0;
    auto edited = toolOffsetUpdates(values);
    EXPECT_FALSE(edited[0].has_valuetowrite());
    EXPECT_EQ(edited[1].valuetowrite().value(), -2.0);

    EXPECT_EQ(offsetBadgeText(*wear), "Wear: 0.125");
    EXPECT_EQ(offsetBadgeText(*geometry), "Geometry: -");
    EXPECT_EQ(offsetValueText(2), "2.0");
    EXPECT_EQ(offsetValueText(0.1), "0.1");
    EXPECT_EQ(offsetValueText(-0.0001), "-0.0001");
}
