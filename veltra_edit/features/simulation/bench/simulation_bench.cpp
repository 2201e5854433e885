// What a user waits for with a large CAM program: the run and the first
// picture, then each frame of a pan or a zoom.
//
//   simulation_bench --benchmark_filter=.
//
// Targets: a 1 M-move program interpreted and first drawn within 1.5 s; a
// pan or zoom frame within 16 ms.

#include "veltra_edit/features/simulation/background_run.h"
#include "veltra_edit/features/simulation/document_program.h"
#include "veltra_edit/features/simulation/drawing.h"
#include "veltra_edit/features/simulation/tovel2_controller.h"
#include "veltra_edit/features/simulation/tovel2_view.h"

#include "code_editor/file/file_service.h"
#include "gcode/milling_machine.h"
#include "code_editor/file/text_manager.h"
#include "code_editor/notifier/manual_timer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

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
    // The program's text is the input, not part of the wait: made before
    // the clock runs.
    benchmark::DoNotOptimize(program().lines.size());
    double interpreted = 0, drawn = 0;
    for (auto _ : state) {
        auto vm = makeMachine(MachineType::milling, {}, {});
        const auto t0 = std::chrono::steady_clock::now();
        RunOutcome outcome = interpret(*vm, program(), Plane::xy);
        const auto t1 = std::chrono::steady_clock::now();
        if (!outcome.result) {
            state.SkipWithError(outcome.failure ? qPrintable(outcome.failure->message) : "the run failed");
            break;
        }
        const QImage image = Drawing::renderPath(fitted(*outcome.result), viewSize);
        benchmark::DoNotOptimize(image.constBits());
        interpreted += std::chrono::duration<double, std::milli>(t1 - t0).count();
        drawn += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count();
        state.PauseTiming();
        outcome = {};
        vm.reset();
        state.ResumeTiming();
    }
    state.counters["interpret"] = benchmark::Counter(interpreted, benchmark::Counter::kAvgIterations);
    state.counters["first_draw"] = benchmark::Counter(drawn, benchmark::Counter::kAvgIterations);
    state.SetLabel("1 M moves");
}
BENCHMARK(BM_InterpretAndFirstDraw)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same wait as the user has it: the program open in an editor, the
// simulation started on it (the lines copied for the worker a slice per
// turn of the event loop, the run on its worker, the result posted back),
// then the first picture of the path.
void BM_DocumentToFirstPicture(benchmark::State &state) {
    using namespace code_editor;
    ManualTimerFactory timers;
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    std::shared_ptr<FileService> doc(
        FileService::openContentSync(program().lines.join(QLatin1Char('\n')).toUtf8(), std::nullopt));
    doc->textManager().setTimerFactory(&timers);
    Controller pane(doc, &ControllerParams::def, ControllerScrollers{}, EditorEnvironment{&keys, &clipboard, &timers});
    Tovel2Controller::Hooks hooks;
    hooks.settings = [] { return veltra_edit::settings::Tovel2{}; };
    hooks.modifiers = [] { return Qt::KeyboardModifiers{}; };
    for (auto _ : state) {
        auto sim = std::make_unique<Tovel2Controller>(pane, MachineType::milling, hooks);
        while (sim->running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!sim->result()) {
            state.SkipWithError("the run gave no result");
            break;
        }
        const QImage image = Drawing::renderPath(fitted(*sim->result()), viewSize);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        sim.reset();
        state.ResumeTiming();
    }
    state.SetLabel("1 M moves");
}
BENCHMARK(BM_DocumentToFirstPicture)->Unit(benchmark::kMillisecond)->Iterations(3);

// Bytes of memory in use by the process (resident set), from /proc.
long long residentBytes() {
    long long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4096;
}

// The phases of the above, to see where its time goes, and the memory the
// drawing holds per move on top of the interpreter's result (the path and
// its levels of detail, the clock).
void BM_Phases(benchmark::State &state) {
    benchmark::DoNotOptimize(program().lines.size());
    for (auto _ : state) {
        auto vm = makeMachine(MachineType::milling, {}, {});
        auto t0 = std::chrono::steady_clock::now();
        auto map = vm->executeProgramMap(program());
        auto t1 = std::chrono::steady_clock::now();
        const long long interpreted = residentBytes();
        auto box = ::gcode::VM::boundaryBox(map);
        auto t2 = std::chrono::steady_clock::now();
        auto path = ToolPath::build(map, Plane::xy, {});
        auto t3 = std::chrono::steady_clock::now();
        std::vector<float> elapsed;
        elapsed.reserve(size_t(map.size()));
        double total = 0;
        for (const ::gcode::Instruction *instruction : map.instructions()) {
            if (const auto *move = instruction->asPositional()) total += double(move->duration());
            elapsed.push_back(float(total));
        }
        auto t4 = std::chrono::steady_clock::now();
        RunResult r;
        r.path = path;
        const DrawSettings settings = fitted(r);
        const size_t detailed = path->levelOfDetail(0.5 / settings.view.pixelsPerMm()).size();
        auto t5 = std::chrono::steady_clock::now();
        const QImage image = Drawing::renderPath(settings, viewSize);
        auto t6 = std::chrono::steady_clock::now();
        state.counters["drawing_bytes_per_move"] = double(residentBytes() - interpreted) / map.size();
        auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
        state.counters["run"] = ms(t0, t1);
        state.counters["box"] = ms(t1, t2);
        state.counters["path"] = ms(t2, t3);
        state.counters["durations"] = ms(t3, t4);
        state.counters["detail"] = ms(t4, t5);
        state.counters["render"] = ms(t5, t6);
        state.counters["vertices"] = double(path->vertices().size());
        state.counters["drawn_vertices"] = double(detailed);
        benchmark::DoNotOptimize(elapsed.data());
        benchmark::DoNotOptimize(box);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Phases)->Unit(benchmark::kMillisecond)->Iterations(2);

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

// A 64 MiB program as the simulation gets it from its editor.
const QByteArray &largeText() {
    static const QByteArray text = [] {
        QByteArray t;
        t.reserve(64 << 20);
        t += "G0 X0 Y0 Z5\nG1 Z-1 F800\n";
        for (int i = 0; t.size() < (64 << 20); ++i)
            t += QStringLiteral("G1 X%1 Y%2\n").arg((i % 4000) * 0.025, 0, 'f', 3).arg((i / 4000) * 0.025, 0, 'f', 3).toLatin1();
        return t;
    }();
    return text;
}

// How long a 64 MiB run takes to stop once asked, measured from the
// request to the worker's return (its partial result is kept, not freed).
void BM_CancelLargeRun(benchmark::State &state) {
    ::gcode::Program program;
    program.lines = QString::fromLatin1(largeText()).split(QLatin1Char('\n'));
    double worst = 0;
    for (auto _ : state) {
        auto vm = makeMachine(MachineType::milling, {}, {});
        std::stop_source stop;
        std::chrono::steady_clock::time_point returned;
        std::thread worker([&] {
            benchmark::DoNotOptimize(interpret(*vm, program, Plane::xy, {}, stop.get_token()).cancelled);
            returned = std::chrono::steady_clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const auto asked = std::chrono::steady_clock::now();
        stop.request_stop();
        worker.join();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(returned - asked).count());
    }
    state.counters["cancel_ms"] = worst;
}
BENCHMARK(BM_CancelLargeRun)->Unit(benchmark::kMillisecond)->Iterations(3);

// An edit in a 64 MiB program while its run goes, then the new run to its
// end: the longest single stretch the UI thread is busy (opening the
// simulation, the edit with its cancel, the new run's start after the
// typing delay, each progress report and the result).
void BM_EditDuringLargeRun(benchmark::State &state) {
    using namespace code_editor;
    ManualTimerFactory timers;
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    std::shared_ptr<FileService> doc(FileService::openContentSync(largeText(), std::nullopt));
    doc->textManager().setTimerFactory(&timers);
    Controller pane(doc, &ControllerParams::def, ControllerScrollers{}, EditorEnvironment{&keys, &clipboard, &timers});
    Tovel2Controller::Hooks hooks;
    hooks.settings = [] { return veltra_edit::settings::Tovel2{}; };
    hooks.modifiers = [] { return Qt::KeyboardModifiers{}; };
    double worst = 0;
    QElapsedTimer busy;
    auto measure = [&](auto &&step) {
        busy.start();
        step();
        worst = std::max(worst, double(busy.nsecsElapsed()) / 1e6);
    };
    for (auto _ : state) {
        std::unique_ptr<Tovel2Controller> sim;
        measure([&] { sim = std::make_unique<Tovel2Controller>(pane, MachineType::milling, hooks); });
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        while (std::chrono::steady_clock::now() < until) measure([] { QCoreApplication::processEvents(); });
        measure([&] { doc->textManager().insert(Position(0, 0), QStringLiteral("G0 X-5 Y-5\n")); });
        measure([&] { timers.advance(std::chrono::milliseconds(1000)); });
        while (sim->running()) measure([] { QCoreApplication::processEvents(); });
        if (!sim->result()) {
            state.SkipWithError("the new run gave no result");
            break;
        }
        measure([&] { sim.reset(); });
    }
    state.counters["longest_busy_ms"] = worst;
}
BENCHMARK(BM_EditDuringLargeRun)->Unit(benchmark::kMillisecond)->Iterations(2);

// The longest stretch the event loop did not turn, as a 1 ms timer sees
// it: the gap between two of its ticks (or a tick and the stop).
class StallProbe {
public:
    StallProbe() {
        _timer.setInterval(1);
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this] { _tick(); });
    }
    void start() {
        _clock.start();
        _last = 0;
        _timer.start();
    }
    // The longest gap since start(), in milliseconds.
    double stop() {
        _tick();
        _timer.stop();
        return _longest;
    }
    double longest() const { return _longest; }
    void reset() { _longest = 0; }

private:
    void _tick() {
        const qint64 now = _clock.nsecsElapsed();
        _longest = std::max(_longest, double(now - _last) / 1e6);
        _last = now;
    }
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    double _longest = 0;
};

// The whole simulation view (an empty widget stands in for the editor)
// over a document, shown offscreen; `pictured` becomes true at the first
// paint of the viewer that shows the path of the current result.
struct ShownSimulation {
    std::unique_ptr<Tovel2Controller> sim;
    std::unique_ptr<Tovel2> view;
    bool pictured = false;

    class _PaintWatch : public QObject {
    public:
        explicit _PaintWatch(ShownSimulation &owner) : _owner(owner) {}
        bool eventFilter(QObject *, QEvent *event) override {
            // A paint that finds the image current draws it as it is.
            if (event->type() == QEvent::Paint && _owner.sim->result() && !_owner.sim->running() &&
                _owner.view->viewer()->pathImageCurrent())
                _owner.pictured = true;
            return false;
        }

    private:
        ShownSimulation &_owner;
    };
    std::unique_ptr<_PaintWatch> watch;

    ShownSimulation(code_editor::Controller &pane, const Tovel2Controller::Hooks &hooks) {
        sim = std::make_unique<Tovel2Controller>(pane, MachineType::milling, hooks);
        view = std::make_unique<Tovel2>(new QWidget, *sim, Tovel2::Actions{});
        watch = std::make_unique<_PaintWatch>(*this);
        view->viewer()->installEventFilter(watch.get());
        view->resize(1600, 900);
        view->show();
    }
    ~ShownSimulation() {
        view.reset();
        sim.reset();
    }
    // Turns the event loop until the picture of the current result is shown.
    bool waitForPicture(std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!pictured && std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return pictured;
    }
};

struct BenchDocument {
    code_editor::ManualTimerFactory timers;
    code_editor::FakeKeyboardState keys;
    code_editor::FakeClipboard clipboard;
    std::shared_ptr<code_editor::FileService> doc;
    std::unique_ptr<code_editor::Controller> pane;
    Tovel2Controller::Hooks hooks;

    explicit BenchDocument(const QByteArray &text) {
        using namespace code_editor;
        doc = std::shared_ptr<FileService>(FileService::openContentSync(text, std::nullopt));
        doc->textManager().setTimerFactory(&timers);
        pane = std::make_unique<Controller>(doc, &ControllerParams::def, ControllerScrollers{},
                                            EditorEnvironment{&keys, &clipboard, &timers});
        hooks.settings = [] { return veltra_edit::settings::Tovel2{}; };
        hooks.modifiers = [] { return Qt::KeyboardModifiers{}; };
    }
};

const QByteArray &programText() {
    static const QByteArray text = program().lines.join(QLatin1Char('\n')).toUtf8();
    return text;
}

// What the user waits for after "Select": the simulation view built over
// the open program of 1 M moves, the run on its worker, and the first paint
// of the viewer that shows the path. "longest_stall_ms": the longest time
// the window's event loop did not turn meanwhile.
void BM_SelectToFirstPicture(benchmark::State &state) {
    BenchDocument document(programText());
    StallProbe probe;
    double stall = 0, build = 0, grown = 0;
    for (auto _ : state) {
        const long long before = residentBytes();
        QElapsedTimer clock;
        clock.start();
        auto shown = std::make_unique<ShownSimulation>(*document.pane, document.hooks);
        build = std::max(build, double(clock.nsecsElapsed()) / 1e6);
        probe.reset();
        probe.start();
        const bool pictured = shown->waitForPicture();
        stall = std::max(stall, probe.stop());
        grown = std::max(grown, double(residentBytes() - before));
        state.PauseTiming();
        shown.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        if (!pictured) {
            state.SkipWithError("no picture");
            break;
        }
    }
    // Building and showing the view (the same for every program) apart
    // from the stalls while its run goes and its picture is drawn.
    state.counters["build_view_ms"] = build;
    // The resident memory the shown simulation added to the open document.
    state.counters["grown_MiB"] = grown / (1 << 20);
    state.counters["longest_stall_ms"] = stall;
    state.SetLabel("1 M moves");
}
BENCHMARK(BM_SelectToFirstPicture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// An edit in the program of 1 M moves while its picture is shown: the
// typing delay, the new run and its first picture. "longest_stall_ms": the
// longest time the event loop did not turn from the edit to that picture.
void BM_EditToNewPicture(benchmark::State &state) {
    BenchDocument document(programText());
    ShownSimulation shown(*document.pane, document.hooks);
    if (!shown.waitForPicture()) {
        state.SkipWithError("no first picture");
        return;
    }
    StallProbe probe;
    double stall = 0;
    int i = 0;
    for (auto _ : state) {
        probe.reset();
        probe.start();
        shown.pictured = false;
        document.doc->textManager().insert(code_editor::Position(1, 0), (++i % 2) ? QStringLiteral("G1 X-5 Y-5\n") : QStringLiteral("G1 X5 Y-5\n"));
        QCoreApplication::processEvents();
        document.timers.advance(std::chrono::milliseconds(1000));
        const bool pictured = shown.waitForPicture();
        stall = std::max(stall, probe.stop());
        if (!pictured) {
            state.SkipWithError("no new picture");
            break;
        }
    }
    state.counters["longest_stall_ms"] = stall;
    state.SetLabel("1 M moves");
}
BENCHMARK(BM_EditToNewPicture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A wheel step on the shown picture of 1 M moves until the path is drawn
// anew for the new zoom (the scaled old image shows meanwhile).
void BM_RedrawAfterWheelZoom(benchmark::State &state) {
    BenchDocument document(programText());
    ShownSimulation shown(*document.pane, document.hooks);
    if (!shown.waitForPicture()) {
        state.SkipWithError("no first picture");
        return;
    }
    Tovel2Viewer *viewer = shown.view->viewer();
    StallProbe probe;
    double stall = 0;
    int i = 0;
    for (auto _ : state) {
        probe.reset();
        probe.start();
        shown.pictured = false;
        const double factor = (++i % 2) ? 1.1 : 0.9;
        shown.sim->updateZoom(QSizeF(viewer->size()), QPointF(viewer->width() / 2.0, viewer->height() / 2.0),
                              shown.sim->zoom() * factor);
        const bool pictured = shown.waitForPicture();
        stall = std::max(stall, probe.stop());
        if (!pictured) {
            state.SkipWithError("no new picture");
            break;
        }
    }
    state.counters["longest_stall_ms"] = stall;
    state.SetLabel("1 M moves");
}
BENCHMARK(BM_RedrawAfterWheelZoom)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// One wheel notch on the shown simulation of a CAM program of Arg(0)
// moves, from the event sent to the viewer until the event loop has painted
// the frame it asked for (target: every step within 16 ms, at every size).
// The wheel rolls in while the zoom is below twice the fitted one and out
// above, as a user looks closer and back. Arg(1) 0: the notches follow one
// another at once (a fast roll: a render on a worker may still be going);
// 1: each notch waits for the path drawn anew for its zoom, "sharp_ms" the
// time from the event to that. "mode": the controller's draw mode (0 live,
// 1 record). "worst_ms" and "median_ms": over the steps timed.
void BM_WheelStepToFrame(benchmark::State &state) {
    const int moves = int(state.range(0));
    const bool untilSharp = state.range(1) != 0;
    BenchDocument document(camProgram(moves).lines.join(QLatin1Char('\n')).toUtf8());
    ShownSimulation shown(*document.pane, document.hooks);
    Tovel2Viewer *viewer = shown.view->viewer();
    // A short program's run is over before the view is shown: its first
    // paint finds no image yet and renders it, so the picture is there
    // after that paint, not at one.
    auto waitSharp = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!(shown.sim->result() && !shown.sim->running() && viewer->pathImageCurrent()) &&
               std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return viewer->pathImageCurrent();
    };
    if (!waitSharp()) {
        state.SkipWithError("no first picture");
        return;
    }
    bool painted = false;
    struct PaintSeen : QObject {
        bool &seen;
        explicit PaintSeen(bool &s) : seen(s) {}
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint) seen = true;
            return false;
        }
    } seen(painted);
    viewer->installEventFilter(&seen);
    const double fitted = shown.sim->zoom();
    const QPointF at(viewer->width() / 2.0 + 37, viewer->height() / 2.0 - 21);
    std::vector<double> steps, sharp;
    QElapsedTimer clock;
    for (auto _ : state) {
        const int delta = shown.sim->zoom() < 2 * fitted ? 120 : -120;
        QWheelEvent wheel(at, viewer->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        painted = false;
        clock.start();
        QCoreApplication::sendEvent(viewer, &wheel);
        // The paint runs inside the turn of the loop that takes the update
        // request; the frame is done when that turn returns.
        while (!painted) QCoreApplication::processEvents();
        steps.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (untilSharp) {
            if (!waitSharp()) {
                state.SkipWithError("no picture for the new zoom");
                break;
            }
            sharp.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    viewer->removeEventFilter(&seen);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    state.counters["worst_ms"] = steps.empty() ? 0 : *std::max_element(steps.begin(), steps.end());
    state.counters["median_ms"] = median(steps);
    if (untilSharp) state.counters["sharp_ms"] = median(sharp);
    state.counters["mode"] = shown.sim->drawMode() == Tovel2DrawMode::live ? 0 : 1;
    state.counters["vertices"] = double(shown.sim->result()->path->vertices().size());
}
BENCHMARK(BM_WheelStepToFrame)
    ->ArgsProduct({{1000, 6000, 62500, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40)
    ->UseRealTime();

// The largest path still painted on the window's thread (live mode): the
// render a paint waits for, which must stay within a frame's budget.
void BM_LivePathRender(benchmark::State &state) {
    ::gcode::MillingMachine machine{::gcode::MillingParam{}};
    int moves = 150000;
    std::shared_ptr<const ToolPath> path;
    // The longest CAM program whose path stays within the live limit.
    for (;; moves -= 5000) {
        path = ToolPath::build(machine.executeProgramMap(camProgram(moves)));
        if (path->vertices().size() <= 150000) break;
    }
    RunResult r;
    r.path = path;
    DrawSettings s = fitted(r);
    int i = 0;
    for (auto _ : state) {
        s.view.zoom *= (++i % 2) ? 1.1 : 1 / 1.1;
        const QImage image = Drawing::renderPath(s, QSize(1600, 900));
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["vertices"] = double(path->vertices().size());
}
BENCHMARK(BM_LivePathRender)->Unit(benchmark::kMillisecond)->UseRealTime();

// The document's lines read for a run on the worker (the texts the
// interpreter gets), from a snapshot taken on the UI thread.
void BM_ProgramFromDocument(benchmark::State &state) {
    BenchDocument document(programText());
    double snapshotMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto lines = document.doc->textManager().snapshot();
        snapshotMs = std::max(snapshotMs, double(clock.nsecsElapsed()) / 1e6);
        ::gcode::Program p = programOf(*lines);
        benchmark::DoNotOptimize(p.lines.size());
        state.PauseTiming();
        p = {};
        lines.reset();
        state.ResumeTiming();
    }
    state.counters["snapshot_ms"] = snapshotMs;
    state.SetLabel("1 M lines");
}
BENCHMARK(BM_ProgramFromDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
