// From the panel's start button to the machine list: the native start of the
// stand-in server, the connection and sign-in of the client, and the first
// read of the machines (VELTRA_STANDIN_SEED=demo gives the server two). The
// server is stopped between iterations, outside the timing.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdlib>
#include <exception>

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "ravik/ravik_ffi.h"
#include "veltra_edit/features/ravik/right_panel/ravik_vm.h"
#include "veltra_edit/service/ravik_service/ravik_service.h"

namespace {

QCoro::Task<void> _capture(QCoro::Task<void> task, std::exception_ptr &error) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

void runTask(QCoro::Task<void> task) {
    std::exception_ptr error;
    QCoro::waitFor(_capture(std::move(task), error));
    if (error) std::rethrow_exception(error);
}

void BM_StartToMachineList(benchmark::State &state) {
    ravik::LibRavik lib(ravik::LibRavik::Options{{RAVIK_LIBRARY}, {}, {}});
    dncsdk::DncSdkService sdk;
    veltra_edit::RavikService service(&lib, &sdk);
    code_editor::ListenerList<> notifier;
    veltra_edit::ravik_panel::RavikViewModel::Hooks hooks;
    std::exception_ptr startFailure;
    hooks.startError = [&startFailure](std::exception_ptr e) -> QCoro::Task<void> {
        startFailure = e;
        co_return;
    };
    veltra_edit::ravik_panel::RavikViewModel model(service, notifier, hooks);
    for (auto _ : state) {
        runTask(model.startRavik([&service] { return service.start(); }));
        if (startFailure) std::rethrow_exception(startFailure);
        if (model.machines().empty()) {
            state.SkipWithError("no machine listed");
            break;
        }
        state.PauseTiming();
        if (sdk.token) runTask(sdk.signOutUser());
        runTask(service.stop());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToMachineList)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    setenv("VELTRA_STANDIN_SEED", "demo", 1);
    if (!std::getenv("VELTRA_STANDIN_DNC_PORT")) setenv("VELTRA_STANDIN_DNC_PORT", "10297", 1);
    dncsdk::DncSdkService::localMode = true;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
