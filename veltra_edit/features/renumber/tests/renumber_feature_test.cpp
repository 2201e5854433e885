#include "veltra_edit/features/renumber/renumber_feature.h"

#include "veltra_edit/core/actions/app_shortcuts.h"
#include "veltra_edit/features/format/tests/gcode_tab_fixture.h"
#include "veltra_edit/features/renumber/renumber_dialogs.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/inputs/inputs.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>

using namespace veltra_edit;
using namespace veltra_edit::testing;
using namespace gtools;
using namespace veltra_edit::format;
using namespace veltra_edit::renumber;

namespace {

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
        const MenuList menu = feature->menuNC();
        ASSERT_EQ(menu.size(), 1u);
        EXPECT_EQ(menu[0]->label(), t.button);
        EXPECT_EQ(menu[0]->enabled(), c.enabled);
        const auto got = entries(menu[0]);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0], std::make_pair(t.number, true));
        EXPECT_EQ(got[1], std::make_pair(t.removeNumber, true));
    }
    const auto map = feature->actions();
    const auto &r = map.at(Qt::Key_R);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(r[0].matchModifier(ModifierState(Qt::ControlModifier | Qt::ShiftModifier)));
    EXPECT_FALSE(r[0].matchModifier(ModifierState(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)));
    EXPECT_TRUE(r[1].matchModifier(ModifierState(Qt::ControlModifier | Qt::AltModifier)));
    EXPECT_FALSE(r[1].matchModifier(ModifierState(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)));
}

TEST_F(RenumberFeatureTest, RenumberingAndRemovalAreOneUndoStepEach) {
    const QByteArray source = "%\nO1000\nN5 G0 X0\nG1 X10\nM30\n%\n";
    for (int threshold : {10000, 1}) {
        SCOPED_TRACE(threshold);
        auto feature = make(threshold);
        EditorTab *tab = openTab(source);
        wait(feature->renumber());
        EXPECT_EQ(text(tab), "%\nO1000\nN10 G0 X0\nN20 G1 X10\nN30 M30\n%\n");
        wait(feature->removeNumber());
        EXPECT_EQ(text(tab), "%\nO1000\nG0 X0\nG1 X10\nM30\n%\n");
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
    EditorTab *tab = openTab("%\nO1\nG71 P10 Q20\nN10 G1\n");
    wait(feature->renumber());
    ASSERT_EQ(answers->errors.size(), 1u);
    EXPECT_EQ(answers->errors[0], "Dynamic references are not supported yet");
    EXPECT_EQ(text(tab), "%\nO1\nG71 P10 Q20\nN10 G1\n");
    EXPECT_FALSE(tab->activePane()->canUndo());
}

TEST_F(RenumberFeatureTest, NothingHappensOnOtherTabsOrWhenCancelled) {
    auto feature = make();
    showHome();
    wait(feature->renumber());
    EditorTab *heidenhain = openTab("G1\n", "a.h");
    wait(feature->renumber());
    wait(feature->removeNumber());
    EXPECT_EQ(answers->shown, 0);
    EXPECT_EQ(text(heidenhain), "G1\n");

    answers->renumber.reset();
    answers->remove.reset();
    EditorTab *tab = openTab("%\nN5 G1\n");
    wait(feature->renumber());
    wait(feature->removeNumber());
    EXPECT_EQ(answers->shown, 2);
    EXPECT_EQ(text(tab), "%\nN5 G1\n");
    EXPECT_FALSE(tab->activePane()->canUndo());
}

TEST(RenumberDialogs, EmptyBoxesGiveTenAndTheDynamicSwitchesAreFixed) {
    const auto &t = veltra_edit::i18n::t().features.number;
    RenumberDialog dialog;
    std::optional<RenumberCfg> confirmed;
    std::unique_ptr<QWidget> card(dialog.build([] {}, [&](std::optional<RenumberCfg> c) { confirmed = c; }));
    auto *start = card->findChild<veltraui::NumberInput *>(t.start);
    auto *increment = card->findChild<veltraui::NumberInput *>(t.increment);
    auto *dynamic = card->findChild<veltraui::BoolInput *>(t.updateDynamic);
    ASSERT_TRUE(start && increment && dynamic);
    EXPECT_TRUE(dynamic->toggle()->isChecked());
    EXPECT_FALSE(dynamic->toggle()->isEnabled());
    start->spinBox()->setValue(100);
    increment->lineEdit()->clear();
    emit increment->lineEdit()->textEdited(QString());
    card->findChild<QPushButton *>(QStringLiteral("main"))->click();
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_EQ(confirmed->startNumber, 100);
    EXPECT_EQ(confirmed->increment, 10);
    EXPECT_TRUE(confirmed->numberCommentLine);
    EXPECT_FALSE(confirmed->individualPrgNumbers);

    RenumberDialogModel model;
    model.updateStartNumber(std::nullopt);
    model.updateIncrement(25);
    EXPECT_EQ(model.cfg().startNumber, 10);
    EXPECT_EQ(model.cfg().increment, 25);

    RemoveNumberDialog removal;
    std::unique_ptr<QWidget> removeCard(removal.build([] {}, [](std::optional<RemoveNumberCfg>) {}));
    auto *deleteDynamic = removeCard->findChild<veltraui::BoolInput *>(t.deleteDynamic);
    ASSERT_TRUE(deleteDynamic);
    EXPECT_FALSE(deleteDynamic->toggle()->isChecked());
    EXPECT_FALSE(deleteDynamic->toggle()->isEnabled());
}

}  // namespace
