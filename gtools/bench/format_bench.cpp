// The whole-document rewrites of a 2 M-line program (about 64 MiB as UTF-16)
// applied to an editor pane, each as one undo step (readable formatting is
// two: machine formatting, then the spacing): target 2 s each.
#include "gtools/gcode_formatter.h"
#include "gtools/gcode_renumber.h"

#include "code_editor/controllers/clipboard.h"
#include "code_editor/controllers/controller.h"
#include "code_editor/controllers/key_input.h"
#include "code_editor/file/file_service.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace gtools;
using namespace code_editor;

namespace {

const std::vector<FileLine>& _program()
{
    static const std::vector<FileLine> lines = [] {
        std::vector<FileLine> out;
        constexpr int count = 2'000'000;
        out.reserve(count);
        for (int i = 0; i < count; ++i) {
            if (i % 5000 == 0)
                out.emplace_back(QStringLiteral("O%1 (PART %1)").arg(i / 5000 + 1000));
            else
                out.emplace_back(QStringLiteral("N%1 G01 X%2.50 Y-0.%3 F200. (CUT A)").arg(i).arg(i % 97).arg(i % 13));
        }
        return out;
    }();
    return lines;
}

void _rewrite(benchmark::State& state, const std::function<void(Controller&)>& op)
{
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    _program();
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::shared_ptr<FileService>(FileService::fromLines(_program(), FileIO{}));
        auto pane = std::make_unique<Controller>(doc, &ControllerParams::def, ControllerScrollers{}, EditorEnvironment{&keys, &clipboard});
        state.ResumeTiming();
        op(*pane);
        state.PauseTiming();
        if (!doc->textManager().canUndo())
            state.SkipWithError("the rewrite made no undo step");
        pane.reset();
        doc.reset();
        state.ResumeTiming();
    }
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
