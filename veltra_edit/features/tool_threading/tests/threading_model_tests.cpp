/*
 * Exercises the threading model without any widget: the initial selection, the cascade from
 * standard to size to pitch, the refusal of entries the lists lack, and the computed result lines.
 * Choosing a standard resets size and pitch, and choosing a size resets the pitch, so the tests
 * select in that order. Two smaller parts cover the number formatting those lines rely on and the
 * listener handling the change counts rely on.
 */
#include "veltra_edit/features/tool_threading/decimal_text.h"
#include "veltra_edit/features/tool_threading/threading_widget_model.h"

#include <gtest/gtest.h>

using namespace veltra_edit::threading;

namespace {

// Results as "label value" lines, the way the screen lists them.
QStringList _lines(const ThreadingWidgetModel &model)
{
    QStringList out;
    for (const ThreadingResult &r : model.results()) {
        // The label already ends in its colon, so one space gives "P/1 : 64.0".
        out.append(r.label + QLatin1Char(' ') + shortestDecimal(r.value));
    }
    return out;
}

TEST(ThreadingModel, StartsAtTheFirstStandardSizeAndPitch)
{
    ThreadingWidgetModel model;
    QStringList keys;
    for (const auto &entry : model.standards()) {
        keys.append(entry.first);
    }
    // The order matters as well as the set, because the first key is the one selected at the
    // start.
    EXPECT_EQ(keys.join(QLatin1Char(',')), QStringLiteral("M,MF,EGM,EGMF,UNC,UNF,UNEF,G,BSF,BSW,PG,BA"));
    EXPECT_EQ(model.selectedStandard(), QStringLiteral("M"));
    EXPECT_EQ(model.selectedNominalDiameter(), QStringLiteral("0.3"));
    EXPECT_EQ(model.selectedPitch(), 0.08);
    EXPECT_EQ(model.subscripts().value(QStringLiteral("3")), QString::fromUtf16(u"\u2083"));
}

TEST(ThreadingModel, SelectionResetsAndNotifiesOncePerChange)
{
    ThreadingWidgetModel model;
    int notified = 0;
    model.addListener([&notified] { ++notified; });

    // Standard, size and pitch all change here, yet listeners must hear of it once.
    ASSERT_TRUE(model.setSelectedStandard(QStringLiteral("UNC")));
    EXPECT_EQ(model.selectedNominalDiameter(), QString::fromUtf16(u"No 1\u201364"));
    EXPECT_EQ(model.selectedPitch(), 0.397);
    EXPECT_TRUE(_lines(model).contains(QStringLiteral("P/1 : 64.0")));

    ASSERT_TRUE(model.setSelectedStandard(QStringLiteral("MF")));
    ASSERT_TRUE(model.setSelectedNominalDiameter(QStringLiteral("10")));
    EXPECT_EQ(model.pitchTexts(), (QStringList{"0.75", "1.0", "1.25"}));
    EXPECT_EQ(model.selectedPitch(), 0.75);
    ASSERT_TRUE(model.setSelectedPitch(QStringLiteral("1.25")));
    EXPECT_EQ(model.selectedNominalDiameter(), QStringLiteral("10"));
    // The diameter stays at index 0 and the pitch at index 1, whichever pitch is chosen.
    EXPECT_EQ(model.results()[0].value, 10.0);
    EXPECT_EQ(model.results()[1].value, 1.25);

    // Choosing the current size again is not ignored: the pitch falls back from 1.25 to the first
    // one, 0.75, and listeners are told.
    ASSERT_TRUE(model.setSelectedNominalDiameter(QStringLiteral("10")));
    EXPECT_EQ(model.selectedPitch(), 0.75);
    ASSERT_TRUE(model.setSelectedPitch(QStringLiteral("1.0")));
    // The same holds for the standard: MF chosen again leaves 10 with pitch 1.0 and returns to
    // *1.4 with 0.2.
    ASSERT_TRUE(model.setSelectedStandard(QStringLiteral("MF")));
    EXPECT_EQ(model.selectedNominalDiameter(), QStringLiteral("*1.4"));
    EXPECT_EQ(model.selectedPitch(), 0.2);
    // One for each accepted call above: UNC, MF, 10, 1.25, 10, 1.0 and MF.
    EXPECT_EQ(notified, 7);
}

TEST(ThreadingModel, RejectsWhatTheListsDoNotOffer)
{
    ThreadingWidgetModel model;
    int notified = 0;
    model.addListener([&notified] { ++notified; });
    EXPECT_FALSE(model.setSelectedStandard(QStringLiteral("XX")));
    EXPECT_FALSE(model.setSelectedNominalDiameter(QStringLiteral("11.5")));
    EXPECT_FALSE(model.setSelectedPitch(QStringLiteral("abc")));
    // The text starts with the valid pitch 0.08, so a parser that stops at the first odd character
    // would wrongly accept it.
    EXPECT_FALSE(model.setSelectedPitch(QStringLiteral("0.08x")));
    // A proper number, but not a pitch of M 0.3.
    EXPECT_FALSE(model.setSelectedPitch(QStringLiteral("0.5")));
    EXPECT_EQ(model.selectedStandard(), QStringLiteral("M"));
    EXPECT_EQ(model.selectedNominalDiameter(), QStringLiteral("0.3"));
    EXPECT_EQ(model.selectedPitch(), 0.08);
    EXPECT_EQ(notified, 0);
}

TEST(ThreadingModel, ResultLinesPerStandard)
{
    // Whole lists are compared, so a line too many, too few or out of order fails. Which lines
    // appear depends on the standard: EGM has no d₃, EGMF adds H, and BA leaves out r, D₁ and H₃.
    // PG stands twice because the drill equals D₁ for 29 (35.48) but not for 21 (26.9 against
    // 26.78).
    struct Case {
        const char *standard;
        const char16_t *designation;
        QStringList lines;
    } cases[] = {
        {"M", u"10",
         {"d=D : 10.0", "P : 1.5", "r : 0.217", "d₂, D₂ : 9.026", "d₃ : 8.16", "D₁ : 8.376", "H₃ : 0.92",
          "H₁ : 0.812", "Ø : 8.5"}},
        {"UNC", u"1/4\u2033\u201320",
         {"d=D : 6.35", "P : 1.27", "P/1 : 20.0", "d₂, D₂ : 5.525", "d₃ : 4.792", "D₁ : 4.974", "H₃ : 0.779",
          "H₁ : 0.688", "Ø : 5.1"}},
        {"UNEF", u"9/16\u2033\u201324",
         {"d=D : 14.288", "P : 1.058", "P/1 : 24.0", "d₂, D₂ : 13.601", "d₃ : 12.99", "D₁ : 13.142",
          "H₃ : 0.649", "H₁ : 0.573", "Ø : 13.2"}},
        {"EGM", u"8",
         {"d=D : 9.624", "P : 1.25", "r : 0.18", "d₂, D₂ : 8.812", "D₁ : 8.271", "H₃ : 0.813", "H₁ : 0.541",
          "Ø : 8.4"}},
        {"EGMF", u"8x1",
         {"d=D : 9.3", "P : 1.0", "r : 0.144", "d₂, D₂ : 8.65", "D₁ : 8.217", "H : 0.866", "H₃ : 0.65",
          "H₁ : 0.433", "Ø : 8.3"}},
        {"PG", u"29",
         {"d=D : 37.0", "P : 1.588", "P/1 : 16.0", "d₂, D₂ : 36.24", "d₃ : 35.48", "D₁ : 35.48", "H₃ : 0.95",
          "H₁ : 0.76", "Ø : 35.48"}},
        {"PG", u"21",
         {"d=D : 28.3", "P : 1.588", "P/1 : 16.0", "d₂, D₂ : 27.54", "d₃ : 26.78", "D₁ : 26.78", "H₃ : 0.95",
          "H₁ : 0.76", "Ø : 26.9"}},
        {"BA", u"0", {"d=D : 6.0", "P : 1.0", "d₂, D₂ : 5.4", "d₃ : 4.8", "H₁ : 0.6", "Ø : 5.0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.standard);
        ThreadingWidgetModel model;
        ASSERT_TRUE(model.setSelectedStandard(QString::fromLatin1(c.standard)));
        // Has to follow the standard, which would otherwise reset the size to its first entry.
        ASSERT_TRUE(model.setSelectedNominalDiameter(QString::fromUtf16(c.designation)));
        EXPECT_EQ(_lines(model), c.lines);
    }
}

TEST(ThreadingDecimalText, ShortestRoundTripWithDecimalZero)
{
    // Whole numbers gain ".0", small values stay free of an exponent, and 4.999999999999998 keeps
    // its digits instead of becoming 5.0, as the text must read back as the same double.
    struct Case {
        double value;
        const char *text;
    } cases[] = {{8.5, "8.5"},     {9.026, "9.026"}, {20, "20.0"},         {-2, "-2.0"},
                 {0.08, "0.08"},   {1, "1.0"},       {4.999999999999998, "4.999999999999998"},
                 {0.0004, "0.0004"}, {-0.227, "-0.227"}};
    for (const Case &c : cases) {
        EXPECT_EQ(shortestDecimal(c.value), QString::fromLatin1(c.text)) << c.text;
    }
}

} // namespace

namespace {

// Makes notifyListeners public so that the test can trigger a round itself.
class Notifier : public veltra_edit::threading::ChangeNotifier {
public:
    using ChangeNotifier::notifyListeners;
};

TEST(ThreadingChangeNotifier, ListenersMayRemoveAndAddDuringANotification)
{
    Notifier n;
    QStringList calls;
    // Captured by reference: the first listener reads the id when it runs, by which time the
    // second registration has filled it in.
    ChangeNotifier::ListenerId second = 0;
    n.addListener([&] {
        calls.append(QStringLiteral("first"));
        n.removeListener(second);
        n.addListener([&] { calls.append(QStringLiteral("added")); });
    });
    second = n.addListener([&] { calls.append(QStringLiteral("second")); });
    n.notifyListeners();
    // A listener removed before its turn is skipped, and one added during a round waits for the
    // next.
    EXPECT_EQ(calls, QStringList{"first"});
    calls.clear();
    n.notifyListeners();
    // The first listener adds another "added" in this round too, but that one has to wait, so the
    // word appears once. Removing the id that is already gone must do no harm.
    EXPECT_EQ(calls, (QStringList{"first", "added"}));
}

} // namespace
