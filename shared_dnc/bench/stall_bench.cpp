// The longest stall of the window's event loop while a large answer of the
// server is shown: 5 000 and 50 000 machines in the machines pane (the
// second is refused with a message), a machine folder of 100 000 entries in
// its remote view, 20 000 elements in a machine's queues. A 1 ms timer
// probes the loop from the moment the view is made until it shows the
// list; "stall_ms" is the largest gap between two of its ticks, "shown_ms"
// the time until the list showed. The stand-in server runs in the process,
// on gRPC's own threads. Run with
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELTRA_BUILD_BENCH=ON &&
//   cmake --build build-bench --target shared_dnc_stall_bench &&
//   QT_QPA_PLATFORM=offscreen build-bench/shared_dnc/shared_dnc_stall_bench
#include "dncsdk/dnc/dnc_sdk_service.h"
#include "explorer/explorer_controller.h"
#include "shared_dnc/files/remote_view.h"
#include "shared_dnc/machines/machine_services.h"
#include "shared_dnc/queues/machine_queue.h"
#include "shared_dnc/queues/queue_view.h"
#include "shared_dnc/src/config/config_view.h"
#include "shared_dnc/src/files/dnc_file_controller.h"
#include "shared_dnc/src/permissions/permissions.h"
#include "shared_dnc/widgets/lazy_rows.h"
#include "standin/server/standin_server.h"
#include "shared_dnc/tests/quiet_queue.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace shared_dnc;

namespace {

// Awaits the task and leaves its result or its exception in the caller's variables. Both are
// references into the frame of run, which is valid because run blocks until this coroutine has
// ended.
template <class T>
QCoro::Task<void> captured(QCoro::Task<T> task, std::optional<T> &out, std::exception_ptr &error)
{
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
}

// Same for a task without a result: std::optional<void> does not exist, so the template above
// cannot serve it.
QCoro::Task<void> capturedVoid(QCoro::Task<void> task, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

// Runs the loop until the task ends; its failure is raised here.
template <class T>
T run(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(capturedVoid(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> out;
        // waitFor turns an event loop while it waits, so timers and other queued events are also
        // handled during a run.
        QCoro::waitFor(captured(std::move(task), out, error));
        if (error)
            std::rethrow_exception(error);
        // Without an error the task has returned, so the optional is filled.
        return std::move(*out);
    }
}

// A stand-in server with large answers and a signed-in client.
struct Server {
    // Declared before the client, so it is destroyed after it: the client never outlives the
    // server it talks to.
    std::unique_ptr<standin::StandinServer> server;
    std::unique_ptr<dncsdk::DncSdkService> sdk;
    explicit Server(standin::StandinServer::Options options)
    {
        // A static switch, shared by the whole process, set before the client is made.
        dncsdk::DncSdkService::localMode = true;
        server = std::make_unique<standin::StandinServer>(options);
        sdk = std::make_unique<dncsdk::DncSdkService>();
        // Drops what the client reports here; a failure that a task throws still leaves through
        // run.
        sdk->onError = [](const dncsdk::GrpcException &) {};
        run(sdk->connect("127.0.0.1", server->dncPort()));
        run(sdk->signInUser(pb::UserId(), server->token()));
    }
    ~Server()
    {
        // Signs out while the connection is still there, then disconnects; both turn the event
        // loop, so a Server must be destroyed while the QApplication lives.
        run(sdk->signOutUser());
        run(sdk->disconnect());
    }
    pb::MachineId firstMachine()
    {
        const auto configs = run(sdk->machineConfig()->find());
        return configs.front().id();
    }
};

struct Stall {
    double longestMs = 0;
    double shownMs = 0;
};

// Turns the loop with a 1 ms probe until `shown` holds (or 120 s pass).
Stall probe(const std::function<bool()> &shown)
{
    QElapsedTimer clock;
    clock.start();
    // Starts at the clock's beginning, so the wait for the very first tick counts as a gap too.
    // Ticks at 10, 11 and 60 ms give gaps of 10, 1 and 49 ms, and the longest is 49.
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer tick;
    // The default coarse type may shift its ticks, which would blur gaps of a few milliseconds.
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);
    // The condition and the 120 s limit are looked at between turns only. The 5 ms bound ends a
    // turn that has more events waiting, but it cannot interrupt one long handler, and that is the
    // stall being measured.
    while (!shown() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The handler that shows the list may end the loop before another tick comes, so the time
    // since the last tick is counted as a gap here.
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    return {longest / 1e6, clock.nsecsElapsed() / 1e6};
}

// Takes the shown time separately because the callers raise only longestMs in their worst Stall;
// its shownMs stays 0.
void report(benchmark::State &state, const Stall &worst, double shown)
{
    state.counters["stall_ms"] = worst.longestMs;
    state.counters["shown_ms"] = shown;
}

void BM_MachinesPane(benchmark::State &state)
{
    standin::StandinServer::Options options;
    options.manyMachines = static_cast<std::size_t>(state.range(0));
    Server s(options);
    Stall worst;
    double shown = 0;
    for (auto _ : state) {
        // Pane, hooks and list service are made anew in each iteration, so each one loads the
        // machines again. The view is declared after the pane and so is destroyed before it.
        MachinesPaneHooks hooks;
        hooks.requirePerm = [](const QString &) { return true; };
        hooks.makeList = [&s] { return std::make_shared<MachineConfigListService>(MachineSource::of(*s.sdk)); };
        MachinesPane pane([](pb::MachineId) {}, hooks);
        std::unique_ptr<QWidget> view(pane.build());
        view->resize(500, 700);
        view->show();
        // Either outcome ends the probe: a visible list with at least one row, or the visible
        // refusal message. An empty list does not count, as it may be there before the answer.
        const Stall one = probe([&] {
            for (auto *rows : view->findChildren<LazyRows *>())
                if (rows->isVisible() && rows->rowCount() > 0)
                    return true;
            const auto *refused = view->findChild<QLabel *>(QStringLiteral("machinesRefused"));
            return refused && refused->isVisible();
        });
        worst.longestMs = std::max(worst.longestMs, one.longestMs);
        shown = std::max(shown, one.shownMs);
    }
    report(state, worst, shown);
}
// Three fixed iterations, as one is long. Real time is used because the server works on other
// threads and the loop also waits, which the main thread's CPU time would leave out.
BENCHMARK(BM_MachinesPane)->Arg(5000)->Arg(50000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RemoteFolder(benchmark::State &state)
{
    standin::StandinServer::Options options;
    options.manyEntries = static_cast<std::size_t>(state.range(0));
    Server s(options);
    const QString uuid = QString::fromStdString(s.firstMachine().uuid());
    Stall worst;
    double shown = 0;
    for (auto _ : state) {
        RemoteViewCalls calls;
        calls.file = s.sdk->file();
        calls.receiving = s.sdk->receivingQueue();
        // Captured by value in the source callback; the client belongs to s, which outlives each
        // view.
        dncsdk::DncSdkService *sdk = s.sdk.get();
        calls.source = [sdk](const QString &id) -> std::shared_ptr<explorer::FileTreeController> {
            return std::make_shared<DncFileController>(QStringLiteral("veltrafs://machine-rmt.") + id + QLatin1Char('/'), false, sdk,
                                                       sdk->file());
        };
        RemoteView view(uuid, calls);
        view.resize(700, 600);
        view.show();
        const Stall one = probe([&] { return !view.loading(); });
        // Loading also ends on a failure, so the outcome is checked: no error, a controller, and
        // at least the requested number of entries. More than that passes.
        if (view.error() || !view.controller() || view.controller()->children().size() < std::size_t(state.range(0)))
            state.SkipWithError("the folder did not show");
        worst.longestMs = std::max(worst.longestMs, one.longestMs);
        shown = std::max(shown, one.shownMs);
    }
    report(state, worst, shown);
}
BENCHMARK(BM_RemoteFolder)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

using ShownQueue = fake::QuietQueue;

void BM_MachineQueues(benchmark::State &state)
{
    standin::StandinServer::Options options;
    options.manyQueueElements = static_cast<std::size_t>(state.range(0));
    Server s(options);
    const pb::MachineId id = s.firstMachine();
    Stall worst;
    double shown = 0;
    for (auto _ : state) {
        auto machine = std::make_shared<MachineService>(id, MachineSource::of(*s.sdk));
        // The machine is loaded before the view exists, so this is part of the iteration's time
        // but not of stall_ms or shown_ms.
        run(machine->load());
        ShownQueue queue(machine, QueueCalls::of(*s.sdk));
        QueueView view(&queue);
        view.resize(QueueView::panelWidth, 800);
        view.show();
        const Stall one = probe([&] { return !view.loading(); });
        // Unlike the folder, the queue must hold exactly the requested number of outputs.
        if (view.errorText() || queue.outputs().size() != std::size_t(state.range(0)))
            state.SkipWithError("the queue did not show");
        worst.longestMs = std::max(worst.longestMs, one.longestMs);
        shown = std::max(shown, one.shownMs);
        // The queue was built on the machine, so it is disposed of first.
        queue.dispose();
        machine->dispose();
    }
    report(state, worst, shown);
}
BENCHMARK(BM_MachineQueues)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    // Must exist before the first widget or timer, all of which the benchmarks create.
    QApplication app(argc, argv);
    PermissionHooks permissions;
    // Every view asks as an administrator, so permissions hide nothing from the measurement; set
    // before the first benchmark runs.
    permissions.loggedUser = [] {
        pb::User admin;
        admin.set_administrator(true);
        return std::optional<pb::User>(admin);
    };
    setPermissionHooks(permissions);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
