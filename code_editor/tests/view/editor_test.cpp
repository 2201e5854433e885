#include "code_editor/view/editor.h"

#include "code_editor/find/find_history.h"
#include "code_editor/i18n/strings.g.h"
#include "code_editor/highlight/gcode_highlighter.h"
#include "code_editor/src/view/find_widget.h"
#include "code_editor/tests/view/view_test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

using namespace code_editor;
using namespace code_editor::test;

namespace {

// An Editor over real panes, shown offscreen, driven with real Qt events.
// A Control key event carries the modifier state from before the key, as
// the window system sends it (QKeyEvent::modifiers() then flips Control).
// The panes read a fake keyboard, which the key helpers keep in step with
// the events they send (Qt's own modifier state does not follow synthesised
// events).
struct EditorFixture : ::testing::Test {
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    GCodeHighlighter highlighter{false};
    std::vector<std::shared_ptr<FileService>> docs;
    std::unique_ptr<EditorController> controller;
    QWidget host;
    Editor* editor = nullptr;
    std::vector<int> zooms;
    bool withZoom = true;
    ControllerParams params;

    void SetUp() override { FindHistory::instance().clear(); }

    void open(const std::vector<QString>& texts, std::vector<FileIOState> states = {}, bool syncVertical = false,
              std::optional<ContextMenu> menu = std::nullopt)
    {
        docs.clear();
        for (std::size_t i = 0; i < texts.size(); ++i)
            docs.push_back(documentOf(texts[i], i < states.size() ? states[i] : FileIOState::writable));
        const EditorEnvironment env{&keys, &clipboard};
        const ControllerParamsProvider provider = [this] { return params; };
        controller = docs.size() == 1 ? EditorController::singleSync(provider, docs.front(), env)
                                      : EditorController::multi(provider, docs, syncVertical, true, env);
        Editor::Inputs in;
        in.controller = controller.get();
        in.theme = std::make_shared<const EditorTheme>(themeWith());
        in.highlighter = &highlighter;
        in.contextMenu = std::move(menu);
        if (withZoom)
            in.onZoom = [this](int step) { zooms.push_back(step); };
        editor = new Editor(in, &host);
        host.resize(900, 600);
        editor->resize(900, 600);
        editor->show();
        ASSERT_TRUE(showAndWait(&host));
        host.activateWindow();
        editor->setFocus();
        ASSERT_TRUE(waitFor([&] { return editor->hasFocus(); }));
    }
    void open(const QString& text) { open(std::vector<QString>{text}); }

    Controller& pane(int i = 0) { return *controller->controllers().at(static_cast<std::size_t>(i)); }
    QWidget* area() { return editor->panesArea(); }
    QString text(int i = 0) { return docs.at(static_cast<std::size_t>(i))->textManager().text(); }

    // The panes-area point over column `col` of `line` (the left edge of the
    // character, plus `dx`), in the vertical middle of its row.
    QPointF at(int line, int col, int paneIndex = 0, double dx = 1)
    {
        ControllerView* v = editor->panes().at(static_cast<std::size_t>(paneIndex));
        Controller& c = *v->controller();
        const QString& content = c.document().line(line).content();
        const double x = v->textArea().left() + kRowMargin + editor->xPos(content.left(col)) -
                         c.horizontalScrollController().offset() + dx;
        const double y = (line + 0.5) * editor->lineHeight() - c.scrollController().offset();
        return QPointF(v->mapTo(area(), QPoint(0, 0))) + QPointF(x, y);
    }

    // A key as a user types it: the keyboard goes down, the event reaches
    // the focused widget, the keyboard comes up.
    void type(int qtKey, Qt::KeyboardModifiers m = {}, const QString& typed = {}, quint32 scan = 0)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : editor;
        QKeyEvent down(QEvent::KeyPress, qtKey, m, scan, 0, 0, typed);
        const Key k = keyInputFromQt(down).key;
        keys.control = m.testFlag(Qt::ControlModifier);
        keys.shift = m.testFlag(Qt::ShiftModifier);
        keys.alt = m.testFlag(Qt::AltModifier);
        keys.press(k);
        QApplication::sendEvent(target, &down);
        keys.release(k);
        QKeyEvent up(QEvent::KeyRelease, qtKey, m, scan, 0, 0, typed);
        QApplication::sendEvent(target, &up);
        keys.control = keys.shift = keys.alt = false;
    }
    void typeText(const QString& s)
    {
        for (QChar c : s)
            type(c.isLetter() ? c.toUpper().unicode() : c.unicode(), {}, QString(c));
    }
};

TEST_F(EditorFixture, TypedKeysEditTheActivePaneAndUnhandledKeysPropagate)
{
    struct Parent : QWidget {
        int keys = 0;
        void keyPressEvent(QKeyEvent*) override { ++keys; }
    };
    auto* parent = new Parent;
    parent->setParent(&host);
    open(QStringLiteral("G0 X0\nM30"));
    editor->setParent(parent);
    parent->resize(900, 600);
    parent->show();
    editor->show();
    editor->setFocus();
    ASSERT_TRUE(waitFor([&] { return editor->hasFocus(); }));

    typeText(QStringLiteral("N10 "));
    EXPECT_EQ(text(), QStringLiteral("N10 G0 X0\nM30"));
    type(Qt::Key_End);
    type(Qt::Key_Return);
    typeText(QStringLiteral("G1"));
    EXPECT_EQ(text(), QStringLiteral("N10 G0 X0\nG1\nM30"));
    EXPECT_EQ(pane().cursor().position(), Position(1, 2));
    // Tab types (it does not move the focus away).
    type(Qt::Key_Tab);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(parent->keys, 0);
    // A key no editor action or character takes goes on to the parent.
    type(Qt::Key_F5);
    EXPECT_EQ(parent->keys, 1);
}

// A letter typed with Alt held is a command, not text: it leaves the
// program as it is. AltGr types its character, whether it comes as Control
// with Alt (Windows) or as the right Alt key held.
TEST_F(EditorFixture, AChordWithAltTypesNothingAndAltGrTypesItsCharacter)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool rightAltHeld;
        const char* text;
        const char* typed;
    };
    const Case cases[] = {
        {"Alt+F", Qt::Key_F, Qt::AltModifier, false, "f", ""},
        {"Alt+Shift+F", Qt::Key_F, Qt::AltModifier | Qt::ShiftModifier, false, "F", ""},
        {"Alt+2", Qt::Key_2, Qt::AltModifier, false, "2", ""},
        {"AltGr as Control+Alt", Qt::Key_2, Qt::ControlModifier | Qt::AltModifier, false, "@", "@"},
        {"the right Alt key", Qt::Key_Q, Qt::AltModifier, true, "@", "@"},
        {"F", Qt::Key_F, Qt::NoModifier, false, "f", "f"},
    };
    open(QStringLiteral("G0"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane().moveTo(0, 0);
        if (c.rightAltHeld)
            keys.press(Key::altRight);
        type(c.key, c.modifiers, QString::fromUtf8(c.text));
        keys.release(Key::altRight);
        EXPECT_EQ(text(), QString::fromUtf8(c.typed) + QStringLiteral("G0"));
        while (pane().canUndo())
            pane().undo();
    }
}

TEST_F(EditorFixture, AClickLandsOnTheColumnTheCaretIsDrawnAt)
{
    open(QStringLiteral("G0 X0\nN20\tG1 X12.5\tY3\nM30"));
    for (const int col : {0, 3, 4, 8, 12, 13}) {
        click(area(), at(1, col));
        EXPECT_EQ(pane().cursor().position(), Position(1, col)) << col;
        editor->panes().front()->repaint();
        ASSERT_TRUE(editor->panes().front()->caretRect());
        const QPointF expected = editor->panes().front()->mapFrom(area(), at(1, col, 0, 0).toPoint());
        EXPECT_NEAR(editor->panes().front()->caretRect()->left(), expected.x(), 1.5) << col;
        wait(450); // no double click
    }
    // Left of the text, in the gutter, is the whole line.
    click(area(), QPointF(2, at(2, 0).y()));
    EXPECT_TRUE(pane().selection().hasSelection());
}

TEST_F(EditorFixture, DragSelectsAndDoubleAndTripleClicksSelectWordAndLine)
{
    open(QStringLiteral("G0 X0\nN20 G1 X12.5 Y3\nN30 G2 X5\nM30"));
    press(area(), at(1, 4));
    drag(area(), at(2, 2));
    drag(area(), at(2, 6));
    release(area(), at(2, 6));
    ASSERT_TRUE(pane().selection().hasSelection());
    EXPECT_EQ(*pane().selection().start(), Position(1, 4));
    EXPECT_EQ(*pane().selection().end(), Position(2, 6));
    wait(450);

    click(area(), at(1, 5));
    click(area(), at(1, 5));
    ASSERT_TRUE(pane().selection().hasSelection());
    EXPECT_EQ(pane().document().getText(*pane().selection().start(), *pane().selection().end()),
              QStringLiteral("G1"));
    click(area(), at(1, 5));
    EXPECT_EQ(*pane().selection().start(), Position(1, 0));
    EXPECT_EQ(pane().selection().end()->line() * 1000 + pane().selection().end()->column() >= 1000 * 1 + 16, true);
}

TEST_F(EditorFixture, TheFindBarSearchesStepsAndReplaces)
{
    open(QStringLiteral("X1 Y2\nX3\nY4 X5\nM30"));
    EXPECT_EQ(editor->findWidget(), nullptr) << "the bar is made when a search first opens";
    type(Qt::Key_F, Qt::ControlModifier);
    FindWidget* bar = editor->findWidget();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->height(), 40);
    ASSERT_TRUE(waitFor([&] { return bar->findField()->hasFocus(); }));

    // No search text yet: nothing to step through.
    bar->findField()->setText(QStringLiteral("Q"));
    EXPECT_EQ(bar->counter()->text(), QStringLiteral("0/0"));
    EXPECT_FALSE(bar->nextButton()->isEnabled());
    EXPECT_FALSE(bar->previousButton()->isEnabled());
    EXPECT_TRUE(bar->badgeShown());
    EXPECT_EQ(bar->badge()->text(), QStringLiteral("No match found"));

    bar->findField()->setText(QStringLiteral("X"));
    EXPECT_EQ(pane().findController().resultCount(), 3);
    EXPECT_TRUE(bar->nextButton()->isEnabled());
    EXPECT_TRUE(bar->counter()->text().endsWith(QStringLiteral("/3")));
    EXPECT_FALSE(bar->badgeShown());

    // Enter steps forward and keeps the focus in the field; Shift+Enter back.
    type(Qt::Key_Return);
    const Position first = pane().cursor().position();
    type(Qt::Key_Return);
    EXPECT_NE(pane().cursor().position(), first);
    EXPECT_TRUE(bar->findField()->hasFocus());
    type(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(pane().cursor().position(), first);
    // Keys of the find bar do not type into the document.
    EXPECT_EQ(text(), QStringLiteral("X1 Y2\nX3\nY4 X5\nM30"));

    // Replace mode: 80 px, replace and replace all.
    type(Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return bar->height() == 80; }));
    bar->replaceField()->setText(QStringLiteral("U"));
    bar->replaceAllButton()->click();
    EXPECT_EQ(text(), QStringLiteral("U1 Y2\nU3\nY4 U5\nM30"));
    EXPECT_FALSE(bar->replaceButton()->isEnabled());

    // Escape (from the field, through the view) closes the bar and gives the
    // focus back to the editor, so that typing and Ctrl+F work at once.
    bar->findField()->setFocus();
    type(Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    ASSERT_TRUE(waitFor([&] { return editor->hasFocus(); }));
    type(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return bar->isVisible() && bar->findField()->hasFocus(); }));
    type(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return editor->hasFocus(); }));
}

TEST_F(EditorFixture, FindBadgesFollowTheSearchLoopOption)
{
    struct Case {
        FindWidget::State state;
        std::optional<QString> badge;
    } cases[] = {
        {{FindQuery{}, 0, -1, false, false}, QStringLiteral("No match found")},
        {{FindQuery{}, 1, 0, true, true}, QStringLiteral("Only one match was found")},
        {{FindQuery{}, 3, 0, false, true}, QStringLiteral("First occurrence reached")},
        {{FindQuery{}, 3, 1, false, true}, std::nullopt},
        {{FindQuery{}, 3, 2, true, true}, QStringLiteral("Last occurrence reached")},
        {{FindQuery{}, 3, 1, true, false}, QStringLiteral("First search element reached")},
        {{FindQuery{}, 3, 1, false, false}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindWidget::badgeText(c.state), c.badge) << c.state.resultCount << " " << c.state.activeIndex;
    EXPECT_EQ(FindWidget::counterText(0, 0), QStringLiteral("0/0"));
    EXPECT_EQ(FindWidget::counterText(3, 1), QStringLiteral("2/3"));
}

// The mean lightness of a button's glyph, its transparent pixels left out.
double glyphLightness(const QToolButton* button)
{
    const QImage image = button->icon().pixmap(button->iconSize()).toImage();
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 128) continue;
            sum += c.lightnessF();
            ++count;
        }
    return count ? sum / count : -1;
}

TEST(FindWidgetLook, TheButtonsGlyphsStandOutOnTheBarInBothThemes)
{
    FindWidget bar;
    FindWidget::Inputs inputs;
    inputs.mode = SearchMode::find;
    for (const Brightness brightness : {Brightness::dark, Brightness::light, Brightness::dark}) {
        inputs.brightness = brightness;
        bar.setInputs(inputs);
        const bool dark = brightness == Brightness::dark;
        for (const QToolButton* button : {bar.previousButton(), bar.nextButton(), bar.closeButton(), bar.historyButton()}) {
            const double lightness = glyphLightness(button);
            ASSERT_GE(lightness, 0) << "no glyph drawn";
            // The bar is a light grey in the light theme and a dark one in the dark.
            if (dark)
                EXPECT_GT(lightness, 0.6) << "dark theme";
            else
                EXPECT_LT(lightness, 0.5) << "light theme";
        }
    }
}

// The bar is made by the search that first opens it, after the pane asked
// for a field's focus: it still takes that field.
TEST_F(EditorFixture, ABarMadeByReplaceTakesTheFieldThePaneAskedFor)
{
    open(QStringLiteral("X1 Y2\nX1 Y2"));
    type(Qt::Key_End, Qt::ShiftModifier);
    type(Qt::Key_R, Qt::ControlModifier);
    FindWidget* bar = editor->findWidget();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->findField()->text(), QStringLiteral("X1 Y2"));
    ASSERT_TRUE(waitFor([&] { return bar->replaceField()->hasFocus(); })) << "there are matches";
}

TEST_F(EditorFixture, TheHistoryDropDownFillsTheFieldAndDeletesEntries)
{
    open(QStringLiteral("X1 Y2\nX3"));
    FindHistory::instance().addToHistory(QStringLiteral("Y"));
    type(Qt::Key_F, Qt::ControlModifier);
    FindWidget* bar = editor->findWidget();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->historyButton()->isVisible());
    bar->showHistory();
    ASSERT_NE(bar->historyFlyout(), nullptr);
    // Delete the only entry: the flyout closes and the button goes.
    auto* remove = bar->historyFlyout()->findChild<QToolButton*>();
    ASSERT_NE(remove, nullptr);
    remove->click();
    EXPECT_EQ(bar->historyFlyout(), nullptr);
    EXPECT_TRUE(FindHistory::instance().history().isEmpty());
    EXPECT_FALSE(bar->historyButton()->isVisible());
}

TEST_F(EditorFixture, TheContextMenuEnablesByStateAndRunsItsEntries)
{
    std::optional<Position> clickedAt;
    ContextMenu menu{{}, {std::make_shared<ContextMenuItem>(QStringLiteral("Mine"),
                                                           [&](const Position& p, Controller&) { clickedAt = p; }),
                          std::make_shared<ContextMenuItem>(QStringLiteral("Inert"))}};
    open({QStringLiteral("G0 X0\nN20 G1 X12.5\nM30")}, {}, false, menu);
    click(area(), at(1, 4), Qt::RightButton);
    ContextMenuWidget* layer = editor->contextMenuWidget();
    ASSERT_NE(layer, nullptr);
    // A closed menu's layer is freed and the next one may take its address:
    // a mark on each layer taken tells the next one apart.
    const char* const taken = "takenBefore";
    layer->setProperty(taken, true);
    const auto takeNewLayer = [&] {
        if (!waitFor([&] { return editor->contextMenuWidget() && !editor->contextMenuWidget()->property(taken).toBool(); }))
            return false;
        layer = editor->contextMenuWidget();
        layer->setProperty(taken, true);
        return true;
    };
    const auto button = [&](const char* name) { return layer->findChild<QToolButton*>(QString::fromLatin1(name)); };
    const auto tile = [&](const QString& label) -> VeltraMenuTile* {
        for (auto* t : layer->findChildren<VeltraMenuTile*>())
            if (t->label() == label)
                return t;
        return nullptr;
    };
    ASSERT_TRUE(button("Copy") && button("Cut") && button("Paste") && button("Delete") && button("Select all"));
    EXPECT_FALSE(button("Copy")->isEnabled());
    EXPECT_FALSE(button("Cut")->isEnabled());
    EXPECT_FALSE(button("Delete")->isEnabled());
    EXPECT_TRUE(button("Paste")->isEnabled());
    EXPECT_TRUE(button("Select all")->isEnabled());
    ASSERT_TRUE(tile(QStringLiteral("Undo")) && tile(QStringLiteral("Redo")));
    EXPECT_FALSE(tile(QStringLiteral("Undo"))->isActive());
    EXPECT_FALSE(tile(QStringLiteral("Redo"))->isActive());
    EXPECT_FALSE(tile(QStringLiteral("Inert"))->isActive());

    // A caller's entry gets the right-click position, then the menu closes.
    ASSERT_TRUE(tile(QStringLiteral("Mine"))->press());
    EXPECT_EQ(clickedAt, Position(1, 4));
    EXPECT_FALSE(editor->contextMenuController().visible());

    // Select all from the menu; then Copy is enabled.
    click(area(), at(1, 4), Qt::RightButton);
    ASSERT_TRUE(takeNewLayer());
    button("Select all")->click();
    EXPECT_TRUE(pane().selection().hasSelection());
    EXPECT_FALSE(editor->contextMenuController().visible());
    click(area(), at(1, 4), Qt::RightButton); // inside the selection: it stays
    ASSERT_TRUE(takeNewLayer());
    EXPECT_TRUE(button("Copy")->isEnabled());
    button("Delete")->click();
    EXPECT_EQ(text(), QString());

    // After an edit, Undo is enabled.
    click(area(), QPointF(50, 10), Qt::RightButton);
    ASSERT_TRUE(takeNewLayer());
    EXPECT_TRUE(tile(QStringLiteral("Undo"))->isActive());
    ASSERT_TRUE(tile(QStringLiteral("Undo"))->press());
    EXPECT_EQ(text(), QStringLiteral("G0 X0\nN20 G1 X12.5\nM30"));
}

TEST_F(EditorFixture, CommandBarTooltipsFollowTheLanguage)
{
    struct Case {
        i18n::AppLocale locale;
        QStringList tips; // Copy, Cut, Paste, Delete, Select all
    };
    const Case cases[] = {
        {i18n::AppLocale::en, {"Copy", "Cut", "Paste", "Delete", "Select all"}},
        {i18n::AppLocale::de, {"Kopieren", "Ausschneiden", "Einfügen", "Löschen", "Alles auswählen"}},
        {i18n::AppLocale::fr, {"Copier", "Couper", "Coller", "Supprimer", "Tout sélectionner"}},
        {i18n::AppLocale::it, {"Copia", "Taglia", "Incolla", "Elimina", "Seleziona tutto"}},
    };
    open({QStringLiteral("G0 X0")});
    for (const Case& c : cases) {
        SCOPED_TRACE(i18n::languageCode(c.locale).toStdString());
        i18n::LocaleSettings::instance().setLocaleSync(c.locale);
        click(area(), at(0, 1), Qt::RightButton);
        ContextMenuWidget* layer = editor->contextMenuWidget();
        ASSERT_NE(layer, nullptr);
        QStringList tips;
        for (const QToolButton* b : layer->findChildren<QToolButton*>())
            tips << b->toolTip();
        EXPECT_EQ(tips, c.tips);
        editor->contextMenuController().hide();
    }
    i18n::LocaleSettings::instance().setLocaleSync(i18n::AppLocale::en);
}

TEST_F(EditorFixture, CommandBarButtonsPastTheWidthGoToTheOverflow)
{
    bool ran = false;
    ContextMenu menu{{CommandBarItem{QIcon(), QStringLiteral("Mine"), [&] { ran = true; }}}, {}};
    open({QStringLiteral("G0 X0")}, {}, false, menu);
    click(area(), at(0, 1), Qt::RightButton);
    ContextMenuWidget* layer = editor->contextMenuWidget();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->findChildren<QToolButton*>().size(), 4);
    EXPECT_EQ(layer->findChild<QToolButton*>(QStringLiteral("Select all")), nullptr);
    EXPECT_NE(layer->findChild<VeltraMenuFlyoutGroup*>(QStringLiteral("overflow")), nullptr);
    EXPECT_FALSE(ran);
}

TEST_F(EditorFixture, LeftControlWheelZoomsAndOtherwiseTheWheelScrolls)
{
    open(numberedLines(500));
    const QPointF middle(300, 200);
    // Without Control the wheel scrolls.
    wheel(area()->childAt(middle.toPoint()), QPointF(50, 50), QPoint(0, -120));
    const double scrolled = pane().scrollController().offset();
    EXPECT_GT(scrolled, 0);
    EXPECT_TRUE(zooms.empty());

    // The right Control key does not start zoom mode (X11 key code 105).
    type(Qt::Key_Control, Qt::NoModifier, {}, 105);
    EXPECT_FALSE(editor->zoomMode());

    // The left one does, while it is held.
    keys.press(Key::controlLeft);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, 37, 0, 0);
    QApplication::sendEvent(editor, &down);
    ASSERT_TRUE(editor->zoomMode());
    QWidget* paneWidget = area()->childAt(middle.toPoint());
    wheel(paneWidget, QPointF(50, 50), QPoint(0, 120));  // away from the user
    wheel(paneWidget, QPointF(50, 50), QPoint(0, -120)); // towards the user
    wheel(paneWidget, QPointF(50, 50), QPoint(120, 0));  // horizontal only
    EXPECT_EQ(zooms, (std::vector<int>{1, -1, 1}));
    EXPECT_EQ(pane().scrollController().offset(), scrolled);

    keys.release(Key::controlLeft);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier, 37, 0, 0);
    QApplication::sendEvent(editor, &up);
    EXPECT_FALSE(editor->zoomMode());
}

TEST_F(EditorFixture, ControlReleasedElsewhereEndsZoomModeAtTheNextRebuild)
{
    open(numberedLines(50));
    keys.press(Key::controlLeft);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, 37, 0, 0);
    QApplication::sendEvent(editor, &down);
    ASSERT_TRUE(editor->zoomMode());
    keys.release(Key::controlLeft); // the release went to another window
    pane().notifyListeners();
    EXPECT_FALSE(editor->zoomMode());
}

TEST_F(EditorFixture, WithoutAZoomCallbackTheWheelAlwaysScrolls)
{
    withZoom = false;
    open(numberedLines(500));
    keys.press(Key::controlLeft);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, 37, 0, 0);
    QApplication::sendEvent(editor, &down);
    wheel(area()->childAt(QPoint(300, 200)), QPointF(50, 50), QPoint(0, -120));
    EXPECT_GT(pane().scrollController().offset(), 0);
}

TEST_F(EditorFixture, WriteProtectionBarsNameOneOrMoreFiles)
{
    struct Case {
        std::vector<FileIOState> states;
        std::optional<QString> info, warning;
    } cases[] = {
        {{FileIOState::writable}, std::nullopt, std::nullopt},
        {{FileIOState::readonly}, std::nullopt, QStringLiteral("This file is open in read-only mode")},
        {{FileIOState::notWritable}, QStringLiteral("This file cannot be modified"), std::nullopt},
        {{FileIOState::writable, FileIOState::readonly}, std::nullopt,
         QStringLiteral("One or more files are open in read-only mode")},
        {{FileIOState::notWritable, FileIOState::readonly}, QStringLiteral("One or more files cannot be modified"),
         QStringLiteral("One or more files are open in read-only mode")},
    };
    for (const Case& c : cases) {
        std::vector<QString> texts(c.states.size(), QStringLiteral("G0"));
        delete editor;
        open(texts, c.states);
        EXPECT_EQ(editor->notWritableBar()->isVisible(), c.info.has_value());
        EXPECT_EQ(editor->readOnlyBar()->isVisible(), c.warning.has_value());
        if (c.info) {
            EXPECT_EQ(editor->notWritableBar()->message(), *c.info);
        }
        if (c.warning) {
            EXPECT_EQ(editor->readOnlyBar()->message(), *c.warning);
            EXPECT_EQ(editor->readOnlyBar()->title(), QStringLiteral("Warning"));
        }
    }
}

TEST_F(EditorFixture, SharedVerticalScrollingMovesEveryPaneAndItsGutter)
{
    open({numberedLines(400), numberedLines(300)}, {}, true);
    ASSERT_EQ(editor->panes().size(), 2u);
    ASSERT_NE(editor->sharedVerticalBar(), nullptr);
    ASSERT_NE(editor->sharedHorizontalBar(), nullptr);
    EXPECT_EQ(editor->panes()[0]->ownVerticalBar(), nullptr);
    editor->sharedVerticalBar()->setValue(3 * editor->lineHeight());
    EXPECT_EQ(pane(0).scrollController().offset(), 3 * editor->lineHeight());
    EXPECT_EQ(pane(1).scrollController().offset(), 3 * editor->lineHeight());
    EXPECT_EQ(pane(1).numberScrollController().offset(), 3 * editor->lineHeight());
    // A click in the second pane makes it the active one.
    click(area(), at(5, 2, 1));
    EXPECT_EQ(controller->activeIdx(), 1);
    EXPECT_EQ(pane(1).cursor().position(), Position(5, 2));
}

TEST_F(EditorFixture, WithoutSharedVerticalScrollingEachPaneScrollsAlone)
{
    open({numberedLines(400), numberedLines(300)}, {}, false);
    ASSERT_EQ(editor->sharedVerticalBar(), nullptr);
    QScrollBar* own = editor->panes()[0]->ownVerticalBar();
    ASSERT_NE(own, nullptr);
    own->setValue(4 * editor->lineHeight());
    EXPECT_EQ(pane(0).scrollController().offset(), 4 * editor->lineHeight());
    EXPECT_EQ(pane(0).numberScrollController().offset(), 4 * editor->lineHeight());
    EXPECT_EQ(pane(1).scrollController().offset(), 0);
}

// A pane repaints only what changed: its changed rows and gutter cells, or
// all of it when something every row depends on changed. After each step
// here, what the window shows must be what a fresh paint of the whole editor
// shows; a change that the pane's bookkeeping missed leaves a stale row on
// the screen. The caret is left out (it blinks on its own timer), so is the
// first paint (a fresh window shows a fresh paint).
TEST_F(EditorFixture, WhatTheWindowShowsAfterEachStepIsAFreshPaint)
{
    open({numberedLines(99), numberedLines(99)}, {}, true);
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    };
    // The editor's pixels in the window, and a fresh paint of it, with each
    // pane's caret blanked in both.
    const auto images = [&] {
        const QRect where(editor->mapTo(&host, QPoint(0, 0)), editor->size());
        QImage shown = host.screen()->grabWindow(host.winId(), where.x(), where.y(), where.width(), where.height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
        QImage fresh = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (ControllerView* v : editor->panes()) {
            if (const auto caret = v->caretRect()) {
                const QRect r(v->mapTo(editor, caret->topLeft()) - QPoint(2, 0), caret->size() + QSize(4, 0));
                for (QImage* image : {&shown, &fresh}) {
                    QPainter p(image);
                    p.fillRect(r, Qt::black);
                }
            }
        }
        return std::pair{shown, fresh};
    };
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    // One change a step: a paint between two changes of one row would show
    // the second's look even where the first was missed.
    const std::vector<Step> steps = {
        {"the cursor put at the end of a line", [&] { pane().moveTo(3, pane().document().lineLength(3)); }},
        {"a key", [&] { typeText("X"); }},
        {"Backspace", [&] { type(Qt::Key_Backspace); }},
        {"a new line, the hundredth", [&] { type(Qt::Key_Return); }},
        {"up a line", [&] { type(Qt::Key_Up); }},
        {"along the line", [&] { type(Qt::Key_Right); }},
        {"a selection started", [&] { type(Qt::Key_Right, Qt::ShiftModifier); }},
        {"the selection grown over a line", [&] { type(Qt::Key_Down, Qt::ShiftModifier); }},
        {"the selection given up", [&] { type(Qt::Key_Left); }},
        {"lines selected below the cursor", [&] { pane().select(Position(10, 2), Position(16, 3)); }},
        {"those lines let go", [&] { type(Qt::Key_Left); }},
        {"STAR typed on a new empty line", [&] {
             pane().moveTo(6, 0);
             type(Qt::Key_Return);
             type(Qt::Key_Up);
             typeText("STAR");
         }},
        {"the line made START", [&] {
             typeText("T");
             EXPECT_EQ(pane().posSTART(), 6);
         }},
        {"the START line broken", [&] { type(Qt::Key_Delete); }},
        {"an error line", [&] { pane().document().setLineError(9, QStringLiteral("bad")); type(Qt::Key_Right); }},
        {"a second error line", [&] { pane().document().setLineError(2, QStringLiteral("bad")); type(Qt::Key_Right); }},
        {"an edit through the other pane", [&] { pane(1).document().insert(Position(1, 0), QStringLiteral("M3 ")); }},
        {"a line of the other pane made the longest", [&] {
             pane(1).document().insert(Position(2, 0), QString(150, u'Y'));
         }},
        {"Control+End", [&] { type(Qt::Key_End, Qt::ControlModifier); }},
        {"a wheel turn up", [&] { wheel(area(), at(90, 1), QPoint(0, 120)); }},
        {"undo", [&] { type(Qt::Key_Z, Qt::ControlModifier, QStringLiteral("z")); }},
    };
    settle();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        settle();
        const auto [shown, fresh] = images();
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(shown == fresh);
    }
}

} // namespace
