/*
 * Drives the input controls with programmatic calls, synthetic keys and signals, then checks both
 * what the box shows and what its change action receives. Most tests pass a lambda that records
 * into a local variable, act on the control and compare the record with the visible text or state.
 * A control built without a change action is expected to be disabled. Pings and timed resets need
 * a running event loop, so those tests wait or spin before checking. The default QLocale and the
 * ThemeManager mode are process-wide: the locale tests put the old locale back at their end, and
 * the badge test ends in light mode.
 */
#include "veltraui/inputs/decimal_spin_box.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"
#include "veltraui/tests/test_util.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoroTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace veltraui;
using namespace veltraui::testing;

TEST(InputRules, HostCleaningAndCaretRule) {
    // Line breaks go wherever they stand, so "a\nb" becomes "ab", and text made only of line
    // breaks becomes an empty host.
    struct HostCase {
        const char *typed, *clean;
    } hosts[] = {{" 192.168.0.1\r\n", "192.168.0.1"}, {"machine-01", "machine-01"}, {"\n\n", ""}, {"a\nb", "ab"}};
    for (const auto &c : hosts) EXPECT_EQ(cleanHost(QString::fromLatin1(c.typed)), QString::fromLatin1(c.clean));
    // The results fit arguments read as caret, new length, old length: the caret keeps its
    // distance from the end, here 4 - (3 - 3) = 4.
    EXPECT_EQ(caretAfterValueChange(3, 4, 3), 4);  // a letter added in front keeps the caret at the end
    EXPECT_EQ(caretAfterValueChange(3, 0, 3), 0);  // absent value
    // The caret stood 10 - 1 = 9 places before the end; 2 - 9 gives -7, which is raised to 0.
    EXPECT_EQ(caretAfterValueChange(1, 2, 10), 0);  // never negative
}

TEST(StringInputTest, ValueChangeKeepsCaretDistanceFromEnd) {
    StringInput::Options o;
    o.value = QStringLiteral("abc");
    o.onChanged = [](QString) {};
    StringInput input(o);
    input.setCaret(3);
    input.setValue(QStringLiteral("xabc"));
    EXPECT_EQ(input.text(), QStringLiteral("xabc"));
    EXPECT_EQ(input.caret(), 4);
    // An absent value empties the box instead of keeping the last text, and the caret has to
    // follow to 0 because no other place is left.
    input.setValue(std::nullopt);
    EXPECT_EQ(input.text(), QString());
    EXPECT_EQ(input.caret(), 0);
    // Without a change action the box is disabled.
    StringInput::Options ro;
    ro.value = QStringLiteral("x");
    // The temporary input lives until the end of the full expression, so the pointer from
    // lineEdit() is still valid for isEnabled().
    EXPECT_FALSE(StringInput(ro).lineEdit()->isEnabled());
}

TEST(StringInputTest, ValidatorShowsItsErrorUnderTheBox) {
    StringInput::Options o;
    o.onChanged = [](QString) {};
    // The validator returns the message to show, or nullopt when the text is acceptable;
    // validate() turns that into false or true.
    o.validator = [](const QString &t) -> std::optional<QString> {
        if (t.isEmpty()) return QStringLiteral("required");
        return std::nullopt;
    };
    StringInput input(o);
    // No value was given, so the validator sees an empty text and answers "required".
    EXPECT_FALSE(input.validate());
    input.lineEdit()->setText(QStringLiteral("ok"));
    EXPECT_TRUE(input.validate());
}

TEST(HostInputTest, PastedAddressIsCleanedInTheBoxAndForTheChangeAction) {
    QString received;
    HostInput input(std::nullopt, [&](QString v) { received = v; },
                    [](QString) -> QCoro::Task<bool> { co_return true; }, QStringLiteral("Adresse IP ou DNS"));
    input.show();
    EXPECT_FALSE(input.pingButton()->isEnabled()) << "empty host";
    input.lineEdit()->setFocus();
    input.lineEdit()->insert(QStringLiteral(" 10.0.0.7\n"));
    // insert() does not emit textEdited; type a key as the user would.
    QTest::keyClick(input.lineEdit(), Qt::Key_End);
    // This keystroke emits textEdited, which sets off the cleaning of the whole text. The pasted
    // space and line break go, and so does the space just typed, and the change action gets the
    // same cleaned text as the box.
    QTest::keyClicks(input.lineEdit(), QStringLiteral(" "));
    EXPECT_EQ(input.lineEdit()->text(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(received, QStringLiteral("10.0.0.7"));
    EXPECT_TRUE(input.pingButton()->isEnabled());
}

TEST(PingButtonTest, StatesDuringAndAfterAPingAndFailuresPassOn) {
    std::vector<bool> states;
    bool answer = true;
    bool fail = false;
    PingButton button(QStringLiteral("host"),
                      [&](QString) -> QCoro::Task<bool> {
                          // The timer lives in the coroutine's frame, so it survives the
                          // suspension at co_await. Its 50 ms keep the ping open long enough to
                          // check the state in between.
                          QTimer t;
                          t.setSingleShot(true);
                          t.start(50);
                          co_await t;
                          // Read only after the timer has fired, so setting the flag between two
                          // pings decides how the next one ends.
                          if (fail) throw std::runtime_error("unreachable");
                          co_return answer;
                      },
                      [&](bool s) { states.push_back(s); });
    // The task starts at once and runs to its first suspension, so the button already reports
    // pinging when control returns here. Its completion needs the event loop, which wait() keeps
    // running.
    auto done = startVoid(button.press());
    EXPECT_TRUE(button.pinging());
    EXPECT_FALSE(button.isEnabled());
    done.wait();
    EXPECT_FALSE(button.pinging());
    EXPECT_EQ(button.result(), std::optional<bool>(true));
    // The state callback gets true when the ping starts and false when it ends.
    EXPECT_EQ(states, (std::vector<bool>{true, false}));

    fail = true;
    bool failed = false;
    // The exception from the ping leaves press() and reaches the error handler here. The handler
    // writes to a local variable, so the test must stay in this scope until the flag is set.
    button.press().then([] {}, [&](const std::exception &) { failed = true; });
    spinUntil([&] { return failed; });
    EXPECT_TRUE(button.isEnabled()) << "usable again after a failed attempt";
    // Two states for each of the two pings: a failed ping also reports its end, otherwise an owner
    // would go on showing it as running.
    EXPECT_EQ(states.size(), 4u);

    PingButton empty(QString(), [](QString) -> QCoro::Task<bool> { co_return true; }, nullptr);
    EXPECT_FALSE(empty.isEnabled());
}

TEST(PingButtonTest, ResultResetsAfterFiveSeconds) {
    PingButton button(QStringLiteral("host"), [](QString) -> QCoro::Task<bool> { co_return false; }, nullptr);
    startVoid(button.press()).wait();
    // A host that did not answer gives false, which is a result; nullopt means there is none to
    // show.
    EXPECT_EQ(button.result(), std::optional<bool>(false));
    // Looks 2000 ms before the reset is due, when the result must still be there; the next wait
    // allows 5000 ms for it to go, leaving room for a slow machine.
    spinFor(PingButton::resetAfterMs - 2000);
    EXPECT_TRUE(button.result().has_value());
    EXPECT_TRUE(spinUntil([&] { return !button.result().has_value(); }, 5000));
}

TEST(NumberInputTest, LimitsStepsAndNothing) {
    std::vector<std::optional<double>> seen;
    NumberInput::Options o;
    o.value = 5;
    o.minimum = 0;
    o.maximum = 20;
    o.onChanged = [&](std::optional<double> v) { seen.push_back(v); };
    NumberInput input(o);
    input.show();
    auto *box = input.spinBox();
    // 5 + 100 would be 105; the step stops at the maximum of 20 instead of being refused.
    box->stepBy(100);
    EXPECT_EQ(box->value(), 20);
    box->stepBy(-1);
    EXPECT_EQ(box->value(), 19);
    QTest::keyClick(box, Qt::Key_PageDown);  // large step of 10
    EXPECT_EQ(box->value(), 9);
    // From 9, a step of -100 ends at the minimum of 0.
    box->stepBy(-100);
    EXPECT_EQ(box->value(), 0);
    // Emptying the box is a value of its own: the owner receives nullopt, not 0 or the minimum.
    input.lineEdit()->selectAll();
    QTest::keyClick(input.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(input.value(), std::nullopt);
    // Asserted rather than expected, because back() on an empty vector is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::nullopt);
    // Without a change action the box is disabled.
    NumberInput::Options ro;
    EXPECT_FALSE(NumberInput(ro).spinBox()->isEnabled());
}

// The ends of a number box's range, typed: the maximum (and the minimum)
// itself is a value, kept as typed through Enter and leaving the box; a
// number beyond them is never passed on as typed, only clamped to the end,
// and the box shows what was passed on once the keys leave it.
TEST(NumberInputTest, TheEndsOfTheRangeCanBeTypedAndBeyondThemIsClamped) {
    struct Case {
        QString typed;
        int decimals;
        double passed;   // what the owner gets
        QString shown;   // the box's text after Enter and leaving it
    };
    // The range is -40 to 250. Each end is typed as it is and exceeded by the smallest step its
    // decimals allow, for example 250.01 with two decimals; 99999 also has more digits than the
    // maximum.
    const std::vector<Case> cases = {
        {QStringLiteral("250"), 0, 250, QStringLiteral("250")},
        {QStringLiteral("250.00"), 2, 250, QStringLiteral("250.00")},
        {QStringLiteral("-40"), 0, -40, QStringLiteral("-40")},
        {QStringLiteral("251"), 0, 250, QStringLiteral("250")},
        {QStringLiteral("250.01"), 2, 250, QStringLiteral("250.00")},
        {QStringLiteral("99999"), 0, 250, QStringLiteral("250")},
        {QStringLiteral("-41"), 0, -40, QStringLiteral("-40")},
    };
    // A default-constructed QLocale copies the current default, which is put back after the loop.
    // The fixed en_US makes "." the decimal point in both the typed and the shown texts.
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " decimals " + std::to_string(c.decimals));
        std::vector<std::optional<double>> seen;
        NumberInput::Options o;
        o.value = 1;
        o.minimum = -40;
        o.maximum = 250;
        o.decimals = c.decimals;
        o.onChanged = [&](std::optional<double> v) { seen.push_back(v); };
        // Declared after the record, so it is destroyed first: its child input, whose action
        // refers to that record, is gone before the record is.
        QWidget window;
        auto *input = new NumberInput(o, &window);
        auto *other = new QLineEdit(&window);
        other->move(0, 80);
        window.show();
        window.activateWindow();
        // Focus events reach a widget only in the active window, and leaving the box is one of the
        // moments checked here.
        QApplication::setActiveWindow(&window);
        input->spinBox()->setFocus();
        // With everything selected, the first key replaces the initial 1 instead of adding to it.
        input->lineEdit()->selectAll();
        QTest::keyClicks(input->spinBox(), c.typed);
        QTest::keyClick(input->spinBox(), Qt::Key_Return);
        other->setFocus();  // the keys leave the box
        ASSERT_FALSE(seen.empty());
        // Checks the values passed on while typing as well as the last one: "251" goes through 2
        // and 25 before the last digit takes it past the maximum.
        for (const auto &v : seen) {
            ASSERT_TRUE(v);
            EXPECT_GE(*v, -40);
            EXPECT_LE(*v, 250) << "never passed on beyond the maximum";
        }
        EXPECT_EQ(seen.back(), c.passed);
        EXPECT_EQ(input->value(), c.passed);
        EXPECT_EQ(input->lineEdit()->text(), c.shown);
    }
    QLocale::setDefault(before);
}

// What people type into a number box, under the program's number format
// (fr_CH) and two others: "." and the locale's decimal separator both read,
// no character is dropped, a box of whole numbers does not take a fraction,
// and a text that does not read is an error on the box that passes nothing
// on.
TEST(NumberInputTest, TypedNumbersReadWithEitherPointOrShowAnError) {
    struct Case {
        const char *locale;
        QString typed;
        int decimals;
        std::optional<double> read;  // none: unreadable
    };
    // Taken from Qt's locale data, so the case holds whichever separator that data gives for
    // fr_CH.
    const QString frPoint = QLocale(QStringLiteral("fr_CH")).decimalPoint();
    const std::vector<Case> cases = {
        {"fr_CH", QStringLiteral("12.5"), 2, 12.5},
        {"fr_CH", QStringLiteral("12") + frPoint + QStringLiteral("5"), 2, 12.5},
        {"fr_CH", QStringLiteral("-0.25"), 2, -0.25},
        {"de_DE", QStringLiteral("12.5"), 2, 12.5},
        {"de_DE", QStringLiteral("12,5"), 2, 12.5},
        {"en_US", QStringLiteral("12.5"), 2, 12.5},
        {"en_US", QStringLiteral("12,5"), 2, std::nullopt},  // a group separator, not a point
        {"fr_CH", QStringLiteral("1.2.3"), 2, std::nullopt},
        {"fr_CH", QStringLiteral("1O"), 2, std::nullopt},
        {"fr_CH", QStringLiteral("12"), 0, 12.0},
        {"fr_CH", QStringLiteral("12.0"), 0, 12.0},
        {"fr_CH", QStringLiteral("12.5"), 0, std::nullopt},  // whole numbers only
        {"de_DE", QStringLiteral("12,5"), 0, std::nullopt},
    };
    const QLocale before;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " '" + c.typed.toStdString() + "' decimals " + std::to_string(c.decimals));
        // Set before the box is built, so that it is created under the number format of the case.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        std::vector<std::optional<double>> seen;
        NumberInput::Options o;
        o.value = 1;
        o.minimum = -100;
        o.maximum = 100;
        o.decimals = c.decimals;
        o.onChanged = [&](std::optional<double> v) { seen.push_back(v); };
        NumberInput input(o);
        auto *edit = input.lineEdit();
        edit->selectAll();
        QTest::keyClick(input.spinBox(), Qt::Key_Delete);
        QTest::keyClicks(input.spinBox(), c.typed.chopped(1));
        // The beginning of an unreadable text may read well: "1.2.3" passes through 1.2, and
        // "12.5" in a whole-number box through 12. Clearing the record before the last character
        // leaves only what the complete text passes on.
        seen.clear();
        QTest::keyClicks(input.spinBox(), c.typed.right(1));
        EXPECT_EQ(edit->text(), c.typed) << "no character is dropped";
        // The cast is unchecked: it relies on NumberInput building its box as a DecimalSpinBox,
        // which adds the typed value and the problem text.
        auto *box = static_cast<DecimalSpinBox *>(input.spinBox());
        EXPECT_EQ(box->typedValue(), c.read);
        EXPECT_EQ(box->readable(), c.read.has_value());
        // A property that was never set also reads as false, so a readable text does not need it
        // to exist.
        EXPECT_EQ(box->property("invalid").toBool(), !c.read.has_value());
        if (c.read) {
            EXPECT_TRUE(box->problem().isEmpty());
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen.back(), c.read);
        } else {
            EXPECT_TRUE(seen.empty()) << "nothing passed on";
            EXPECT_TRUE(box->problem().contains(c.typed)) << box->problem().toStdString();
            EXPECT_EQ(box->toolTip(), box->problem());
            // Enter leaves it as it is, as typed.
            QTest::keyClick(input.spinBox(), Qt::Key_Return);
            // Enter must not put back the last good number, or the user would lose the text the
            // error is about.
            EXPECT_EQ(edit->text(), c.typed);
        }
    }
    QLocale::setDefault(before);
}

TEST(SelectInputTest, MessagesForMissingAndInvalidValues) {
    auto text = [](const QString &s) { return s; };
    const std::vector<QString> items{QStringLiteral("a"), QStringLiteral("b")};
    // Built without a parent, so the unique_ptr is the sole owner.
    std::unique_ptr<SelectInputBase> invalid(
        makeSelectInput<QString>([](QString) {}, QStringLiteral("c"), items, QStringLiteral("T"), text));
    EXPECT_EQ(invalid->message(), std::optional<QString>(QStringLiteral("c is invalid")));
    // No entry is selected for an unknown value; selecting "a" instead would show a choice nobody
    // made.
    EXPECT_EQ(invalid->comboBox()->currentIndex(), -1);
    std::unique_ptr<SelectInputBase> absent(
        makeSelectInput<QString>([](QString) {}, std::nullopt, items, QStringLiteral("T"), text));
    EXPECT_EQ(absent->message(), std::optional<QString>(QStringLiteral("A value is required")));
    QString chosen;
    std::unique_ptr<SelectInputBase> ok(
        makeSelectInput<QString>([&](QString v) { chosen = v; }, QStringLiteral("b"), items, QStringLiteral("T"), text));
    EXPECT_FALSE(ok->message());
    EXPECT_EQ(ok->comboBox()->currentIndex(), 1);
    // QComboBox emits activated only for a choice by the user, not for setCurrentIndex(), so the
    // test emits it by hand. The index is mapped back to the item, 0 to "a".
    emit ok->comboBox()->activated(0);
    EXPECT_EQ(chosen, QStringLiteral("a"));
    std::unique_ptr<SelectInputBase> ro(makeSelectInput<QString>(nullptr, QStringLiteral("a"), items, QStringLiteral("T"), text));
    EXPECT_FALSE(ro->comboBox()->isEnabled());
}

TEST(SmallControls, DisabledWithoutActionAndBadgeColours) {
    BoolInput off(QStringLiteral("x"), true, nullptr);
    EXPECT_FALSE(off.toggle()->isEnabled());
    ButtonInput noAction(QStringLiteral("t"), nullptr, QStringLiteral("Go"), nullptr, nullptr, ButtonMode::danger);
    EXPECT_FALSE(noAction.button()->isEnabled());
    EXPECT_EQ(noAction.button()->property("veltraKind").toString(), QStringLiteral("danger"));
    // The mode is set before each badge is built. Without a colour of its own a badge takes a
    // shade of the default accent, the darkest in dark mode and the lightest in light mode; a
    // given colour is used unshaded.
    ThemeManager::instance().setMode(ThemeMode::dark);
    EXPECT_EQ(Badge(QStringLiteral("b")).backgroundColour(), accentShades(QColor::fromRgba(0xFF2F79A7)).darkest);
    ThemeManager::instance().setMode(ThemeMode::light);
    EXPECT_EQ(Badge(QStringLiteral("b")).backgroundColour(), accentShades(QColor::fromRgba(0xFF2F79A7)).lightest);
    EXPECT_EQ(Badge(QStringLiteral("b"), QColor(Qt::red)).backgroundColour(), QColor(Qt::red));
}

// Tab moves the focus through the controls of a settings page: each must
// show the Fluent focus ring then, and none when the focus came from a click.
TEST(FocusRing, ShowsForKeyboardFocusOnlyOnEveryKindOfControl) {
    ThemeManager::instance().setMode(ThemeMode::light);
    struct Case {
        const char *name;
        std::function<QWidget *(QWidget *)> make;
    };
    const std::vector<Case> cases = {
        {"button", [](QWidget *p) { return new QPushButton(QStringLiteral("Save"), p); }},
        {"text box", [](QWidget *p) { return new QLineEdit(QStringLiteral("N10"), p); }},
        {"drop-down", [](QWidget *p) {
             auto *c = new QComboBox(p);
             c->addItems({QStringLiteral("Light"), QStringLiteral("Dark")});
             return c;
         }},
        {"switch", [](QWidget *p) { return new ToggleSwitch(p); }},
        {"check box", [](QWidget *p) { return new QCheckBox(QStringLiteral("Show ligatures"), p); }},
        {"list entry", [](QWidget *p) {
             auto *l = new QListWidget(p);
             l->addItems({QStringLiteral("pocket.anc"), QStringLiteral("drill.anc")});
             // Qt marks item focus on the current item, so the list needs one before it gets the
             // focus.
             l->setCurrentRow(0);
             return l;
         }},
        {"flat button", [](QWidget *p) {
             auto *b = new QPushButton(QStringLiteral("Browse"), p);
             b->setFlat(true);
             return b;
         }},
        // The ribbon's tab headers: flat, drawn by their own style sheet.
        {"flat button with a style sheet", [](QWidget *p) {
             auto *b = new QPushButton(QStringLiteral("File"), p);
             b->setFlat(true);
             b->setStyleSheet(QStringLiteral("QPushButton { color: #ffffff; padding: 0 11px 2px 11px; border: none;"
                                             " border-bottom: 4px solid #00000000; border-radius: 0; }"));
             return b;
         }},
        {"tool button", [](QWidget *p) {
             auto *b = new QToolButton(p);
             b->setAutoRaise(true);
             b->setText(QStringLiteral("New"));
             return b;
         }},
        // The right panel's strip: checkable tool buttons in a column whose
        // own style sheet puts the whole subtree under the style-sheet style.
        {"tool button under a style sheet", [](QWidget *p) {
             auto *column = new QWidget(p);
             column->setObjectName(QStringLiteral("column"));
             column->setStyleSheet(QStringLiteral("#column { background: #f0f0f0; border-left: 1px solid #cccccc; }"));
             // No layout sizes the column, so it is done by hand; at 140 high it ends above the
             // anchor button at 150.
             column->setGeometry(0, 0, 200, 140);
             auto *b = new QToolButton(column);
             b->setCheckable(true);
             // The fixed size wins over the later resize to at least 160 by 32, so this button
             // stays 35 by 35.
             b->setFixedSize(35, 35);
             return b;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(300, 200);
        // Created before the control, because the default tab order follows creation: one Tab from
        // here must land on the control.
        auto *anchor = new QPushButton(QStringLiteral("anchor"), &window);
        anchor->move(0, 150);
        QWidget *control = c.make(&window);
        control->move(20, 20);
        if (control->sizeHint().isValid()) control->resize(control->sizeHint().expandedTo(QSize(160, 32)));
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(spinUntil([&] { return window.isActiveWindow(); }));
        anchor->setFocus(Qt::MouseFocusReason);
        const QImage unfocused = control->grab().toImage();
        control->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(control->hasFocus());
        const QImage clicked = control->grab().toImage();
        // A real Tab key from the control before it: only that marks the
        // focus move as the keyboard's.
        anchor->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(anchor, Qt::Key_Tab);
        EXPECT_TRUE(control->hasFocus());
        const QImage tabbed = control->grab().toImage();
        // Compared with both pictures: a clicked control may already differ from an unfocused one,
        // for example by a text cursor, so only the second comparison tells keyboard focus from a
        // click.
        EXPECT_NE(tabbed, unfocused);
        EXPECT_NE(tabbed, clicked);
    }
}

TEST(ToggleSwitchTest, SpaceFlipsItLikeAClick) {
    ToggleSwitch s;
    int toggles = 0;
    QObject::connect(&s, &ToggleSwitch::toggled, [&](bool) { ++toggles; });
    // sendEvent() delivers at once and does not take ownership, so one event on the stack serves
    // twice. No release is sent: the press alone flips the switch, and each flip emits toggled
    // once.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(&s, &space);
    EXPECT_TRUE(s.isChecked());
    QCoreApplication::sendEvent(&s, &space);
    EXPECT_FALSE(s.isChecked());
    EXPECT_EQ(toggles, 2);
}
