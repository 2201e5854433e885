#include "veltra_edit/ui/dialogs/tool_offset_dialog.h"

#include "veltraui/inputs/decimal_spin_box.h"
#include "veltraui/tests/dialog_host.h"
#include "veltraui/tests/test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <limits>
#include <map>

using namespace veltra_edit;
using namespace veltraui::testing;

namespace {

// Longueur 1.5, Usure without a value, Rayon sent as NaN by the machine.
dncsdk::pb::MachineTool _tool() {
    dncsdk::pb::MachineTool tool;
    auto add = [&](const char *id, const char *name, std::optional<double> value) {
        auto *o = tool.add_offsets();
        o->mutable_id()->set_uuid(id);
        o->set_name(name);
        if (value) o->mutable_value()->set_value(*value);
    };
    add("length", "Longueur", 1.5);
    add("wear", "Usure", std::nullopt);
    add("radius", "Rayon", std::numeric_limits<double>::quiet_NaN());
    return tool;
}

using Sent = std::map<std::string, double>;

Sent _sent(const std::vector<dncsdk::pb::UpdateOffset> &updates) {
    Sent out;
    for (const auto &u : updates) {
        EXPECT_TRUE(u.has_valuetowrite()) << u.id().uuid() << " is sent without a value";
        out[u.id().uuid()] = u.valuetowrite().value();
    }
    EXPECT_EQ(out.size(), updates.size()) << "an offset sent twice";
    return out;
}

// The dialog as the program shows it, keys sent to its window as a user
// types them, under the program's number format.
class ToolOffsetDialogKeys : public DialogHostTest {
protected:
    void SetUp() override {
        _locale = QLocale();
        QLocale::setDefault(QLocale(QStringLiteral("fr_CH")));
        DialogHostTest::SetUp();
        host->activateWindow();
        QApplication::setActiveWindow(host.get());
    }
    void TearDown() override {
        DialogHostTest::TearDown();
        QLocale::setDefault(_locale);
    }
    void open(dncsdk::pb::MachineTool tool = _tool()) {
        answer = start(showToolOffsetDialog(std::move(tool)));
        ASSERT_TRUE(spinUntil([&] { return card() != nullptr; }));
        boxes = card()->findChildren<veltraui::DecimalSpinBox *>(QStringLiteral("offsetValue"));
        clears = card()->findChildren<QPushButton *>(QStringLiteral("clearOffset"));
        save = card()->findChild<QPushButton *>(QStringLiteral("saveOffsets"));
        ASSERT_EQ(boxes.size(), 3);
        ASSERT_EQ(clears.size(), 3);
        ASSERT_TRUE(save);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(host->windowHandle(), key, mods);
    }
    void type(const QString &text) {
        for (QChar c : text) QTest::keyClick(host->windowHandle(), c.toLatin1());
    }
    // The answer once the dialog has closed; none when it was cancelled.
    std::optional<Sent> closedWith() {
        const auto got = answer.wait();
        spinUntil([&] { return host->routeCount() == 0; });
        if (!got) return std::nullopt;
        return _sent(*got);
    }
    QWidget *focus() const { return QApplication::focusWidget(); }

    Pending<std::optional<std::vector<dncsdk::pb::UpdateOffset>>> answer;
    QList<veltraui::DecimalSpinBox *> boxes;
    QList<QPushButton *> clears;
    QPushButton *save = nullptr;

private:
    QLocale _locale;
};

}  // namespace

// "125.5 Tab 0,25 Enter": the two boxes take the two numbers and Enter
// saves; the clear buttons are no Tab stops, Shift+Tab from a box reaches
// its own.
TEST_F(ToolOffsetDialogKeys, TabGoesFromBoxToBoxAndEnterSaves) {
    open();
    ASSERT_EQ(focus(), boxes[0]) << "the keys start in the first box";
    press(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("125.5"));
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), boxes[1]) << "Tab from Longueur goes to Usure, not to its clear button";
    type(QStringLiteral("0,25"));
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), boxes[2]);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), clears[2]) << "Shift+Tab from a box reaches its clear button";
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), boxes[1]);
    press(Qt::Key_Return);
    const auto sent = closedWith();
    ASSERT_TRUE(sent) << "Enter saves";
    // Rayon, which the machine sent as no number and nobody typed, is not
    // sent at all: not even without a value.
    EXPECT_EQ(*sent, (Sent{{"length", 125.5}, {"wear", 0.25}}));
}

// What may be typed into a box: its maximum and minimum are sent, a number
// beyond them is an error that stops the save (never sent as typed), and an
// emptied or cleared box is allowed and writes nothing for its offset.
TEST_F(ToolOffsetDialogKeys, TheRangesEndsAreSentBeyondThemIsAnErrorAndAnEmptyBoxWritesNothing) {
    struct Case {
        const char *name;
        QString typed;                 // into Longueur, replacing its text
        bool clearWithButton = false;  // instead of typing
        bool saves;
        Sent sent;
    };
    const std::vector<Case> cases = {
        {"the maximum", QStringLiteral("1000000000"), false, true, {{"length", 1e9}}},
        {"the minimum", QStringLiteral("-1000000000"), false, true, {{"length", -1e9}}},
        {"above the maximum", QStringLiteral("1000000001"), false, false, {}},
        {"far above the maximum", QStringLiteral("99999999999"), false, false, {}},
        {"below the minimum", QStringLiteral("-1000000000.5"), false, false, {}},
        {"emptied", QString(), false, true, {}},
        {"cleared with its button", QString(), true, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        if (c.clearWithButton) {
            QTest::mouseClick(clears[0], Qt::LeftButton);
            boxes[0]->setFocus();
        } else {
            boxes[0]->setFocus();
            press(Qt::Key_A, Qt::ControlModifier);
            press(Qt::Key_Delete);
            type(c.typed);
        }
        EXPECT_EQ(boxes[0]->findChild<QLineEdit *>()->text().trimmed(), c.typed) << "kept as typed";
        EXPECT_EQ(save->isEnabled(), c.saves);
        auto *problem = card()->findChildren<QLabel *>(QStringLiteral("offsetProblem"))[0];
        EXPECT_EQ(problem->isVisibleTo(card()), !c.saves);
        if (!c.saves) {
            // The keys leave the box: not a value of its own (the last one
            // in range, a number typed on the way), the text and its error stay.
            press(Qt::Key_Tab);
            const QString after = boxes[0]->findChild<QLineEdit *>()->text();
            EXPECT_EQ(veltraui::readDecimal(after, boxes[0]->locale()), veltraui::readDecimal(c.typed, boxes[0]->locale()))
                << "the number typed is kept after Tab, not " << after.toStdString();
            EXPECT_TRUE(problem->isVisibleTo(card()));
            EXPECT_FALSE(save->isEnabled());
        }
        press(Qt::Key_Return);
        if (!c.saves) {
            spinFor(20);
            EXPECT_FALSE(answer.ready()) << "Enter sends nothing while a box is in error";
            QTest::mouseClick(card()->findChild<QPushButton *>(QStringLiteral("cancelOffsets")), Qt::LeftButton);
            EXPECT_FALSE(closedWith());
            continue;
        }
        const auto sent = closedWith();
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, c.sent);
    }
}

// Each offset carries its own value; one without a value is left out.
TEST(ToolOffsetWrites, OnlyOffsetsWithAValueEachWithItsOwn) {
    ToolOffsetValues values = initialToolOffsetValues(_tool());
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[2].second, std::nullopt) << "NaN from the machine is no value";
    EXPECT_EQ(_sent(toolOffsetWrites(values)), (Sent{{"length", 1.5}}));
    values[1].second = -0.02;
    values[2].second = 0.0;
    EXPECT_EQ(_sent(toolOffsetWrites(values)), (Sent{{"length", 1.5}, {"wear", -0.02}, {"radius", 0.0}}));
    values[0].second.reset();
    values[1].second.reset();
    values[2].second.reset();
    EXPECT_TRUE(toolOffsetWrites(values).empty());
}
