// A folder of 10 000 entries in the explorer: natural sort, the search
// filter per key, and one paint of the visible rows. Run with
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELTRA_BUILD_BENCH=ON &&
//   cmake --build build-bench --target explorer_bench && QT_QPA_PLATFORM=offscreen build-bench/explorer/explorer_bench
#include "explorer/explorer_controller.h"
#include "explorer/explorer_view.h"
#include "explorer/natural_sort.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <random>

using namespace explorer;

namespace {

// Gives each path two breadcrumb steps, the root and the path itself; names come from the
// inherited getName, which takes the final segment.
class FlatParser final : public PathParser {
public:
    std::vector<PathItem> toItems(const QString &path) const override { return {{QStringLiteral("/"), QStringLiteral("/")}, {path, path}}; }
};

// Program names as machines hold them: O-numbers, sub-programs, folders.
class FlatSource final : public FileTreeController {
public:
    explicit FlatSource(int count)
    {
        // The fixed seed makes each run build the same names and sizes, so timings of different
        // runs compare like with like.
        std::mt19937 rng(7);
        // Each fiftieth entry is a folder: a count of 10 000 gives 200 folders and 9 800 files.
        // Names are drawn at random and may repeat, which the model allows because entries are
        // compared by pointer.
        for (int i = 0; i < count; ++i) {
            const QString name = i % 50 == 0 ? QStringLiteral("/DIR%1").arg(rng() % 1000)
                                             : QStringLiteral("/O%1_op%2.nc").arg(rng() % 100000).arg(rng() % 20);
            entries.push_back(i % 50 == 0 ? makeDirectory(parserPtr, name) : makeFile(parserPtr, name, {{"size", int(rng() % 100000)}}));
        }
    }
    // Initialised before the constructor body runs, though declared below it, so the entries made
    // there already share this parser.
    std::shared_ptr<FlatParser> parserPtr = std::make_shared<FlatParser>();
    std::vector<EntityPtr> entries;
    PathParserPtr parser() const override { return parserPtr; }
    QString rootPath() const override { return QStringLiteral("/"); }
    QCoro::Task<std::vector<EntityPtr>> root() override { co_return entries; }
    QCoro::Task<std::vector<EntityPtr>> list(EntityPtr) override
    {
        // Sorts a copy, so that entries stays in generated order for later loads.
        std::vector<EntityPtr> out = entries;
        SortFileItem::naturalSort(out);
        co_return out;
    }
    QCoro::Task<EntityPtr> read(QString path) override { co_return makeDirectory(parserPtr, path); }
    QCoro::Task<void> createWatcher(EntityPtr, EventsHandler) override { co_return; }
    QCoro::Task<void> disposeWatcher() override { co_return; }
};

AttributPtr nameColumn()
{
    auto a = std::make_shared<Attribut>();
    a->key = QStringLiteral("name");
    a->defaultSort = true;
    // Ignores the direction it is given, and lowers both names on every comparison, which adds to
    // the cost of a sort.
    a->compare = [](AttributSort, const EntityPtr &x, const EntityPtr &y) { return naturalCompare(x->name().toLower(), y->name().toLower()); };
    return a;
}

// Listing, sorting and the first paint of a 10 000-entry folder.
void BM_ListSortAndPaint(benchmark::State &state)
{
    // The entries are built once, outside the timed loop; controller and view are made anew in
    // each pass.
    auto source = std::make_shared<FlatSource>(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ExplorerController controller(QStringLiteral("/"), nullptr, nullptr, source);
        QCoro::waitFor(controller.initLoad());
        // Holds a raw pointer to the controller; declared after it, the view is destroyed first.
        Explorer view(&controller, {nameColumn()});
        view.resize(1000, 700);
        controller.onSort(nameColumn());
        QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        controller.dispose();
    }
}
BENCHMARK(BM_ListSortAndPaint)->Arg(10000)->Unit(benchmark::kMillisecond);

// One key of the search: the filter over every entry and a repaint.
void BM_SearchKey(benchmark::State &state)
{
    auto source = std::make_shared<FlatSource>(static_cast<int>(state.range(0)));
    ExplorerController controller(QStringLiteral("/"), nullptr, nullptr, source);
    QCoro::waitFor(controller.initLoad());
    Explorer view(&controller, {nameColumn()});
    view.resize(1000, 700);
    QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        // Cycles through O10 to O19, so the filter text differs from one pass to the next.
        controller.search(QStringLiteral("O1%1").arg(i++ % 10));
        view.list()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    controller.dispose();
}
BENCHMARK(BM_SearchKey)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // Has to exist before a benchmark creates a widget. It also takes Qt's own options out of argv
    // before the benchmark library parses the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
