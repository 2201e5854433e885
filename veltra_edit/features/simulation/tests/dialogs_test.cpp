// The tools dialog's diameter boxes as a machinist types into them, under
// the program's number format (fr_CH) and two others: "." and the locale's
// decimal separator both read; anything else stays in the box as typed,
// shows the error and lets nothing be saved.

#include "veltra_edit/features/simulation/tovel2_dialogs.h"
#include "veltra_edit/i18n/strings.g.h"

#include "veltraui/inputs/decimal_spin_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace veltra_edit::simulation;

namespace {

// The default locale for one test, put back afterwards.
class LocaleScope {
public:
    // By the time this body runs, _before has been initialised, so changing the default here does
    // not affect the saved copy.
    explicit LocaleScope(const char *name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~LocaleScope() { QLocale::setDefault(_before); }

private:
    // A default-constructed QLocale takes the default in force at that moment, which is how the
    // earlier locale is captured without an explicit assignment.
    QLocale _before;
};

// Holds a built card and whatever its save callback last delivered. The widgets are looked up by
// object name on each call because removing a row rebuilds them, so pointers from an earlier call
// must not be kept. The tests pair boxes and problems by index.
struct OpenDialog {
    std::unique_ptr<QWidget> card;
    // Stays empty until the callback delivers a list; a callback with nullopt leaves it empty too.
    std::optional<std::vector<::gcode::Tool>> saved;
    std::vector<veltraui::DecimalSpinBox *> boxes() const {
        auto found = card->findChildren<veltraui::DecimalSpinBox *>(QStringLiteral("tovel2ToolDiameter"));
        return {found.begin(), found.end()};
    }
    std::vector<QLabel *> problems() const {
        auto found = card->findChildren<QLabel *>(QStringLiteral("tovel2ToolDiameterProblem"));
        return {found.begin(), found.end()};
    }
    QPushButton *save() const { return card->findChild<QPushButton *>(QStringLiteral("tovel2SaveTools")); }
};

// The result lives on the heap because the callback keeps its address: returning the unique_ptr
// moves only the pointer, so self stays valid. Callers declare the dialog before the result, so
// the card is destroyed first.
std::unique_ptr<OpenDialog> open(ToolsDialog &dialog) {
    auto open = std::make_unique<OpenDialog>();
    OpenDialog *self = open.get();
    open->card.reset(dialog.build([] {}, [self](std::optional<std::vector<::gcode::Tool>> tools) { self->saved = tools; }));
    return open;
}

// Sends real key events to the inner line edit, so each character passes through the box's input
// handling as typing would. Deleting the selection first means that an empty text leaves the box
// emptied.
void retype(veltraui::DecimalSpinBox *box, const QString &text) {
    QLineEdit *edit = box->findChild<QLineEdit *>();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

}  // namespace

TEST(ToolsDialog, TypedDiametersReadWithEitherDecimalPointOrShowAnError) {
    struct Case {
        const char *locale;
        QString typed;
        std::optional<double> saved;  // none: the text does not read
    };
    // Asking QLocale for the separator keeps the case in step with the locale data Qt is using.
    const QString fr = QLocale(QStringLiteral("fr_CH")).decimalPoint();
    const Case cases[] = {
        {"fr_CH", QStringLiteral("125.5"), 125.5},
        {"fr_CH", QStringLiteral("125") + fr + QStringLiteral("5"), 125.5},
        {"fr_CH", QStringLiteral("6"), 6.0},
        {"fr_CH", QStringLiteral("-0.25"), -0.25},
        {"fr_CH", QString(), 10.0},  // an emptied box counts as 10
        {"de_DE", QStringLiteral("125.5"), 125.5},
        {"de_DE", QStringLiteral("125,5"), 125.5},
        {"en_US", QStringLiteral("125.5"), 125.5},
        {"en_US", QStringLiteral("125,5"), std::nullopt},
        {"fr_CH", QStringLiteral("12a"), std::nullopt},
        {"fr_CH", QStringLiteral("1.2.3"), std::nullopt},
        {"de_DE", QStringLiteral("."), std::nullopt},
    };
    for (const Case &c : cases) {
        const std::string name = std::string(c.locale) + " '" + c.typed.toStdString() + "'";
        // Declared before the dialog and its card, so the locale is set while the widgets are
        // built and restored only after they are gone.
        LocaleScope locale(c.locale);
        // The diameter starts at 6, so the emptied box's 10 cannot be the old value left in place.
        ToolsDialog dialog({::gcode::Tool{QStringLiteral("T1"), 6, 0, 50}});
        auto shown = open(dialog);
        ASSERT_EQ(shown->boxes().size(), 1u) << name;
        ASSERT_TRUE(shown->save()) << name;
        retype(shown->boxes()[0], c.typed);
        EXPECT_EQ(shown->boxes()[0]->findChild<QLineEdit *>()->text(), c.typed) << name << ": no character is dropped";
        // The card is never shown, so isVisible() would be false for every label; isVisibleTo()
        // tells whether the label would appear along with the card.
        EXPECT_EQ(shown->problems()[0]->isVisibleTo(shown->card.get()), !c.saved) << name;
        EXPECT_EQ(shown->save()->isEnabled(), c.saved.has_value()) << name;
        // QAbstractButton::click() does nothing on a disabled button, so for unreadable text the
        // callback must not run.
        shown->save()->click();
        if (!c.saved) {
            EXPECT_FALSE(shown->saved) << name << ": nothing is saved";
            continue;
        }
        ASSERT_TRUE(shown->saved && shown->saved->size() == 1u) << name;
        EXPECT_EQ((*shown->saved)[0].name, QStringLiteral("T1")) << name;
        EXPECT_DOUBLE_EQ((*shown->saved)[0].diameter, *c.saved) << name;
    }
}

TEST(ToolsDialog, AnUnreadableDiameterBlocksTheSaveUntilItIsMendedAndSurvivesARebuild) {
    LocaleScope locale("fr_CH");
    // Three different diameters make a value that lands in the wrong row show up.
    ToolsDialog dialog({::gcode::Tool{QStringLiteral("T1"), 6, 0, 50}, ::gcode::Tool{QStringLiteral("T2"), 8, 0, 50},
                        ::gcode::Tool{QStringLiteral("T3"), 12, 0, 50}});
    auto shown = open(dialog);
    ASSERT_EQ(shown->boxes().size(), 3u);
    retype(shown->boxes()[2], QStringLiteral("4x"));
    EXPECT_FALSE(shown->save()->isEnabled());

    // Removing another row rebuilds the cards: the bad text is still there,
    // still marked, and still keeps the save back.
    auto removes = shown->card->findChildren<QPushButton *>();
    // The first button with this text is taken as T1's; the names checked after saving, T2 and T3,
    // confirm it.
    QPushButton *removeFirst = nullptr;
    for (QPushButton *b : removes)
        if (b->text() == QStringLiteral("✕")) {
            removeFirst = b;
            break;
        }
    ASSERT_TRUE(removeFirst);
    removeFirst->click();
    // Delivers events queued by the click before the widgets are looked up again.
    QCoreApplication::processEvents();
    ASSERT_EQ(shown->boxes().size(), 2u);
    // T3 has moved from index 2 to index 1, and its text and error must move with it while T2 at
    // index 0 stays unmarked.
    EXPECT_EQ(shown->boxes()[1]->findChild<QLineEdit *>()->text(), QStringLiteral("4x"));
    EXPECT_TRUE(shown->problems()[1]->isVisibleTo(shown->card.get()));
    EXPECT_FALSE(shown->problems()[0]->isVisibleTo(shown->card.get()));
    EXPECT_FALSE(shown->save()->isEnabled());

    // Mending the text reads it; the untouched row keeps its diameter.
    retype(shown->boxes()[1], QStringLiteral("4.5"));
    EXPECT_TRUE(shown->save()->isEnabled());
    shown->save()->click();
    ASSERT_TRUE(shown->saved);
    ASSERT_EQ(shown->saved->size(), 2u);
    EXPECT_EQ((*shown->saved)[0].name, QStringLiteral("T2"));
    EXPECT_DOUBLE_EQ((*shown->saved)[0].diameter, 8);
    EXPECT_EQ((*shown->saved)[1].name, QStringLiteral("T3"));
    EXPECT_DOUBLE_EQ((*shown->saved)[1].diameter, 4.5);
}

TEST(ToolsDialog, TheSpinButtonsStepTheDiameter) {
    LocaleScope locale("fr_CH");
    ToolsDialog dialog({::gcode::Tool{QStringLiteral("T1"), 6.5, 0, 50}});
    auto shown = open(dialog);
    ASSERT_EQ(shown->boxes().size(), 1u);
    // Two steps take 6.5 to 8.5, so one step adds 1 and keeps the fraction.
    shown->boxes()[0]->stepBy(2);
    shown->save()->click();
    ASSERT_TRUE(shown->saved && shown->saved->size() == 1u);
    EXPECT_DOUBLE_EQ((*shown->saved)[0].diameter, 8.5);
}

// The settings dialog says what it sets: its title is the page's.
TEST(SettingsDialog, IsTitledLikeTheSimulationSettingsPage) {
    SettingsDialog dialog;
    std::unique_ptr<QWidget> card(dialog.build([] {}, [](std::optional<std::monostate>) {}));
    QLabel *title = card->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), veltra_edit::i18n::t().features.tovel2.title);
    // Without this check, two empty strings would also count as equal titles.
    EXPECT_FALSE(title->text().isEmpty());
}
