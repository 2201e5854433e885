// The whole-file line pass as compare_dump and the compare tab run it: the
// lines of a file's bytes, and the changed lines of two files, checked
// against an independent split and against GNU diff on generated program
// pairs.
#include "compare/compare/whole_text_diff.h"
#include "compare/src/compare/file_compare.h"
#include "compare/src/compare/replaced_blocks.h"

#include "code_editor/file/file_line.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace compare;

namespace {

QStringList byteLines(const QByteArray &text) {
    const ByteLines lines(text);
    QStringList out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out << QString::fromUtf8(lines.line(i));
    }
    return out;
}

// The lines as the documents have them: a line ends at LF, at CR LF and at
// a CR alone.
QStringList documentLines(const QByteArray &text) {
    QStringList lines;
    QByteArray line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines << QString::fromUtf8(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            line += c;
        }
    }
    lines << QString::fromUtf8(line);
    return lines;
}

} // namespace

TEST(ByteLines, SplitsAtEveryLineEndAsDocumentsDo) {
    struct Case {
        const char *text;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\n", {"a", ""}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b", ""}},
        {"\r\r\n", {"", "", ""}},
        {"\n\r", {"", "", ""}},
        {"\r\n\r\n", {"", "", ""}},
        {"G01 X1\r\nG01 X2\nG01 X3\rM30", {"G01 X1", "G01 X2", "G01 X3", "M30"}},
        {"long line without end, longer than eight bytes", {"long line without end, longer than eight bytes"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(byteLines(QByteArray(c.text)), c.lines) << c.text;
    }
}

// Large texts are split in chunks on threads; line ends that straddle a
// chunk's edge (the CR before it, the LF after it) must come out as one.
TEST(ByteLines, LargeMixedTextSplitsLikeTheDocument) {
    std::mt19937 rng(21);
    const char *ends[] = {"\n", "\r\n", "\r", "\r\r\n", "\n\n"};
    QByteArray text;
    text.reserve(25 << 20);
    while (text.size() < (24 << 20)) {
        text += QByteArray(int(rng() % 40), char('A' + rng() % 26));
        text += ends[rng() % std::size(ends)];
    }
    EXPECT_EQ(byteLines(text), documentLines(text));
}

namespace {

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines (from 1) that GNU diff's normal output deletes and adds.
std::pair<std::set<size_t>, std::set<size_t>> gnuDiffLines(const QByteArray &output) {
    std::pair<std::set<size_t>, std::set<size_t>> out;
    static const QRegularExpression hunk(QStringLiteral("^(\\d+)(?:,(\\d+))?([acd])(\\d+)(?:,(\\d+))?$"));
    for (const QByteArray &raw : output.split('\n')) {
        const auto m = hunk.match(QString::fromLatin1(raw));
        if (!m.hasMatch()) {
            continue;
        }
        const size_t l1 = m.captured(1).toULongLong();
        const size_t l2 = m.captured(2).isEmpty() ? l1 : m.captured(2).toULongLong();
        const size_t r1 = m.captured(4).toULongLong();
        const size_t r2 = m.captured(5).isEmpty() ? r1 : m.captured(5).toULongLong();
        if (m.captured(3) != u"a") {
            for (size_t i = l1; i <= l2; ++i) out.first.insert(i);
        }
        if (m.captured(3) != u"d") {
            for (size_t i = r1; i <= r2; ++i) out.second.insert(i);
        }
    }
    return out;
}

// The lines only one of two sets holds, for a readable failure.
std::string onlyIn(const std::set<size_t> &one, const std::set<size_t> &two) {
    std::string out;
    int shown = 0;
    for (size_t line : one) {
        if (!two.count(line) && shown++ < 12) {
            out += ' ' + std::to_string(line);
        }
    }
    return out;
}

std::set<size_t> marked(const std::vector<char> &changes) {
    std::set<size_t> out;
    for (size_t i = 0; i < changes.size(); ++i) {
        if (changes[i]) {
            out.insert(i + 1);
        }
    }
    return out;
}

std::vector<code_editor::FileLine> fileLines(const ByteLines &lines) {
    std::vector<code_editor::FileLine> out;
    out.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        out.push_back(code_editor::FileLine::fromLatin1(lines.line(i).toByteArray()));
    }
    return out;
}

LineRuns oneRun(const std::vector<code_editor::FileLine> &lines) {
    LineRuns out;
    out.append(lines.data(), lines.size(), 0);
    return out;
}

// The lines cut into runs of 1 to 150 lines, as a store's blocks with
// fillers between them give them: no two runs join.
LineRuns runs(const std::vector<code_editor::FileLine> &lines, std::mt19937 &rng) {
    LineRuns out;
    int storeIndex = 0;
    for (size_t i = 0; i < lines.size();) {
        const size_t count = std::min<size_t>(lines.size() - i, 1 + rng() % 150);
        out.append(lines.data() + i, count, storeIndex);
        storeIndex += int(count) + 1;
        i += count;
    }
    return out;
}

} // namespace

// Runs shorter and longer than a lookup page, many in one page: every
// line is found, with its place in the store, by index and by walks from
// anywhere.
TEST(LineRuns, LookupsAndWalksFindEachLineInOrder) {
    std::mt19937 rng(5);
    std::vector<code_editor::FileLine> lines;
    for (int i = 0; i < 5000; ++i) {
        lines.push_back(code_editor::FileLine(QString::number(i)));
    }
    LineRuns cut;
    std::vector<int> storeIndex;
    int next = 0;
    for (size_t i = 0; i < lines.size();) {
        // Mostly short runs, now and then a long one.
        const size_t count = std::min<size_t>(lines.size() - i, rng() % 4 == 0 ? 40 + rng() % 200 : 1 + rng() % 6);
        cut.append(lines.data() + i, count, next);
        for (size_t k = 0; k < count; ++k) {
            storeIndex.push_back(next + int(k));
        }
        next += int(count) + 1 + int(rng() % 3);
        i += count;
    }
    ASSERT_EQ(cut.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(&cut[i], &lines[i]) << i;
        ASSERT_EQ(cut.storeIndex(i), storeIndex[i]) << i;
    }
    for (int round = 0; round < 200; ++round) {
        const size_t from = rng() % lines.size();
        const size_t to = from + rng() % (lines.size() - from + 1);
        size_t expected = from;
        cut.forEachRun(from, to, [&](size_t first, const code_editor::FileLine *run, size_t count, int at) {
            ASSERT_EQ(first, expected);
            ASSERT_GT(count, 0u);
            ASSERT_EQ(run, &lines[first]);
            ASSERT_EQ(at, storeIndex[first]);
            // A run goes on in memory and in the store.
            ASSERT_EQ(storeIndex[first + count - 1], at + int(count) - 1);
            expected += count;
        });
        EXPECT_EQ(expected, to) << from << ".." << to;
    }
    // Lines appended where the last run ends, in memory and in the store,
    // join it.
    LineRuns joined;
    joined.append(lines.data(), 10, 0);
    joined.append(lines.data() + 10, 30, 10);
    int walks = 0;
    joined.forEachRun(0, 40, [&walks](size_t, const code_editor::FileLine *, size_t count, int) {
        ++walks;
        EXPECT_EQ(count, 40u);
    });
    EXPECT_EQ(walks, 1);
}

// On generated programs with 1 % of their lines edited (edits side by side,
// lines that repeat all through the program), the changed lines of the
// line pass, from the files' bytes and from documents' lines, are those GNU
// diff reports: both are minimal, and the pairs leave no choice between
// equally short diffs. With 10 % edited there are equally short diffs to
// choose from: the number of changed lines is still GNU diff's, the minimal
// one.
TEST(WholeFileDiff, ChangedLinesEqualGnuDiffOnGeneratedPairs) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QString diffTool = QStandardPaths::findExecutable(QStringLiteral("diff"));
    if (python.isEmpty() || diffTool.isEmpty()) {
        GTEST_SKIP() << "needs python3 and GNU diff";
    }
    struct Case {
        const char *size;
        const char *share;
        int seed;
        bool crlf;
    };
    const Case cases[] = {{"200000", "1%", 7, false},
                          {"200000", "1%", 8, true},
                          {"1M", "1%", 9, false},
                          {"200000", "10%", 10, false}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString leftPath = dir.filePath(QStringLiteral("left.nc"));
    const QString rightPath = dir.filePath(QStringLiteral("right.nc"));
    for (const Case &c : cases) {
        const std::string name =
            std::string(c.size) + " lines, " + c.share + " edited, seed " + std::to_string(c.seed);
        const bool exact = std::string(c.share) == "1%";
        QStringList args{QStringLiteral(VELTRA_TEST_DATA_DIR "/../bench/make_compare_pair.py"), leftPath, rightPath,
                         QString::fromLatin1(c.size), QString::fromLatin1(c.share), QStringLiteral("--seed"),
                         QString::number(c.seed)};
        if (c.crlf) {
            args << QStringLiteral("--crlf");
        }
        QProcess generate;
        generate.start(python, args);
        ASSERT_TRUE(generate.waitForFinished(300000)) << name;
        ASSERT_EQ(generate.exitCode(), 0) << name << generate.readAllStandardError().toStdString();

        QProcess diff;
        diff.start(diffTool, {leftPath, rightPath});
        ASSERT_TRUE(diff.waitForFinished(300000)) << name;
        const auto [toolLeft, toolRight] = gnuDiffLines(diff.readAllStandardOutput());

        const QByteArray leftText = readAll(leftPath);
        const QByteArray rightText = readAll(rightPath);
        const ByteLines left(leftText);
        const ByteLines right(rightText);
        const LineChanges changes = diffLines(left, right);
        // Both files end with a line end: the empty last line is no line.
        EXPECT_EQ(changes.left.size(), left.size() - 1) << name;
        EXPECT_EQ(changes.right.size(), right.size() - 1) << name;
        EXPECT_GE(toolLeft.size() + toolRight.size(), changes.left.size() / 100) << name;
        const std::set<size_t> ownLeft = marked(changes.left);
        const std::set<size_t> ownRight = marked(changes.right);
        if (!exact) {
            EXPECT_EQ(ownLeft.size() + ownRight.size(), toolLeft.size() + toolRight.size()) << name;
            continue;
        }
        EXPECT_TRUE(ownLeft == toolLeft) << name << ": left lines marked here only:" << onlyIn(ownLeft, toolLeft)
                                         << "; by diff only:" << onlyIn(toolLeft, ownLeft);
        EXPECT_TRUE(ownRight == toolRight) << name << ": right lines marked here only:" << onlyIn(ownRight, toolRight)
                                           << "; by diff only:" << onlyIn(toolRight, ownRight);

        const std::vector<code_editor::FileLine> leftLines = fileLines(left);
        const std::vector<code_editor::FileLine> rightLines = fileLines(right);
        const LineChanges fromDocuments = diffLines(oneRun(leftLines), oneRun(rightLines));
        EXPECT_EQ(fromDocuments.left, changes.left) << name;
        EXPECT_EQ(fromDocuments.right, changes.right) << name;
    }
}

namespace {

// The tokens of the lines a diff leaves unchanged, in order.
std::vector<int> kept(const std::vector<int> &tokens, const std::vector<char> &changed) {
    std::vector<int> out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!changed[i]) {
            out.push_back(tokens[i]);
        }
    }
    return out;
}

} // namespace

// Lines that the other side lacks are marked without the search; what is
// left is searched as before. On token sequences mixing shared and
// one-sided tokens, the result is still a longest common subsequence.
TEST(WholeFileDiff, OneSidedLinesKeepTheDiffMinimal) {
    std::mt19937 rng(17);
    for (int round = 0; round < 400; ++round) {
        const int shared = 1 + int(rng() % 4);
        auto sequence = [&](int ownBase) {
            std::vector<int> out(rng() % 40);
            for (int &t : out) {
                t = rng() % 3 == 0 ? ownBase + int(rng() % 1000) : int(rng() % unsigned(shared));
            }
            return out;
        };
        const std::vector<int> a = sequence(1000);
        const std::vector<int> b = round % 3 == 0 ? sequence(1000) : sequence(5000);
        std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
        for (size_t i = a.size(); i-- > 0;) {
            for (size_t j = b.size(); j-- > 0;) {
                lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
            }
        }
        const LineChanges changes = diffLineTokens(a, b);
        const std::vector<int> keptA = kept(a, changes.left);
        const std::vector<int> keptB = kept(b, changes.right);
        EXPECT_EQ(keptA, keptB) << round;
        EXPECT_EQ(int(keptA.size()), lcs[0][0]) << round;
    }
}

// The length of a longest common subsequence of two sequences of 0 and 1,
// a bit per line of `a` and a word operation per 64 of them (Allison and
// Dix): exact where a table would be too large.
size_t binaryLcs(const std::vector<int> &a, const std::vector<int> &b) {
    const size_t words = (a.size() + 63) / 64;
    std::vector<uint64_t> match[2] = {std::vector<uint64_t>(words, 0), std::vector<uint64_t>(words, 0)};
    for (size_t i = 0; i < a.size(); ++i) {
        match[a[i]][i / 64] |= uint64_t(1) << (i % 64);
    }
    std::vector<uint64_t> v(words, ~uint64_t(0));
    if (a.size() % 64 != 0) {
        v.back() = (uint64_t(1) << (a.size() % 64)) - 1;
    }
    for (const int token : b) {
        const std::vector<uint64_t> &m = match[token];
        uint64_t carry = 0;
        for (size_t w = 0; w < words; ++w) {
            const uint64_t u = v[w] & m[w];
            const uint64_t sum = v[w] + u + carry;
            carry = (sum < v[w] || (carry && sum == v[w])) ? 1 : 0;
            v[w] = sum | (v[w] & ~m[w]);
        }
        if (a.size() % 64 != 0) {
            v.back() &= (uint64_t(1) << (a.size() % 64)) - 1;
        }
    }
    size_t ones = 0;
    for (const uint64_t w : v) {
        ones += size_t(__builtin_popcountll(w));
    }
    return a.size() - ones;
}

// Two unrelated sequences of two repeated lines differ in thousands of
// places, which takes the search past its cost limit: the split it then
// takes must still give a common subsequence (the kept lines of both sides
// equal), and one close to the longest, not a block of everything.
TEST(WholeFileDiff, ASearchPastItsCostLimitStaysACommonSubsequenceNearTheLongest) {
    std::mt19937 rng(29);
    {
        const size_t length = 26000;
        std::vector<int> a(length);
        std::vector<int> b(length - 1000);
        for (int &t : a) {
            t = int(rng() % 2);
        }
        for (int &t : b) {
            t = int(rng() % 2);
        }
        const LineChanges changes = diffLineTokens(a, b);
        const std::vector<int> keptA = kept(a, changes.left);
        const std::vector<int> keptB = kept(b, changes.right);
        ASSERT_EQ(keptA, keptB) << length;
        const size_t longest = binaryLcs(a, b);
        EXPECT_LE(keptA.size(), longest) << length;
        EXPECT_GE(double(keptA.size()), 0.99 * double(longest)) << length;
    }
}

// Thousands of replaced blocks are refined a batch at a time on several
// threads: the differences still come back in order, each block where it
// stands, so that the texts rebuilt from them are the two texts.
TEST(WholeFileDiff, ManyReplacedBlocksComeBackInTheirPlaces) {
    QStringList left;
    QStringList right;
    for (int i = 0; i < 30000; ++i) {
        left << QStringLiteral("G01 X%1").arg(i);
        right << (i % 3 == 1 ? QStringLiteral("G01 X%1 Y1").arg(i) : left.back());
    }
    const QString leftText = left.join(u'\n');
    const QString rightText = right.join(u'\n');
    const DiffList diffs = diffWholeTexts(leftText, rightText, 0);
    QString rebuiltLeft;
    QString rebuiltRight;
    size_t inserted = 0;
    for (const Diff &diff : diffs) {
        if (diff.operation != Operation::insert) {
            rebuiltLeft += diff.text;
        }
        if (diff.operation != Operation::delete_) {
            rebuiltRight += diff.text;
        }
        inserted += diff.operation == Operation::insert ? 1 : 0;
    }
    EXPECT_TRUE(rebuiltLeft == leftText);
    EXPECT_TRUE(rebuiltRight == rightText);
    // Refined into characters: each block inserts " Y1" and deletes nothing.
    EXPECT_EQ(inserted, size_t(10000));
}

// The line pass over a file's bytes finds what the pass over the decoded
// lines finds: line ends of every kind are one line end, the last line's
// missing line end counts, and text outside ASCII compares by its bytes.
TEST(WholeFileDiff, BytesGiveTheChangesOfTheDecodedLines) {
    std::mt19937 rng(23);
    const char *pieces[] = {"G01", "X1", "", "M30", "\xc3\xa9t\xc3\xa9", "a", "b"};
    const char *ends[] = {"\n", "\r\n", "\r"};
    auto text = [&] {
        QByteArray out;
        const int count = int(rng() % 14);
        for (int i = 0; i < count; ++i) {
            out += pieces[rng() % std::size(pieces)];
            if (i + 1 < count || rng() % 2) {
                out += ends[rng() % std::size(ends)];
            }
        }
        return out;
    };
    for (int round = 0; round < 500; ++round) {
        const QByteArray left = text();
        const QByteArray right = round % 5 == 0 ? left : text();
        const QStringList leftStrings = documentLines(left);
        const QStringList rightStrings = documentLines(right);
        std::vector<const QString *> leftPointers, rightPointers;
        for (const QString &line : leftStrings) leftPointers.push_back(&line);
        for (const QString &line : rightStrings) rightPointers.push_back(&line);
        const LineChanges decoded = diffLines(leftPointers, rightPointers);
        const LineChanges bytes = diffLines(ByteLines(left), ByteLines(right));
        EXPECT_EQ(bytes.left, decoded.left) << round << ": " << left.toStdString() << " / " << right.toStdString();
        EXPECT_EQ(bytes.right, decoded.right) << round;
    }
}

// Two sides with few lines in common number more distinct lines than the
// table was made for, and it grows while the numbering goes on: the lines
// numbered before and after must keep their tokens, so that the changed
// lines are those of the lines' texts numbered one by one.
TEST(WholeFileDiff, SidesWithLittleInCommonGiveTheChangesOfTheirTexts) {
    std::mt19937 rng(31);
    for (int round = 0; round < 6; ++round) {
        // A few lines shared by both sides (some of them repeating), the
        // rest on one side only: up to twice as many texts as lines a side.
        auto program = [&](int own) {
            QByteArray out;
            const int count = 2000 + int(rng() % 3000);
            for (int i = 0; i < count; ++i) {
                if (rng() % 5 == 0) {
                    out += "G00 Z" + QByteArray::number(int(rng() % 40));
                } else {
                    out += "G01 X" + QByteArray::number(own) + "." + QByteArray::number(int(rng()));
                }
                out += '\n';
            }
            return out;
        };
        const QByteArray left = program(1);
        const QByteArray right = program(round % 2 == 0 ? 2 : 1);
        const ByteLines leftLines(left);
        const ByteLines rightLines(right);
        std::map<QByteArrayView, int> numbers;
        auto tokens = [&numbers](const ByteLines &lines) {
            std::vector<int> out;
            // The empty last line after the last line end is no line.
            for (size_t i = 0; i + 1 < lines.size(); ++i) {
                out.push_back(numbers.try_emplace(lines.line(i), int(numbers.size())).first->second);
            }
            return out;
        };
        const std::vector<int> leftTokens = tokens(leftLines);
        const std::vector<int> rightTokens = tokens(rightLines);
        const LineChanges expected = diffLineTokens(leftTokens, rightTokens);

        const LineChanges bytes = diffLines(leftLines, rightLines);
        EXPECT_EQ(bytes.left, expected.left) << round;
        EXPECT_EQ(bytes.right, expected.right) << round;
        const std::vector<code_editor::FileLine> leftDocument = fileLines(leftLines);
        const std::vector<code_editor::FileLine> rightDocument = fileLines(rightLines);
        const LineChanges documents = diffLines(oneRun(leftDocument), oneRun(rightDocument));
        EXPECT_EQ(documents.left, expected.left) << round;
        EXPECT_EQ(documents.right, expected.right) << round;
        const LineChanges fromRuns = diffLines(runs(leftDocument, rng), runs(rightDocument, rng));
        EXPECT_EQ(fromRuns.left, expected.left) << round;
        EXPECT_EQ(fromRuns.right, expected.right) << round;
    }
}

// Against Qt's own decoding, which the documents use: a byte order mark at
// the start goes, bytes that are not UTF-8 become U+FFFD, the rest stays.
TEST(ComparableUtf8, ReadsTheBytesAsTheDocumentsDecodeThem) {
    const QByteArray cases[] = {
        "",
        "G01 X1\nM30",
        "\xEF\xBB\xBFG01 X1",
        "\xEF\xBB\xBF\xEF\xBB\xBFx",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBE \xF4\x8F\xBF\xBF",
        "cut short \xC3",
        "\xFF\xFE two bad bytes",
        "overlong \xC0\xAF and \xE0\x80\xAF",
        "surrogate \xED\xA0\x80 here",
        "past the last code point \xF4\x90\x80\x80",
        "\xEF\xBB\xBF then bad \x80",
        QByteArray("nul \0 inside", 12),
    };
    for (const QByteArray &bytes : cases) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QByteArray expected = QString(decoder.decode(bytes)).toUtf8();
        EXPECT_EQ(comparableUtf8(bytes), expected) << bytes.toHex().toStdString();
    }
    const QByteArray plain("N10 G01 X1\r\nN20 M30\r\n");
    EXPECT_EQ(comparableUtf8(plain).constData(), plain.constData());
}

namespace {

struct Row {
    QString text;
    bool filler = false;
    std::optional<code_editor::Argb> highlight;
    std::vector<std::tuple<code_editor::Argb, int, int>> decorations;
    friend bool operator==(const Row &, const Row &) = default;
};

Row rowOf(const code_editor::FileLine &line) {
    Row row{line.content(), line.isNullLine(), line.highlight(), {}};
    for (const code_editor::LineDecoration &d : line.decorations()) {
        row.decorations.emplace_back(d.color, d.start, d.end);
    }
    return row;
}

std::vector<Row> rowsOf(const LineList &lines) {
    std::vector<Row> out;
    for (const FileLine &line : lines) {
        out.push_back(rowOf(line));
    }
    return out;
}

struct CollectedRows : RowSink {
    const ByteLines &left;
    const ByteLines &right;
    std::vector<Row> leftRows;
    std::vector<Row> rightRows;
    size_t equalRuns = 0;

    CollectedRows(const ByteLines &l, const ByteLines &r) : left(l), right(r) {}
    void equalRows(size_t leftLine, size_t rightLine, size_t count) override {
        ++equalRuns;
        for (size_t k = 0; k < count; ++k) {
            leftRows.push_back(Row{QString::fromUtf8(left.line(leftLine + k)), false, std::nullopt, {}});
            rightRows.push_back(Row{QString::fromUtf8(right.line(rightLine + k)), false, std::nullopt, {}});
        }
    }
    void row(const FileLine &l, const FileLine &r) override {
        leftRows.push_back(rowOf(l));
        rightRows.push_back(rowOf(r));
    }
};

} // namespace

// The rows handed out one by one from the bytes are those of the whole
// texts aligned at once (the decoded texts, every line end a line feed),
// marks and sections included: equal runs of every length, edits at both
// ends, a last line with and without its line end, text outside ASCII.
TEST(AlignTexts, RowsAreThoseOfTheWholeTexts) {
    std::mt19937 rng(29);
    const char *pieces[] = {"G01 X1", "G01 X2", "", "M30", "\xc3\xa9t\xc3\xa9", "N10 G00 Z5", "a", "b"};
    const char *ends[] = {"\n", "\r\n", "\r"};
    auto program = [&](int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i) {
            out += pieces[rng() % std::size(pieces)];
            if (i + 1 < count || rng() % 2) {
                out += ends[rng() % std::size(ends)];
            }
        }
        return out;
    };
    auto edited = [&](const QByteArray &text) {
        QList<QByteArray> lines = text.split('\n');
        const int edits = int(rng() % 4);
        for (int e = 0; e < edits && !lines.isEmpty(); ++e) {
            const int at = int(rng() % unsigned(lines.size()));
            switch (rng() % 3) {
            case 0: lines[at] += "9"; break;
            case 1: lines.insert(at, pieces[rng() % std::size(pieces)]); break;
            default: lines.removeAt(at); break;
            }
        }
        return lines.join('\n');
    };
    size_t equalRuns = 0;
    for (int round = 0; round < 600; ++round) {
        const QByteArray left = program(int(rng() % (round % 10 == 0 ? 60 : 12)));
        const QByteArray right = round % 3 == 0 ? program(int(rng() % 12)) : edited(left);
        const ByteLines leftLines(left);
        const ByteLines rightLines(right);
        CollectedRows collected(leftLines, rightLines);
        const TextAlignment aligned = alignTexts(leftLines, rightLines, 2.0, collected);
        equalRuns += collected.equalRuns;

        const QString leftText = documentLines(left).join(u'\n');
        const QString rightText = documentLines(right).join(u'\n');
        const auto [l, r] = _syncCompare(diffWholeTexts(leftText, rightText, 2.0));
        const std::string name = std::to_string(round) + ": " + left.toHex().toStdString() + " / "
            + right.toHex().toStdString();
        ASSERT_EQ(collected.leftRows, rowsOf(l)) << name;
        ASSERT_EQ(collected.rightRows, rowsOf(r)) << name;
        EXPECT_EQ(aligned.sections, _calculateSections(l, r)) << name;
        EXPECT_EQ(aligned.leftRows, l.size()) << name;
        EXPECT_EQ(aligned.rightRows, r.size()) << name;
    }
    // The runs the sink takes as line numbers were exercised.
    EXPECT_GT(equalRuns, size_t(100));
}

// A pair with thousands of replaced blocks has them refined and built a
// batch at a time on several threads, each with marks of its own: the rows
// still come in order and are those of the whole texts.
TEST(AlignTexts, BlocksBuiltOnSeveralThreadsGiveTheWholeTextsRows) {
    QByteArray left;
    QByteArray right;
    for (int i = 0; i < 12000; ++i) {
        const QByteArray line = "N" + QByteArray::number(i * 10) + " G01 X" + QByteArray::number(i % 97);
        left += line + '\n';
        switch (i % 7) {
        case 0: right += line + "5\n"; break;
        case 3: right += "M01\n" + line + '\n'; break;
        case 5: break;
        default: right += line + '\n'; break;
        }
    }
    const ByteLines leftLines(left);
    const ByteLines rightLines(right);
    CollectedRows collected(leftLines, rightLines);
    const TextAlignment aligned = alignTexts(leftLines, rightLines, 0.0, collected);

    const auto [l, r] =
        _syncCompare(diffWholeTexts(documentLines(left).join(u'\n'), documentLines(right).join(u'\n'), 0.0));
    ASSERT_EQ(collected.leftRows.size(), l.size());
    EXPECT_TRUE(collected.leftRows == rowsOf(l));
    EXPECT_TRUE(collected.rightRows == rowsOf(r));
    EXPECT_EQ(aligned.sections, _calculateSections(l, r));
}

// The ordered pass gets every block once and in order however the work
// falls between the threads: blocks that keep their thread for a while
// leave the pass to build the blocks after them itself, no two blocks are
// built at once under one slot, and a block's failure reaches the pass.
TEST(BuildAhead, TheOrderedPassGetsEveryBlockOnceInOrder) {
    using detail::BuildAhead;
    struct Case {
        size_t blocks;
        // Every slowEvery-th block (0: none) takes slowMicroseconds.
        size_t slowEvery;
        int slowMicroseconds;
        // The block whose work throws (blocks: none).
        size_t failing;
    };
    const Case cases[] = {
        {20, 0, 0, 20},          // too few for helpers: all on the pass
        {5000, 0, 0, 5000},      // cheap blocks, the window turned over
        {3000, 97, 3000, 3000},  // slow blocks hold helpers up
        {3000, 1, 20, 3000},     // every block slow: the pass builds many
        {3000, 0, 0, 1234},      // a failure mid-way
        {3000, 0, 0, 2},         // a failure in the first run
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.blocks << " blocks, failing " << c.failing);
        std::vector<std::atomic<int>> calls(c.blocks);
        std::vector<size_t> ring(std::min(c.blocks, BuildAhead::kWindow), size_t(-1));
        std::atomic<bool> busy[detail::kMaxSpread] = {};
        std::atomic<int> overlaps{0};
        std::atomic<int> badSlots{0};
        auto pass = [&] {
            BuildAhead ahead(c.blocks, [&](size_t k, size_t slot) {
                if (slot >= detail::kMaxSpread) {
                    ++badSlots;
                    return;
                }
                if (busy[slot].exchange(true)) {
                    ++overlaps;
                }
                ++calls[k];
                if (c.slowEvery != 0 && k % c.slowEvery == 0) {
                    std::this_thread::sleep_for(std::chrono::microseconds(c.slowMicroseconds));
                }
                ring[k % BuildAhead::kWindow] = k;
                busy[slot].store(false);
                if (k == c.failing) {
                    throw std::runtime_error("block failed");
                }
            });
            for (size_t k = 0; k < c.blocks; ++k) {
                ahead.take(k);
                ASSERT_EQ(ring[k % BuildAhead::kWindow], k);
                ahead.release(k);
            }
        };
        if (c.failing < c.blocks) {
            EXPECT_THROW(pass(), std::runtime_error);
        } else {
            pass();
            for (size_t k = 0; k < c.blocks; ++k) {
                ASSERT_EQ(calls[k].load(), 1) << "block " << k;
            }
        }
        EXPECT_EQ(overlaps.load(), 0);
        EXPECT_EQ(badSlots.load(), 0);
    }
}
