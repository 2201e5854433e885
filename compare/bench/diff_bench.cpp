// Diff engine speed on program-sized inputs. Run with
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELTRA_BUILD_BENCH=ON &&
//   cmake --build build-bench --target compare_bench && build-bench/compare/compare_bench
//
// The whole-file comparison (BM_WholeFile/...) runs on pairs that
// make_compare_pair.py writes (kept in $VELTRA_COMPARE_PAIRS, by default
// /tmp/veltra_compare_pairs, so that later runs and compare_dump_vs_diff.sh
// use the same files), from 50 000 lines to 64 MiB a side with 7 lines, 1 %
// and 10 % of the lines edited; BM_GnuDiffWholeFile/... times GNU diff on the
// same pair in the same run. Both count reading the files; ours also counts
// writing every aligned row (to memory), as compare_dump does. The two
// figures of one pair side by side give the ratio the target bounds (2x),
// e.g. --benchmark_filter='WholeFile/(1000000|64MiB)'.
//
// BM_LineDiffPeak/<bytes|documents>/<size>/<share> is the line diff alone
// on the same pairs, over compare_dump's lines or the compare tab's, with
// the resident memory it adds at its peak (peak_x_files, peak_B_per_line).
#include "compare/src/compare/file_compare.h"
#include "compare/compare/whole_text_diff.h"
#include "compare/diff/diff_match_patch.h"
#include "compare/bench/whole_file_pairs.h"

#include "code_editor/file/file_line.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <sys/wait.h>

using namespace compare;
using namespace compare::bench;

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

// Discards the rows after formatting them as compare_dump does.
class FormattingSink : public RowSink {
public:
    FormattingSink(const ByteLines &left, const ByteLines &right) : _left(left), _right(right) {}
    void equalRows(size_t leftLine, size_t rightLine, size_t count) override {
        for (size_t k = 0; k < count; ++k) {
            const QByteArrayView l = _left.line(leftLine + k);
            const QByteArrayView r = _right.line(rightLine + k);
            _buffer += std::to_string(_rows++);
            _buffer += "\t| ";
            _buffer.append(l.data(), size_t(l.size()));
            _buffer += "\t| ";
            _buffer.append(r.data(), size_t(r.size()));
            _buffer += '\n';
            _spill();
        }
    }
    void row(const FileLine &left, const FileLine &right) override {
        _buffer += std::to_string(_rows++);
        _buffer += "\t|";
        _buffer += left.content().toStdString();
        _buffer += "\t|";
        _buffer += right.content().toStdString();
        _buffer += '\n';
        _spill();
    }
    size_t bytes() const { return _bytes + _buffer.size(); }

private:
    void _spill() {
        if (_buffer.size() > (1u << 20)) {
            _bytes += _buffer.size();
            benchmark::DoNotOptimize(_buffer.data());
            _buffer.clear();
        }
    }
    const ByteLines &_left;
    const ByteLines &_right;
    std::string _buffer;
    size_t _rows = 0;
    size_t _bytes = 0;
};


// compare_dump's work in one process: read both files, split and compare
// their lines, refine the replaced blocks, format every row.
void BM_WholeFile(benchmark::State &state, std::string size, std::string changes, bool crlf) {
    const auto [leftPath, rightPath] = pairOrSkip(state, size, changes, crlf);
    if (leftPath.empty()) return;
    size_t sections = 0;
    for (auto _ : state) {
        const QByteArray leftText = comparableUtf8(readFile(leftPath));
        const QByteArray rightText = comparableUtf8(readFile(rightPath));
        const ByteLines left(leftText);
        const ByteLines right(rightText);
        FormattingSink sink(left, right);
        const TextAlignment aligned = alignTexts(left, right, kWholeFileTimeoutSeconds, sink);
        benchmark::DoNotOptimize(sink.bytes());
        sections = size_t(aligned.sections.size());
        state.counters["file_MiB"] = double(leftText.size() + rightText.size()) / 2.0 / (1 << 20);
        state.counters["lines"] = double(left.size());
    }
    state.counters["sections"] = double(sections);
}

// GNU diff on the same pair: process start, reading, diffing, writing its
// normal output (to /dev/null).
void BM_GnuDiffWholeFile(benchmark::State &state, std::string size, std::string changes, bool crlf) {
    const auto [leftPath, rightPath] = pairOrSkip(state, size, changes, crlf);
    if (leftPath.empty()) return;
    const std::string command = "diff '" + leftPath + "' '" + rightPath + "' > /dev/null";
    for (auto _ : state) {
        const int status = std::system(command.c_str());
        if (status == -1 || WEXITSTATUS(status) > 1) {
            state.SkipWithError("diff did not run");
            return;
        }
    }
}

using compare::bench::statusKiB;

// The line diff alone on a generated pair, over the files' bytes
// (compare_dump's ByteLines) or over documents' narrow lines (the compare
// tab's runs of FileLines), both made before the peak is reset: what the
// diff itself holds at its peak. peak_x_files is that peak over the two
// files' bytes, peak_B_per_line over the lines of both sides; neither counts
// the lines it is given.
void BM_LineDiffPeak(benchmark::State &state, bool documents, std::string size, std::string changes) {
    const auto [leftPath, rightPath] = pairOrSkip(state, size, changes);
    if (leftPath.empty()) return;
    const QByteArray leftText = comparableUtf8(readFile(leftPath));
    const QByteArray rightText = comparableUtf8(readFile(rightPath));
    const ByteLines left(leftText);
    const ByteLines right(rightText);
    std::vector<code_editor::FileLine> leftLines;
    std::vector<code_editor::FileLine> rightLines;
    LineRuns leftRuns;
    LineRuns rightRuns;
    if (documents) {
        for (auto [from, lines, runs] :
             {std::tuple{&left, &leftLines, &leftRuns}, std::tuple{&right, &rightLines, &rightRuns}}) {
            lines->reserve(from->size());
            for (size_t i = 0; i < from->size(); ++i) {
                lines->push_back(code_editor::FileLine::fromLatin1(from->line(i).toByteArray()));
            }
            runs->append(lines->data(), lines->size(), 0);
        }
    }
    double peak = 0;
    size_t changed = 0;
    for (auto _ : state) {
        malloc_trim(0);
        compare::bench::resetPeakResident();
        const qint64 before = statusKiB("VmRSS");
        const LineChanges result = documents ? diffLines(leftRuns, rightRuns) : diffLines(left, right);
        peak = std::max(peak, double(statusKiB("VmHWM") - before) * 1024);
        changed = size_t(std::count(result.left.begin(), result.left.end(), 1)
                         + std::count(result.right.begin(), result.right.end(), 1));
    }
    state.counters["changed"] = double(changed);
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_x_files"] = peak / double(leftText.size() + rightText.size());
    state.counters["peak_B_per_line"] = peak / double(left.size() + right.size());
}

const bool kWholeFileRegistered = [] {
    auto add = [](const std::string &size, const std::string &changes, bool crlf) {
        const std::string name = size + "/" + changes + (crlf ? "/crlf" : "");
        const bool large = size == "64MiB" || size == "1M";
        for (auto [prefix, function] : {std::pair{"BM_WholeFile/", &BM_WholeFile},
                                        std::pair{"BM_GnuDiffWholeFile/", &BM_GnuDiffWholeFile}}) {
            auto *bench = benchmark::RegisterBenchmark((prefix + name).c_str(), function, size, changes, crlf);
            bench->Unit(benchmark::kMillisecond)->UseRealTime();
            if (large) {
                bench->Iterations(3);
            }
        }
    };
    for (const char *size : kWholeFileSizes) {
        for (const char *changes : kWholeFileShares) {
            add(size, changes, false);
        }
    }
    // Line ends that a file reader must not turn into a quadratic rewrite.
    add("64MiB", "7", true);
    for (const char *size : kWholeFileSizes) {
        for (const char *changes : kWholeFileShares) {
            for (const bool documents : {false, true}) {
                const std::string name = std::string("BM_LineDiffPeak/") + (documents ? "documents/" : "bytes/") + size
                    + "/" + changes;
                benchmark::RegisterBenchmark(name.c_str(), BM_LineDiffPeak, documents, size, changes)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(3);
            }
        }
    }
    return true;
}();

// The character refinement of a 10 % pair is mostly one CAM move replaced
// by another: 100 000 such short pairs (the shapes make_compare_pair.py
// writes, coordinates a few units apart), refined one after another on one
// thread under a far deadline, as a refinement worker does.
std::vector<std::pair<QString, QString>> shortLinePairs(int count) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> step(-2.0, 2.0);
    double x = 0, y = 0;
    auto move = [&] {
        x += step(rng);
        y += step(rng);
        const unsigned kind = rng() % 10;
        if (kind < 7) {
            return QString::asprintf("G01 X%.3f Y%.3f", x, y);
        }
        if (kind < 9) {
            return QString::asprintf("G01 X%.3f Y%.3f F%u", x, y, unsigned(100 + 50 * (rng() % 58)));
        }
        return QString::asprintf("G02 X%.3f Y%.3f I%.3f J0.000", x, y, 2.5 * step(rng));
    };
    std::vector<std::pair<QString, QString>> pairs;
    pairs.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        QString left = move();
        QString right = move();
        pairs.emplace_back(std::move(left), std::move(right));
    }
    return pairs;
}

void BM_RefineShortBlocks(benchmark::State &state) {
    const auto pairs = shortLinePairs(100000);
    const DiffMatchPatch dmp;
    size_t differences = 0;
    for (auto _ : state) {
        const auto deadline = DiffMatchPatch::Clock::now() + std::chrono::seconds(60);
        differences = 0;
        for (const auto &[left, right] : pairs) {
            const DiffList diffs = dmp.diffMain(left, right, false, deadline);
            differences += diffs.size();
            benchmark::DoNotOptimize(diffs.data());
        }
    }
    state.counters["differences"] = double(differences);
    state.counters["ns_per_pair"] = benchmark::Counter(double(pairs.size()) * double(state.iterations()) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RefineShortBlocks)->Unit(benchmark::kMillisecond);

} // namespace

// main: compare_tab_bench.cpp (the tab needs an application object).
