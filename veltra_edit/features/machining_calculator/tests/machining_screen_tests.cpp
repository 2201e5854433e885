/*
 * Drives the widget with simulated key presses and reads the tiles, which covers the whole path
 * from edit through model to label. Two more tests cover copying a result and the menu entry
 * around a run of the dialog. As with other Qt widget code, a QApplication must exist before these
 * tests run.
 */
#include "veltra_edit/features/machining_calculator/machining_calculator_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoroTask>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace veltra_edit::machining;

namespace {
// Clears the box, then sends the characters one at a time, so the model also calculates the texts
// in between: "4,5" passes through "4" and "4,". An empty text leaves the box empty.
void _retype(QLineEdit *edit, const QString &text) {
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, text);
}
}  // namespace

TEST(MachiningScreen, ShowsTheDefaultsResultsAndFollowsEveryKeystroke) {
    MachiningCalculatorWidget w;
    EXPECT_EQ(w.input(0)->text(), "10");
    EXPECT_EQ(w.nTile()->value(), "4775");
    EXPECT_EQ(w.vfTile()->value(), "1909.9");
    EXPECT_EQ(w.nTile()->label(), "n (rev/min)");

    const struct {
        const char *d, *vc, *z, *fz, *n, *vf;
    } cases[] = {
        {"6", "200", "3", "0,05", "10610", "1591.5"},
        {"", "150", "4", "0.1", "—", "—"},      // D emptied
        {"abc", "150", "4", "0.1", "—", "—"},   // D a word
        {"-10", "150", "4", "0.1", "—", "—"},   // negative D
        {"10", "150", "4,5", "0.1", "4775", "—"},  // z takes no decimal comma
        {"10", "150", "4.0", "0.1", "4775", "—"},
        {"10", "150", "4", "0", "4775", "—"},
    };
    // One widget serves all rows, so each row retypes all four boxes; otherwise a value from the
    // row before would leak in.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.d) + " " + c.vc + " " + c.z + " " + c.fz);
        _retype(w.input(0), QString::fromUtf8(c.d));
        _retype(w.input(1), QString::fromUtf8(c.vc));
        _retype(w.input(2), QString::fromUtf8(c.z));
        _retype(w.input(3), QString::fromUtf8(c.fz));
        EXPECT_EQ(w.nTile()->value(), QString::fromUtf8(c.n));
        EXPECT_EQ(w.vfTile()->value(), QString::fromUtf8(c.vf));
    }
}

TEST(MachiningScreen, CopyOfAMissingResultPutsTheDashOnTheClipboard) {
    MachiningCalculatorWidget w;
    // Without a valid D there is no n, and without n no vf, so the vf tile shows the dash as well.
    _retype(w.input(0), "0");
    w.vfTile()->setHovered(true);
    // isVisibleTo() asks whether the button would show if the tile did. The widget is never shown
    // here, so isVisible() would be false.
    ASSERT_TRUE(w.vfTile()->copyButton()->isVisibleTo(w.vfTile()));
    w.vfTile()->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("—"));
}

TEST(MachiningFeature, EntryFollowsTheDialog) {
    MachiningCalculatorFeature feature;  // no window: completes at once
    int notices = 0;
    feature.addMenuListener([&] { ++notices; });
    EXPECT_EQ(feature.menuTools()[0]->label(), "Machining speed / feed calculator");
    // Runs an event loop until the dialog's task has finished, so the checks below see the state
    // after closing.
    QCoro::waitFor(feature.openMachiningCalculatorDialog());
    // One run of the dialog must tell menu listeners exactly twice.
    EXPECT_EQ(notices, 2);
    EXPECT_TRUE(feature.menuTools()[0]->enabled());
}
