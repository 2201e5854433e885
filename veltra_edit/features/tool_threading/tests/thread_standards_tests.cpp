/*
 * Pins the shipped thread tables against silent edits. A shape pass walks each table from a list
 * of expected counts and checks that its rows agree with one another, then spot checks compare
 * single rows digit for digit, including the MF sizes that offer several pitches. The last test
 * drives the same tables through ThreadingWidgetModel, so that a table paired with the wrong
 * tap-drill formulas fails as well.
 */
#include "veltra_edit/features/tool_threading/thread_standards.h"
#include "veltra_edit/features/tool_threading/threading_widget_model.h"

#include <gtest/gtest.h>

using namespace veltra_edit::threading;

namespace {

// Expected outline of one table. The table is held as a function pointer, so it is fetched inside
// the loop, under the trace that names its key.
struct TableShape {
    const char *key;
    const ThreadTable &(*table)();
    // Sizes and rows are counted apart because one size may offer several pitches: MF spreads 97
    // rows over 48 sizes, while in the other tables the two numbers agree.
    int designations, rows;
    const char16_t *first;
    // True where rows must carry threads per inch; otherwise tpi has to be exactly 0. PG counts as
    // inch although its sizes are bare numbers.
    bool inch;
};

const TableShape kShapes[] = {
    {"M", threadStandardM, 51, 51, u"0.3", false},
    {"MF", threadStandardMF, 48, 97, u"*1.4", false},
    {"EGM", threadStandardEGM, 14, 14, u"2", false},
    {"EGMF", threadStandardEGMF, 11, 11, u"8x1", false},
    {"UNC", threadStandardUNC, 33, 33, u"No 1\u201364", true},
    {"UNF", threadStandardUNF, 25, 25, u"No 0\u201380", true},
    {"UNEF", threadStandardUNEF, 25, 25, u"No 12\u201332", true},
    {"G", threadStandardG, 25, 25, u"1/16\u2019\u2019", true},
    {"BSF", threadStandardBSF, 30, 30, u"3/16\"", true},
    {"BSW", threadStandardBSW, 39, 39, u"(1/16\u2019\u2019)", true},
    {"PG", threadStandardPG, 10, 10, u"7", true},
    {"BA", threadStandardBA, 15, 15, u"0", false},
};

TEST(ThreadStandards, ShapeOfEveryTable)
{
    for (const TableShape &s : kShapes) {
        SCOPED_TRACE(s.key);
        const ThreadTable &t = s.table();
        ASSERT_EQ(static_cast<int>(t.entries.size()), s.designations);
        int rows = 0;
        QStringList names;
        for (const auto &[name, list] : t.entries) {
            // An empty list would slip through the row loop below without a single check.
            ASSERT_FALSE(list.empty()) << name.toStdString();
            EXPECT_FALSE(names.contains(name)) << "duplicate " << name.toStdString();
            names.append(name);
            rows += static_cast<int>(list.size());
            for (const ThreadingData &row : list) {
                // Rows of one size may differ in pitch but not in diameter, so the later tests can
                // read the diameter from the first row.
                EXPECT_EQ(row.diameter, list.front().diameter) << name.toStdString();
                EXPECT_GT(row.pitch, 0);
                if (s.inch) {
                    EXPECT_GT(row.tpi, 0) << name.toStdString();
                } else {
                    EXPECT_EQ(row.tpi, 0) << name.toStdString();
                }
            }
            if (std::string(s.key) != "MF") {
                EXPECT_EQ(list.size(), 1u) << name.toStdString();
            }
        }
        EXPECT_EQ(rows, s.rows);
        EXPECT_EQ(t.entries.front().first, QString::fromUtf16(s.first));
    }
}

TEST(ThreadStandards, ValuesThatLookLikeRoundingsAreKept)
{
    // Neighbouring tables round differently, and both spellings must survive. 7/16 inch is 11.1125
    // mm: UNC keeps 11.112 and BSW 11.113. Likewise 25.4 / 16 = 1.5875 is 1.587 for BSF 1/2 but
    // 1.588 for BSF 9/16. The inch marks in the designations differ per table too, and the lookup
    // needs them exactly.
    struct Case {
        const ThreadTable &(*table)();
        const char16_t *designation;
        double diameter, pitch, tpi;
    } cases[] = {
        {threadStandardBSW, u"3/4\u2019\u2019", 19.051, 2.54, 10},
        {threadStandardBSF, u"1/2\"", 12.7, 1.587, 16},
        {threadStandardBSF, u"9/16\"", 14.288, 1.588, 16},
        {threadStandardUNF, u"No 0\u201380", 1.524, 0.317, 80},
        {threadStandardUNC, u"7/16\u2033\u201314", 11.112, 1.814, 14},
        {threadStandardBSW, u"7/16\u2019\u2019", 11.113, 1.814, 14},
        {threadStandardBSF, u"11/16\"", 17.463, 1.814, 14},
        {threadStandardUNC, u"2\u2033\u20134.5", 50.8, 5.644, 4.5},
        {threadStandardBSW, u"4-1/4\u2019\u2019", 107.95, 8.835, 2.875},
        {threadStandardBA, u"12", 1.3, 0.279, 0},
        {threadStandardBSF, u"1.1/8\"", 28.575, 2.822, 9},
        {threadStandardBSF, u"2 1/4\"", 57.15, 4.233, 6},
        {threadStandardG, u"1 1/8\u2019\u2019", 37.897, 2.309, 11},
        {threadStandardEGMF, u"10x1.25", 11.624, 1.25, 0},
    };
    for (const auto &c : cases) {
        const auto *rows = c.table().rows(QString::fromUtf16(c.designation));
        ASSERT_NE(rows, nullptr) << QString::fromUtf16(c.designation).toStdString();
        // Compared without tolerance, since a tolerance of 0.001 would hide the very differences
        // listed above.
        EXPECT_EQ(rows->front().diameter, c.diameter);
        EXPECT_EQ(rows->front().pitch, c.pitch);
        EXPECT_EQ(rows->front().tpi, c.tpi);
    }
}

TEST(ThreadStandards, MfSizesWithSeveralPitchesAndStarredTwins)
{
    const ThreadTable &mf = threadStandardMF();
    const auto *ten = mf.rows(QStringLiteral("10"));
    ASSERT_NE(ten, nullptr);
    ASSERT_EQ(ten->size(), 3u);
    EXPECT_EQ((*ten)[0].pitch, 0.75);
    EXPECT_EQ((*ten)[1].pitch, 1.0);
    EXPECT_EQ((*ten)[2].pitch, 1.25);
    const QStringList names = mf.designations();
    const auto starred = names.indexOf(QStringLiteral("*2.5"));
    const auto plain = names.indexOf(QStringLiteral("2.5"));
    // A missing name gives -1, and -1 + 1 would match a plain size at index 0, so presence is
    // settled first.
    ASSERT_GE(starred, 0);
    EXPECT_EQ(plain, starred + 1);
    EXPECT_EQ(mf.rows(QStringLiteral("*2.5"))->size(), 2u);
    EXPECT_EQ(mf.rows(QStringLiteral("2.5"))->front().pitch, 0.35);
}

TEST(ThreadStandards, EveryTabledSizeHasItsTapDrill)
{
    // Through the model, so the pairing of table and formula set is checked
    // too: no size of the shipped tables may fall back to the -2 sentinel.
    ThreadingWidgetModel model;
    for (const auto &[key, table] : model.standards()) {
        model.setSelectedStandard(key);
        for (const auto &[name, rows] : table->entries) {
            // The formulas follow the selected standard, hence the selection before the inner
            // loop; diameter and pitch come straight from the table row.
            const double drill = model.selectedFormulas().diameter(rows.front().diameter, rows.front().pitch);
            EXPECT_NE(drill, kNoDrill) << key.toStdString() << " " << name.toStdString();
            EXPECT_GT(drill, 0) << key.toStdString() << " " << name.toStdString();
            EXPECT_LT(drill, rows.front().diameter) << key.toStdString() << " " << name.toStdString();
        }
    }
}

} // namespace
