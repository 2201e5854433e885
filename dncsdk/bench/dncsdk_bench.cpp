// Loopback benchmarks of the SDK against the in-process stand-in server:
// one unary round trip, and a 64 MiB download in chunks.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "standin/server/standin_server.h"

using namespace dncsdk;

namespace {

struct Setup {
    Setup() {
        DncSdkService::localMode = true;
        standin::StandinServer::Options options;
        options.chunkSize = 1 << 20;
        server = std::make_unique<standin::StandinServer>(options);
        QCoro::waitFor(sdk.connect("127.0.0.1", server->dncPort()));
        QCoro::waitFor(sdk.signInUser(pb::UserId(), server->token()));
        machine = QCoro::waitFor(sdk.machineConfig()->create("Bench"));
    }
    std::unique_ptr<standin::StandinServer> server;
    DncSdkService sdk;
    pb::MachineId machine;
};

Setup &setup() {
    static Setup s;
    return s;
}

void BM_UnaryRoundTrip(benchmark::State &state) {
    auto &s = setup();
    for (auto _ : state) {
        benchmark::DoNotOptimize(QCoro::waitFor(s.sdk.machine()->read(s.machine)));
    }
}
BENCHMARK(BM_UnaryRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_Download64MiB(benchmark::State &state) {
    auto &s = setup();
    pb::QueueElementId element;
    element.set_uuid(s.server->addOutputFile(s.machine.uuid(), "big.nc", std::string(64 << 20, 'X')));
    for (auto _ : state) {
        auto bytes = QCoro::waitFor(s.sdk.outputQueue()->downloadProcessFile(element));
        benchmark::DoNotOptimize(bytes.size());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t(64) << 20));
}
BENCHMARK(BM_Download64MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
