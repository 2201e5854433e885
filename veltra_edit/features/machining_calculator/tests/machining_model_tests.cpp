/*
 * Checks the model without a screen: the results from its default texts, the labels after new
 * texts are set, and the two parsers on their own. The table test builds a new model for each row,
 * so no row depends on the one before it.
 */
#include "veltra_edit/features/machining_calculator/machining_calculator_widget_model.h"

#include <gtest/gtest.h>

using namespace veltra_edit::machining;

namespace {

const QString kDash = QString(QChar(0x2014));

TEST(MachiningCalculator, InitialTextsGiveTheDefaultResults)
{
    MachiningCalculatorWidgetModel model;
    int notified = 0;
    model.addListener([&notified] { ++notified; });
    // Nothing is computed before init(), so there is no result yet and the label is a dash.
    EXPECT_FALSE(model.n().has_value());
    EXPECT_EQ(model.nLabel(), kDash);
    model.init();
    // The repeated call must neither subscribe nor compute again; the count below stays at 1.
    model.init();
    EXPECT_EQ(notified, 1);
    // 150 * 1000 / (10 * pi); the next value is this times 0.1 * 4.
    EXPECT_DOUBLE_EQ(*model.n(), 4774.64829275686);
    EXPECT_DOUBLE_EQ(*model.vf(), 1909.8593171027442);
    EXPECT_EQ(model.nLabel(), QStringLiteral("4775"));
    EXPECT_EQ(model.vfLabel(), QStringLiteral("1909.9"));
}

TEST(MachiningCalculator, InputsRecomputeOnEveryChange)
{
    // Four input texts, then the two expected labels. A bad D or Vc blanks both results, a bad z
    // or fz only vf, because n does not depend on them. First row: 200000 / (6 * pi) = 10610.33,
    // times 0.15 = 1591.549, shown as 1591.5.
    struct Case {
        const char *D, *Vc, *z, *fz, *n, *vf;
    } cases[] = {
        {"6", "200", "3", "0,05", "10610", "1591.5"},
        {" 6 ", "200", " 3", "0.05", "10610", "1591.5"},
        {"", "150", "4", "0.1", "—", "—"},
        {"0", "150", "4", "0.1", "—", "—"},
        {"abc", "150", "4", "0.1", "—", "—"},
        {"-10", "150", "4", "0.1", "—", "—"},
        {"10", "-150", "4", "0.1", "—", "—"},
        {"10", "150", "4.0", "0.1", "4775", "—"},
        {"10", "150", "4,5", "0.1", "4775", "—"},
        {"10", "150", "4", "0", "4775", "—"},
        {"10", "150", "+4", "1e-1", "4775", "1909.9"},
        {"1e400", "150", "4", "0.1", "—", "—"},
        {"10", "150", "99999999999999999999999", "0.1", "4775", "—"},
        {"10x", "150", "4", "0.1", "—", "—"},
        {"inf", "150", "4", "0.1", "—", "—"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.D) + "|" + c.Vc + "|" + c.z + "|" + c.fz);
        MachiningCalculatorWidgetModel model;
        model.init();
        int notified = 0;
        // Added after init(), so the first calculation is not counted.
        model.addListener([&notified] { ++notified; });
        model.diameterText().setText(QString::fromUtf8(c.D));
        model.cuttingSpeedText().setText(QString::fromUtf8(c.Vc));
        model.teethText().setText(QString::fromUtf8(c.z));
        model.feedPerToothText().setText(QString::fromUtf8(c.fz));
        EXPECT_EQ(model.nLabel(), QString::fromUtf8(c.n));
        EXPECT_EQ(model.vfLabel(), QString::fromUtf8(c.vf));
        // Each row differs from the default texts in at least one input, so one notification is
        // the least to expect; the exact number is left open.
        EXPECT_GE(notified, 1);
    }
}

TEST(MachiningCalculator, NumberParsing)
{
    // Exact comparison works because from_chars yields the double nearest to the text, the same
    // one the literal stands for.
    EXPECT_EQ(parseDecimal(QStringLiteral("0,05")), 0.05);
    EXPECT_EQ(parseDecimal(QStringLiteral("-2.5e1")), -25.0);
    EXPECT_EQ(parseDecimal(QStringLiteral("+3")), 3.0);
    EXPECT_FALSE(parseDecimal(QStringLiteral("+-3")).has_value());
    EXPECT_FALSE(parseDecimal(QStringLiteral("1.2.3")).has_value());
    EXPECT_FALSE(parseDecimal(QStringLiteral("1e999")).has_value());
    // from_chars does read "nan" as a value; the finiteness test is what turns it away.
    EXPECT_FALSE(parseDecimal(QStringLiteral("nan")).has_value());
    EXPECT_EQ(parseWhole(QStringLiteral(" -7 ")), -7);
    EXPECT_FALSE(parseWhole(QStringLiteral("4,5")).has_value());
    // Twenty digits exceed long long, whose limit is about 9.2e18, so the result is absent rather
    // than clipped.
    EXPECT_FALSE(parseWhole(QStringLiteral("99999999999999999999")).has_value());
}

} // namespace
