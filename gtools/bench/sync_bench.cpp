// Re-synchronising two channels of 20 000 lines with 200 synchronisation
// points each, as after every edit in the synchronised display: target 20 ms.
#include "gtools/gcode_synchronizer.h"

#include "code_editor/file/file_service.h"

#include <benchmark/benchmark.h>

using namespace gtools;
using namespace code_editor;

namespace {

// Channel c holds a point every 100 lines, M1000 to M1199, with the points
// of the second channel shifted by a varying number of lines so that filler
// lines are needed on both sides.
std::unique_ptr<FileService> _channel(int c)
{
    std::vector<FileLine> lines;
    lines.reserve(20'000);
    int point = 0;
    for (int i = 0; lines.size() < 20'000; ++i) {
        const int shift = c == 0 ? 0 : (point % 7) * 3;
        if (point < 200 && i % 100 == 50 + shift) {
            lines.emplace_back(QStringLiteral("M%1 (SYNC)").arg(1000 + point));
            ++point;
        } else {
            lines.emplace_back(QStringLiteral("N%1 G01 X%2.5 Z-%3. F.2").arg(i).arg(i % 91).arg(i % 17));
        }
    }
    return FileService::fromLines(lines, FileIO{});
}

void BM_Sync(benchmark::State& state)
{
    SyncConfig config = SyncConfig::empty();
    SyncConfigPoint rule;
    rule.syncValue = QStringLiteral("1000-1199");
    config.points = {rule};
    auto a = _channel(0);
    auto b = _channel(1);
    const std::vector<TextManager*> channels{&a->textManager(), &b->textManager()};
    for (auto _ : state)
        GCodeSynchronizer::sync(config, channels);
    int marked = 0;
    for (int j = 0; j < channels[0]->lineCount(); ++j)
        marked += channels[0]->line(j).highlight() ? 1 : 0;
    if (marked != 200)
        state.SkipWithError("not every point was aligned");
}
BENCHMARK(BM_Sync)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
