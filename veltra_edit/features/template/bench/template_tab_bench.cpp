// Target: a program template producing 100 000 lines evaluates (on its
// worker, as "New program" runs it) and becomes the document of an editor
// tab in 1 s or less.

#include "code_editor/file/file_service.h"
#include "veltra_edit/core/tabs/editor_tab.h"
#include "templating/template_evaluator.h"

#include <QApplication>
#include <QCoroTask>

#include <benchmark/benchmark.h>

using namespace templating;

// Each round covers the whole way from evaluating the template to disposing of the finished tab,
// so clean-up is part of the measured time.
static void BM_ProgramOf100000LinesToEditorTab(benchmark::State &state) {
    // Two head lines, 99997 loop lines and M30 make exactly 100000. For i = 1 the loop line
    // becomes "N2 G1 X0.5 Y1 F1200".
    const QStringList code{QStringLiteral("%"), QStringLiteral("O1000"),
                           QStringLiteral("{% for i in range(99997) %}"),
                           QStringLiteral("N{{ loop.index }} G1 X{{ (i * 0.5)|round(3) }} Y{{ i % 7 }} F{{ feed }}"),
                           QStringLiteral("{% endfor %}"), QStringLiteral("M30")};
    Variable feed;
    feed.name = QStringLiteral("feed");
    feed.type = VariableType::int_;
    feed.value = QStringLiteral("1200");
    auto env = std::make_shared<veltra_edit::EditorTabEnvironment>();
    for (auto _ : state) {
        const TemplateEvaluator e({}, code, std::nullopt, {feed});
        // waitFor runs an event loop until the task is done, which is why main() creates an
        // application first.
        const TemplateResult result = QCoro::waitFor(e.compute(std::chrono::seconds(10)));
        std::vector<code_editor::FileLine> lines;
        lines.reserve(size_t(result.lines.size()));
        for (const QString &line : result.lines) lines.emplace_back(line);
        std::shared_ptr<code_editor::FileService> document =
            code_editor::FileService::fromLines(lines, code_editor::FileIO{});
        auto controller = code_editor::EditorController::singleSync(
            [] { return code_editor::ControllerParams{}; }, std::move(document));
        auto *tab = new veltra_edit::EditorTab(std::move(controller), QStringLiteral("new-tab-bench"),
                                               QStringLiteral("bench"), true, 150, env);
        benchmark::DoNotOptimize(tab);
        // Reported with the timing, so a run that produced fewer lines shows up.
        state.counters["lines"] = double(tab ? result.lines.size() : 0);
        // The tab belongs to no manager here, so it is disposed of and deleted by hand.
        tab->dispose();
        delete tab;
    }
}
// A fixed count keeps the library from choosing the number of rounds itself.
BENCHMARK(BM_ProgramOf100000LinesToEditorTab)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv) {
    // Must be set before the application object exists, since the platform plugin is loaded in its
    // constructor; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
