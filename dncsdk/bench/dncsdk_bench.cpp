// Loopback benchmarks of the SDK against the in-process stand-in server:
// one unary round trip, and a 64 MiB download in chunks. Besides the mean
// that Google Benchmark reports, each benchmark times every iteration and
// reports the median (and the 90th percentile), the figure that the targets
// name: a round trip of at most 0.5 ms, a download of at most 1 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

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

// Median and 90th percentile of the iteration times, in the given unit.
template <class Unit>
void reportPercentiles(benchmark::State &state, std::vector<std::chrono::nanoseconds> samples, const char *suffix) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        const auto i = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1) + 0.5);
        return std::chrono::duration<double, Unit>(samples[i]).count();
    };
    state.counters[std::string("median_") + suffix] = at(0.5);
    state.counters[std::string("p90_") + suffix] = at(0.9);
}

void BM_UnaryRoundTrip(benchmark::State &state) {
    auto &s = setup();
    std::vector<std::chrono::nanoseconds> samples;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(QCoro::waitFor(s.sdk.machine()->read(s.machine)));
        samples.push_back(std::chrono::steady_clock::now() - t0);
    }
    reportPercentiles<std::micro>(state, std::move(samples), "us");
}
BENCHMARK(BM_UnaryRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_Download64MiB(benchmark::State &state) {
    auto &s = setup();
    pb::QueueElementId element;
    element.set_uuid(s.server->addOutputFile(s.machine.uuid(), "big.nc", std::string(64 << 20, 'X')));
    std::vector<std::chrono::nanoseconds> samples;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto bytes = QCoro::waitFor(s.sdk.outputQueue()->downloadProcessFile(element));
        samples.push_back(std::chrono::steady_clock::now() - t0);
        benchmark::DoNotOptimize(bytes.size());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t(64) << 20));
    reportPercentiles<std::milli>(state, std::move(samples), "ms");
}
BENCHMARK(BM_Download64MiB)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
