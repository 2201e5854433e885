/*
 * Checks the calculator's model without any widget, by setting the controller's text, parsing and
 * comparing everything the model then exposes. The cases cover accepted lines, rejected lines, a
 * series of edits on one model, and the number format by itself. Messages are compared as English
 * text, so the tests need the English strings to be active.
 */
#include "veltra_edit/features/iso_tolerance/iso_tolerance_widget_model.h"

#include <gtest/gtest.h>

using namespace veltra_edit::iso_tolerance;

namespace veltra_edit::iso_tolerance {
// Lets GoogleTest print the five texts when a comparison fails. It must stand in the namespace of
// ToleranceData, where argument-dependent lookup finds it. The label is not printed, though
// equality does compare it.
void PrintTo(const ToleranceData &d, std::ostream *os)
{
    *os << '[' << d.upperLimit.toStdString() << ' ' << d.lowerLimit.toStdString() << ' ' << d.maxDiameter.toStdString()
        << ' ' << d.minDiameter.toStdString() << ' ' << d.toleranceCenter.toStdString() << ']';
}
} // namespace veltra_edit::iso_tolerance

namespace {

// Holds copies of what the model showed, because the model itself is gone once _run returns.
struct LookupRun {
    ToleranceData data;
    std::optional<ToleranceType> type;
    QString message;
    int notifications;
};

// Each call uses a fresh model, so no case depends on the one before. The listener is in place
// before the text is set, so a notification caused by setText would be counted too and break the
// expected count of 1.
LookupRun _run(const QString &input)
{
    IsoToleranceWidgetModel model;
    int notified = 0;
    model.addListener([&notified] { ++notified; });
    model.controller().setText(input);
    model.parseInput();
    return {model.toleranceData(), model.toleranceType(), model.message(), notified};
}

// The label stays empty, as it does in the model's results; otherwise no comparison would succeed.
ToleranceData _data(const char *u, const char *l, const char *max, const char *min, const char *centre)
{
    return {QString(), QString::fromLatin1(u), QString::fromLatin1(l), QString::fromLatin1(max),
            QString::fromLatin1(min), QString::fromLatin1(centre)};
}

TEST(IsoToleranceLookup, ResultsOfValidInputs)
{
    // The rows pin the edges of the lookup. 30H7 and 31H7 lie on either side of a range limit,
    // 3150h7 sits on the last limit, and 0H7 falls into the first range. 10T5, 10t6 and 2h17 fix
    // the answer for small sizes in classes with their own sets of ranges. 10js6 has limits of
    // equal size, so its centre is the nominal 10.
    struct Case {
        const char *input;
        ToleranceType type;
        ToleranceData data;
    } cases[] = {
        {"25H7", ToleranceType::bore, _data("0.021", "0", "25.021", "25", "25.0105")},
        {"  25H7\t", ToleranceType::bore, _data("0.021", "0", "25.021", "25", "25.0105")},
        {"0025H7", ToleranceType::bore, _data("0.021", "0", "25.021", "25", "25.0105")},
        {"25h7", ToleranceType::shaft, _data("0", "-0.021", "25", "24.979", "24.9895")},
        {"10js6", ToleranceType::shaft, _data("0.0045", "-0.0045", "10.0045", "9.9955", "10")},
        {"3150h7", ToleranceType::shaft, _data("0", "-0.21", "3150", "3149.79", "3149.895")},
        {"30H7", ToleranceType::bore, _data("0.021", "0", "30.021", "30", "30.0105")},
        {"31H7", ToleranceType::bore, _data("0.025", "0", "31.025", "31", "31.0125")},
        {"0H7", ToleranceType::bore, _data("0.01", "0", "0.01", "0", "0.005")},
        {"10H7", ToleranceType::bore, _data("0.015", "0", "10.015", "10", "10.0075")},
        {"10T5", ToleranceType::bore, _data("-0.038", "-0.047", "9.962", "9.953", "9.9575")},
        {"2h17", ToleranceType::shaft, _data("0", "-1.2", "2", "0.8", "1.4")},
        {"10t6", ToleranceType::shaft, _data("0.054", "0.041", "10.054", "10.041", "10.0475")},
    };
    for (const Case &c : cases) {
        // Names the input in a failure report, since all rows share the same checks.
        SCOPED_TRACE(c.input);
        const LookupRun r = _run(QString::fromLatin1(c.input));
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.data, c.data);
        EXPECT_TRUE(r.message.isEmpty());
        EXPECT_EQ(r.notifications, 1);
    }
}

TEST(IsoToleranceLookup, MessagesOfRejectedInputs)
{
    // Four hundred nines exceed the largest double, about 1.8e308, so this takes the overflow
    // branch, where the size becomes infinity.
    const QString tooLong = QString(400, QLatin1Char('9')) + QStringLiteral("H7");
    // The rows follow the order of the checks: empty line, format, code, size. 25H77 and 25Js6
    // have a valid form and fail only at the table. The Arabic-Indic digits show that the pattern
    // takes ASCII digits alone. 3151H7, 501A9 and 4j8 show that the largest size differs from
    // class to class.
    struct Case {
        QString input;
        QString message;
    } cases[] = {
        {"", "Insert a value"},
        {"   ", "Insert a value"},
        {"25 H7", "Invalid format. Ex: 12h7, 20A13"},
        {"25,5H7", "Invalid format. Ex: 12h7, 20A13"},
        {"25.5H7", "Invalid format. Ex: 12h7, 20A13"},
        {"H7", "Invalid format. Ex: 12h7, 20A13"},
        {"25", "Invalid format. Ex: 12h7, 20A13"},
        {"25H", "Invalid format. Ex: 12h7, 20A13"},
        {"25H7a", "Invalid format. Ex: 12h7, 20A13"},
        {"+25H7", "Invalid format. Ex: 12h7, 20A13"},
        {"-25H7", "Invalid format. Ex: 12h7, 20A13"},
        {QString::fromUtf16(u"\u0662\u0665H7"), "Invalid format. Ex: 12h7, 20A13"},
        {"25Js6", "Code Js6 is unknown."},
        {"25H77", "Code H77 is unknown."},
        {"3151H7", "The diameter is too large"},
        {"501A9", "The diameter is too large"},
        {"4j8", "The diameter is too large"},
        {tooLong, "The diameter is too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const LookupRun r = _run(c.input);
        EXPECT_EQ(r.message, c.message);
        EXPECT_FALSE(r.type.has_value());
        EXPECT_EQ(r.data, ToleranceData{});
        EXPECT_EQ(r.notifications, 1);
    }
}

// Uses one model throughout, so a leftover from an earlier edit would show. The last line, "25H",
// is invalid and must wipe the shaft result before it.
TEST(IsoToleranceLookup, EachEditStartsClean)
{
    IsoToleranceWidgetModel model;
    // The message is there before any parse, set by the constructor.
    EXPECT_EQ(model.message(), QStringLiteral("Insert a value"));
    int notified = 0;
    model.addListener([&notified] { ++notified; });
    model.controller().setText(QStringLiteral("25H7"));
    model.parseInput();
    model.controller().setText(QStringLiteral("25h7"));
    model.parseInput();
    EXPECT_EQ(model.toleranceType(), ToleranceType::shaft);
    EXPECT_EQ(model.toleranceData().lowerLimit, QStringLiteral("-0.021"));
    model.controller().setText(QStringLiteral("25H"));
    model.parseInput();
    EXPECT_FALSE(model.toleranceType().has_value());
    EXPECT_EQ(model.toleranceData(), ToleranceData{});
    // Three parses give three notifications; setting the text adds none.
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(toString(ToleranceType::bore), QStringLiteral("ToleranceType.bore"));
}

TEST(IsoToleranceFormat, TenSignificantDigitsTrimmed)
{
    // -0.0 must lose its sign, 100 must keep its zeros, and one third is cut to ten digits.
    // 0.0000012 has exponent -6, the smallest still written in fixed notation.
    struct Case {
        double x;
        const char *text;
    } cases[] = {{0.021, "0.021"}, {-0.0, "0"}, {25.0105, "25.0105"}, {-0.0045, "-0.0045"}, {0, "0"}, {100, "100"},
                 {3149.895, "3149.895"}, {0.0000012, "0.0000012"}, {-2.6, "-2.6"}, {1.0 / 3, "0.3333333333"}};
    for (const Case &c : cases) {
        EXPECT_EQ(formatDouble(c.x), QString::fromLatin1(c.text)) << c.text;
    }
}

} // namespace
