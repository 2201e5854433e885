// A machine queue of 1 000 elements: applying one server event to it, the
// same with the output list following, and one frame of the list while it
// scrolls. Run with
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELTRA_BUILD_BENCH=ON &&
//   cmake --build build-bench --target shared_dnc_bench && QT_QPA_PLATFORM=offscreen build-bench/shared_dnc/shared_dnc_bench
// Qt's raster engine hands parts of a large paint to its global thread
// pool; on a machine whose cores are all busy those hand-overs cost more
// than the paint. BENCH_ONE_THREAD=1 keeps the pool at one thread, to see
// the paint itself.
#include "shared_dnc/machines/machine_services.h"
#include "shared_dnc/src/permissions/permissions.h"
#include "shared_dnc/queues/machine_queue.h"
#include "shared_dnc/src/queues/output_queue.h"
#include "shared_dnc/tests/fake_queues.h"
#include "shared_dnc/tests/quiet_queue.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QThreadPool>

using namespace shared_dnc;

namespace {

using BenchQueue = fake::QuietQueue;

// 1 000 programs as a busy machine's queue holds them: sources, dates, a
// few split into sub-programs, a few failed.
struct Setup {
    fake::CallLog log;
    fake::Input input{log};
    fake::Output output{log};
    fake::Receiving receiving{log};
    fake::Files files{log};
    std::shared_ptr<MachineService> machine;
    std::unique_ptr<BenchQueue> queue;

    Setup()
    {
        PermissionHooks hooks;
        hooks.loggedUser = [] {
            pb::User admin;
            admin.set_administrator(true);
            return std::optional<pb::User>(admin);
        };
        setPermissionHooks(hooks);
        for (int i = 0; i < 1000; ++i) {
            auto e = fake::element<pb::OutputElement>("out-" + std::to_string(i), i % 37 == 0 ? pb::QueueStateErrorTransfer : pb::QueueStateReady, i);
            e.set_source("veltrafs://config/NC/O" + std::to_string(1000 + i) + ".nc");
            e.set_createdby("ravik");
            e.mutable_createdat()->set_seconds(1700000000 + i * 60);
            if (i % 37 == 0) {
                e.set_errorcode(14);
                e.set_errortext("the machine does not answer");
            }
            if (i % 10 == 0) {
                e.set_split(true);
                for (int c = 0; c < 3; ++c) {
                    auto *child = e.add_children();
                    child->mutable_id()->set_uuid(e.id().uuid() + "-child-" + std::to_string(c + 1));
                    // g++ 12 sees an overlapping copy in the inlined "literal" + std::string; there is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
                    child->set_header("O" + std::to_string(1000 + i) + "." + std::to_string(c));
#pragma GCC diagnostic pop
                    child->set_state(pb::QueueStateReady);
                }
            }
            output.store.server.push_back(e);
        }
        pb::MachineId id;
        id.set_uuid("0123456789abcdef0123456789abcdef0123");
        machine = std::make_shared<MachineService>(id, MachineSource{});
        queue = std::make_unique<BenchQueue>(machine, QueueCalls{&input, &output, &receiving, &files});
        // The fakes never suspend, so the load has ended when it returns.
        auto loaded = queue->load();
        (void)loaded;
    }

    // The next state of the element in the middle, as the server reports it.
    pb::QueueElementId step(int i)
    {
        auto &e = output.store.server[500];
        e.set_state(i % 2 ? pb::QueueStateTransferring : pb::QueueStateRequestTransfer);
        return e.id();
    }
};

void BM_ApplyOneEvent(benchmark::State &state)
{
    Setup s;
    int i = 0;
    for (auto _ : state) {
        auto applied = s.queue->updateOutput(pb::BusMessage::updated, s.step(++i));
        (void)applied;
    }
    if (s.queue->outputs().size() != 1000)
        state.SkipWithError("the queue lost elements");
}
BENCHMARK(BM_ApplyOneEvent)->Unit(benchmark::kMicrosecond);

void BM_ApplyOneEventWithTheListFollowing(benchmark::State &state)
{
    Setup s;
    OutputQueue list(s.queue.get());
    list.resize(300, 800);
    list.show();
    s.queue->addListener([&list] { list.refresh(); });
    list.refresh();
    int i = 0;
    for (auto _ : state) {
        auto applied = s.queue->updateOutput(pb::BusMessage::updated, s.step(++i));
        (void)applied;
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ApplyOneEventWithTheListFollowing)->Unit(benchmark::kMillisecond);

void BM_ListFramePerScrollStep(benchmark::State &state)
{
    Setup s;
    OutputQueue list(s.queue.get());
    list.resize(300, 800);
    list.show();
    QCoreApplication::processEvents();
    QImage frame(list.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = list.rows()->verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value = (value + 40) % std::max(1, bar->maximum());
        bar->setValue(value);
        QCoreApplication::processEvents();
        QPainter painter(&frame);
        list.render(&painter);
    }
    state.counters["rows"] = list.rows()->rowCount();
}
BENCHMARK(BM_ListFramePerScrollStep)->Unit(benchmark::kMillisecond);

// One paint of the list as it stands (a repaint, a hover), rows built.
void BM_ListFrame(benchmark::State &state)
{
    Setup s;
    OutputQueue list(s.queue.get());
    list.resize(300, 800);
    list.show();
    QCoreApplication::processEvents();
    QImage frame(list.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        list.render(&painter);
    }
}
BENCHMARK(BM_ListFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("BENCH_ONE_THREAD"))
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
