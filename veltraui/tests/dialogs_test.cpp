#include "veltraui/dialogs/delete_confirm_dialog.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/frame/frame_host.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/toast/toast.h"
#include "veltraui/tests/test_util.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace veltraui;
using namespace veltraui::testing;

namespace {

// A dialog whose card exposes its cancel/confirm so that tests press them.
class ProbeDialog : public DialogWidget<int> {
public:
    Cancel cancel;
    Confirm confirm;
    QWidget *build(Cancel c, Confirm f) override {
        cancel = c;
        confirm = f;
        return makeContentDialog(QStringLiteral("Probe"), new QLabel(QStringLiteral("body")), {}, 400);
    }
};

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        key = std::make_shared<NavigatorKey>();
        host = std::make_unique<FrameHost>(key);
        host->resize(900, 600);
        host->show();
    }
    // A text field of the page at height y, shown.
    QLineEdit *addField(int y) {
        auto *field = new QLineEdit(host.get());
        field->setGeometry(10, y, 200, 30);
        field->show();
        return field;
    }
    // The window has the keys, as a user's window does.
    void activateHost() {
        host->activateWindow();
        QApplication::setActiveWindow(host.get());
    }
    NavigatorKeyPtr key;
    std::unique_ptr<FrameHost> host;
};

}  // namespace

TEST(DialogsNoHost, ShowDialogAnswersNotConfirmedAtOnceAndShowsNothing) {
    auto key = std::make_shared<NavigatorKey>();  // never attached
    auto dialog = std::make_shared<ProbeDialog>();
    auto pending = start(showDialog<int>(dialog, {false, key}));
    ASSERT_TRUE(pending.ready());  // at once, without turning the loop
    EXPECT_FALSE(pending.value->value().confirmed);
    EXPECT_FALSE(pending.value->value().data);
    EXPECT_FALSE(dialog->cancel);  // never built
}

TEST_F(DialogsTest, ResponsesFollowTheFunctionCalled) {
    struct Case {
        const char *name;
        std::function<void(ProbeDialog &)> act;
        bool confirmed;
        std::optional<int> data;
    } cases[] = {
        {"confirm with a value", [](ProbeDialog &d) { d.confirm(42); }, true, 42},
        {"confirm without a value", [](ProbeDialog &d) { d.confirm(std::nullopt); }, true, std::nullopt},
        {"cancel", [](ProbeDialog &d) { d.cancel(); }, false, std::nullopt},
        {"only the first call counts", [](ProbeDialog &d) { d.cancel(); d.confirm(7); }, false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = std::make_shared<ProbeDialog>();
        auto pending = start(showDialog<int>(dialog, {false, key}));
        ASSERT_EQ(host->routeCount(), 1);
        c.act(*dialog);
        const auto response = pending.wait();
        EXPECT_EQ(response.confirmed, c.confirmed);
        EXPECT_EQ(response.data, c.data);
        EXPECT_TRUE(spinUntil([&] { return host->routeCount() == 0; }));  // and it no longer counts as open
    }
}

TEST_F(DialogsTest, EscapeAndOutsideClickDismissOnlyDismissibleDialogs) {
    for (bool dismissible : {true, false}) {
        for (int gesture = 0; gesture < 2; ++gesture) {
            SCOPED_TRACE(::testing::Message() << "dismissible " << dismissible << " gesture " << gesture);
            auto dialog = std::make_shared<ProbeDialog>();
            auto pending = start(showDialog<int>(dialog, {dismissible, key}));
            QWidget *route = host->topRoute();
            ASSERT_TRUE(route);
            if (gesture == 0) {
                QTest::keyClick(route, Qt::Key_Escape);
            } else {
                QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));  // on the barrier
            }
            if (dismissible) {
                EXPECT_TRUE(spinUntil([&] { return pending.ready(); }));
                EXPECT_FALSE(pending.value->value().confirmed);
                EXPECT_FALSE(pending.value->value().data);
            } else {
                spinFor(300);
                EXPECT_FALSE(pending.ready());
                dialog->confirm(1);  // still open and answering
                EXPECT_TRUE(pending.wait().confirmed);
            }
            spinUntil([&] { return host->routeCount() == 0; });
        }
    }
}

TEST_F(DialogsTest, HostGoingAwayWithADialogOpenResolvesItAsDismissed) {
    auto dialog = std::make_shared<ProbeDialog>();
    auto pending = start(showDialog<int>(dialog, {false, key}));
    host.reset();
    EXPECT_FALSE(pending.wait().confirmed);
    EXPECT_FALSE(key->attached());
    dialog->confirm(3);  // late call on a dead dialog does nothing
}

TEST_F(DialogsTest, ConfirmDialogDefaultsAndButtons) {
    auto previous = rootNavigatorKey();
    rootNavigatorKey() = key;
    auto pending = start(showConfirmDialog(QStringLiteral("Save?")));
    QWidget *route = host->topRoute();
    ASSERT_TRUE(route);
    auto *title = route->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Confirmation"));
    auto buttons = route->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 2);
    // Left "Cancel" (standard), right filled "Ok".
    std::sort(buttons.begin(), buttons.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Ok"));
    EXPECT_EQ(buttons[1]->property("veltraKind").toString(), QStringLiteral("filled"));
    buttons[1]->click();
    EXPECT_TRUE(pending.wait());
    rootNavigatorKey() = previous;
}

TEST_F(DialogsTest, DeleteConfirmDialogHasADangerButtonAndAnswersWhichWasPressed) {
    auto previous = rootNavigatorKey();
    rootNavigatorKey() = key;
    struct Case {
        std::optional<QString> mainText;
        QString expectedMain;
        bool pressMain;
    } cases[] = {{std::nullopt, QStringLiteral("Supprimer"), true},
                 {QStringLiteral("Remove"), QStringLiteral("Remove"), false}};
    for (const auto &c : cases) {
        DeleteConfirmOptions options;
        options.mainButtonText = c.mainText;
        auto pending = start(showDeleteConfirmDialog(QStringLiteral("Delete it?"), options));
        QWidget *route = host->topRoute();
        ASSERT_TRUE(route);
        auto *title = route->findChild<QLabel *>(QStringLiteral("dialogTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), QStringLiteral("Confirmer la suppression"));
        auto buttons = route->findChildren<QPushButton *>();
        ASSERT_EQ(buttons.size(), 2);
        std::sort(buttons.begin(), buttons.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
        EXPECT_EQ(buttons[1]->text(), c.expectedMain);
        EXPECT_TRUE(qobject_cast<DangerButton *>(buttons[1]));
        buttons[c.pressMain ? 1 : 0]->click();
        EXPECT_EQ(pending.wait(), c.pressMain);
    }
    rootNavigatorKey() = previous;
}

TEST_F(DialogsTest, AWidgetDialogShownWithAKeyLeavesTheKeysOwnersAsTheyWere) {
    const long owners = key.use_count();
    ConfirmWidgetOptions options;
    options.navKey = key;
    auto pending = start(showConfirmWidgetDialog(new QLabel(QStringLiteral("body")), QStringLiteral("Keyed"), options));
    options = {};
    QWidget *route = host->topRoute();
    ASSERT_TRUE(route);
    auto buttons = route->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 2);
    std::sort(buttons.begin(), buttons.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
    buttons[1]->click();
    EXPECT_TRUE(pending.wait());
    // Each copy of the key made on the way is released exactly once.
    EXPECT_EQ(key.use_count(), owners);
}

TEST_F(DialogsTest, ErrorDialogPresentsEachKindOfFailure) {
    auto previous = rootNavigatorKey();
    rootNavigatorKey() = key;
    struct Case {
        const char *name;
        ErrorValue error;
        int bars;
        QStringList texts;  // texts that must appear
    } cases[] = {
        {"absent", ErrorValue::none(), 0, {QStringLiteral("An undefined error occurred")}},
        {"plain text", ErrorValue::fromText(QStringLiteral("disk full")), 1, {QStringLiteral("disk full")}},
        {"exception", ErrorValue::fromException(std::make_exception_ptr(std::runtime_error("boom"))), 1,
         {QStringLiteral("Exception: boom")}},
        {"three texts", ErrorValue::fromTexts({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}), 0,
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"exception and number",
         ErrorValue::fromList({{std::make_exception_ptr(std::runtime_error("x")), {}}, {nullptr, QStringLiteral("42")}}),
         1, {QStringLiteral("Exception: x"), QStringLiteral("42")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto pending = startVoid(showErrorDialog(c.error));
        QWidget *route = host->topRoute();
        ASSERT_TRUE(route);
        EXPECT_EQ(route->findChildren<InfoBar *>().size(), c.bars);
        QStringList shown;
        for (auto *l : route->findChildren<QLabel *>()) shown << l->text();
        EXPECT_TRUE(shown.contains(QStringLiteral("Error")));
        for (const auto &t : c.texts) EXPECT_TRUE(shown.contains(t)) << t.toStdString();
        route->findChild<QPushButton *>()->click();
        pending.wait();
    }
    rootNavigatorKey() = previous;
}

TEST_F(DialogsTest, ProgressDialogStaysAtLeastOneSecond) {
    auto previous = rootNavigatorKey();
    rootNavigatorKey() = key;
    auto controller = showProgressDialog(QStringLiteral("Working"));
    ASSERT_EQ(host->routeCount(), 1);
    QElapsedTimer clock;
    clock.start();
    spinFor(200);
    auto done = startVoid(controller->closeMinimumDuration());
    done.wait();
    EXPECT_GE(controller->elapsedMs(), 1000);
    EXPECT_TRUE(spinUntil([&] { return host->routeCount() == 0; }));
    // Closed through a controller whose view is gone: nothing happens.
    controller->close();
    rootNavigatorKey() = previous;
}

// The card's own texts and the gaps between its rows take no press, which
// then reaches the route; only a press on the barrier may dismiss.
TEST_F(DialogsTest, APressOnTheCardThatNoControlTakesKeepsADismissibleDialogOpen) {
    auto dialog = std::make_shared<ProbeDialog>();
    auto pending = start(showDialog<int>(dialog, {true, key}));
    auto *route = qobject_cast<DialogRoute *>(host->topRoute());
    ASSERT_TRUE(route);
    QLabel *body = nullptr;
    for (auto *label : route->card()->findChildren<QLabel *>())
        if (label->text() == QStringLiteral("body")) body = label;
    ASSERT_TRUE(body);
    QTest::mouseClick(body, Qt::LeftButton, {}, body->rect().center());
    QTest::mouseClick(route->card(), Qt::LeftButton, {}, QPoint(2, route->card()->height() / 2));
    EXPECT_FALSE(route->closing());  // a dismissal starts closing at once
    EXPECT_FALSE(pending.ready());
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(route->closing());
    EXPECT_TRUE(spinUntil([&] { return pending.ready(); }));
    spinUntil([&] { return host->routeCount() == 0; });
}

namespace {

// A dialog whose action row is given by the case: each button records its
// press and answers as its role says.
struct ActionButton {
    QString text;
    bool filled = false;
    enum Answer { cancels, confirms } answer = cancels;
    bool enabled = true;
};

class RowDialog : public DialogWidget<int> {
public:
    std::vector<ActionButton> buttons;
    bool escapeFromButtons = true;
    bool fieldKeepsEnter = false;
    bool boxed = false;  // the buttons in one box, as a row that wraps
    bool withField = true;
    QStringList pressed;
    QPointer<QLineEdit> field;
    QWidget *build(Cancel cancel, Confirm confirm) override {
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        if (withField) {
            field = new QLineEdit(body);
            field->setObjectName(QStringLiteral("field"));
            if (fieldKeepsEnter) field->setProperty("veltraKeepsEnter", true);
            col->addWidget(field);
        } else {
            col->addWidget(new QLabel(QStringLiteral("Reload from disk?"), body));
        }
        QList<QWidget *> actions;
        for (const auto &button : buttons) {
            auto *b = makeButton(button.text, button.filled ? QStringLiteral("filled") : QString());
            b->setObjectName(button.text);
            b->setEnabled(button.enabled);
            QObject::connect(b, &QPushButton::clicked, b, [this, button, cancel, confirm, n = int(actions.size())] {
                pressed << button.text;
                if (button.answer == ActionButton::confirms) confirm(n);
                else cancel();
            });
            actions << b;
        }
        if (boxed) {
            auto *box = new QWidget;
            auto *row = new QHBoxLayout(box);
            for (auto *b : actions) row->addWidget(b);
            actions = {box};
        }
        QWidget *card = makeContentDialog(QStringLiteral("Row"), body, actions, 500);
        if (!escapeFromButtons) keepEscapeFromButtons(card);
        return card;
    }
};

}  // namespace

// Escape presses the cancel button of the action row (the leftmost plain
// one, or the only one) and Enter the default button (the filled one), in
// every dialog, dismissible or not; what the press answers is the button's
// own doing.
TEST_F(DialogsTest, EscapeAndEnterPressTheActionRowsButtons) {
    const ActionButton cancelB{QStringLiteral("Cancel"), false, ActionButton::cancels};
    const ActionButton save{QStringLiteral("Save"), true, ActionButton::confirms};
    const ActionButton ok{QStringLiteral("Ok"), true, ActionButton::confirms};
    const ActionButton dontSave{QStringLiteral("Close without saving"), false, ActionButton::confirms};
    struct Case {
        const char *name;
        std::vector<ActionButton> row;
        bool dismissible;
        bool escapeFromButtons;
        Qt::Key key;
        QStringList pressed;                // the buttons the key pressed
        std::optional<bool> confirmed;      // none: the dialog is still open
        std::optional<int> data;
        bool boxed = false;
    } cases[] = {
        {"Escape cancels", {cancelB, save}, false, true, Qt::Key_Escape, {"Cancel"}, false, std::nullopt},
        {"Enter saves", {cancelB, save}, false, true, Qt::Key_Return, {"Save"}, true, 1},
        {"keypad Enter saves", {cancelB, save}, false, true, Qt::Key_Enter, {"Save"}, true, 1},
        {"Escape picks the leftmost of three", {cancelB, dontSave, save}, false, true, Qt::Key_Escape, {"Cancel"},
         false, std::nullopt},
        {"Enter picks the filled one of three", {cancelB, dontSave, save}, false, true, Qt::Key_Return, {"Save"}, true,
         2},
        {"Escape presses the only button", {ok}, false, true, Qt::Key_Escape, {"Ok"}, true, 0},
        {"Enter presses the only button", {ok}, false, true, Qt::Key_Return, {"Ok"}, true, 0},
        {"a disabled cancel button is not pressed",
         {{QStringLiteral("Cancel"), false, ActionButton::cancels, false}, save}, false, true, Qt::Key_Escape, {},
         std::nullopt, std::nullopt},
        {"a disabled default button is not pressed",
         {cancelB, {QStringLiteral("Save"), true, ActionButton::confirms, false}}, false, true, Qt::Key_Return, {},
         std::nullopt, std::nullopt},
        {"a choice of two answers has no cancel button",
         {{QStringLiteral("Keep"), false, ActionButton::cancels}, {QStringLiteral("Reload"), true, ActionButton::confirms}},
         false, true, Qt::Key_Escape, {}, std::nullopt, std::nullopt},
        {"Cancel found wherever it stands", {save, cancelB}, false, true, Qt::Key_Escape, {"Cancel"}, false,
         std::nullopt},
        {"Close leaves too", {{QStringLiteral("Close"), false, ActionButton::cancels}, save}, false, true,
         Qt::Key_Escape, {"Close"}, false, std::nullopt},
        {"a dialog in French while the kit speaks English",
         {{QStringLiteral("Annuler"), false, ActionButton::cancels}, {QStringLiteral("Créer"), true, ActionButton::confirms}},
         false, true, Qt::Key_Escape, {"Annuler"}, false, std::nullopt},
        {"Escape taken away from the buttons", {cancelB, save}, false, false, Qt::Key_Escape, {}, std::nullopt,
         std::nullopt},
        {"Enter still works without Escape", {cancelB, save}, false, false, Qt::Key_Return, {"Save"}, true, 1},
        {"a dismissible dialog is dismissed, nothing pressed", {cancelB, save}, true, true, Qt::Key_Escape, {}, false,
         std::nullopt},
        {"Enter in a dismissible dialog", {cancelB, save}, true, true, Qt::Key_Return, {"Save"}, true, 1},
    };
    const Case boxedCases[] = {
        {"a boxed row: Escape cancels", {cancelB, dontSave, save}, false, true, Qt::Key_Escape, {"Cancel"}, false,
         std::nullopt, true},
        {"a boxed row: Enter saves", {cancelB, dontSave, save}, false, true, Qt::Key_Return, {"Save"}, true, 2, true},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(boxedCases), std::end(boxedCases));
    for (const auto &c : all) {
        SCOPED_TRACE(c.name);
        auto dialog = std::make_shared<RowDialog>();
        dialog->buttons = c.row;
        dialog->boxed = c.boxed;
        dialog->escapeFromButtons = c.escapeFromButtons;
        auto pending = start(showDialog<int>(dialog, {c.dismissible, key}));
        ASSERT_TRUE(dialog->field);
        // The key goes where the user types: the dialog's field.
        QTest::keyClick(dialog->field, c.key);
        EXPECT_EQ(dialog->pressed, c.pressed);
        if (c.confirmed) {
            ASSERT_TRUE(spinUntil([&] { return pending.ready(); }));
            EXPECT_EQ(pending.value->value().confirmed, *c.confirmed);
            EXPECT_EQ(pending.value->value().data, c.data);
        } else {
            EXPECT_FALSE(pending.ready());
            dialog->pressed.clear();
            auto *route = qobject_cast<DialogRoute *>(host->topRoute());
            ASSERT_TRUE(route);
            EXPECT_FALSE(route->closing());
            route->closeRoute();
            pending.wait();
        }
        spinUntil([&] { return host->routeCount() == 0; });
    }
}

TEST_F(DialogsTest, AFieldThatKeepsEnterAndAFocusedButtonTakeEnterThemselves) {
    activateHost();
    {
        auto dialog = std::make_shared<RowDialog>();
        dialog->buttons = {{QStringLiteral("Cancel"), false, ActionButton::cancels},
                         {QStringLiteral("Save"), true, ActionButton::confirms}};
        dialog->fieldKeepsEnter = true;
        auto pending = start(showDialog<int>(dialog, {false, key}));
        dialog->field->setFocus();
        QTest::keyClick(dialog->field, Qt::Key_Return);
        EXPECT_TRUE(dialog->pressed.isEmpty());
        EXPECT_FALSE(pending.ready());
        // The user tabs to Cancel and presses Enter: Cancel, not Save.
        auto *cancelButton = host->topRoute()->findChild<QPushButton *>(QStringLiteral("Cancel"));
        cancelButton->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), cancelButton);
        QTest::keyClick(cancelButton, Qt::Key_Return);
        EXPECT_EQ(dialog->pressed, QStringList{"Cancel"});
        EXPECT_FALSE(pending.wait().confirmed);
        spinUntil([&] { return host->routeCount() == 0; });
    }
}

// After a dialog closes, the keys go to the widget that had them before it
// opened, at once: the first Ctrl+Z reaches the editor.
TEST_F(DialogsTest, TheFocusGoesBackToWhereTheDialogCameFrom) {
    auto *page = addField(60);
    activateHost();
    for (bool confirmFromButton : {true, false}) {
        SCOPED_TRACE(confirmFromButton ? "answered" : "cancelled by Escape");
        page->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), page);
        auto dialog = std::make_shared<RowDialog>();
        dialog->buttons = {{QStringLiteral("Cancel"), false, ActionButton::cancels},
                         {QStringLiteral("Save"), true, ActionButton::confirms}};
        auto pending = start(showDialog<int>(dialog, {false, key}));
        auto *route = qobject_cast<DialogRoute *>(host->topRoute());
        ASSERT_TRUE(route);
        EXPECT_TRUE(route->isAncestorOf(QApplication::focusWidget()));  // the dialog has the keys meanwhile
        if (confirmFromButton) route->findChild<QPushButton *>(QStringLiteral("Save"))->click();
        else QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(route->closing());
        EXPECT_EQ(QApplication::focusWidget(), page);  // before the closing fade has ended
        pending.wait();
        spinUntil([&] { return host->routeCount() == 0; });
        EXPECT_EQ(QApplication::focusWidget(), page);
    }
}

namespace {

// The fade a closing route runs, held still: the route then stays on screen
// for as long as the test needs, however slowly the machine turns.
void holdTheFade(QWidget *route) {
    for (auto *animation : route->findChildren<QAbstractAnimation *>()) {
        if (animation->state() == QAbstractAnimation::Running) animation->pause();
    }
}

void releaseTheFade(QWidget *route) {
    for (auto *animation : route->findChildren<QAbstractAnimation *>()) {
        if (animation->state() == QAbstractAnimation::Paused) animation->resume();
    }
}

}  // namespace

// The answer does not wait for the closing fade: when the caller hears it,
// the card (and everything the caller lent it) is gone, the route no
// longer counts as open and the keys are back, while the route still
// fades. A window that goes away before the card did still answers once,
// with what the dialog answered.
TEST_F(DialogsTest, TheAnswerComesWhenTheCardIsGoneWhileTheRouteStillFades) {
    auto *page = addField(60);
    activateHost();
    page->setFocus();
    auto dialog = std::make_shared<ProbeDialog>();
    QPointer<DialogRoute> route;
    QPointer<QWidget> card;
    struct AtTheAnswer {
        bool heard = false;
        bool cardThere = true;
        bool routeThere = false;
        int openRoutes = -1;
        QWidget *focus = nullptr;
        DialogResponse<int> response;
    } at;
    showDialog<int>(dialog, {false, key}).then([&](DialogResponse<int> response) {
        at.heard = true;
        at.cardThere = !card.isNull();
        at.routeThere = !route.isNull();
        at.openRoutes = host->routeCount();
        at.focus = QApplication::focusWidget();
        at.response = response;
    });
    route = qobject_cast<DialogRoute *>(host->topRoute());
    ASSERT_TRUE(route);
    card = route->card();
    ASSERT_TRUE(card);
    dialog->confirm(5);
    holdTheFade(route);
    EXPECT_FALSE(at.heard) << "not from inside the dialog's own call";
    ASSERT_TRUE(spinUntil([&] { return at.heard; }));
    EXPECT_FALSE(at.cardThere);
    EXPECT_TRUE(at.routeThere) << "the fade is still running";
    EXPECT_EQ(at.openRoutes, 0);
    EXPECT_EQ(at.focus, page);
    EXPECT_TRUE(at.response.confirmed);
    EXPECT_EQ(at.response.data, 5);
    ASSERT_TRUE(route);
    releaseTheFade(route);
    EXPECT_TRUE(spinUntil([&] { return route.isNull(); }));

    auto late = std::make_shared<ProbeDialog>();
    auto pending = start(showDialog<int>(late, {false, key}));
    late->confirm(6);
    host.reset();
    const auto response = pending.wait();
    EXPECT_TRUE(response.confirmed);
    EXPECT_EQ(response.data, 6);
}

namespace {

// The dialog that follows another one's answer, as a tool's error message
// follows its options dialog.
QCoro::Task<int> answerThenAsk(std::shared_ptr<RowDialog> first, std::shared_ptr<RowDialog> second,
                               NavigatorKeyPtr key) {
    const DialogOptions options{false, key};
    auto firstShown = showDialog<int>(first, options);
    co_await std::move(firstShown);
    auto secondShown = showDialog<int>(second, options);
    const DialogResponse<int> answer = co_await std::move(secondShown);
    co_return answer.data.value_or(-1);
}

}  // namespace

// A dialog that the answer of another opens while that one still fades
// takes the keys, and gives them back to where the first one came from.
TEST_F(DialogsTest, ADialogOpenedByAnAnswerTakesTheKeysAndGivesThemBackToThePage) {
    auto *page = addField(60);
    activateHost();
    page->setFocus();
    const std::vector<ActionButton> row{{QStringLiteral("Cancel"), false, ActionButton::cancels},
                                        {QStringLiteral("Save"), true, ActionButton::confirms}};
    auto first = std::make_shared<RowDialog>();
    first->buttons = row;
    auto second = std::make_shared<RowDialog>();
    second->buttons = row;
    auto pending = start(answerThenAsk(first, second, key));
    ASSERT_TRUE(first->field);
    QTest::keyClick(first->field, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !second->field.isNull(); }));
    EXPECT_EQ(host->routeCount(), 1) << "only the second one is open";
    EXPECT_EQ(QApplication::focusWidget(), second->field.data());
    QTest::keyClick(host->windowHandle(), Qt::Key_X);
    EXPECT_EQ(second->field->text(), QStringLiteral("x"));
    EXPECT_EQ(page->text(), QString());
    QTest::keyClick(second->field, Qt::Key_Return);
    EXPECT_EQ(pending.wait(), 1);
    EXPECT_EQ(QApplication::focusWidget(), page);
    spinUntil([&] { return host->routeCount() == 0; });
}

// A dialog of texts has no control of its own: the keys start on its
// default button, so Enter runs that one and not the leftmost.
TEST_F(DialogsTest, ADialogOfTextsStartsWithTheKeysOnItsDefaultButton) {
    activateHost();
    auto dialog = std::make_shared<RowDialog>();
    dialog->withField = false;
    dialog->buttons = {{QStringLiteral("Keep"), false, ActionButton::cancels},
                     {QStringLiteral("Reload"), true, ActionButton::confirms}};
    auto pending = start(showDialog<int>(dialog, {false, key}));
    auto *route = host->topRoute();
    ASSERT_TRUE(route);
    ASSERT_TRUE(spinUntil([&] { return route->isAncestorOf(QApplication::focusWidget()); }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), route->findChild<QPushButton *>(QStringLiteral("Reload")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog->pressed, QStringList{"Reload"});
    EXPECT_TRUE(pending.wait().confirmed);
    spinUntil([&] { return host->routeCount() == 0; });
}

namespace {

// A dialog that is a screen of its own (no content dialog, no action row),
// with a field and a button inside, and its own Escape and Enter.
class OwnKeysDialog : public DialogWidget<int> {
public:
    QStringList calls;
    bool withKeys = true;
    QPointer<QLineEdit> field;
    QPointer<QPushButton> button;
    QWidget *build(Cancel cancel, Confirm confirm) override {
        auto *card = new QWidget;
        card->setMinimumSize(300, 200);
        auto *col = new QVBoxLayout(card);
        field = new QLineEdit(card);
        col->addWidget(field);
        button = makeButton(QStringLiteral("Back"));
        col->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, button, [this] { calls << "button"; });
        if (withKeys) {
            setDialogKeys(card, {[this, cancel] {
                                     calls << "escape";
                                     cancel();
                                 },
                                 [this, confirm] {
                                     calls << "enter";
                                     confirm(7);
                                 }});
        }
        return card;
    }
};

}  // namespace

// A screen of its own answers Escape and Enter through the functions it
// gave, from its field as from the route; without them both keys do
// nothing (there is no row to find buttons in), and a dismissible dialog
// is still dismissed by Escape.
TEST_F(DialogsTest, ACardWithItsOwnKeysAnswersEscapeAndEnterThroughThem) {
    struct Case {
        const char *name;
        bool withKeys;
        bool dismissible;
        bool fromField;  // else the key lands on the route
        Qt::Key key;
        QStringList calls;
        std::optional<bool> confirmed;  // none: still open
        std::optional<int> data;
    };
    const Case cases[] = {
        {"Escape from the field", true, false, true, Qt::Key_Escape, {"escape"}, false, std::nullopt},
        {"Escape on the route", true, false, false, Qt::Key_Escape, {"escape"}, false, std::nullopt},
        {"Enter from the field", true, false, true, Qt::Key_Return, {"enter"}, true, 7},
        {"keypad Enter on the route", true, false, false, Qt::Key_Enter, {"enter"}, true, 7},
        {"without keys Escape does nothing", false, false, true, Qt::Key_Escape, {}, std::nullopt, std::nullopt},
        {"without keys Enter does nothing", false, false, true, Qt::Key_Return, {}, std::nullopt, std::nullopt},
        {"dismissible: Escape dismisses", true, true, true, Qt::Key_Escape, {}, false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = std::make_shared<OwnKeysDialog>();
        dialog->withKeys = c.withKeys;
        auto pending = start(showDialog<int>(dialog, {c.dismissible, key}));
        auto *route = qobject_cast<DialogRoute *>(host->topRoute());
        ASSERT_TRUE(route && dialog->field);
        QTest::keyClick(c.fromField ? static_cast<QWidget *>(dialog->field) : route, c.key);
        EXPECT_EQ(dialog->calls, c.calls);
        if (c.confirmed) {
            ASSERT_TRUE(spinUntil([&] { return pending.ready(); }));
            EXPECT_EQ(pending.value->value().confirmed, *c.confirmed);
            EXPECT_EQ(pending.value->value().data, c.data);
        } else {
            EXPECT_FALSE(route->closing());
            route->closeRoute();
            pending.wait();
        }
        spinUntil([&] { return host->routeCount() == 0; });
    }
}

// A focused push button of such a card takes Enter itself.
TEST_F(DialogsTest, AFocusedButtonOfACardWithItsOwnKeysTakesEnter) {
    activateHost();
    auto dialog = std::make_shared<OwnKeysDialog>();
    auto pending = start(showDialog<int>(dialog, {false, key}));
    dialog->button->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), dialog->button.data());
    QTest::keyClick(dialog->button, Qt::Key_Return);
    EXPECT_EQ(dialog->calls, QStringList{"button"});
    EXPECT_FALSE(pending.ready());
    qobject_cast<DialogRoute *>(host->topRoute())->closeRoute();
    pending.wait();
    spinUntil([&] { return host->routeCount() == 0; });
}

namespace {

// A dialog with a text field and a button in its content, and a row that
// can be added to it while it is open.
class FieldDialog : public DialogWidget<int> {
public:
    QPointer<QLineEdit> field;
    QPointer<QPushButton> browse;
    QPointer<QWidget> body;
    QWidget *build(Cancel c, Confirm) override {
        body = new QWidget;
        auto *col = new QVBoxLayout(body);
        field = new QLineEdit(body);
        browse = new QPushButton(QStringLiteral("Browse"), body);
        col->addWidget(field);
        col->addWidget(browse);
        auto *cancel = makeButton(QStringLiteral("Cancel"));
        QObject::connect(cancel, &QPushButton::clicked, cancel, [c] { c(); });
        auto *apply = makeButton(QStringLiteral("Apply"), QStringLiteral("filled"));
        QObject::connect(apply, &QPushButton::clicked, apply, [this] { ++applied; });
        return makeContentDialog(QStringLiteral("Field"), body, {cancel, apply}, 500);
    }
    int applied = 0;
};

}  // namespace

// The window system hands a window's focus back to its first control when a
// file picker closes, and that control is often the editor under the
// dialog: the keys stay the dialog's all the same, and the program's own
// focus request under the dialog takes effect when it closes.
TEST_F(DialogsTest, KeysNeverReachAPaneTheDialogCovers) {
    auto *page = addField(60);
    page->setObjectName(QStringLiteral("page"));
    auto *opened = addField(100);
    activateHost();
    page->setFocus();
    auto dialog = std::make_shared<FieldDialog>();
    auto pending = start(showDialog<int>(dialog, {false, key}));
    auto *route = qobject_cast<DialogRoute *>(host->topRoute());
    ASSERT_TRUE(route);
    ASSERT_EQ(QApplication::focusWidget(), dialog->field.data());
    dialog->browse->setFocus();

    page->setFocus(Qt::ActiveWindowFocusReason);  // the picker's window closed
    EXPECT_EQ(QApplication::focusWidget(), dialog->browse.data()) << "the control that had the keys last";
    dialog->field->setFocus();
    page->setFocus(Qt::ActiveWindowFocusReason);
    QTest::keyClick(host->windowHandle(), Qt::Key_X);
    QTest::keyClick(host->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(page->text(), QString()) << "nothing typed under the dialog";
    EXPECT_EQ(dialog->field->text(), QStringLiteral("x"));
    EXPECT_EQ(dialog->applied, 1) << "Enter is the dialog's";
    // A key sent to the covered pane itself goes to the dialog as well.
    QTest::keyClick(page, Qt::Key_Y);
    EXPECT_EQ(page->text(), QString());
    EXPECT_EQ(dialog->field->text(), QStringLiteral("xy"));
    // The control that had the keys is gone (a row rebuilt): the route, where
    // Enter presses the default button (not a Browse button).
    delete dialog->field.data();
    page->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), route);
    QTest::keyClick(host->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(dialog->applied, 2);
    // That one goes too, with the keys on it: no control has them, the
    // window gets them, and they are still the dialog's.
    dialog->browse->setFocus();
    delete dialog->browse.data();
    ASSERT_FALSE(route->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(host->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(dialog->applied, 3) << "Enter with no control focused";

    opened->setFocus(Qt::OtherFocusReason);  // the program opened something under the dialog
    EXPECT_TRUE(route->isAncestorOf(QApplication::focusWidget()));
    route->closeRoute();
    EXPECT_EQ(QApplication::focusWidget(), opened);
    pending.wait();
    spinUntil([&] { return host->routeCount() == 0; });
    QTest::keyClick(host->windowHandle(), Qt::Key_Z);
    EXPECT_EQ(opened->text(), QStringLiteral("z")) << "with the dialog gone, the keys reach the page again";
}

// A dialog whose rows change while it is open (a check box that shows a
// Browse button and a file name in place of a list) is placed again from
// its new size: no button is squeezed below the height of its text.
TEST_F(DialogsTest, ACardWhoseContentGrowsKeepsItsButtonsAsHighAsTheirText) {
    host->resize(900, 700);
    auto dialog = std::make_shared<FieldDialog>();
    auto pending = start(showDialog<int>(dialog, {false, key}));
    auto *route = qobject_cast<DialogRoute *>(host->topRoute());
    ASSERT_TRUE(route);
    spinFor(50);
    const int before = route->card()->height();
    auto *col = static_cast<QVBoxLayout *>(dialog->body->layout());
    for (int i = 0; i < 6; ++i) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("File: haas_rev%1.nc").arg(i)));
        row->addWidget(new QPushButton(QStringLiteral("Browse")));
        col->addLayout(row);
    }
    spinFor(50);
    EXPECT_GT(route->card()->height(), before);
    for (QPushButton *b : route->card()->findChildren<QPushButton *>()) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_GE(b->height(), b->fontMetrics().height());
        EXPECT_GE(b->height(), b->sizeHint().height());
    }
    for (QLabel *l : route->card()->findChildren<QLabel *>()) {
        EXPECT_GE(l->height(), l->fontMetrics().height()) << l->text().toStdString();
    }
    route->closeRoute();
    pending.wait();
    spinUntil([&] { return host->routeCount() == 0; });
}
