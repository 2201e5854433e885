/*
 * Runs a MachineQueue against fake input, output, receiving and file services and checks three
 * things: its local lists, the calls that reached the fakes, and the texts put to the user. A
 * Fixture joins these parts, with one log shared by all the fakes, so the order of calls can be
 * compared across them. A test fills a fake's server list, loads the queue, changes the server
 * behind its back and then sends an event or an action. Rights come from grant(), whose hooks
 * outlive the Fixture, so tests that use it end by setting empty hooks.
 */
#include "shared_dnc/queues/machine_queue.h"

#include "dncsdk/tests/sdk_test_support.h"
#include "shared_dnc/machines/machine_services.h"
#include "shared_dnc/src/permissions/permissions.h"
#include "shared_dnc/tests/fake_queues.h"
#include "shared_dnc/tests/quiet_queue.h"

#include <gtest/gtest.h>

#include <sstream>

namespace shared_dnc {
namespace {

using dncsdk::sdktest::run;
using Event = pb::BusMessage;
namespace pbfile = ::veltradnc::connect::file;

// The uuid the queue under test is bound to. It also appears in the expected text of the clear and
// append calls.
const std::string machineUuid = "0123456789abcdef0123456789abcdef0123";

pb::MachineId machineId(const std::string &uuid = machineUuid)
{
    pb::MachineId id;
    id.set_uuid(uuid);
    return id;
}

// The host's part is not under test here.
using TestQueue = fake::QuietQueue;

// What the hooks showed, in order, and the one answer that both confirm hooks give back.
struct Asked {
    QStringList texts;
    bool answer = true;
};

// The order of the members matters. The log comes before the fakes that refer to it, and the fakes
// come before the queue that holds their addresses, so the queue is built last of these and
// destroyed first.
struct Fixture {
    fake::CallLog log;
    fake::Input input{log};
    fake::Output output{log};
    fake::Receiving receiving{log};
    fake::Files files{log};
    Asked asked;
    // The same answer is given whether or not removal was allowed, so a test can tell that the
    // queue itself holds back a removal without the right.
    std::optional<InputQueueReplaceResponse> replaceAnswer = InputQueueReplaceResponse{true};
    // Keeps the flag from the latest call of replaceDialog for the test to read.
    bool replaceRemovalAllowed = false;
    std::shared_ptr<MachineService> machine = std::make_shared<MachineService>(machineId(), MachineSource{});
    TestQueue queue{machine, QueueCalls{&input, &output, &receiving, &files}, hooks()};
    int notified = 0;

    Fixture() { queue.addListener([this] { ++notified; }); }

    // Called while the queue member is being initialised. The lambdas capture this and touch the
    // other members only when they are called, so the fixture must stay at its address as long as
    // the queue lives.
    QueueHooks hooks()
    {
        QueueHooks h;
        // The button's label is recorded with the question, so "Vider" ends up as "... [Vider]"
        // and a test checks both in one string.
        h.confirmDelete = [this](QString text, QString button) -> QCoro::Task<bool> {
            asked.texts << text + " [" + button + "]";
            co_return asked.answer;
        };
        h.confirm = [this](QString text) -> QCoro::Task<bool> {
            asked.texts << text;
            co_return asked.answer;
        };
        h.info = [this](QString title, QString text) -> QCoro::Task<void> {
            asked.texts << title + ": " + text;
            co_return;
        };
        // The "warn " prefix keeps warnings apart from questions, which are recorded in the same
        // list.
        h.warn = [this](QString text) { asked.texts << "warn " + text; };
        h.replaceDialog = [this](QString source, QString, bool removalAllowed) -> QCoro::Task<std::optional<InputQueueReplaceResponse>> {
            asked.texts << "replace " + source;
            replaceRemovalAllowed = removalAllowed;
            auto answer = replaceAnswer;
            co_return answer;
        };
        return h;
    }
};

// Makes the logged user one with exactly these computed permissions. The hooks stay in force after
// the call, which is why the lambda holds its own copy of the rights and builds the user anew each
// time it is asked.
void grant(std::vector<std::pair<std::string, bool>> rights)
{
    PermissionHooks hooks;
    hooks.loggedUser = [rights] {
        pb::User user;
        for (const auto &[id, granted] : rights) {
            auto *state = user.add_computedpermissions();
            state->set_id(id);
            state->set_grant(granted);
        }
        return std::optional<pb::User>(user);
    };
    // Does nothing, so messages sent through this hook leave no trace in the recorded texts.
    hooks.warnLater = [](const QString &, const QString &) {};
    setPermissionHooks(hooks);
}

// The ids of a list, "a b c".
template <class E>
std::string ids(const std::vector<E> &list)
{
    std::string out;
    for (const auto &e : list)
        out += (out.empty() ? "" : " ") + e.id().uuid();
    return out;
}

enum class Kind { input, output, receiving };

// Puts the same elements into one queue's local list (through a reload) and
// its server list, then applies one event to it.
struct EventCase {
    const char *name;
    Event::EventType event;
    // Without an id the event names no element, and the queue is expected to read the whole list
    // again.
    std::optional<std::string> id;
    std::string serverAfter;  // the server's list when the event arrives: "a b:9 c" (":9" = state 9)
    std::string expected;     // the local list after it, with the same notation for changed states
    // Empty means "same as expected", so an empty receiving list can be asked for only when
    // expected is empty as well.
    std::string expectedReceiving;  // for the receiving queue when it differs (it has no ranks)
};

// Turns the notation into elements whose rank is their position. "a b:9 c" gives a with rank 0, b
// with state 9 and rank 1, and c with rank 2. Without a colon the state is ready. A colon must be
// followed by a number, or std::stoi throws.
template <class E>
std::vector<E> parse(const std::string &rows)
{
    std::vector<E> out;
    std::istringstream in(rows);
    std::string word;
    long long rank = 0;
    while (in >> word) {
        const auto colon = word.find(':');
        const std::string uuid = word.substr(0, colon);
        const auto state = colon == std::string::npos ? pb::QueueStateReady : static_cast<pb::State>(std::stoi(word.substr(colon + 1)));
        out.push_back(fake::element<E>(uuid, state, rank++));
    }
    return out;
}

// The way back from parse, without the ranks: only a state other than ready is written, so a test
// sees order and state but not the rank values.
template <class E>
std::string describe(const std::vector<E> &list)
{
    std::string out;
    for (const auto &e : list) {
        out += (out.empty() ? "" : " ") + e.id().uuid();
        if (e.state() != pb::QueueStateReady)
            out += ":" + std::to_string(e.state());
    }
    return out;
}

// The steps must keep this order: load "a b c", then change the server without telling the queue,
// then send the event. Whatever differs afterwards in the local list was brought in by the event.
// The list is passed as a pointer to a member function, so one body serves all three queues.
template <class E, class Store>
std::string applyCase(Fixture &f, Store &store, const EventCase &c, Event::DataType type, const std::vector<E> &(MachineQueue::*list)() const)
{
    store.server = parse<E>("a b c");
    run(f.queue.load());
    store.server = parse<E>(c.serverAfter);
    // "b" moves to the front when the case reorders it.
    for (auto &e : store.server)
        if constexpr (requires { e.set_rank(0); })
            if (c.event == Event::reordered && e.id().uuid() == "b")
                e.set_rank(0);
    // Drops what the load notified and logged, so that the counts checked later belong to the
    // event alone.
    f.notified = 0;
    f.log.calls.clear();
    std::optional<pb::QueueElementId> id;
    if (c.id) {
        id.emplace();
        id->set_uuid(*c.id);
    }
    run(f.queue.onQueueEvent(type, c.event, id, machineId()));
    // One notification is expected in every case, even where the list stays as it was, as with
    // "updated absent".
    EXPECT_EQ(f.notified, 1) << c.name;
    return describe((f.queue.*list)());
}

TEST(MachineQueueEvents, EachEventKindOnEachQueue)
{
    // The states 7, 8 and 9 exist only on the server after the load, so a suffix in the expected
    // list shows that the server's element was taken. "created present" and "other kind" expect
    // plain b, so the local one must stay. In the reorder case b gets rank 0, which a already has,
    // and must still come out ahead: "b a c".
    const std::vector<EventCase> cases = {
        {"created new", Event::created, "d", "a b c d", "a b c d", ""},
        {"created present", Event::created, "b", "a b:9 c", "a b c", ""},
        {"updated present", Event::updated, "b", "a b:7 c", "a b:7 c", ""},
        {"updated absent", Event::updated, "x", "a b c x", "a b c", ""},
        {"deleted", Event::deleted, "b", "a c", "a c", ""},
        {"reordered to rank 0", Event::reordered, "b", "a b c", "b a c", "a b c"},
        {"reordered absent", Event::reordered, "x", "a b c x", "a b c", ""},
        {"other kind", Event::other, "b", "a b:9 c", "a b c", ""},
        {"no id reloads", Event::updated, std::nullopt, "c d:8", "c d:8", ""},
        {"no id, even deleted, reloads", Event::deleted, std::nullopt, "", "", ""},
    };
    for (const auto &c : cases) {
        Fixture f;
        EXPECT_EQ(applyCase<pb::InputElement>(f, f.input.store, c, Event::inputQueue, &MachineQueue::inputs), c.expected) << "input: " << c.name;
        EXPECT_EQ(applyCase<pb::OutputElement>(f, f.output.store, c, Event::outputQueue, &MachineQueue::outputs), c.expected) << "output: " << c.name;
        const std::string receiving = c.expectedReceiving.empty() ? c.expected : c.expectedReceiving;
        // The receiving queue must come last: applyCase clears the log before each event, so the
        // counts below see only the calls made by this queue's event.
        EXPECT_EQ(applyCase<pb::ReceivingElement>(f, f.receiving.store, c, Event::receivingQueue, &MachineQueue::receivings), receiving)
            << "receiving: " << c.name;
        // Deletion needs no read, and an event touches only its own queue.
        if (c.event == Event::deleted && c.id) {
            EXPECT_EQ(f.log.count("recv.read"), 0) << c.name;
        }
        EXPECT_EQ(f.log.count("in."), 0) << c.name;
        EXPECT_EQ(f.log.count("out."), 0) << c.name;
    }
}

// Covers three situations in a row on one queue, each building on the list "a b" left by the one
// before: an event for another machine, a read that fails, and an event after dispose.
TEST(MachineQueueEvents, AnotherMachinesEventsAndLateEventsChangeNothing)
{
    Fixture f;
    f.output.store.server = parse<pb::OutputElement>("a b");
    run(f.queue.load());
    f.output.store.server = parse<pb::OutputElement>("z");
    // Without an id, another machine's event would otherwise replace the list.
    run(f.queue.onQueueEvent(Event::outputQueue, Event::updated, std::nullopt, machineId("ffffffff-ffff-ffff-ffff-ffffffffffff")));
    EXPECT_EQ(ids(f.queue.outputs()), "a b");
    EXPECT_EQ(f.notified, 0);
    // The single call is the one made by load, so the foreign event caused no read of the list.
    EXPECT_EQ(f.log.count("out.list"), 1);

    // A read that fails leaves the list as it was and tells nobody.
    f.output.store.failReads = true;
    pb::QueueElementId a;
    a.set_uuid("a");
    // The same failure ends differently by entry point: onQueueEvent keeps it to itself, while
    // updateOutput passes it on to its caller.
    EXPECT_NO_THROW(run(f.queue.onQueueEvent(Event::outputQueue, Event::updated, a, machineId())));
    EXPECT_THROW(run(f.queue.updateOutput(Event::updated, a)), std::runtime_error);
    EXPECT_EQ(ids(f.queue.outputs()), "a b");
    EXPECT_EQ(f.notified, 0);

    // The list held "a b" up to here. After dispose it must be empty, and the created event must
    // not add to it.
    f.queue.dispose();
    f.output.store.failReads = false;
    run(f.queue.onQueueEvent(Event::outputQueue, Event::created, a, machineId()));
    EXPECT_TRUE(f.queue.outputs().empty());
}

// Shows the order of loading: input, output, receiving. The second load stops at the output list,
// so the input list is filled again, while the receiving list loses the r of the first load and is
// never asked for, which leaves recv.list at 1.
TEST(MachineQueueLoad, AFailedListLeavesTheLaterQueuesEmpty)
{
    Fixture f;
    f.input.store.server = parse<pb::InputElement>("i");
    f.output.store.server = parse<pb::OutputElement>("o");
    f.receiving.store.server = parse<pb::ReceivingElement>("r");
    run(f.queue.load());
    EXPECT_EQ(ids(f.queue.receivings()), "r");
    f.output.store.failLists = true;
    EXPECT_THROW(run(f.queue.load()), std::runtime_error);
    EXPECT_EQ(ids(f.queue.inputs()), "i");
    EXPECT_TRUE(f.queue.outputs().empty());
    EXPECT_TRUE(f.queue.receivings().empty());
    EXPECT_EQ(f.log.count("recv.list"), 1);
}

// A transfer is first sent without override. Only when the target exists does the right decide
// what follows: with it the user is asked and a yes sends the call again with override, without it
// the user is merely told.
TEST(MachineQueueActions, TransfersAskBeforeOverridingOnlyWithTheRight)
{
    pb::QueueElementId a;
    a.set_uuid("a");
    pb::QueueChildId child;
    child.set_uuid("a-child-1");
    {
        Fixture f;
        run(f.queue.requestTransferOutput(a));
        EXPECT_EQ(f.log.calls, (std::vector<std::string>{"out.transfer a"}));
        EXPECT_TRUE(f.asked.texts.isEmpty());
    }
    {
        grant({{"root.manager.queue.output.transfer.override", true}});
        Fixture f;
        f.output.targetExists = true;
        run(f.queue.requestTransferOutput(a));
        run(f.queue.requestTransferChildOutput(child));
        EXPECT_EQ(f.log.calls, (std::vector<std::string>{"out.transfer a", "out.transfer a override", "out.transferChild a-child-1",
                                                         "out.transferChild a-child-1 override"}));
        ASSERT_EQ(f.asked.texts.size(), 2);
        EXPECT_TRUE(f.asked.texts[1].startsWith("Le sous-programme existe déjà sur la machine, souhaitez-vous"));
        // With the right but a refusal, the first attempt remains the only call.
        f.asked.answer = false;
        f.log.calls.clear();
        run(f.queue.requestTransferOutput(a));
        EXPECT_EQ(f.log.calls, (std::vector<std::string>{"out.transfer a"}));
    }
    {
        grant({{"root.manager.queue.output.transfer.override", false}});
        Fixture f;
        f.output.targetExists = true;
        run(f.queue.requestTransferOutput(a));
        EXPECT_EQ(f.log.calls, (std::vector<std::string>{"out.transfer a"}));
        // The text has the "title: text" form that the info hook records, and it is the only one,
        // so no question was asked.
        ASSERT_EQ(f.asked.texts.size(), 1);
        EXPECT_TRUE(f.asked.texts[0].startsWith("Le programme existe déjà: "));
    }
    setPermissionHooks({});
}

// The number in the question is the size of the loaded list: 3 for the output queue and 0 for the
// input queue, whose server list is empty. A refusal sends nothing, and each of the three clear
// calls asks once. In the texts "file d'envoi" is the output queue and "file de réception" the
// input queue.
TEST(MachineQueueActions, ClearingAsksWithTheLocalCount)
{
    Fixture f;
    f.output.store.server = parse<pb::OutputElement>("a b c");
    run(f.queue.load());
    f.asked.answer = false;
    run(f.queue.clearOutput());
    EXPECT_EQ(f.log.count("out.clear"), 0);
    f.asked.answer = true;
    run(f.queue.clearInput());
    run(f.queue.clearOutput());
    EXPECT_EQ(f.log.count("out.clear " + machineUuid), 1);
    EXPECT_EQ(f.log.count("in.clear " + machineUuid), 1);
    ASSERT_EQ(f.asked.texts.size(), 3);
    EXPECT_EQ(f.asked.texts[0], QStringLiteral("Voulez-vous vraiment vider la file d'envoi ?\n3 élements seront supprimé définitivement. [Vider]"));
    EXPECT_EQ(f.asked.texts[1], QStringLiteral("Voulez-vous vraiment vider la file de réception ?\n0 élements seront supprimé définitivement. [Vider]"));
}

// The source file is looked up before the dialog opens, and each of the first three cases ends
// with one warning and no call on the input queue. In the others the replacement comes first and
// the removal second, the latter only with the right.
TEST(MachineQueueActions, ReplaceChecksTheSourceAndNeverRemovesWithoutTheRight)
{
    const std::string source = "veltrafs://config/NC/O1000.nc";
    pb::InputElement element = fake::element<pb::InputElement>("e", pb::QueueStateSuccess);
    element.set_source(source);
    pbfile::FsEntity file;
    file.mutable_path()->set_path(source);
    file.mutable_file()->set_size(3);

    struct Case {
        const char *name;
        std::optional<pbfile::FsEntity> entity;
        bool extracted;
        bool mayRemove;
        std::string warning;
        std::vector<std::string> queueCalls;
    };
    pbfile::FsEntity folder = file;
    // Calling a mutable accessor marks a protobuf message field as present, so an empty directory
    // is enough here. The empty extraction set further down works the same way.
    folder.mutable_directory();
    const std::vector<Case> cases = {
        {"missing", std::nullopt, false, true, "warn Le fichier source original n'existe plus", {}},
        {"a folder", folder, false, true, "warn Le fichier source original ne semble plus être un fichier", {}},
        {"extracted", file, true, true, "warn Le fichier source est extrait, il n'est pas possible de le remplacer", {}},
        {"replaced and removed", file, false, true, "", {"in.replace e", "in.remove e"}},
        {"no right to remove", file, false, false, "", {"in.replace e"}},
    };
    for (const auto &c : cases) {
        grant({{"root.manager.queue.input.remove", c.mayRemove}});
        Fixture f;
        // In the "missing" case nothing is entered for the source, so the lookup has no file to
        // find.
        if (c.entity) {
            f.files.entries[source] = *c.entity;
            if (c.extracted)
                f.files.entries[source].mutable_file()->mutable_extraction();
        }
        run(f.queue.requestReplaceInput(element));
        // The file fake shares the log, so only the calls that start with "in." are compared.
        std::vector<std::string> queueCalls;
        for (const auto &call : f.log.calls)
            if (call.rfind("in.", 0) == 0)
                queueCalls.push_back(call);
        EXPECT_EQ(queueCalls, c.queueCalls) << c.name;
        if (!c.warning.empty()) {
            EXPECT_EQ(f.asked.texts, QStringList{QString::fromStdString(c.warning)}) << c.name;
        } else {
            EXPECT_EQ(f.asked.texts, QStringList{"replace NC/O1000.nc"}) << c.name;
            EXPECT_EQ(f.replaceRemovalAllowed, c.mayRemove) << c.name;
        }
    }
    setPermissionHooks({});
}

// Several paths or ids travel in one call, in the order given. Nothing is loaded beforehand, so
// the split toggle goes by the element passed in: s is marked as split and gets unsplit, t is not
// and gets split.
TEST(MachineQueueActions, AppendsAndFetchesSendOnePathListInOrder)
{
    Fixture f;
    run(f.queue.appendOutputQueue({"veltrafs://config/a", "veltrafs://config/b"}));
    run(f.queue.removeDownload({"r1", "r2", "r3"}));
    pb::OutputElement split = fake::element<pb::OutputElement>("s");
    split.set_split(true);
    run(f.queue.toggleSplitOutput(split));
    run(f.queue.toggleSplitOutput(fake::element<pb::OutputElement>("t")));
    EXPECT_EQ(f.log.calls, (std::vector<std::string>{"out.append " + machineUuid + " veltrafs://config/a veltrafs://config/b",
                                                     "recv.append " + machineUuid + " r1 r2 r3", "out.unsplit s", "out.split t"}));
}

}  // namespace
}  // namespace shared_dnc
