// The program's machine queue over in-memory queues: which server call and
// which read-only tab each download makes, the save of a received program,
// and which bus events reach the lists.
#include "veltra_edit/features/ravik/right_panel/machine_queue.h"

#include "dncsdk/tests/sdk_test_support.h"
#include "shared_dnc/machines/machine_services.h"
#include "shared_dnc/tests/fake_queues.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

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

// One call of the openContent hook, held by value so that a test can look at the tab after the
// download has ended.
struct Opened {
    QString id, title;
    QByteArray bytes;
    bool hex;
};

// Records what the queue does towards the user and plays the user's answers. Member order matters:
// log comes before the fakes that refer to it, and queue comes last because its initializer uses
// machine, takes pointers to the four fakes and calls hooks(). The hooks capture this, so a
// Fixture has to stay at the address where it was built.
struct Fixture {
    fake::CallLog log;
    fake::Input input{log};
    fake::Output output{log};
    fake::Receiving receiving{log};
    fake::Files files{log};
    std::vector<Opened> opened;
    std::vector<QString> shown;  // progress titles, toasts and error dialogs in order
    std::vector<QString> errorTexts;  // what each error dialog said
    std::vector<std::string> toClient;  // failures handed to the DNC client's callback
    struct Compared {
        QString left, right;
        QByteArray leftBytes;
    };
    std::vector<Compared> compared;
    // Left empty, it plays a user who cancels the file picker; picks counts the question either
    // way.
    std::optional<QString> pickedOther;
    int picks = 0;
    int progressClosed = 0;
    // Makes openContent throw, so a download fails only once its bytes are there and the tab is
    // about to open.
    bool openFails = false;
    // Left empty, it plays a user who cancels the save picker.
    std::optional<QString> pickedPath;
    std::vector<QString> proposed;
    // The MachineSource is empty, so no machine data is loaded and the proposed names get no
    // extension from a filter mask. The id m1 is what a bus event has to carry to count as this
    // queue's own.
    std::shared_ptr<shared_dnc::MachineService> machine =
        std::make_shared<shared_dnc::MachineService>(machineId("m1"), shared_dnc::MachineSource{});
    MachineQueueRavik queue{machine, shared_dnc::QueueCalls{&input, &output, &receiving, &files}, nullptr, hooks()};

    MachineQueueRavik::Hooks hooks() {
        MachineQueueRavik::Hooks h;
        // The parameters are values, not references, because a coroutine keeps only copies of its
        // parameters alive across a suspension. The exception thrown below is stored in the task
        // and surfaces where the task is awaited.
        h.openContent = [this](QString id, QString title, QByteArray bytes, bool hex) -> QCoro::Task<void> {
            if (openFails) throw std::runtime_error("no tab");
            opened.push_back({id, title, bytes, hex});
            co_return;
        };
        h.savePicker = [this](QString name) -> QCoro::Task<std::optional<QString>> {
            // Noted before the answer is given, so the proposed name can be checked for a
            // cancelled picker too.
            proposed.push_back(name);
            auto path = pickedPath;
            co_return path;
        };
        h.successToast = [this](QString title, QString description) { shown.push_back("toast " + title + " " + description); };
        // The dialog leaves a fixed marker in shown and its words in errorTexts: one list proves
        // the order among toasts and progress titles, the other the wording.
        h.errorDialog = [this](std::exception_ptr e) -> QCoro::Task<void> {
            shown.push_back(QStringLiteral("error dialog"));
            errorTexts.push_back(QString::fromStdString(dncsdk::errorText(e)));
            co_return;
        };
        h.reportToClient = [this](std::exception_ptr e) { toClient.push_back(dncsdk::errorText(e)); };
        h.compareFiles = [this](QString left, QString right) -> QCoro::Task<void> {
            QFile file(left);
            // The left file is read during the call, because the queue may delete its folder as
            // soon as the comparison has returned. A file that cannot be opened is recorded as
            // empty bytes, which then differ from the expected program.
            compared.push_back({left, right, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
            co_return;
        };
        h.pickFile = [this]() -> QCoro::Task<std::optional<QString>> {
            ++picks;
            auto p = pickedOther;
            co_return p;
        };
        // Hands back the function that closes the progress. Opening leaves the title in shown and
        // closing only counts, so a progressClosed of 1 after one download rules out both a
        // forgotten and a doubled close.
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

// E appears only in the return type, so callers have to spell it out, as in
// named<pb::InputElement>("e1", "O1000"). It fits element types that have a set_name.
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
    // One download with its expected trace: the single server call, then the tab's id, title and
    // hex flag. The tab id joins a prefix for the kind of download with the uuid, so uuid e1 as
    // process input gives tab-ravik-process-input-e1.
    struct Case {
        const char *name;
        std::function<QCoro::Task<void>(MachineQueueRavik &)> download;
        std::string call;
        QString id, title;
        bool hex;
    };
    // The process downloads take their title from the element's name, the machine downloads from
    // the child's header. The hex flag alternates between the cases, so a download that ignored
    // its argument would fail in two of them.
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
        // A fresh fixture for each case, because the log and the shown list are compared whole and
        // a trace of the previous download would break the match.
        Fixture f;
        // Only the process input gets bytes here. The loop checks calls and tab data for the four
        // kinds; the content is compared once, after the loop.
        f.input.processFile = "%\nO1000\nM30\n%\n";
        run(c.download(f.queue));
        ASSERT_EQ(f.log.calls, std::vector<std::string>{c.call}) << c.name;
        // An assertion that ends the test, since the lines below index opened[0].
        ASSERT_EQ(f.opened.size(), 1u) << c.name;
        EXPECT_EQ(f.opened[0].id, c.id) << c.name;
        EXPECT_EQ(f.opened[0].title, c.title) << c.name;
        EXPECT_EQ(f.opened[0].hex, c.hex) << c.name;
        // Comparing the whole list also proves that no toast and no error dialog joined the
        // progress title.
        EXPECT_EQ(f.shown, std::vector<QString>{QStringLiteral("progress Opening file")}) << c.name;
        EXPECT_EQ(f.progressClosed, 1) << c.name;
    }
    Fixture f;
    f.input.processFile = "%\nO1000\nM30\n%\n";
    run(f.queue.downloadProcessInput(named<pb::InputElement>("e1", "O1000"), false));
    EXPECT_EQ(f.opened.at(0).bytes, QByteArray("%\nO1000\nM30\n%\n")) << "the tab holds the server's bytes";
}

// The failure comes from the tab, not from the server: by then the progress is showing and has to
// be closed on the way out. The same exception goes two ways, once into a dialog for the user and
// once on to the caller.
TEST(RavikQueueHost, AFailedOpenStillClosesTheProgressAndReachesTheRow) {
    Fixture f;
    f.openFails = true;
    EXPECT_THROW(run(f.queue.downloadProcessInput(named<pb::InputElement>("e1", "O1000"), false)), std::runtime_error);
    EXPECT_EQ(f.progressClosed, 1);
    EXPECT_TRUE(f.opened.empty());
    EXPECT_EQ(f.errorTexts, std::vector<QString>{QStringLiteral("no tab")}) << "the user is told once";
}

namespace {

// The size is only what the server announces and is independent of the bytes the fake delivers, so
// a test can make the two disagree.
pb::InputChild childOfSize(long long size) {
    pb::InputChild c;
    c.mutable_id()->set_uuid("ic");
    c.set_header("O1");
    c.set_size(size);
    return c;
}

// Adds one child for each size. Sizes {6, 8} announce 14 in total, {6, 10} announce 16, and an
// empty list leaves the element without children, so that it announces nothing.
pb::InputElement elementOfPrograms(std::vector<long long> sizes) {
    auto e = named<pb::InputElement>("e1", "O1000");
    for (long long size : sizes) e.add_children()->set_size(size);
    return e;
}

// A bare status error, as a stream raises it while running. Wrapped in a GrpcException instead, it
// stands for a call whose failure the client has already reported, and the queue treats the two
// differently.
std::exception_ptr statusFailure(grpc::StatusCode code, const char *message) {
    return std::make_exception_ptr(dncsdk::StatusError(grpc::Status(code, message)));
}

}  // namespace

// What a download brings decides whether a tab opens; every failure the
// client's callback has not reported yet gets exactly one error dialog, in
// the text table's words rather than the transport's, except a stream's
// status failure: the client's callback tells it, once for a lost server.
TEST(RavikQueueHost, OnlyAWholeFileOpensAndEveryOtherEndIsReportedOnce) {
    const QByteArray file = "%\nO1000\nM30\n%\n";  // 14 bytes
    // 67108865 bytes, one more than 64 MiB, so the case fails on the smallest size that is over
    // the limit.
    const QByteArray tooLarge(64 * 1024 * 1024 + 1, 'G');
    const QString cut = QStringLiteral("The transfer ended before the whole file had arrived. Nothing was opened or saved.");
    const QString lost = QStringLiteral("The connection to the DNC server was lost.");
    // The expected end of one download. A failure is told through errors or through toClient, or
    // through neither when the client has already reported it; no case expects both.
    struct Case {
        const char *name;
        bool child;                     // a machine file (child) or the processed file (element)
        std::vector<long long> sizes;   // the announced size(s)
        QByteArray received;
        std::exception_ptr failure;
        // Also decides whether the call throws: a download that opens no tab has to raise, and one
        // that opens a tab must not.
        bool opens;
        std::vector<QString> errors;
        std::vector<std::string> toClient;  // told by the client's callback instead
    };
    // The announced size and the received bytes vary separately. Children announced as 16 and
    // elements adding up to 16 still open with the 14 bytes that came, so a size mismatch alone is
    // no failure. The two status failures differ only in their wrapping: the bare one reaches
    // toClient, the one inside a GrpcException adds nothing to either list.
    const std::vector<Case> cases = {
        {"whole child", true, {14}, file, nullptr, true, {}, {}},
        // A child's size is the server's count of its program, not the
        // file's bytes (a server may count characters): only the download
        // itself tells whether the file came whole.
        {"child announced larger than the whole file that came", true, {16}, file, nullptr, true, {}, {}},
        {"empty child announced empty", true, {0}, QByteArray(), nullptr, true, {}, {}},
        {"element whose programs add up to what came", false, {6, 8}, file, nullptr, true, {}, {}},
        {"element whose programs add up to more than the file", false, {6, 10}, file, nullptr, true, {}, {}},
        {"element without programs announces nothing", false, {}, file.left(3), nullptr, true, {}, {}},
        {"stream ended early (SDK)", false, {}, QByteArray(),
         std::make_exception_ptr(dncsdk::IncompleteDownloadException(6, std::nullopt)), false, {cut}, {}},
        {"stream failed after some chunks", true, {14}, QByteArray(),
         statusFailure(grpc::StatusCode::UNAVAILABLE, "Socket closed"), false, {}, {"UNAVAILABLE: Socket closed"}},
        {"refused when opening (reported by the client)", true, {14}, QByteArray(),
         std::make_exception_ptr(dncsdk::GrpcException(statusFailure(grpc::StatusCode::NOT_FOUND, "gone"))), false, {}, {}},
        {"over the document limit", false, {}, tooLarge, nullptr, false,
         {QStringLiteral("The file is larger than the authorized limit")}, {}},
    };
    for (const auto &c : cases) {
        Fixture f;
        // Both fakes get the same bytes and the same failure setting, so the child flag alone
        // picks the route through the queue.
        f.input.machineFile = c.received;
        f.input.processFile = c.received;
        f.input.downloadFailure = c.failure;
        bool raised = false;
        try {
            // A child case has to list a size. On an empty list at(0) would throw inside this try
            // and be counted as the download's own failure.
            if (c.child) run(f.queue.downloadMachineInput(childOfSize(c.sizes.at(0)), false));
            else run(f.queue.downloadProcessInput(elementOfPrograms(c.sizes), false));
        } catch (const std::exception &) {
            raised = true;
        }
        EXPECT_EQ(f.opened.size(), c.opens ? 1u : 0u) << c.name;
        // The second condition keeps a missing tab, already noted by the expectation above, from
        // turning into an access to an empty vector.
        if (c.opens && !f.opened.empty()) {
            EXPECT_EQ(f.opened[0].bytes.size(), c.received.size()) << c.name;
        }
        EXPECT_EQ(raised, !c.opens) << c.name << ": the row learns of the failure";
        EXPECT_EQ(f.errorTexts, c.errors) << c.name;
        EXPECT_EQ(f.toClient, c.toClient) << c.name;
        // Holds for each end in the table: whole file, cut stream, refused call and file over the
        // limit.
        EXPECT_EQ(f.progressClosed, 1) << c.name;
    }
    // Without a client to tell it, the stream's failure has its dialog.
    EXPECT_EQ(dncsdk::errorText(downloadErrorToShow(statusFailure(grpc::StatusCode::UNAVAILABLE, "Socket closed"))),
              lost.toStdString());
}

// Runs five saves, and all but the cancelled and the failed one build on the same target. Each
// later step expects the content that the step before left there, so their order matters.
TEST(RavikQueueHost, SavingAReceivedProgramAsksForTheTargetAndWritesTheServerBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("O1234"));
    {
        // The old text has 49 bytes and the new program 14, so a save that wrote over the start
        // without replacing the file would leave a visible tail. The block closes the file, which
        // flushes it, before the queue touches the target.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older and longer program that must not survive");
    }

    // No pickedPath is set, so the picker is answered with a cancel. The name :1234 is proposed as
    // O1234: the leading colon becomes the letter O.
    Fixture cancelled;
    run(cancelled.queue.requestSaveInput(named<pb::InputElement>("e1", ":1234")));
    EXPECT_EQ(cancelled.proposed, std::vector<QString>{QStringLiteral("O1234")}) << "an unloaded machine adds no extension";
    EXPECT_TRUE(cancelled.log.calls.empty()) << "a cancelled picker downloads nothing";
    EXPECT_TRUE(cancelled.shown.empty());

    Fixture saved;
    saved.input.processFile = "%\nO1234\nM30\n%\n";
    saved.pickedPath = target;
    run(saved.queue.requestSaveInput(named<pb::InputElement>("e1", ":1234")));
    // The picker is asked first and the download follows, with one call for the whole save.
    EXPECT_EQ(saved.log.calls, std::vector<std::string>{"in.downloadProcess e1"});
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("%\nO1234\nM30\n%\n")) << "the old file is replaced, not overlaid";
    // The toast is the only entry, so a save, unlike an open, shows no progress title.
    EXPECT_EQ(saved.shown, std::vector<QString>{"toast The file has been saved " + target});

    // A cut download writes nothing: the file on disk stays as it was.
    Fixture cutShort;
    // Raised by the fake in place of an answer. The picker does return the target here, so only
    // the failed download can keep the file from being written.
    cutShort.input.downloadFailure = std::make_exception_ptr(dncsdk::IncompleteDownloadException(5, std::nullopt));
    cutShort.pickedPath = target;
    auto element = named<pb::InputElement>("e1", "O1234");
    // No exception is expected from this call: a failed save ends in its dialog, whereas a failed
    // open also throws to its caller.
    run(cutShort.queue.requestSaveInput(element));
    {
        QFile again(target);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), QByteArray("%\nO1234\nM30\n%\n")) << "the earlier file is whole";
    }
    EXPECT_EQ(cutShort.shown, std::vector<QString>{QStringLiteral("error dialog")}) << "no success toast after a cut";

    // The program goes to a new file renamed over the old one: another
    // name of the old file (a hard link) still reads the old bytes, which
    // a write in place would have overwritten half-way on a failure.
    const QString link = dir.filePath(QStringLiteral("O1234.link"));
    // Both names now refer to the same file, which holds the M30 program from the second save. The
    // call returns 0 on success; without the link the check below would prove nothing, so the test
    // stops here.
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    Fixture replaced;
    replaced.input.processFile = "%\nO1234\nM31\n%\n";
    replaced.pickedPath = target;
    run(replaced.queue.requestSaveInput(named<pb::InputElement>("e1", "O1234")));
    {
        // After a rename the target is a new file with M31, while the link keeps the old one with
        // M30. Had the save written in place, both names would read M31.
        QFile now(target), old(link);
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(now.readAll(), QByteArray("%\nO1234\nM31\n%\n"));
        EXPECT_EQ(old.readAll(), QByteArray("%\nO1234\nM30\n%\n")) << "written through a new file, not in place";
    }
    // The two files are O1234 and O1234.link. The count comes before the next step, which aims at
    // a folder that does not exist.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file is left behind";

    Fixture failed;
    // The parent folders are not there, so the download succeeds and creating the file is what
    // fails.
    failed.pickedPath = dir.filePath(QStringLiteral("missing/folder/O1234"));
    run(failed.queue.requestSaveInput(named<pb::InputElement>("e1", "O1234")));
    EXPECT_EQ(failed.shown, std::vector<QString>{QStringLiteral("error dialog")}) << "no success toast after a failed write";
}

TEST(RavikQueueEvents, OnlyQueueEventsOfItsOwnMachineReachTheLists) {
    using Event = pb::BusMessage;
    // One bus event and its trace. Without an id the event concerns the whole queue and the
    // expected call is a list; with an id a single element is read.
    struct Case {
        const char *name;
        dncsdk::BusDataType type;
        dncsdk::BusEventType event;
        std::optional<std::string> id;
        std::string machine;
        std::vector<std::string> calls;
        int outputs;
    };
    // Two filters are tried one at a time: the foreign machine cases keep the output queue type
    // and change only the machine to m2, while the last two keep m1 and change the type. Either
    // mismatch has to end without a server call.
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
        // Each queue has an element on its server, o1, i1 and r1. An ignored event therefore
        // leaves the lists empty because it was filtered out, not because there was nothing to
        // fetch.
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
        // The whole log is compared, so an input event must not make the output or receiving queue
        // read as well.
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

// The input queue's two compare entries: the received program (downloaded
// to a file of its own) beside its source file, or beside a file the user
// picks; a cancelled pick compares nothing.
TEST(RavikQueueHost, TheCompareEntriesOpenTheComparisonTheyName) {
    const QByteArray received = "%\nO1234\nM31\n%\n";
    // withSource picks the entry: true compares with the element's source, false asks the user for
    // a file. Where errors is 1 there must be no comparison.
    struct Case {
        const char *name;
        bool withSource;
        std::string source;
        std::optional<QString> picked;
        std::optional<QString> right;  // none: no comparison
        int errors;
    };
    const std::vector<Case> cases = {
        {"with its source file", true, "veltrafs://config//work/nc/O1234.nc", std::nullopt, QStringLiteral("/work/nc/O1234.nc"), 0},
        {"with a picked file", false, "veltrafs://config//work/nc/O1234.nc", QStringLiteral("/other/O9.nc"),
         QStringLiteral("/other/O9.nc"), 0},
        {"picker cancelled", false, "", std::nullopt, std::nullopt, 0},
        {"source outside the configuration folder", true, "machine://O1234", std::nullopt, std::nullopt, 1},
    };
    // Offered only for a file of this computer; a stale menu that still
    // asks is told why in the table's words, not by a raw exception.
    const struct {
        std::optional<std::string> source;
        bool offered;
    } sources[] = {{"veltrafs://config//work/nc/O1234.nc", true},
                   {"veltrafs://machine-rmt.0123456789abcdef0123456789abcdef0123/O1000", false},
                   {"veltrafs://machine-src.0123456789abcdef0123456789abcdef0123/O1000.nc", false},
                   {"veltrafs://config/", false},
                   {std::nullopt, false}};
    for (const auto &c : sources) {
        Fixture f;
        auto element = named<pb::InputElement>("e1", "O1234.nc");
        // Set only when present, so the last entry tests a field that was never assigned rather
        // than an empty string.
        if (c.source) element.set_source(*c.source);
        EXPECT_EQ(f.queue.comparesWithSource(element), c.offered) << c.source.value_or("(none)");
    }
    for (const auto &c : cases) {
        Fixture f;
        f.input.processFile = received;
        f.pickedOther = c.picked;
        auto element = named<pb::InputElement>("e1", "O1234.nc");
        if (!c.source.empty()) element.set_source(c.source);
        run(f.queue.compareInput(element, c.withSource));
        // The entry for the source file must not open the picker, even when it ends in an error;
        // the other entry asks once, cancelled or not.
        EXPECT_EQ(f.picks, c.withSource ? 0 : 1) << c.name;
        EXPECT_EQ(static_cast<int>(f.errorTexts.size()), c.errors) << c.name;
        for (const QString &said : f.errorTexts)
            EXPECT_EQ(said, QStringLiteral("The original file is not on this computer, so it cannot be compared here.")) << c.name;
        if (!c.right) {
            EXPECT_TRUE(f.compared.empty()) << c.name;
            continue;
        }
        // Ends the test if there is no comparison, because the checks below index compared[0].
        ASSERT_EQ(f.compared.size(), 1u) << c.name;
        EXPECT_EQ(f.compared[0].right, *c.right) << c.name;
        // The copy keeps the element's own name inside its private folder, so the name to look for
        // is O1234.nc.
        EXPECT_EQ(QFileInfo(f.compared[0].left).fileName(), QStringLiteral("O1234.nc")) << c.name;
        EXPECT_EQ(f.compared[0].leftBytes, received) << c.name << ": the left side is the received program";
        // Masks the folder's permissions down to the read bits of group and others; the result has
        // to be empty, so other accounts cannot list the received program.
        EXPECT_EQ(QFile(QFileInfo(f.compared[0].left).path()).permissions() &
                      (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::Permissions()) << c.name << ": the user's own folder";
        // The fixture sets no openTabs hook and no tab exists whose closing could end the folder's
        // life, so the test removes it here.
        QDir(QFileInfo(f.compared[0].left).path()).removeRecursively();
    }
}

// The editor's 64 MiB limit is for opening: a received program of any size
// is saved whole, byte for byte, and its sizes announced as text do not
// stop it.
TEST(RavikQueueHost, AReceivedProgramOverTheEditorLimitIsSavedWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 65 MiB plus one byte, which is 1048577 bytes over the 64 MiB that still open in a tab.
    QByteArray large(68157441, '\0');
    // The pattern has 8 characters, so i % 8 runs from 0 to 7 and never picks the literal's
    // closing null. 68157441 leaves a remainder of 1, so the file ends with a lone G in the middle
    // of a line.
    for (qsizetype i = 0; i < large.size(); ++i) large[i] = static_cast<char>("G1 X1.5\n"[i % 8]);
    Fixture f;
    f.input.processFile = large;
    f.pickedPath = dir.filePath(QStringLiteral("O1.nc"));
    auto element = named<pb::InputElement>("e1", "O1.nc");
    // Announces 3 more than the file has, so a save that trusted the announced size would take
    // this for a cut download.
    element.add_children()->set_size(large.size() + 3);
    run(f.queue.requestSaveInput(element));
    // The streamed text is evaluated only when the expectation fails, so front() is not reached
    // while the list is empty.
    EXPECT_TRUE(f.errorTexts.empty()) << f.errorTexts.front().toStdString();
    QFile saved(*f.pickedPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print two buffers of 65 MiB.
    EXPECT_TRUE(saved.readAll() == large) << "byte-identical";
    EXPECT_EQ(f.shown, std::vector<QString>{"toast The file has been saved " + *f.pickedPath});
}

// The private folder of a received program compared goes when the tabs
// that its comparison opened have all gone, and at once when it opened none.
TEST(RavikQueueHost, TheFolderOfAComparedProgramGoesWithItsTabs) {
    struct Case {
        const char *name;
        int tabs;  // opened by the comparison
    };
    // With one or two tabs the folder must outlive the comparison; with none it must be gone when
    // compareInput returns.
    for (const Case c : {Case{"one tab", 1}, Case{"two tabs", 2}, Case{"no tab", 0}}) {
        Fixture f;
        f.input.processFile = "%\nO1234\nM31\n%\n";
        f.pickedOther = QStringLiteral("/other/O9.nc");
        auto existing = std::make_unique<QObject>();  // a tab open before
        std::vector<std::unique_ptr<QObject>> opened;
        // Plays the editor's list of open tabs. It starts with a tab that has nothing to do with
        // the comparison, so the queue has to tell new tabs from old ones.
        std::vector<QObject *> open{existing.get()};
        auto hooks = f.hooks();
        // A copy of the fixture's recording hook, taken before the member is replaced below; the
        // new hook calls it, so f.compared is still filled.
        auto compare = hooks.compareFiles;
        hooks.compareFiles = [&](QString left, QString right) -> QCoro::Task<void> {
            for (int i = 0; i < c.tabs; ++i) {
                opened.push_back(std::make_unique<QObject>());
                open.push_back(opened.back().get());
            }
            auto comparing = compare(left, right);
            co_await std::move(comparing);
        };
        // Returns a copy on each call, so a list taken before the comparison does not change when
        // the comparison adds tabs.
        hooks.openTabs = [&] { return open; };
        // The hooks are handed over at construction, so the changed ones need a queue of their
        // own; f.queue stays idle. It is declared after the objects its hooks refer to and is
        // therefore destroyed before them.
        MachineQueueRavik queue{f.machine, shared_dnc::QueueCalls{&f.input, &f.output, &f.receiving, &f.files}, nullptr,
                                hooks};
        // The counter is static and so shared by the queues of the whole test program, which is
        // why the end compares it with this value and not with zero.
        const std::size_t keptBefore = MachineQueueRavik::receivedCopiesKept();
        run(queue.compareInput(named<pb::InputElement>("e1", "O1234.nc"), false));
        ASSERT_EQ(f.compared.size(), 1u) << c.name;
        const QString folder = QFileInfo(f.compared[0].left).path();
        EXPECT_EQ(QFileInfo::exists(folder), c.tabs > 0) << c.name << ": kept while a tab of its comparison is open";
        // The tab leaves the list before it is deleted, so openTabs cannot hand out a dangling
        // pointer.
        open.erase(open.begin());
        existing.reset();  // another tab closing changes nothing
        // Lets work posted to the event loop run before the folder is looked at, so a late removal
        // would be noticed.
        QCoreApplication::processEvents();
        EXPECT_EQ(QFileInfo::exists(folder), c.tabs > 0) << c.name;
        // Closes the comparison's tabs in the order they were opened. With two tabs the final
        // check comes after both are gone; with none the loop does nothing and the folder has
        // already disappeared.
        for (auto &tab : opened) {
            open.erase(std::find(open.begin(), open.end(), tab.get()));
            tab.reset();
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(QFileInfo::exists(folder)) << c.name << ": the last tab took it along";
        EXPECT_EQ(MachineQueueRavik::receivedCopiesKept(), keptBefore) << c.name;
    }
}

// A download refused by a live server says what the server said; only a
// server that went away is told as a lost connection.
TEST(RavikQueueHost, ADownloadRefusedByALiveServerSaysWhatTheServerSaid) {
    // The status a server call ended with and the words the dialog has to show for it. NOT_FOUND
    // keeps its code name in front of the message and PERMISSION_DENIED gets a readable one, while
    // UNAVAILABLE and DEADLINE_EXCEEDED lose the message altogether.
    const struct {
        grpc::StatusCode code;
        const char *message;
        std::string shown;
    } cases[] = {
        {grpc::StatusCode::NOT_FOUND, "no such element", "NOT_FOUND: no such element"},
        {grpc::StatusCode::PERMISSION_DENIED, "not yours", "Permission denied: not yours"},
        {grpc::StatusCode::UNAVAILABLE, "Socket closed", "The connection to the DNC server was lost."},
        {grpc::StatusCode::DEADLINE_EXCEEDED, "late", "The connection to the DNC server was lost."},
    };
    // Needs no queue: downloadErrorToShow maps the exception by itself, and errorText turns the
    // result into words.
    for (const auto &c : cases)
        EXPECT_EQ(dncsdk::errorText(downloadErrorToShow(statusFailure(c.code, c.message))), c.shown) << c.message;
}
