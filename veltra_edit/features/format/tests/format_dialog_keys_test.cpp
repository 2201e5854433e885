// The NC Code option dialogs answer the keyboard through the kit's dialog
// base: Escape closes them without a change, Enter runs them.
#include "veltra_edit/features/format/format_dialogs.h"

#include "veltraui/tests/dialog_host.h"
#include "veltraui/tests/test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

using namespace veltra_edit::format;
using veltraui::testing::spinUntil;
using veltraui::testing::start;

// A key pressed on a widget, as the user's keyboard delivers it.
void pressKey(QWidget *widget, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// The kit's window as the root navigator, and where the keys land.
using FormatDialogKeys = veltraui::testing::DialogHostTest;

TEST_F(FormatDialogKeys, EscapeClosesWithoutAChangeAndEnterRunsTheFormatting) {
    for (Qt::Key k : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(k == Qt::Key_Escape ? "Escape" : "Enter");
        auto shown = start(showMachineFormatDialog());
        ASSERT_TRUE(spinUntil([&] { return host->topRoute() != nullptr; }));
        pressKey(keyTarget(), k);
        ASSERT_TRUE(spinUntil([&] { return shown.ready(); }, 3000));
        const auto answer = shown.value->value();
        if (k == Qt::Key_Escape) {
            EXPECT_FALSE(answer.has_value());
        } else {
            ASSERT_TRUE(answer.has_value());
            // The dialog's own defaults, unchanged.
            EXPECT_TRUE(answer->preserveSpaceBeforeComment);
            EXPECT_TRUE(answer->preserveSpaceInComment);
            EXPECT_FALSE(answer->removeLeadingZero);
            EXPECT_FALSE(answer->removeTrailingDot);
            EXPECT_FALSE(answer->removeEmptyLine);
        }
        spinUntil([&] { return host->routeCount() == 0; });
    }
}

}  // namespace
