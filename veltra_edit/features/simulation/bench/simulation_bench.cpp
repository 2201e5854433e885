// What a user waits for with a large CAM program: the run and the first
// picture, then each frame of a pan or a zoom.
//
//   simulation_bench --benchmark_filter=.
//
// Targets: a 1 M-move program interpreted and first drawn within 1.5 s; a
// pan or zoom frame within 16 ms.

#include "veltra_edit/features/simulation/src/background_run.h"
#include "veltra_edit/features/simulation/src/drawing.h"
#include "veltra_edit/features/simulation/src/tovel2_controller.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace veltra_edit::simulation;

namespace {

// A pocketing toolpath as CAM systems write it: short feed moves on
// concentric rings with an arc now and then, a rapid between levels.
::gcode::Program camProgram(int moves) {
    ::gcode::Program p;
    p.lines.reserve(moves + 4);
    p.lines << "G0 X0 Y0 Z5" << "G1 Z-1 F800";
    for (int i = 0; i < moves; ++i) {
        const double ring = 5 + (i / 2000) % 40;
        const double a = (i % 2000) * 2 * M_PI / 2000;
        if (i % 50000 == 0) p.lines << QStringLiteral("G0 X%1 Y%2").arg(ring * std::cos(a), 0, 'f', 3).arg(ring * std::sin(a), 0, 'f', 3);
        else if (i % 97 == 0) p.lines << QStringLiteral("G2 X%1 Y%2 R%3").arg(ring * std::cos(a), 0, 'f', 3).arg(ring * std::sin(a), 0, 'f', 3).arg(ring);
        else p.lines << QStringLiteral("G1 X%1 Y%2").arg(ring * std::cos(a), 0, 'f', 3).arg(ring * std::sin(a), 0, 'f', 3);
    }
    p.lines << "G0 Z50";
    return p;
}

const ::gcode::Program &program() {
    static const ::gcode::Program p = camProgram(1000000);
    return p;
}

const QSize viewSize(1000, 700);

DrawSettings fitted(const RunResult &result) {
    DrawSettings s;
    s.path = result.path;
    s.filters = defaultFilters();
    const QRectF b = result.path->bounds();
    const double zoom = 0.9 * std::min(viewSize.width() / (b.width() * 10), viewSize.height() / (b.height() * 10));
    s.view.zoom = zoom;
    s.view.offset = QPointF(viewSize.width() / 2.0 - b.center().x() * 10 * zoom,
                            viewSize.height() / 2.0 + b.center().y() * 10 * zoom);
    s.activeRange = {500000, 500000};
    s.tool = QPointF(b.center());
    return s;
}

void BM_InterpretAndFirstDraw(benchmark::State &state) {
    for (auto _ : state) {
        auto vm = makeMachine(MachineType::milling, {}, {});
        RunOutcome outcome = interpret(*vm, program(), Plane::xy);
        if (!outcome.result) {
            state.SkipWithError(outcome.failure ? qPrintable(outcome.failure->message) : "the run failed");
            break;
        }
        const QImage image = Drawing::renderPath(fitted(*outcome.result), viewSize);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        outcome = {};
        vm.reset();
        state.ResumeTiming();
    }
    state.SetLabel("1 M moves");
}
BENCHMARK(BM_InterpretAndFirstDraw)->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame of a pan or zoom: the cached path image moved and scaled, and
// the live layer (axes, range, tool) drawn on top.
void BM_PanZoomFrame(benchmark::State &state) {
    auto vm = makeMachine(MachineType::milling, {}, {});
    RunOutcome outcome = interpret(*vm, program(), Plane::xy);
    if (!outcome.result) {
        state.SkipWithError("the run failed");
        return;
    }
    DrawSettings s = fitted(*outcome.result);
    const QImage cached = Drawing::renderPath(s, viewSize);
    const ViewTransform rendered = s.view;
    QImage frame(viewSize, QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        ++i;
        s.view.offset = rendered.offset + QPointF(i % 200, i % 100);
        s.view.zoom = rendered.zoom * (1 + (i % 10) * 0.05);
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), QColor(0xFFEDEDED));
        const double k = s.view.zoom / rendered.zoom;
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.translate(s.view.offset);
        painter.scale(k, k);
        painter.translate(-rendered.offset);
        painter.drawImage(QPointF(0, 0), cached);
        painter.restore();
        Drawing::paintLive(painter, s, viewSize);
    }
}
BENCHMARK(BM_PanZoomFrame)->Unit(benchmark::kMillisecond);

// The path layer rendered again after a zoom (on the render worker).
void BM_RenderAfterZoom(benchmark::State &state) {
    auto vm = makeMachine(MachineType::milling, {}, {});
    RunOutcome outcome = interpret(*vm, program(), Plane::xy);
    if (!outcome.result) {
        state.SkipWithError("the run failed");
        return;
    }
    DrawSettings s = fitted(*outcome.result);
    int i = 0;
    for (auto _ : state) {
        s.view.zoom *= (++i % 2) ? 4 : 0.25;
        const QImage image = Drawing::renderPath(s, viewSize);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RenderAfterZoom)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
