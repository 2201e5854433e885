// Diff engine speed on program-sized inputs. Run with
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELTRA_BUILD_BENCH=ON &&
//   cmake --build build-bench --target compare_bench && build-bench/compare/compare_bench
#include "compare/src/compare/file_compare.h"
#include "compare/compare/whole_text_diff.h"
#include "compare/diff/diff_match_patch.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>

#include <random>

using namespace compare;

namespace {

QString gcodeLine(std::mt19937 &rng, int n) {
    static const char *words[] = {"G00", "G01", "G02", "X10.5", "Y-3.25", "Z-1", "F200", "S1200", "M03", "T4"};
    QString line = QStringLiteral("N%1").arg(n * 10);
    const int count = 2 + int(rng() % 4);
    for (int i = 0; i < count; ++i) {
        line += u' ';
        line += QLatin1String(words[rng() % std::size(words)]);
    }
    return line;
}

// A program of `lines` lines and a copy with `changedPercent` of its lines
// edited, inserted or deleted.
std::pair<QString, QString> programs(int lines, double changedPercent) {
    std::mt19937 rng(1);
    QStringList left;
    for (int i = 0; i < lines; ++i) {
        left << gcodeLine(rng, i);
    }
    QStringList right = left;
    const int edits = int(lines * changedPercent / 100.0);
    for (int e = 0; e < edits; ++e) {
        const int at = int(rng() % unsigned(right.size()));
        switch (rng() % 3) {
        case 0: right[at] += QStringLiteral(" X1"); break;
        case 1: right.insert(at, gcodeLine(rng, 99999)); break;
        default: right.removeAt(at); break;
        }
    }
    return {left.join(u'\n'), right.join(u'\n')};
}

void BM_Diff100kLines1Percent(benchmark::State &state) {
    const auto [a, b] = programs(100000, 1.0);
    DiffMatchPatch dmp;
    dmp.diffTimeout = 2.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dmp.diffMain(a, b));
    }
}
BENCHMARK(BM_Diff100kLines1Percent)->Unit(benchmark::kMillisecond);

// Diff plus line alignment and sections: the whole comparison minus writing
// the lines into the documents.
void BM_Compare100kLines1Percent(benchmark::State &state) {
    const auto [a, b] = programs(100000, 1.0);
    for (auto _ : state) {
        const auto aligned = _syncCompare(diffWholeTexts(a, b, kWholeFileTimeoutSeconds));
        benchmark::DoNotOptimize(_calculateSections(aligned.first, aligned.second));
    }
}
BENCHMARK(BM_Compare100kLines1Percent)->Unit(benchmark::kMillisecond);

// The whole-file diff (exact line pass and character refinement) against GNU
// diff on the same pair, written once to files; diff's time includes its
// process start and reading the files.
void BM_WholeTextDiff50kLines1Percent(benchmark::State &state) {
    const auto [a, b] = programs(50000, 1.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(diffWholeTexts(a, b, kWholeFileTimeoutSeconds));
    }
}
BENCHMARK(BM_WholeTextDiff50kLines1Percent)->Unit(benchmark::kMillisecond);

void BM_GnuDiff50kLines1Percent(benchmark::State &state) {
    const auto [a, b] = programs(50000, 1.0);
    QTemporaryDir dir;
    for (const auto &[name, text] : {std::pair{"a.nc", &a}, std::pair{"b.nc", &b}}) {
        QFile file(dir.filePath(QLatin1String(name)));
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the pair");
            return;
        }
        file.write(text->toUtf8());
    }
    const std::string command = "diff '" + dir.filePath(QStringLiteral("a.nc")).toStdString() + "' '"
        + dir.filePath(QStringLiteral("b.nc")).toStdString() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) == -1) {
            state.SkipWithError("diff did not run");
            return;
        }
    }
}
BENCHMARK(BM_GnuDiff50kLines1Percent)->Unit(benchmark::kMillisecond);

// Two large programs (about 64 MiB of text each) with a handful of changes:
// the case where a 16-bit line table would overflow.
void BM_WholeTextDiffLargeFewChanges(benchmark::State &state) {
    auto [a, unused] = programs(2400000, 0.0);
    QStringList lines = a.split(u'\n');
    for (int i = 1; i <= 7; ++i) {
        lines[i * 300000] += QStringLiteral(" X1");
    }
    const QString b = lines.join(u'\n');
    for (auto _ : state) {
        benchmark::DoNotOptimize(diffWholeTexts(a, b, kWholeFileTimeoutSeconds));
    }
}
BENCHMARK(BM_WholeTextDiffLargeFewChanges)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CompareIdentical1MLines(benchmark::State &state) {
    const auto [a, unused] = programs(1000000, 0.0);
    const QString b = QString(a.constData(), a.size());
    for (auto _ : state) {
        const auto aligned = _syncCompare(diffWholeTexts(a, b, kWholeFileTimeoutSeconds));
        benchmark::DoNotOptimize(_calculateSections(aligned.first, aligned.second));
    }
}
BENCHMARK(BM_CompareIdentical1MLines)->Unit(benchmark::kMillisecond);

void BM_DiffIdentical1MLines(benchmark::State &state) {
    const auto [a, unused] = programs(1000000, 0.0);
    const QString b = QString(a.constData(), a.size()); // a distinct copy
    DiffMatchPatch dmp;
    dmp.diffTimeout = 2.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dmp.diffMain(a, b));
    }
}
BENCHMARK(BM_DiffIdentical1MLines)->Unit(benchmark::kMillisecond);

void BM_DiffUnrelated20MB(benchmark::State &state) {
    std::mt19937 rng(3);
    QString a, b;
    const int units = 10 * 1024 * 1024; // 20 MB of UTF-16 each
    a.reserve(units);
    b.reserve(units);
    for (int i = 0; i < units; ++i) {
        a += QChar(u'a' + char16_t(rng() % 26));
        b += QChar(u'a' + char16_t(rng() % 26));
        if (i % 60 == 59) {
            a += u'\n';
            b += u'\n';
        }
    }
    DiffMatchPatch dmp;
    dmp.diffTimeout = 2.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dmp.diffMain(a, b));
    }
}
BENCHMARK(BM_DiffUnrelated20MB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// main: compare_tab_bench.cpp (the tab needs an application object).
