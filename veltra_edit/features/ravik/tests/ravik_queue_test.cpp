// The program's machine queue over in-memory queues: which server call and
// which read-only tab each download makes, the save of a received program,
// and which bus events reach the lists.
#include "veltra_edit/features/ravik/right_panel/machine_queue.h"

#include "dncsdk/tests/sdk_test_support.h"
#include "shared_dnc/machines/machine_services.h"
#include "shared_dnc/tests/fake_queues.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace veltra_edit::ravik_panel;
using dncsdk::sdktest::run;
namespace pb = ::veltradnc::connect;
namespace fake = shared_dnc::fake;

namespace {

pb::MachineId machineId(const std::string &uuid) {
    pb::MachineId id;
    id.set_uuid(uuid);
    return id;
}

struct Opened {
    QString id, title;
    QByteArray bytes;
    bool hex;
};

struct Fixture {
    fake::CallLog log;
    fake::Input input{log};
    fake::Output output{log};
    fake::Receiving receiving{log};
    fake::Files files{log};
    std::vector<Opened> opened;
    std::vector<QString> shown;  // progress titles, toasts and error dialogs in order
    int progressClosed = 0;
    bool openFails = false;
    std::optional<QString> pickedPath;
    std::vector<QString> proposed;
    std::shared_ptr<shared_dnc::MachineService> machine =
        std::make_shared<shared_dnc::MachineService>(machineId("m1"), shared_dnc::MachineSource{});
    MachineQueueRavik queue{machine, shared_dnc::QueueCalls{&input, &output, &receiving, &files}, nullptr, hooks()};

    MachineQueueRavik::Hooks hooks() {
        MachineQueueRavik::Hooks h;
        h.openContent = [this](QString id, QString title, QByteArray bytes, bool hex) -> QCoro::Task<void> {
            if (openFails) throw std::runtime_error("no tab");
            opened.push_back({id, title, bytes, hex});
            co_return;
        };
        h.savePicker = [this](QString name) -> QCoro::Task<std::optional<QString>> {
            proposed.push_back(name);
            auto path = pickedPath;
            co_return path;
        };
        h.successToast = [this](QString title, QString description) { shown.push_back("toast " + title + " " + description); };
        h.errorDialog = [this](std::exception_ptr) -> QCoro::Task<void> {
            shown.push_back(QStringLiteral("error dialog"));
            co_return;
        };
        h.progress = [this](QString title) -> std::function<QCoro::Task<void>()> {
            shown.push_back("progress " + title);
            return [this]() -> QCoro::Task<void> {
                ++progressClosed;
                co_return;
            };
        };
        return h;
    }
};

template <class E>
E named(const std::string &uuid, const std::string &name) {
    E e = fake::element<E>(uuid);
    e.set_name(name);
    return e;
}

}  // namespace

TEST(RavikQueueHost, EachDownloadCallsItsServiceAndOpensAReadOnlyTabOfItsId) {
    pb::InputChild inChild;
    inChild.mutable_id()->set_uuid("ic");
    inChild.set_header("O1(IN)");
    pb::OutputChild outChild;
    outChild.mutable_id()->set_uuid("oc");
    outChild.set_header("O2(OUT)");
    struct Case {
        const char *name;
        std::function<QCoro::Task<void>(MachineQueueRavik &)> download;
        std::string call;
        QString id, title;
        bool hex;
    };
    const std::vector<Case> cases = {
        {"process input",
         [](MachineQueueRavik &q) { return q.downloadProcessInput(named<pb::InputElement>("e1", "O1000"), false); },
         "in.downloadProcess e1", "tab-ravik-process-input-e1", "O1000", false},
        {"process output",
         [](MachineQueueRavik &q) { return q.downloadProcessOutput(named<pb::OutputElement>("e2", "send.nc"), true); },
         "out.downloadProcess e2", "tab-ravik-process-output-e2", "send.nc", true},
        {"machine input", [inChild](MachineQueueRavik &q) { return q.downloadMachineInput(inChild, false); },
         "in.downloadMachine ic", "tab-ravik-machine-input-ic", "O1(IN)", false},
        {"machine output", [outChild](MachineQueueRavik &q) { return q.downloadMachineOutput(outChild, true); },
         "out.downloadMachine oc", "tab-ravik-machine-output-oc", "O2(OUT)", true},
    };
    for (const auto &c : cases) {
        Fixture f;
        f.input.processFile = "%\nO1000\nM30\n%\n";
        run(c.download(f.queue));
        ASSERT_EQ(f.log.calls, std::vector<std::string>{c.call}) << c.name;
        ASSERT_EQ(f.opened.size(), 1u) << c.name;
        EXPECT_EQ(f.opened[0].id, c.id) << c.name;
        EXPECT_EQ(f.opened[0].title, c.title) << c.name;
        EXPECT_EQ(f.opened[0].hex, c.hex) << c.name;
        EXPECT_EQ(f.shown, std::vector<QString>{QStringLiteral("progress Opening file")}) << c.name;
        EXPECT_EQ(f.progressClosed, 1) << c.name;
    }
    Fixture f;
    f.input.processFile = "%\nO1000\nM30\n%\n";
    run(f.queue.downloadProcessInput(named<pb::InputElement>("e1", "O1000"), false));
    EXPECT_EQ(f.opened.at(0).bytes, QByteArray("%\nO1000\nM30\n%\n")) << "the tab holds the server's bytes";
}

TEST(RavikQueueHost, AFailedOpenStillClosesTheProgressAndReachesTheRow) {
    Fixture f;
    f.openFails = true;
    EXPECT_THROW(run(f.queue.downloadProcessInput(named<pb::InputElement>("e1", "O1000"), false)), std::runtime_error);
    EXPECT_EQ(f.progressClosed, 1);
    EXPECT_TRUE(f.opened.empty());
}

TEST(RavikQueueHost, SavingAReceivedProgramAsksForTheTargetAndWritesTheServerBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("O1234"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older and longer program that must not survive");
    }

    Fixture cancelled;
    run(cancelled.queue.requestSaveInput(named<pb::InputElement>("e1", ":1234")));
    EXPECT_EQ(cancelled.proposed, std::vector<QString>{QStringLiteral("O1234")}) << "an unloaded machine adds no extension";
    EXPECT_TRUE(cancelled.log.calls.empty()) << "a cancelled picker downloads nothing";
    EXPECT_TRUE(cancelled.shown.empty());

    Fixture saved;
    saved.input.processFile = "%\nO1234\nM30\n%\n";
    saved.pickedPath = target;
    run(saved.queue.requestSaveInput(named<pb::InputElement>("e1", ":1234")));
    EXPECT_EQ(saved.log.calls, std::vector<std::string>{"in.downloadProcess e1"});
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("%\nO1234\nM30\n%\n")) << "the old file is replaced, not overlaid";
    EXPECT_EQ(saved.shown, std::vector<QString>{"toast The file has been saved " + target});

    Fixture failed;
    failed.pickedPath = dir.filePath(QStringLiteral("missing/folder/O1234"));
    run(failed.queue.requestSaveInput(named<pb::InputElement>("e1", "O1234")));
    EXPECT_EQ(failed.shown, std::vector<QString>{QStringLiteral("error dialog")}) << "no success toast after a failed write";
}

TEST(RavikQueueEvents, OnlyQueueEventsOfItsOwnMachineReachTheLists) {
    using Event = pb::BusMessage;
    struct Case {
        const char *name;
        dncsdk::BusDataType type;
        dncsdk::BusEventType event;
        std::optional<std::string> id;
        std::string machine;
        std::vector<std::string> calls;
        int outputs;
    };
    const std::vector<Case> cases = {
        {"own output element created", Event::outputQueue, Event::created, "o1", "m1", {"out.read o1"}, 1},
        {"own output queue without id", Event::outputQueue, Event::updated, std::nullopt, "m1", {"out.list m1"}, 1},
        {"own input element created", Event::inputQueue, Event::created, "i1", "m1", {"in.read i1"}, 0},
        {"own receiving element created", Event::receivingQueue, Event::created, "r1", "m1", {"recv.read r1"}, 0},
        {"another machine's element", Event::outputQueue, Event::created, "o1", "m2", {}, 0},
        {"another machine's queue without id", Event::outputQueue, Event::updated, std::nullopt, "m2", {}, 0},
        {"a machine event", Event::machine, Event::created, "o1", "m1", {}, 0},
        {"a file extraction event", Event::fileExtraction, Event::created, "o1", "m1", {}, 0},
    };
    for (const auto &c : cases) {
        Fixture f;
        f.output.store.server = {fake::element<pb::OutputElement>("o1")};
        f.input.store.server = {fake::element<pb::InputElement>("i1")};
        f.receiving.store.server = {fake::element<pb::ReceivingElement>("r1")};
        std::optional<pb::QueueElementId> id;
        if (c.id) {
            id.emplace();
            id->set_uuid(*c.id);
        }
        // The in-memory calls answer at once, so the detached update is over
        // when _onData returns.
        f.queue._onData(c.type, c.event, id, machineId(c.machine));
        EXPECT_EQ(f.log.calls, c.calls) << c.name;
        EXPECT_EQ(static_cast<int>(f.queue.outputs().size()), c.outputs) << c.name;
    }
}

TEST(RavikQueueEvents, ADisposedQueueTakesNoMoreEvents) {
    Fixture f;
    f.output.store.server = {fake::element<pb::OutputElement>("o1")};
    f.queue.dispose();
    pb::QueueElementId id;
    id.set_uuid("o1");
    f.queue._onData(pb::BusMessage::outputQueue, pb::BusMessage::created, id, machineId("m1"));
    EXPECT_TRUE(f.log.calls.empty());
    EXPECT_TRUE(f.queue.outputs().empty());
}
