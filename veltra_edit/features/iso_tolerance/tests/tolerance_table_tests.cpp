/*
 * Checks the bore and shaft tolerance tables, which map a code such as H7 to ranges and each range
 * to an upper and a lower deviation. Compact run lists are expanded into the expected codes and
 * range keys and compared with the tables in full. Further tests hold every cell to rules that
 * link grades, letters and the two tables, and compare chosen cells with literal values.
 * Deviations are in thousandths of a millimetre, and a range's key is its upper bound in
 * millimetres.
 */
#include "veltra_edit/features/iso_tolerance/data/tolerance_bore.h"
#include "veltra_edit/features/iso_tolerance/data/tolerance_shaft.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <set>
#include <string>

using namespace veltra_edit::iso_tolerance;

namespace {

// A code taken apart: ZC11 becomes letter "ZC" and grade 11, with the letter's case kept because
// it tells holes from shafts.
struct Code {
    QString letter;
    int grade = 0;
};

Code _split(const QString &code)
{
    // The anchors make the whole code match. A code of another form yields empty captures, hence
    // an empty letter and grade 0, and callers that read the first letter need a match.
    static const QRegularExpression re(QStringLiteral("^([A-Za-z]+)([0-9]+)$"));
    const auto m = re.match(code);
    return {m.captured(1), m.captured(2).toInt()};
}

size_t _cells(const ToleranceTable &table)
{
    // Adds up the ranges of all codes, so a code covering the full main list counts 21 cells.
    size_t n = 0;
    for (const auto &[code, ranges] : table) {
        n += ranges.size();
    }
    return n;
}

// Expected key sets per code: the published list of classes and the ranges
// each covers, written independently of the generator's run list.
std::vector<int> _keysOf(const char *keys)
{
    std::vector<int> out;
    // Skipping empty parts lets the lists be joined with leading spaces without producing a stray
    // 0 key.
    for (const QString &part : QString::fromLatin1(keys).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        out.push_back(part.toInt());
    }
    return out;
}

// Each number closes a range: a 25 mm diameter belongs to key 30, the first one not below it.
// Lists must stay ascending, since they are compared element by element with the order in which a
// table yields its keys.
const char *kMain = "3 6 10 18 30 50 80 120 180 250 315 400 500 630 800 1000 1250 1600 2000 2500 3150";
// The finer steps above 50, where a main range is split: 80 becomes 65 and 80, and 120 becomes 100
// and 120. The leading space lets this list follow another one directly.
const char *kMid = " 65 80 100 120 140 160 180 200 225 250 280 315 355 400 450 500";
const char *kHigh = " 560 630 710 800 900 1000 1120 1250 1400 1600 1800 2000 2240 2500 2800 3150";

std::vector<int> _set(const std::string &name)
{
    // Copied into std::string because two char pointers can't be added; the joined temporaries
    // live until _keysOf returns.
    const std::string mid = kMid, high = kHigh;
    if (name == "main") return _keysOf(kMain);
    // Drops key 3, so these codes start with the range up to 6.
    if (name == "from6") { auto k = _keysOf(kMain); k.erase(k.begin()); return k; }
    if (name == "to500") return _keysOf("3 6 10 18 30 50 80 120 180 250 315 400 500");
    if (name == "to50") return _keysOf("3 6 10 18 30 50");
    if (name == "small") return _keysOf("3 6 10");
    if (name == "first") return _keysOf("3");
    if (name == "split") return _keysOf(("3 6 10 18 30 40 50" + mid).c_str());
    if (name == "msplit") return _keysOf(("3 6 10 18 30 50" + mid).c_str());
    if (name == "msplit3150") return _keysOf(("3 6 10 18 30 50" + mid + high).c_str());
    if (name == "tshort") return _keysOf("30 40 50");
    if (name == "t500") return _keysOf(("30 40 50" + mid).c_str());
    if (name == "tlong") return _keysOf(("30 40 50" + mid + high).c_str());
    if (name == "ushort") return _keysOf("3 6 10 18 24 30 40 50");
    if (name == "u500") return _keysOf(("3 6 10 18 24 30 40 50" + mid).c_str());
    if (name == "u3150") return _keysOf(("3 6 10 18 24 30 40 50" + mid + high).c_str());
    if (name == "vshort") return _keysOf("18 24 30 40 50");
    if (name == "vlong") return _keysOf(("18 24 30 40 50" + mid).c_str());
    if (name == "xshort") return _keysOf("3 6 10 14 18 24 30 40 50");
    if (name == "xlong") return _keysOf(("3 6 10 14 18 24 30 40 50" + mid).c_str());
    if (name == "yshort") return _keysOf("24 30 40 50");
    if (name == "ylong") return _keysOf(("24 30 40 50" + mid).c_str());
    // A misspelt set name fails the running test by itself, and the empty list returned then also
    // mismatches the table's keys.
    ADD_FAILURE() << "unknown set " << name;
    return {};
}

// "CODES:set" items; CODES either one code or LETTERfrom-to.
std::map<QString, std::vector<int>> _expected(std::initializer_list<const char *> items)
{
    // Turns "H17-18:from6" into H17 and H18, each with the keys of that set. Listing a code twice
    // would overwrite its first entry and leave the map smaller, which the callers' size checks
    // reveal.
    std::map<QString, std::vector<int>> out;
    static const QRegularExpression run(QStringLiteral("^([A-Za-z]+)([0-9]+)(?:-([0-9]+))?$"));
    for (const char *item : items) {
        const QStringList parts = QString::fromLatin1(item).split(QLatin1Char(':'));
        const auto keys = _set(parts[1].toStdString());
        for (const QString &codes : parts[0].split(QLatin1Char(','))) {
            const auto m = run.match(codes);
            const int from = m.captured(2).toInt();
            // A single code such as J9 has no third capture, so its run starts and ends at the
            // same grade.
            const int to = m.captured(3).isEmpty() ? from : m.captured(3).toInt();
            for (int g = from; g <= to; ++g) {
                out[m.captured(1) + QString::number(g)] = keys;
            }
        }
    }
    return out;
}

TEST(ToleranceTables, BoreCodesHaveExactlyTheirKeySets)
{
    const auto expected = _expected({
        "A9-13,B8-13,C8-13:split", "CD6-10,EF3-10,FG3-10:small",
        "D6-13,E6-10,F6-9,G6-8,H1-16,JS1-16,J9,K6-8,M6-8,N6-9,P6-9:main", "H17-18,JS17-18:from6",
        "E5,F5,G5,J6-8,K5,M5,N5,N10-11,P5:to500",
        "F3-4,F10,G3-4,G9-10,K3-4,M3-4,M9-10,N3-4,P3-4,P10,R3-4,R9-10,S3-4,S10:to50", "K9-10:first",
        "R5,S5,S9:msplit", "R6-8,S6-8:msplit3150", "T5:tshort", "T6-8:tlong", "U5:ushort", "U6-8:u3150",
        "U9-10:u500", "V5:vshort", "V6-8:vlong", "X5,X10,Z6,ZA6:xshort", "X6-9,Z7-11,ZA7-11,ZB7-11,ZC7-11:xlong",
        "Y6-8:ylong", "Y9-10:yshort",
    });
    const ToleranceTable &bore = tolerancesBore();
    // Equal sizes together with the lookup of every expected code prove that the two sets of codes
    // are the same; an extra code in the table would show only in its size.
    EXPECT_EQ(bore.size(), 204u);
    EXPECT_EQ(expected.size(), 204u);
    EXPECT_EQ(_cells(bore), 3599u);
    for (const auto &[code, keys] : expected) {
        // Stops the test here, as the at() below needs the code to exist.
        ASSERT_TRUE(bore.contains(code)) << code.toStdString();
        std::vector<int> have;
        for (const auto &entry : bore.at(code)) {
            have.push_back(entry.first);
        }
        // Comparing whole vectors catches a missing range, a surplus one and a wrong order alike.
        EXPECT_EQ(have, keys) << code.toStdString();
    }
}

TEST(ToleranceTables, ShaftCodesHaveExactlyTheirKeySets)
{
    const auto expected = _expected({
        "a9-13,b8-13,c8-12:split", "cd5-10,ef3-10,fg3-10:small",
        "d5-6,d12-13,e5,f4-5,g4-5,j5-7,k4-5,m4-5,n4-5,p4-5:to500",
        "d7-11,e6-10,f6-9,g6-8,h1-16,js1-16,k6-13,m6-7,n6-7,p6-8:main",
        "f3,f10,g3,g9-10,k3,m3,m8-9,n3,n8-9,p3,p9-10,r3,r9-10,s3,s10:to50", "h17-18,js17-18:from6", "j8:first",
        "r4-5,s4-5,s9:msplit", "r6-8,s6-8:msplit3150", "t5,t8:t500", "t6-7:tlong", "u5,u9:u500", "u6-8:u3150",
        "v5-8:vlong", "x5-10,z6-11,za6-11,zb7-11,zc7-11:xlong", "y6-8:ylong", "y9-10:yshort",
    });
    const ToleranceTable &shaft = tolerancesShaft();
    EXPECT_EQ(shaft.size(), 204u);
    EXPECT_EQ(expected.size(), 204u);
    EXPECT_EQ(_cells(shaft), 3705u);
    for (const auto &[code, keys] : expected) {
        ASSERT_TRUE(shaft.contains(code)) << code.toStdString();
        std::vector<int> have;
        for (const auto &entry : shaft.at(code)) {
            have.push_back(entry.first);
        }
        EXPECT_EQ(have, keys) << code.toStdString();
    }
    // The codes of the two tables differ only by case, so no bore code may turn up among the
    // shafts; otherwise the same input would fit both.
    for (const auto &entry : tolerancesBore()) {
        EXPECT_FALSE(shaft.contains(entry.first)) << entry.first.toStdString();
    }
}

// Every cell of both tables: width = IT, JS symmetric, the shared deviation
// of a letter family within one range, and the reversal hole/shaft for the
// letters that mirror exactly (A..H against a..h at every grade).
TEST(ToleranceTables, InvariantsOverEveryCell)
{
    // The map of shared deviations is created anew for each table, so holes are compared with
    // holes and shafts with shafts.
    for (const ToleranceTable *table : {&tolerancesBore(), &tolerancesShaft()}) {
        // letter -> key -> the shared deviation seen first
        std::map<QString, std::map<int, double>> shared;
        for (const auto &[code, ranges] : *table) {
            const Code c = _split(code);
            const QString lower = c.letter.toLower();
            const bool hole = c.letter.front().isUpper();
            ASSERT_FALSE(ranges.empty()) << code.toStdString();
            for (const auto &[key, cell] : ranges) {
                SCOPED_TRACE(code.toStdString() + " " + std::to_string(key));
                // The table's width is checked against a separately computed standard tolerance:
                // H7 up to 30 spans 21 - 0 = 21. The macro allows a few units in the last place
                // for the subtraction.
                const double it = iso286::standardTolerance(c.grade, key);
                EXPECT_DOUBLE_EQ(cell[0] - cell[1], it);
                EXPECT_GE(cell[0], cell[1]);
                // A negative zero would show as "-0" on screen.
                EXPECT_FALSE(cell[0] == 0 && std::signbit(cell[0]));
                EXPECT_FALSE(cell[1] == 0 && std::signbit(cell[1]));
                // These lie evenly about zero: JS7 up to 10 has a width of 15 and gives 7.5 and
                // -7.5. J9 is the one J hole treated this way, with 26 and -26 up to 30. They
                // leave the loop here because their deviations follow the grade and can't be
                // shared across a family.
                if (lower == QLatin1String("js") || (hole && code == QLatin1String("J9"))) {
                    EXPECT_EQ(cell[0], -cell[1]);
                    EXPECT_EQ(cell[0], it / 2);
                    continue;
                }
                // Comparing first letters also takes in the double ones: cd, ef and fg count as a
                // to h, za to zc as m and above. Letters j and k fall in neither group and get
                // only the checks above.
                const bool aToH = lower.front() <= QLatin1Char('h') && lower != QLatin1String("j");
                const bool mToZc = lower.front() >= QLatin1Char('m');
                // Holes K..ZC carry Δ on the fine grades, so only the coarse
                // ones share ES; shafts m..zc share ei at every grade.
                if (aToH || (mToZc && !hole)) {
                    // Picks the limit nearer to zero for a to h: the lower one for holes, the
                    // upper one for shafts. Shafts from m upwards lie above zero, so their lower
                    // limit is the shared one.
                    const double value = aToH ? (hole ? cell[1] : cell[0]) : cell[1];
                    // emplace keeps the value already there, so the first grade seen sets the
                    // reference for that letter and range, and each later grade must equal it.
                    auto [it2, inserted] = shared[lower].emplace(key, value);
                    EXPECT_EQ(it2->second, value) << "family deviation differs";
                }
                if (aToH) {
                    const QString mirror = hole ? code.toLower() : code.toUpper();
                    const ToleranceTable &other = hole ? tolerancesShaft() : tolerancesBore();
                    // Not every code has a partner: C13 exists for holes, but the shafts' c ends
                    // at 12. Such cells are skipped rather than failed.
                    if (other.contains(mirror) && other.at(mirror).contains(key)) {
                        const auto &m = other.at(mirror).at(key);
                        // Mirroring swaps the limits and turns their signs: H7 up to 30 is 21 and
                        // 0, h7 is 0 and -21. A negated zero still compares equal to zero.
                        EXPECT_EQ(m[0], -cell[1]);
                        EXPECT_EQ(m[1], -cell[0]);
                    }
                }
            }
        }
    }
}

// One literal cell: the code, the range's upper bound in millimetres, then both deviations in
// thousandths of a millimetre, upper first as in the tables.
struct Published {
    const char *code;
    int key;
    double upper, lower;
};

TEST(ToleranceTables, PublishedBoreValues)
{
    const Published cases[] = {
        {"H7", 10, 15, 0},        {"H7", 30, 21, 0},        {"H7", 3150, 210, 0},     {"H7", 3, 10, 0},
        {"F7", 18, 34, 16},       {"JS6", 10, 4.5, -4.5},   {"JS7", 10, 7.5, -7.5},   {"JS1", 6, 0.5, -0.5},
        {"M6", 315, -9, -41},     {"N9", 3, -4, -29},       {"T6", 30, -37, -50},     {"H17", 6, 1200, 0},
        {"ZC11", 500, -2600, -3000}, {"G6", 10, 14, 5},     {"E9", 50, 112, 50},      {"D10", 18, 120, 50},
        {"K7", 30, 6, -15},       {"K6", 10, 2, -7},        {"K8", 50, 12, -27},      {"K6", 630, 0, -44},
        {"M7", 50, 0, -25},       {"N7", 30, -7, -28},      {"N6", 18, -9, -20},      {"P7", 30, -14, -35},
        {"P6", 10, -12, -21},     {"R7", 65, -30, -60},     {"S7", 100, -58, -93},    {"U7", 40, -51, -76},
        {"J7", 30, 12, -9},       {"J9", 30, 26, -26},      {"A11", 3, 330, 270},     {"C11", 100, 390, 170},
        {"K9", 3, 0, -25},        {"P9", 18, -18, -61},     {"X7", 14, -33, -51},
    };
    for (const Published &p : cases) {
        const auto &ranges = tolerancesBore().at(QString::fromLatin1(p.code));
        ASSERT_TRUE(ranges.contains(p.key)) << p.code << " " << p.key;
        // Compared without a margin, so the table must hold exactly the double that the literal
        // gives, fractions such as 4.5 included.
        EXPECT_EQ(ranges.at(p.key)[0], p.upper) << p.code << " " << p.key;
        EXPECT_EQ(ranges.at(p.key)[1], p.lower) << p.code << " " << p.key;
    }
}

TEST(ToleranceTables, PublishedShaftValues)
{
    const Published cases[] = {
        {"a9", 3, -270, -295},      {"a9", 500, -1650, -1805}, {"c12", 3, -60, -160},     {"cd7", 10, -56, -71},
        {"d9", 3150, -520, -1060},  {"f7", 30, -20, -41},      {"h1", 3, 0, -0.8},        {"h1", 3150, 0, -26},
        {"h6", 30, 0, -13},         {"h7", 30, 0, -21},        {"h7", 50, 0, -25},        {"h17", 6, 0, -1200},
        {"js1", 30, 0.75, -0.75},   {"js3", 6, 1.25, -1.25},   {"js7", 10, 7.5, -7.5},    {"js7", 30, 10.5, -10.5},
        {"j6", 3, 4, -2},           {"j7", 500, 31, -32},      {"j8", 3, 8, -6},          {"k3", 6, 2.5, 0},
        {"k6", 3, 6, 0},            {"k6", 6, 9, 1},           {"k6", 630, 44, 0},        {"k13", 6, 180, 0},
        {"m6", 500, 63, 23},        {"r6", 65, 60, 41},        {"r6", 80, 62, 43},        {"s6", 3150, 1535, 1400},
        {"t6", 30, 54, 41},         {"u6", 24, 54, 41},        {"u6", 30, 61, 48},        {"v6", 18, 50, 39},
        {"x6", 14, 51, 40},         {"x9", 280, 605, 475},     {"y6", 24, 76, 63},        {"za8", 3, 46, 32},
        {"za9", 3, 57, 32},         {"za9", 500, 1755, 1600},  {"za11", 250, 1110, 820},  {"zc11", 500, 3000, 2600},
        {"g6", 18, -6, -17},        {"e8", 50, -50, -89},      {"n6", 30, 28, 15},        {"p6", 50, 42, 26},
    };
    for (const Published &p : cases) {
        // fromLatin1 keeps the case, which makes "h7" a shaft code here and not a bore one.
        const auto &ranges = tolerancesShaft().at(QString::fromLatin1(p.code));
        ASSERT_TRUE(ranges.contains(p.key)) << p.code << " " << p.key;
        EXPECT_EQ(ranges.at(p.key)[0], p.upper) << p.code << " " << p.key;
        EXPECT_EQ(ranges.at(p.key)[1], p.lower) << p.code << " " << p.key;
    }
}

TEST(ToleranceTables, CodesOutsideTheRunsAreAbsent)
{
    // Most of these sit one grade outside a run, such as A8 before A9-13 and K11 after K9-10. Js6
    // and h7 check that lookups respect case, and CD5 that the bore table lacks a grade which the
    // shafts have as cd5.
    for (const char *code : {"J5", "H19", "A8", "K11", "ZC6", "Js6", "h7", "CD5"}) {
        EXPECT_FALSE(tolerancesBore().contains(QString::fromLatin1(code))) << code;
    }
    // The same edges for shafts: j ends at 8, c at 12 and k at 13, while zb starts at 7. H7 is the
    // bore spelling.
    for (const char *code : {"h19", "a8", "j9", "c13", "H7", "k14", "zb6"}) {
        EXPECT_FALSE(tolerancesShaft().contains(QString::fromLatin1(code))) << code;
    }
}

// Holes P to ZC take the shaft's fundamental deviation with the sign turned
// (ES = -ei), plus delta = IT(n) - IT(n-1) for grades up to 7 over 3 to
// 500 mm; grade 8 and above never get it. The ei values below are the
// shafts' fundamental deviations of the standard, written per range, and the
// IT values its standard tolerances; each row is checked at grade 7 and 8.
TEST(ToleranceTables, HolesPToZcAddDeltaOnlyUpToGradeSeven)
{
    struct Row {
        const char *letter;
        int key;
        double ei;           // shaft fundamental deviation
        double it6, it7, it8; // standard tolerances of the range's main step
    };
    // Neighbouring split ranges differ in ei but share the tolerances of their main step: R has 41
    // up to 65 and 43 up to 80, both with 19, 30 and 46. The rows at 3 and 630 lie just outside
    // the sizes that get delta.
    const Row rows[] = {
        {"P", 3, 6, 6, 10, 14},       {"P", 6, 12, 8, 12, 18},      {"P", 18, 18, 11, 18, 27},
        {"P", 30, 22, 13, 21, 33},    {"P", 120, 37, 22, 35, 54},   {"P", 630, 78, 44, 70, 110},
        {"R", 10, 19, 9, 15, 22},     {"R", 65, 41, 19, 30, 46},    {"R", 80, 43, 19, 30, 46},
        {"S", 6, 19, 8, 12, 18},      {"S", 100, 71, 22, 35, 54},   {"T", 40, 48, 16, 25, 39},
        {"U", 24, 41, 13, 21, 33},    {"U", 40, 60, 16, 25, 39},    {"X", 14, 40, 11, 18, 27},
        {"Z", 30, 88, 13, 21, 33},    {"ZA", 50, 180, 16, 25, 39},  {"ZB", 18, 108, 11, 18, 27},
        {"ZC", 3, 60, 6, 10, 14},     {"ZC", 14, 130, 11, 18, 27},  {"ZC", 50, 325, 16, 25, 39},
        {"ZC", 120, 690, 22, 35, 54},
    };
    for (const Row &r : rows) {
        // The comparison with 3 is strict because key 3 is the range ending at 3 mm, while key 500
        // still belongs to the sizes with delta.
        const bool deltaSizes = r.key > 3 && r.key <= 500;
        // Each row is tested on both sides of the grade limit, and grade 8 gets a delta of 0
        // whatever the size. IT6 serves only to form the delta of grade 7.
        const struct {
            int grade;
            double it, delta;
        } grades[] = {{7, r.it7, deltaSizes ? r.it7 - r.it6 : 0}, {8, r.it8, 0}};
        for (const auto &g : grades) {
            const QString code = QString::fromLatin1(r.letter) + QString::number(g.grade);
            SCOPED_TRACE(code.toStdString() + " up to " + std::to_string(r.key));
            const auto &ranges = tolerancesBore().at(code);
            ASSERT_TRUE(ranges.contains(r.key));
            // P7 up to 30 gives -22 + (21 - 13) = -14 and a lower limit of -14 - 21 = -35; P8
            // gives -22 and -55. Up to 3 there is no delta, so P7 is -6 and -16.
            const double upper = -r.ei + g.delta;
            EXPECT_EQ(ranges.at(r.key)[0], upper);
            EXPECT_EQ(ranges.at(r.key)[1], upper - g.it);
        }
    }
}

} // namespace
