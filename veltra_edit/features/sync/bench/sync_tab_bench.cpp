// The synchronised tab over a two-channel program of 1 M lines (two Fanuc
// channels of 500 000 lines, a synchronisation point every 100 lines, the
// second channel's points shifted so that both sides need filler lines).
// Targets: opening (split on the worker pool, alignment, the channel
// controller) within 1 s; one scrolled frame of the editor within 4 ms.
// Run: build/veltra_edit/features/sync/sync_tab_bench (Release, -DVELTRA_BUILD_BENCH=ON).
#include "veltra_edit/features/sync/sync_tab.h"
#include "veltra_edit/features/sync/sync_tab_view.h"

#include "code_editor/file/file_service.h"
#include "code_editor/file/text_manager.h"
#include "code_editor/view/editor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace gtools;
using namespace veltra_edit::sync;
using namespace code_editor;

namespace {

constexpr int kChannelLines = 500'000;

// Builds the program in memory. Each channel takes 500 000 lines: an opening "%", 499 998
// generated lines and a closing "%". One empty line ends the file, so the vector holds 1 000 001
// lines and stays within the reserve of 1 000 004.
std::unique_ptr<FileService> _program() {
    std::vector<FileLine> lines;
    lines.reserve(2 * kChannelLines + 4);
    for (int c = 0; c < 2; ++c) {
        lines.emplace_back(QStringLiteral("%"));
        // Restarts for each channel, so both number their codes from M10000 and equal codes can
        // pair up across them.
        int point = 0;
        for (int i = 1; i < kChannelLines - 1; ++i) {
            const int shift = c == 0 ? 0 : (point % 7) * 3;
            if (i % 100 == 50 + shift) lines.emplace_back(QStringLiteral("M%1 (SYNC)").arg(10000 + point++));
            else lines.emplace_back(QStringLiteral("N%1 G01 X%2.5 Z-%3. F.2").arg(i).arg(i % 91).arg(i % 17));
        }
        lines.emplace_back(QStringLiteral("%"));
    }
    lines.emplace_back(QString());
    return FileService::fromLines(lines, FileIO{});
}

SyncConfig _config() {
    SyncConfig c = SyncConfig::empty();
    c.name = QStringLiteral("bench");
    // 5 000 points a channel, each code once per channel.
    gtools::SyncConfigPoint p;
    p.syncValue = QStringLiteral("10000-19999");
    c.points = {p};
    return c;
}

// Runs the event loop in slices of about a millisecond until the condition holds, since the
// awaited work needs that loop to finish. There is no time limit: pass only a condition that will
// come true.
void _spin(const std::function<bool()> &done) {
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Changes a copy, so the shared environment keeps its own toast; here errors go to stderr.
std::shared_ptr<SyncTabEnvironment> _environment() {
    auto env = std::make_shared<SyncTabEnvironment>(*SyncTabEnvironment::shared());
    env->errorToast = [](QString title, QString description) {
        fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(description));
    };
    return env;
}

// The source and its controller are built once, outside the clock; each iteration opens a fresh
// tab on them.
void BM_OpenSyncTab(benchmark::State &state) {
    auto source = std::shared_ptr<FileService>(_program().release());
    auto controller = EditorController::singleSync(&ControllerParams::def, source);
    QObject owner;
    const auto env = _environment();
    for (auto _ : state) {
        std::unique_ptr<SyncTab> tab(SyncTab::singleController(_config(), *controller, &owner, "bench", env));
        auto activation = tab->activate();
        _spin([&] { return activation.isReady(); });
        state.PauseTiming();
        if (!tab->controller() || tab->hasError()) state.SkipWithError("the channels were not synchronised");
        // The tab is left with the clock stopped, and the wait ends before the tab is destroyed at
        // the end of the iteration.
        auto leaving = tab->deactivate();
        _spin([&] { return leaving.isReady(); });
        state.ResumeTiming();
    }
}
// Wall time is what counts, because work on the pool's threads does not show in the CPU time of
// the main thread.
BENCHMARK(BM_OpenSyncTab)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ScrollFrame(benchmark::State &state) {
    auto source = std::shared_ptr<FileService>(_program().release());
    auto controller = EditorController::singleSync(&ControllerParams::def, source);
    QObject owner;
    std::unique_ptr<SyncTab> tab(SyncTab::singleController(_config(), *controller, &owner, "bench", _environment()));
    auto activation = tab->activate();
    _spin([&] { return activation.isReady(); });
    SyncTabView view(*tab);
    view.resize(1400, 900);
    view.show();
    _spin([&] { return view.isVisible(); });
    Editor *editor = view.editor();
    if (!editor) {
        state.SkipWithError("no editor");
        return;
    }
    // One image serves every frame, so its allocation is not measured; premultiplied ARGB is a
    // format Qt's raster painter handles quickly.
    QImage frame(editor->size(), QImage::Format_ARGB32_Premultiplied);
    Controller *pane = tab->controller()->controllers()[0];
    double offset = 0;
    for (auto _ : state) {
        offset += 60;  // about three rows a wheel step
        pane->scrollController().jumpTo(offset);
        editor->render(&frame);
    }
    auto leaving = tab->deactivate();
    _spin([&] { return leaving.isReady(); });
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    // Must come before QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has by now taken its own options out of argv, which leaves the benchmark flags.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
