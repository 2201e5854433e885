/*
 * Checks the feature on tabs opened by the fixture, with scripted answers in place of the dialogs,
 * and then the option dialogs themselves with simulated typing. The feature's hooks share one
 * answers record with the test, which sets the replies there and reads back how many dialogs were
 * asked for and which errors were shown. The dialog tests build a card without showing it, work
 * its boxes and its main button, and read the result from the confirm callback.
 */
#include "veltra_edit/features/renumber/renumber_feature.h"

#include "veltra_edit/core/actions/app_shortcuts.h"
#include "veltra_edit/features/format/tests/gcode_tab_fixture.h"
#include "veltra_edit/features/renumber/renumber_dialogs.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/inputs/inputs.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <QPushButton>

using namespace veltra_edit;
using namespace veltra_edit::testing;
using namespace gtools;
using namespace veltra_edit::format;
using namespace veltra_edit::renumber;

namespace {

// The defaults number from 10 in steps of 10. Resetting one of the two options plays a cancelled
// dialog.
struct Answers {
    std::optional<RenumberCfg> renumber = RenumberCfg{RenumberFormatType::anc, 10, 10, true, false};
    std::optional<RemoveNumberCfg> remove = RemoveNumberCfg{RenumberFormatType::anc};
    int shown = 0;
    std::vector<QString> errors;
};

class RenumberFeatureTest : public GCodeTabFixture {
protected:
    std::unique_ptr<RenumberFeature> make(int workerThreshold = 10000) {
        RenumberFeature::Hooks hooks;
        hooks.tabs = &manager;
        hooks.rewrite.workerThreshold = workerThreshold;
        // Capturing this local copy gives each hook its own share of the record, where naming the
        // member would capture only the fixture's pointer. The record is read when a dialog is
        // asked for, so a reply changed after make() still counts.
        auto a = answers;
        hooks.renumberDialog = [a]() -> QCoro::Task<std::optional<RenumberCfg>> {
            ++a->shown;
            co_return a->renumber;
        };
        hooks.removeNumberDialog = [a]() -> QCoro::Task<std::optional<RemoveNumberCfg>> {
            ++a->shown;
            co_return a->remove;
        };
        hooks.errorDialog = [a](QString message) -> QCoro::Task<void> {
            a->errors.push_back(message);
            co_return;
        };
        return std::make_unique<RenumberFeature>(hooks);
    }
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
};

TEST_F(RenumberFeatureTest, TheGroupIsEnabledOnlyForGCodeTabs) {
    const auto &t = i18n::t().menu.gcode.numbering;
    auto feature = make();
    const struct {
        const char *tab;
        bool enabled;
    } cases[] = {{nullptr, false}, {"a.nc", true}, {"a.h", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tab ? c.tab : "home");
        if (c.tab) openTab("G1\n", c.tab);
        else showHome();
        // Asked for anew after each tab change, since a menu keeps the enabled state it was built
        // with.
        const MenuList menu = feature->menuNC();
        ASSERT_EQ(menu.size(), 1u);
        EXPECT_EQ(menu[0]->label(), t.button);
        EXPECT_EQ(menu[0]->enabled(), c.enabled);
        const auto got = entries(menu[0]);
        ASSERT_EQ(got.size(), 2u);
        // The entries themselves stay enabled even where the group is not.
        EXPECT_EQ(got[0], std::make_pair(t.number, true));
        EXPECT_EQ(got[1], std::make_pair(t.removeNumber, true));
    }
    const auto map = feature->actions();
    const auto &r = map.at(Qt::Key_R);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(r[0].matchModifier(ModifierState(Qt::ControlModifier | Qt::ShiftModifier)));
    // A third modifier breaks the match, so neither action starts on Ctrl+Shift+Alt+R.
    EXPECT_FALSE(r[0].matchModifier(ModifierState(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)));
    EXPECT_TRUE(r[1].matchModifier(ModifierState(Qt::ControlModifier | Qt::AltModifier)));
    EXPECT_FALSE(r[1].matchModifier(ModifierState(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)));
}

TEST_F(RenumberFeatureTest, RenumberingAndRemovalAreOneUndoStepEach) {
    const QByteArray source = "%\nO1000\nN5 G0 X0\nG1 X10\nM30\n%\n";
    // The six-line program is below the first threshold and above the second; the texts and the
    // undo steps must be the same for both.
    for (int threshold : {10000, 1}) {
        SCOPED_TRACE(threshold);
        auto feature = make(threshold);
        EditorTab *tab = openTab(source);
        wait(feature->renumber());
        // The % and O lines get no number and the old N5 is replaced: the three blocks become 10,
        // 20 and 30.
        EXPECT_EQ(text(tab), "%\nO1000\nN10 G0 X0\nN20 G1 X10\nN30 M30\n%\n");
        wait(feature->removeNumber());
        EXPECT_EQ(text(tab), "%\nO1000\nG0 X0\nG1 X10\nM30\n%\n");
        // One undo brings back the whole numbered text and a second the source with its N5.
        // Nothing is left to undo then, so each rewrite was a single step.
        tab->activePane()->undo();
        EXPECT_EQ(text(tab), "%\nO1000\nN10 G0 X0\nN20 G1 X10\nN30 M30\n%\n");
        tab->activePane()->undo();
        EXPECT_EQ(text(tab), QString::fromUtf8(source));
        EXPECT_FALSE(tab->activePane()->canUndo());
    }
    EXPECT_TRUE(answers->errors.empty());
}

TEST_F(RenumberFeatureTest, ARefusalIsShownAndLeavesTheDocumentAsItWas) {
    auto feature = make();
    // P10 and Q20 name blocks by their numbers, which new numbers would leave pointing elsewhere,
    // so the whole rewrite is refused.
    EditorTab *tab = openTab("%\nO1\nG71 P10 Q20\nN10 G1\n");
    wait(feature->renumber());
    ASSERT_EQ(answers->errors.size(), 1u);
    EXPECT_EQ(answers->errors[0], "Dynamic references are not supported yet");
    EXPECT_EQ(text(tab), "%\nO1\nG71 P10 Q20\nN10 G1\n");
    // A refusal must not leave an empty undo step behind either.
    EXPECT_FALSE(tab->activePane()->canUndo());
}

TEST_F(RenumberFeatureTest, NothingHappensOnOtherTabsOrWhenCancelled) {
    auto feature = make();
    showHome();
    wait(feature->renumber());
    EditorTab *heidenhain = openTab("G1\n", "a.h");
    wait(feature->renumber());
    wait(feature->removeNumber());
    // The tab is checked before the dialog is asked for, so three calls on unsuitable tabs show
    // none.
    EXPECT_EQ(answers->shown, 0);
    EXPECT_EQ(text(heidenhain), "G1\n");

    // From here on both dialogs answer as if cancelled.
    answers->renumber.reset();
    answers->remove.reset();
    EditorTab *tab = openTab("%\nN5 G1\n");
    wait(feature->renumber());
    wait(feature->removeNumber());
    // One dialog for each of the two calls on the G-code tab; the count was still zero before
    // them.
    EXPECT_EQ(answers->shown, 2);
    EXPECT_EQ(text(tab), "%\nN5 G1\n");
    EXPECT_FALSE(tab->activePane()->canUndo());
}

TEST(RenumberDialogs, EmptyBoxesGiveTenAndTheDynamicSwitchesAreFixed) {
    const auto &t = veltra_edit::i18n::t().features.number;
    RenumberDialog dialog;
    std::optional<RenumberCfg> confirmed;
    // The card has no parent widget, so the test owns it.
    std::unique_ptr<QWidget> card(dialog.build([] {}, [&](std::optional<RenumberCfg> c) { confirmed = c; }));
    auto *start = card->findChild<veltraui::NumberInput *>(t.start);
    auto *increment = card->findChild<veltraui::NumberInput *>(t.increment);
    auto *dynamic = card->findChild<veltraui::BoolInput *>(t.updateDynamic);
    ASSERT_TRUE(start && increment && dynamic);
    EXPECT_TRUE(dynamic->toggle()->isChecked());
    EXPECT_FALSE(dynamic->toggle()->isEnabled());
    // The spin box writes its text with the line edit's signals blocked, so this value reaches the
    // model through valueChanged.
    start->spinBox()->setValue(100);
    increment->lineEdit()->clear();
    // clear() does not emit textEdited, which Qt keeps for edits by the user, so it is sent by
    // hand to match real typing.
    emit increment->lineEdit()->textEdited(QString());
    card->findChild<QPushButton *>(QStringLiteral("main"))->click();
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_EQ(confirmed->startNumber, 100);
    // The emptied box reads as no value, which the model turns into its default.
    EXPECT_EQ(confirmed->increment, 10);
    EXPECT_TRUE(confirmed->numberCommentLine);
    EXPECT_FALSE(confirmed->individualPrgNumbers);

    // The same rule on the model alone: no value gives 10, while 25 is taken as it is.
    RenumberDialogModel model;
    model.updateStartNumber(std::nullopt);
    model.updateIncrement(25);
    EXPECT_EQ(model.cfg().startNumber, 10);
    EXPECT_EQ(model.cfg().increment, 25);

    RemoveNumberDialog removal;
    std::unique_ptr<QWidget> removeCard(removal.build([] {}, [](std::optional<RemoveNumberCfg>) {}));
    auto *deleteDynamic = removeCard->findChild<veltraui::BoolInput *>(t.deleteDynamic);
    ASSERT_TRUE(deleteDynamic);
    // Fixed to off, unlike the switch of the renumber dialog, which is fixed to on.
    EXPECT_FALSE(deleteDynamic->toggle()->isChecked());
    EXPECT_FALSE(deleteDynamic->toggle()->isEnabled());
}

// What a machinist types into the start box under the program's number
// format and others: a whole number reads with "." or the locale's decimal
// separator; anything else stays as typed through leaving the box and Enter,
// shows the error under the box and confirms nothing. Typing never drops a
// character.
TEST(RenumberDialogs, TypedNumbersReadWithEitherDecimalPointOrShowAnError) {
    struct Case {
        const char *locale;
        QString typed;
        std::optional<std::int64_t> start;  // none: the text is refused
    };
    // Asked of Qt rather than written out, because the separator comes from its locale data.
    const QString frPoint = QLocale(QStringLiteral("fr_CH")).decimalPoint();
    const QString dePoint = QLocale(QStringLiteral("de_DE")).decimalPoint();
    // 120.0 passes because its fraction is zero, and 125.5 fails because its fraction is not. In
    // en_US the comma is not the decimal separator, so 1,200 is refused rather than taken as 1200.
    // An empty text is no error and gives the default of 10.
    const std::vector<Case> cases = {
        {"fr_CH", QStringLiteral("125"), 125},
        {"fr_CH", QStringLiteral("120.0"), 120},
        {"fr_CH", QStringLiteral("120") + frPoint + QStringLiteral("0"), 120},
        {"fr_CH", QStringLiteral("-20"), -20},
        {"fr_CH", QStringLiteral("125.5"), std::nullopt},
        {"fr_CH", QStringLiteral("12a"), std::nullopt},
        {"fr_CH", QStringLiteral("1.2.3"), std::nullopt},
        {"fr_CH", QString(), 10},
        {"de_DE", QStringLiteral("120.0"), 120},
        {"de_DE", QStringLiteral("120") + dePoint + QStringLiteral("0"), 120},
        {"de_DE", QStringLiteral("125") + dePoint + QStringLiteral("5"), std::nullopt},
        {"en_US", QStringLiteral("120.0"), 120},
        {"en_US", QStringLiteral("125.5"), std::nullopt},
        {"en_US", QStringLiteral("1,200"), std::nullopt},
    };
    const auto &t = veltra_edit::i18n::t().features.number;
    // A default-constructed QLocale is a copy of the current default, kept here to be put back at
    // the end.
    const QLocale before;
    for (const auto &c : cases) {
        const std::string what = std::string(c.locale) + " \"" + c.typed.toStdString() + "\"";
        // Has to come before the dialog is built: a widget without a parent takes the default
        // locale when it is created.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        RenumberDialog dialog;
        std::optional<RenumberCfg> confirmed;
        std::unique_ptr<QWidget> card(dialog.build([] {}, [&](std::optional<RenumberCfg> cfg) { confirmed = cfg; }));
        auto *start = card->findChild<veltraui::NumberInput *>(t.start);
        auto *main = card->findChild<QPushButton *>(QStringLiteral("main"));
        ASSERT_TRUE(start && main) << what;
        auto *problem = start->findChild<QLabel *>(QStringLiteral("numberProblem"));
        ASSERT_TRUE(problem) << what;
        QLineEdit *edit = start->lineEdit();
        // The box starts with 10 in it, which has to go first. Key events are used because setText
        // would pass by the validator, and the test is about which characters the box lets
        // through.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text(), c.typed) << what << ": no character is dropped";
        // Leaving the box and pressing Enter are the two moments at which a spin box would replace
        // a text it cannot take. Both events go to the box, where the dialog's event filter sits.
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(start->spinBox(), &out);
        QTest::keyClick(start->spinBox(), Qt::Key_Return);
        // An accepted text is not compared, since the box may reformat it.
        if (!c.start) {
            EXPECT_EQ(edit->text(), c.typed) << what << ": a refused text stays as typed";
        }
        // The card is never shown, so isVisible() would be false throughout; this asks whether the
        // label would appear if the card did.
        EXPECT_EQ(problem->isVisibleTo(card.get()), !c.start) << what;
        EXPECT_EQ(main->isEnabled(), c.start.has_value()) << what;
        // Clicking a disabled button does nothing, so a refused text must leave the confirm
        // callback uncalled.
        main->click();
        if (!c.start) {
            EXPECT_FALSE(confirmed) << what << ": nothing runs";
            continue;
        }
        ASSERT_TRUE(confirmed) << what;
        EXPECT_EQ(confirmed->startNumber, *c.start) << what;
        // The increment box was not touched and keeps its default.
        EXPECT_EQ(confirmed->increment, 10) << what;
    }
    QLocale::setDefault(before);
}

// A refused text that is then mended confirms the mended number.
TEST(RenumberDialogs, AMendedNumberConfirmsAgain) {
    const auto &t = veltra_edit::i18n::t().features.number;
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("fr_CH")));
    RenumberDialog dialog;
    std::optional<RenumberCfg> confirmed;
    std::unique_ptr<QWidget> card(dialog.build([] {}, [&](std::optional<RenumberCfg> cfg) { confirmed = cfg; }));
    auto *increment = card->findChild<veltraui::NumberInput *>(t.increment);
    auto *main = card->findChild<QPushButton *>(QStringLiteral("main"));
    ASSERT_TRUE(increment && main);
    QLineEdit *edit = increment->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QStringLiteral("5.5"));
    EXPECT_FALSE(main->isEnabled());
    // Two steps back turn 5.5 into 5. and then 5, which is whole again, so the button comes back.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(main->isEnabled());
    main->click();
    // Put back before the checks below, as a failing ASSERT leaves the test at once.
    QLocale::setDefault(before);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->increment, 5);
}

}  // namespace
