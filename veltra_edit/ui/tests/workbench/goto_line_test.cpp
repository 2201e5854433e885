/*
 * Checks the way from typed text to a line index. parseGoToLine turns the text into a 64-bit
 * number or nothing, goToLineIndex clamps that number to the document, and the dialog's form joins
 * both and hands the index to its confirm callback.
 */
#include "veltra_edit/ui/workbench/goto_line/goto_line_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <limits>
#include <memory>

using namespace veltra_edit;

namespace {

TEST(GoToLineParse, WholeNumbersOnly) {
    struct Case {
        const char *text;
        std::optional<qint64> value;
    };
    // The number may stand between blanks, but not hold one. 9223372036854775807 still fits
    // qint64; one more gives no value instead of wrapping round.
    const Case cases[] = {
        {"12", 12},
        {"  12  ", 12},
        {"\t7\n", 7},
        {"-5", -5},
        {"+5", 5},
        {"0", 0},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
        {"1 2", std::nullopt},
        {"+", std::nullopt},
        {"+-3", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseGoToLine(QString::fromUtf8(c.text)), c.value);
    }
    EXPECT_EQ(parseGoToLine(QString::fromUtf8("١٢")), std::nullopt) << "only ASCII digits";
}

TEST(GoToLineIndex, ClampsToTheDocument) {
    struct Case {
        qint64 typed;
        int lineCount;
        int index;
    };
    // Typed lines count from 1 and indexes from 0: 12 of 100 gives 11, 101 gives 99. With no lines
    // at all the index is 0, not -1.
    const Case cases[] = {
        {1, 100, 0}, {12, 100, 11}, {100, 100, 99}, {101, 100, 99},
        {std::numeric_limits<qint64>::max(), 100, 99}, {0, 100, 0}, {-5, 100, 0}, {3, 0, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(goToLineIndex(c.typed, c.lineCount), c.index) << c.typed;
}

// The form through its widgets: the button follows the text; Enter on an
// invalid text shows the error and keeps the dialog open.
TEST(GoToLineDialogForm, ButtonFollowsTheTextAndEnterShowsTheError) {
    GoToLineDialog dialog(50);
    // The outer optional tells whether the callback ran, the inner one what it was given, so a
    // call with an empty value would count too.
    std::optional<std::optional<int>> confirmed;
    std::unique_ptr<QWidget> card(dialog.build([] {}, [&](std::optional<int> v) { confirmed = v; }));
    auto *box = card->findChild<QLineEdit *>("gotoLineBox");
    auto *go = card->findChild<QPushButton *>("gotoLineGo");
    ASSERT_TRUE(box && go);
    EXPECT_FALSE(go->isEnabled());

    box->setText("abc");
    EXPECT_FALSE(go->isEnabled());
    emit box->returnPressed();
    EXPECT_FALSE(confirmed.has_value());
    EXPECT_NE(card->findChild<QWidget *>("gotoLineError"), nullptr);

    box->setText(" 70 ");
    EXPECT_TRUE(go->isEnabled());
    EXPECT_NE(card->findChild<QWidget *>("gotoLineError"), nullptr) << "the error stays once shown";
    go->click();
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_EQ(*confirmed, 49);
}

}  // namespace
