// The whole-document rewrites of a 2 M-line program (about 64 MiB as a file)
// applied to an editor pane, each as one undo step (readable formatting is
// two: machine formatting, then the spacing). Targets, beside the time the
// program adds to draw the result: 1.5 s each, peak memory at most three
// times the document's own (counter peak_x_lines: the process's peak over
// the memory of the program's lines; peak_x_file: over its size as a file).
#include "gtools/gcode_formatter.h"
#include "gtools/gcode_renumber.h"

#include "code_editor/controllers/clipboard.h"
#include "code_editor/controllers/controller.h"
#include "code_editor/controllers/key_input.h"
#include "code_editor/file/file_service.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

using namespace gtools;
using namespace code_editor;

namespace {

double _statusMiB(const char* field);
double _programMiB = 0;  // the memory the program's lines take

const std::vector<FileLine>& _program()
{
    static const std::vector<FileLine> lines = [] {
        const double before = _statusMiB("VmRSS");
        std::vector<FileLine> out;
        constexpr int count = 2'000'000;
        out.reserve(count);
        for (int i = 0; i < count; ++i) {
            if (i % 5000 == 0)
                out.emplace_back(QStringLiteral("O%1 (PART %1)").arg(i / 5000 + 1000));
            else
                out.emplace_back(QStringLiteral("N%1 G01 X%2.50 Y-0.%3 F200. (CUT A)").arg(i).arg(i % 97).arg(i % 13));
        }
        _programMiB = _statusMiB("VmRSS") - before;
        return out;
    }();
    return lines;
}

// A field of /proc/self/status in MiB ("VmHWM", "VmRSS").
double _statusMiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == std::string(field) + ":") {
            double kib = 0;
            in >> kib;
            return kib / 1024;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

// The program's size as a file (UTF-8, one line feed per line).
double _fileMiB()
{
    qint64 bytes = 0;
    for (const FileLine& l : _program())
        bytes += l.content().toUtf8().size() + 1;
    return double(bytes) / (1 << 20);
}

// Peak memory of the process while one rewrite runs, against the program's
// size as a file: the process's peak is reset right before the operation
// (Linux: writing 5 to clear_refs), so the figure is the document, its copy
// and whatever the rewrite holds at its worst.
void _rewrite(benchmark::State& state, const std::function<void(Controller&)>& op)
{
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    _program();
    const double fileMiB = _fileMiB();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::shared_ptr<FileService>(FileService::fromLines(_program(), FileIO{}));
        auto pane = std::make_unique<Controller>(doc, &ControllerParams::def, ControllerScrollers{}, EditorEnvironment{&keys, &clipboard});
        std::ofstream("/proc/self/clear_refs") << "5";
        state.ResumeTiming();
        op(*pane);
        state.PauseTiming();
        peak = std::max(peak, _statusMiB("VmHWM"));
        if (!doc->textManager().canUndo())
            state.SkipWithError("the rewrite made no undo step");
        pane.reset();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["file_MiB"] = fileMiB;
    state.counters["peak_MiB"] = peak;
    state.counters["peak_x_file"] = peak / fileMiB;
    state.counters["lines_MiB"] = _programMiB;
    state.counters["peak_x_lines"] = _programMiB > 0 ? peak / _programMiB : 0;
}

void BM_Machine(benchmark::State& state)
{
    _rewrite(state, [](Controller& p) { GCodeFormatter::machine(p, {true, true, true, true, true}); });
}
void BM_Human(benchmark::State& state)
{
    _rewrite(state, [](Controller& p) { GCodeFormatter::human(p, {true, true}); });
}
void BM_RemoveComment(benchmark::State& state)
{
    _rewrite(state, [](Controller& p) { GCodeFormatter::removeComment(p, {true}); });
}
void BM_Renumber(benchmark::State& state)
{
    _rewrite(state, [](Controller& p) {
        if (GCodeRenumber::renumber(p, {RenumberFormatType::anc, 10, 10, true, false}))
            std::abort();
    });
}

// The pure cores alone (lines in, lines out), to tell their share from the
// document replacement's.
void BM_MachineLines(benchmark::State& state)
{
    _program();  // built once, outside the timing
    for (auto _ : state)
        benchmark::DoNotOptimize(GCodeFormatter::machineLines(_program(), {true, true, true, true, true}));
}
void BM_HumanLines(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GCodeFormatter::humanLines(_program(), {true, true}));
}
void BM_RemoveCommentLines(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GCodeFormatter::removeCommentLines(_program(), {true}));
}
void BM_RenumberLines(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GCodeRenumber::renumberLines(_program(), {RenumberFormatType::anc, 10, 10, true, false}));
}
// The document replacement alone: one undo step with the line details kept.
void BM_SetAllFileLines(benchmark::State& state)
{
    _program();
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = FileService::fromLines(_program(), FileIO{});
        state.ResumeTiming();
        doc->textManager().setAllFileLines(_program(), true);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_MachineLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HumanLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RemoveCommentLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RenumberLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SetAllFileLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Machine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Human)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RemoveComment)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Renumber)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
