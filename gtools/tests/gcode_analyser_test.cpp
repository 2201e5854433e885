#include "gtools/gcode_analyser.h"

#include "code_editor/file/file_service.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <map>
#include <random>

using namespace gtools;
using code_editor::FileLine;

namespace gtools {
// Ranges read as numbers in failure messages, to the last digit.
inline void PrintTo(const MinMax& m, std::ostream* os)
{
    *os << std::setprecision(17) << "{" << m.min << ", " << m.max << "}";
}
}  // namespace gtools
using code_editor::FileService;

namespace {

// The lines of a document decoded from bytes, as an editor would hold them.
std::vector<FileLine> linesOf(const QByteArray& bytes)
{
    auto doc = FileService::openContentSync(bytes);
    std::vector<FileLine> out;
    doc->textManager().getAllLines().forEach([&](int, const FileLine& l) { out.push_back(l); });
    return out;
}

// Analyses the text with LF and with CRLF line ends; both must agree.
GCodeAnalyse analyse(const QString& lf, std::int64_t start = 0)
{
    QByteArray bytes = lf.toUtf8();
    GCodeAnalyse a = GCodeAnalyser::analysis(start, linesOf(bytes));
    GCodeAnalyse b = GCodeAnalyser::analysis(start, linesOf(bytes.replace("\n", "\r\n")));
    EXPECT_EQ(a.programs, b.programs);
    return a;
}

struct ProgramCase {
    const char* name;
    const char* text;
    std::int64_t startLine;
    // number, description ("-" for none), start, end, lineCount, length per program
    std::vector<std::tuple<QString, QString, std::int64_t, std::int64_t, std::int64_t, std::int64_t>> expected;
};

TEST(GCodeAnalyser, ProgramBoundsNumbersAndDescriptions)
{
    const ProgramCase cases[] = {
        {"no header", "G1 X1\nN10 T1\n", 0, {}},
        {"header-like lines without number", "ORIGIN T1\n:A\no100\n", 0, {}},
        {"header as last line", "G0\nO100 (A)", 0, {{"O100", "A", 1, 2, 2, 8}}},
        {"two programs", "O1\nG1\nG2\nG3\nM30\nO2\nG1", 0,
         {{"O1", "-", 0, 5, 6, 2 + 3 + 3 + 3 + 4 + 1}, {"O2", "-", 5, 7, 3, 2 + 1 + 2}}},
        {"colon header takes later O", ":X O12 (B)\n", 0, {{"O12", "B", 0, 2, 3, 11}}},
        {"eight digits at most", "O123456789\n", 0, {{"O12345678", "-", 0, 2, 3, 11}}},
        {"description spans two comments", "O5 (A) X (B)\n", 0, {{"O5", "A) X (B", 0, 2, 3, 13}}},
        {"leading blank is no header", " O5\nO6\n", 0, {{"O6", "-", 1, 3, 3, 3}}},
        {"start line skips earlier headers", "O1\nG1\nO2\nG1\n", 2, {{"O2", "-", 2, 5, 4, 6}}},
        {"start line beyond end", "O1\nG1\n", 9, {}},
        {"negative start line", "O1\n", -4, {{"O1", "-", 0, 2, 3, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GCodeAnalyse a = analyse(QString::fromUtf8(c.text), c.startLine);
        EXPECT_FALSE(a.outdated);
        ASSERT_EQ(a.programs.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const auto& [number, description, start, end, lineCount, length] = c.expected[i];
            const GCodeProgram& p = a.programs[i];
            EXPECT_EQ(p.number, number);
            EXPECT_EQ(p.description.value_or("-"), description);
            EXPECT_EQ(p.start, start);
            EXPECT_EQ(p.end, end);
            EXPECT_EQ(p.lineCount, lineCount);
            EXPECT_EQ(p.length, length);
            EXPECT_TRUE(p.data.has_value());
        }
    }
}

TEST(GCodeAnalyser, CollectsToolsAddressesAndVariables)
{
    const GCodeAnalyse a = analyse("T9 X100 #7\n"  // before the first header: discarded
                                   "O1000 (T5 X9)\n"
                                   "T1 M6 S1200 F100.\n"
                                   "G1 X-.5 Y2 Z+3 #3=#3+#12\n"
                                   "G1 X10 (X99 T7 #4) Y1 (Z5) A1 ; B2\n"
                                   "x5 s10 t3 X 4 T1\n"
                                   "OUT T8 X77\n"
                                   "S800 F50 #3\n");
    ASSERT_EQ(a.programs.size(), 1u);
    const GCodeData& d = *a.programs[0].data;
    EXPECT_EQ(d.tools, (std::vector<GCodeTool>{{"T1", 2}, {"T1", 5}}));
    EXPECT_EQ(d.speed, (MinMax{800, 1200}));
    EXPECT_EQ(d.feed, (MinMax{50, 100}));
    const std::vector<GCodeAxis> axes = {
        {"A", {1, 1}}, {"B", {2, 2}}, {"X", {-0.5, 10}}, {"Y", {2, 2}}, {"Z", {3, 3}}};
    EXPECT_EQ(d.axes, axes);
    EXPECT_EQ(d.vars, (std::vector<GCodeVar>{{3, {4, 4, 8}}, {12, {4}}}));
    EXPECT_EQ(d.vars[0].name(), "#3");
}

TEST(GCodeAnalyser, DataIsPerProgramAndMissingRangesAreNone)
{
    const GCodeAnalyse a = analyse("O1\nS100 X1\nO2\nG1\n");
    ASSERT_EQ(a.programs.size(), 2u);
    EXPECT_EQ(a.programs[0].data->speed, (MinMax{100, 100}));
    EXPECT_FALSE(a.programs[1].data->speed);
    EXPECT_FALSE(a.programs[1].data->feed);
    EXPECT_TRUE(a.programs[1].data->axes.empty());
}

TEST(GCodeAnalyser, OversizedVariableNumberIsSkipped)
{
    const GCodeAnalyse a = analyse("O1\n#99999999999999999999 #2\n");
    ASSERT_EQ(a.programs.size(), 1u);
    EXPECT_EQ(a.programs[0].data->vars, (std::vector<GCodeVar>{{2, {2}}}));
}

TEST(GCodeAnalyser, FillerLineCountsAsEmptyLine)
{
    std::vector<FileLine> lines = {FileLine("O1"), FileLine::nullLine(), FileLine("X5")};
    const GCodeAnalyse a = GCodeAnalyser::analysis(0, lines);
    ASSERT_EQ(a.programs.size(), 1u);
    EXPECT_EQ(a.programs[0].length, 2 + 1 + 3);
    EXPECT_EQ(a.programs[0].end, 3);
}

TEST(GCodeAnalyser, EqualityIgnoresData)
{
    GCodeProgram a{"O1", std::nullopt, 0, 2, 3, 4, GCodeData{}};
    GCodeProgram b = a;
    b.data->tools.push_back({"T1", 1});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.description = "x";
    EXPECT_NE(a, b);
}

TEST(MinMaxMut, UpdateAndConversion)
{
    MinMaxMut m;
    EXPECT_FALSE(m.toMinMax());
    m.update(3);
    EXPECT_EQ(m.toMinMax(), (MinMax{3, 3}));
    m.update(-1);
    m.update(7);
    EXPECT_EQ(m.toMinMax(), (MinMax{-1, 7}));
}

TEST(IsInComment, SpanFromFirstOpenToLastClose)
{
    const QString t = "G1 (A) X1 (B) Y2";
    EXPECT_TRUE(isInComment(t, 7, 9));    // X1 between two comments
    EXPECT_FALSE(isInComment(t, 14, 16)); // Y2 after the last ")"
    EXPECT_FALSE(isInComment(u"G1 (open X1", 8, 10));
    EXPECT_FALSE(isInComment(u"X1 ) (", 0, 2));
}


// Each address climbs and falls within one program, so that its extremes
// sit in the middle and neither the first nor the last value is one; the
// expected range is worked out from the table itself.
TEST(GCodeAnalyser, RangesOfValuesThatRiseAndFall)
{
    const std::vector<char> letters = {'X', 'Y', 'Z', 'A', 'B', 'C', 'S', 'F'};
    const std::vector<std::vector<double>> rows = {
        {5, -2, 0.5, 10, 3, 7, 800, 120},     {9.5, 4, -1.25, 30, -6, 2, 2500, 40},
        {-3, 11, 7, -15, 8.5, -4, 1200, 600}, {2, -8, 3, 45, 1, 12, 300, 90},
        {-12, 6, -20, 5, -2, -9, 5000, 15},   {1, 0, 4, 20, 4, 3, 1000, 250},
    };
    QString text = QStringLiteral("O1\n");
    for (const auto& row : rows) {
        QStringList words;
        for (size_t k = 0; k < letters.size(); ++k)
            words << QChar(letters[k]) + QString::number(row[k]);
        text += QStringLiteral("G1 ") + words.join(u' ') + u'\n';
    }
    text += QStringLiteral("M30\n");
    const auto range = [&](size_t k) {
        std::vector<double> v;
        for (const auto& row : rows)
            v.push_back(row[k]);
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        return MinMax{*lo, *hi};
    };
    const GCodeAnalyse a = analyse(text);
    ASSERT_EQ(a.programs.size(), 1u);
    const GCodeData& d = *a.programs[0].data;
    std::vector<GCodeAxis> axes;
    for (size_t k = 0; k < 6; ++k)
        axes.push_back({QString(QChar(letters[k])), range(k)});
    std::sort(axes.begin(), axes.end(), [](const GCodeAxis& l, const GCodeAxis& r) { return l.letter < r.letter; });
    EXPECT_EQ(d.axes, axes);
    EXPECT_EQ(d.speed, range(6));
    EXPECT_EQ(d.feed, range(7));
}
}  // namespace

TEST(GCodeAnalyser, LongNumbersAreParsedWhole)
{
    // 70 digits: 1.23e69, and as many digits behind a point.
    const QString big = QStringLiteral("123") + QString(67, u'0');
    const QString fraction = QStringLiteral("0.") + QString(68, u'0') + QStringLiteral("5");
    const GCodeAnalyse a = analyse(QStringLiteral("O1\nX") + big + QStringLiteral(" Y") + fraction +
                                   QStringLiteral("\nX+") + big + QStringLiteral(".\n"));
    ASSERT_EQ(a.programs.size(), 1u);
    const std::vector<GCodeAxis> axes = {{"X", {1.23e69, 1.23e69}}, {"Y", {5e-69, 5e-69}}};
    EXPECT_EQ(a.programs[0].data->axes, axes);
}

// Values at the edges of the two conversions: 15 and 22 decimals are the
// last the exact division takes, 23 the first it leaves to the full one, and
// digits beyond the doubles' range keep their place as the largest or the
// smallest value. Each value as X, S and F, alone and beside another, so that
// it is the minimum once and the maximum once.
TEST(GCodeAnalyser, ValuesAtTheEdgesOfTheConversion)
{
    const QString zeros400(400, u'0');
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        QString word;
        double value;
    } cases[] = {
        {"1.234567890123456", 1.234567890123456},
        {"-0.000000000000001", -1e-15},
        {"9.007199254740991", 9.007199254740991},
        {"900719925474099.1", 900719925474099.1},
        {"0.0000000000000000000001", 1e-22},
        {"-0.0000000000000000000047", -4.7e-21},
        {"0.00000000000000000000001", 1e-23},
        {"0.00000000000000000000123", 1.23e-21},
        {"-12.00000000000000000000045", -12.00000000000000000000045},
        {"1" + zeros400, inf},
        {"-1" + zeros400 + ".5", -inf},
        {"0." + zeros400 + "1", 0},
        {"-." + zeros400 + "7", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word.left(40).toStdString());
        for (const double other : {-1e300, 1e300}) {
            const QString otherWord = QString::number(other, 'f', 0);
            const GCodeAnalyse a = analyse(QStringLiteral("O1\nG1 X") + c.word + QStringLiteral(" S") + c.word +
                                           QStringLiteral(" F") + c.word + QStringLiteral("\nG1 X") + otherWord +
                                           QStringLiteral(" S") + otherWord + QStringLiteral(" F") + otherWord +
                                           QStringLiteral("\nM30\n"));
            ASSERT_EQ(a.programs.size(), 1u);
            const GCodeData& d = *a.programs[0].data;
            const MinMax expected{std::min(c.value, other), std::max(c.value, other)};
            ASSERT_EQ(d.axes.size(), 1u);
            EXPECT_EQ(d.axes[0].minMax, expected);
            EXPECT_EQ(d.speed, expected);
            EXPECT_EQ(d.feed, expected);
        }
    }
}

namespace {

// The words of one program as the patterns "#(\d+)", "(S|F|X|Y|Z|A|B|C)
// [+-]?([0-9]+([.][0-9]*)?|[.][0-9]+)" and "(T\d+)" find them, each
// searched on its own over every line, outside the line's comment, with
// the values converted by strtod.
GCodeData referenceData(const QStringList& lines)
{
    static const QRegularExpression var(QStringLiteral("#(\\d+)"));
    static const QRegularExpression address(QStringLiteral("([SFXYZABC])([+-]?([0-9]+([.][0-9]*)?|[.][0-9]+))"));
    static const QRegularExpression tool(QStringLiteral("T\\d+"));
    std::map<QChar, std::optional<MinMax>> axes;
    std::optional<MinMax> speed, feed;
    std::map<std::int64_t, std::vector<std::int64_t>> vars;
    GCodeData d;
    auto widen = [](std::optional<MinMax>& m, double v) {
        m = m ? MinMax{std::min(m->min, v), std::max(m->max, v)} : MinMax{v, v};
    };
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString& line = lines[index];
        const qsizetype open = line.indexOf(u'(');
        const qsizetype close = line.lastIndexOf(u')');
        auto outside = [&](const QRegularExpressionMatch& m) {
            return open < 0 || close <= open || m.capturedStart() < open || m.capturedEnd() > close + 1;
        };
        for (const auto& m : var.globalMatch(line)) {
            bool ok = false;
            const std::int64_t number = m.captured(1).toLongLong(&ok);
            if (outside(m) && ok)
                vars[number].push_back(index + 2);  // one-based, after the header
        }
        for (const auto& m : address.globalMatch(line)) {
            if (!outside(m))
                continue;
            const double v = std::strtod(m.captured(2).toLatin1().constData(), nullptr);
            const QChar letter = m.captured(1)[0];
            widen(letter == u'S' ? speed : letter == u'F' ? feed : axes[letter], v);
        }
        for (const auto& m : tool.globalMatch(line))
            if (outside(m))
                d.tools.push_back(GCodeTool{m.captured(), index + 1});
    }
    for (const auto& [letter, m] : axes)
        d.axes.push_back(GCodeAxis{QString(letter), *m});
    d.speed = speed;
    d.feed = feed;
    for (auto& [number, at] : vars)
        d.vars.push_back(GCodeVar{number, std::move(at)});
    return d;
}

}  // namespace

// Words run together, signs and points in every place, values of 16 to 20
// digits and more than 22 decimals, words in comments and half words: the
// one walk over each line finds what the three patterns do, and the values
// are those of a full conversion to the last bit.
TEST(GCodeAnalyser, WordsAndValuesAreThoseOfThePatterns)
{
    const char* pieces[] = {"X-1.5", "Y.25", "Z+3.", "A0.0001", "B-0", "C12.5", "F1000", "S12000", "#12", "#0",
                            "T05", "T", "#", "X-", "X.", "Y+.", "G01", "N10", " ", "(", ")", "(T9 X1 #4)", "XT3",
                            "X9007199254740993", "Y123456789.0123456789", "Z0.00000000000000000000000123",
                            "A-0.1", "B1e5", "#99999999999999999999", "S0.3", "F.1", "M30", "X1.2.3", "Y--4"};
    std::mt19937 rng(7);
    QStringList lines;
    for (int i = 0; i < 400; ++i) {
        QString line;
        const int words = int(rng() % 7);
        for (int w = 0; w < words; ++w)
            line += QString::fromLatin1(pieces[rng() % std::size(pieces)]);
        lines << line;
    }
    const GCodeAnalyse a = analyse(QStringLiteral("O1\n") + lines.join(u'\n') + u'\n');
    ASSERT_EQ(a.programs.size(), 1u);
    const GCodeData expected = referenceData(lines);
    const GCodeData& d = *a.programs[0].data;
    EXPECT_EQ(d.axes, expected.axes);
    EXPECT_EQ(d.speed, expected.speed);
    EXPECT_EQ(d.feed, expected.feed);
    EXPECT_EQ(d.tools, expected.tools);
    EXPECT_EQ(d.vars, expected.vars);
}
