/*
 * Checks the save and reload dialogs of the editor by building their cards directly, finding
 * buttons by their text and clicking them. A card reports through the two callbacks given to
 * build(), one for cancelling and one for the chosen action, so no window or event loop is needed
 * for the answers. The layout test does show the card, because the button positions exist only
 * after a layout pass. The last test goes through the prompt functions instead.
 */
#include "veltra_edit/ui/workbench/dialogs/editor_dialogs.h"

#include "veltra_edit/core/tests/tabs/fake_tab.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/tests/test_util.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <memory>
#include <set>

using namespace veltra_edit;

namespace {

QStringList buttonTexts(QWidget *card) {
    QStringList out;
    for (auto *b : card->findChildren<QPushButton *>()) out << b->text();
    return out;
}

// Returns null when no button has exactly this text, so callers that click the result depend on
// the label being right.
QPushButton *button(QWidget *card, const QString &text) {
    for (auto *b : card->findChildren<QPushButton *>())
        if (b->text() == text) return b;
    return nullptr;
}

TEST(EditorSaveDialogTest, ButtonsFollowTheSeveralFlagAndThePath) {
    struct Case {
        bool several;
        std::optional<QString> path;
        QStringList buttons;
        bool pathShown;
    };
    // The path decides between "Save" and "Save as..." and whether the caption appears; the
    // several flag only adds "Close all without saving".
    const Case cases[] = {
        {false, "C:/nc/a.anc", {"Cancel", "Close without saving", "Save"}, true},
        {true, "C:/nc/a.anc", {"Cancel", "Close without saving", "Close all without saving", "Save"}, true},
        {false, std::nullopt, {"Cancel", "Close without saving", "Save as..."}, false},
    };
    for (const Case &c : cases) {
        EditorSaveDialog dialog("a.anc", c.path, c.several);
        std::unique_ptr<QWidget> card(dialog.build([] {}, [](std::optional<EditorSaveAction>) {}));
        const QStringList texts = buttonTexts(card.get());
        for (const QString &b : c.buttons) EXPECT_TRUE(texts.contains(b)) << b.toStdString();
        // Together with the containment checks above, the equal count rules out an extra button.
        EXPECT_EQ(texts.size(), c.buttons.size());
        EXPECT_EQ(card->findChild<QLabel *>("pathCaption") != nullptr, c.pathShown);
        if (c.several) {
            EXPECT_NE(qobject_cast<veltraui::DangerButton *>(button(card.get(), "Close all without saving")), nullptr);
        }
        bool found = false;
        for (auto *l : card->findChildren<QLabel *>()) found = found || l->text() == "Do you want to save a.anc?";
        EXPECT_TRUE(found);
    }
}

TEST(EditorSaveDialogTest, EachButtonGivesItsAnswer) {
    struct Case {
        const char *button;
        std::optional<EditorSaveAction> answer;  // none: cancelled
    };
    const Case cases[] = {
        {"Cancel", std::nullopt},
        {"Close without saving", EditorSaveAction::dontSave},
        {"Close all without saving", EditorSaveAction::dontSaveAll},
        {"Save", EditorSaveAction::save},
    };
    for (const Case &c : cases) {
        // The several flag is on so that one card offers all four buttons of the table.
        EditorSaveDialog dialog("a.anc", QString("C:/nc/a.anc"), true);
        bool cancelled = false;
        std::optional<EditorSaveAction> got;
        std::unique_ptr<QWidget> card(
            dialog.build([&] { cancelled = true; }, [&](std::optional<EditorSaveAction> a) { got = a; }));
        QPushButton *b = button(card.get(), c.button);
        ASSERT_NE(b, nullptr) << c.button;
        b->click();
        EXPECT_EQ(got, c.answer) << c.button;
        // Cancelling must go through its own callback, and an answer must not trigger it; got
        // alone could not tell a cancelled dialog from a button that does nothing.
        EXPECT_EQ(cancelled, !c.answer.has_value()) << c.button;
    }
}

// The footer wraps instead of cutting buttons: at the dialog's width limit
// the three buttons share one line; narrower, the four buttons of the
// several-tabs case take two lines, each button whole and inside the card,
// and the card grows to hold them.
TEST(EditorSaveDialogTest, ButtonRowWrapsWithinTheWidth) {
    struct Case {
        bool several;
        int width;
        bool wraps;
    };
    const Case cases[] = {{false, 650, false}, {true, 460, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        EditorSaveDialog dialog("a.anc", QString("C:/nc/a.anc"), c.several);
        std::unique_ptr<QWidget> card(dialog.build([] {}, [](std::optional<EditorSaveAction>) {}));
        // The unwrapped height is the baseline that the wrapped card has to exceed.
        const int oneLine = card->layout()->totalSizeHint().height();
        ASSERT_TRUE(card->hasHeightForWidth());
        // The card has no parent layout to apply height-for-width, so the test works out the
        // height for the given width itself.
        const int height = std::max(card->sizeHint().height(), card->heightForWidth(c.width));
        card->resize(c.width, height);
        card->show();
        veltraui::testing::spinFor(20);
        std::set<int> rows;
        const auto buttons = card->findChildren<QPushButton *>();
        for (QPushButton *b : buttons) {
            // A button's geometry is relative to its parent, so it is shifted by the parent's
            // origin to compare it with the card's bounds.
            const QRect r = b->geometry().translated(b->parentWidget()->mapTo(card.get(), QPoint()));
            EXPECT_GE(r.width(), b->sizeHint().width()) << b->text().toStdString();
            EXPECT_GE(r.left(), 0);
            EXPECT_LE(r.right(), card->width()) << b->text().toStdString();
            EXPECT_LE(r.bottom(), card->height()) << b->text().toStdString();
            // Buttons on one line share a top, so the number of distinct tops is the number of
            // lines.
            rows.insert(r.top());
            // Only siblings are compared, since their geometries share one coordinate system.
            for (QPushButton *other : buttons)
                if (other != b && other->parentWidget() == b->parentWidget()) {
                    EXPECT_FALSE(b->geometry().intersects(other->geometry()));
                }
        }
        EXPECT_EQ(rows.size() > 1, c.wraps);
        if (c.wraps) {
            EXPECT_GT(height, oneLine);
        }
    }
}

TEST(EditorReloadDialogTest, KeepAndReload) {
    for (auto [text, expected] : {std::pair{"Keep editor changes", EditorReloadAction::keep},
                                  std::pair{"Reload file from disk", EditorReloadAction::reload}}) {
        EditorReloadDialog dialog("C:/nc/a.anc");
        std::optional<EditorReloadAction> got;
        std::unique_ptr<QWidget> card(dialog.build([] {}, [&](std::optional<EditorReloadAction> a) { got = a; }));
        button(card.get(), text)->click();
        EXPECT_EQ(got, expected);
    }
}

// Without a window to show them on, the prompts answer at once.
TEST(EditorPromptsTest, WithoutAWindowReloadKeepsAndSaveAnswersNone) {
    // Keeping the editor's changes is the answer that discards nothing when nobody can be asked.
    EXPECT_EQ(veltra_edit::testing::await(showEditorReloadDialog("x")), EditorReloadAction::keep);
    EXPECT_EQ(veltra_edit::testing::await(showEditorSaveDialog("a", QString("x"), false)), std::nullopt);
    // This prompt has no answer to compare; the check is that awaiting it finishes.
    veltra_edit::testing::awaitVoid(showEditorReloadNotExistDialog("C:\\nc\\a.anc"));
}

}  // namespace
