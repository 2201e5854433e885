#include "veltraui/theme/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace veltraui;

namespace {

// Counts the restyles a widget is put through: what re-applying the palette
// or the font costs every widget of the window.
class RestyleCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::FontChange:
        case QEvent::ApplicationFontChange:
        case QEvent::StyleChange: ++count; break;
        default: break;
        }
        return false;
    }
};

}  // namespace

TEST(ThemeManagerTest, OnlyAChangeOfColoursRestylesAndNotifies) {
    struct Case {
        const char *name;
        ThemeMode from, to;
        bool applies;
    } cases[] = {
        {"light again", ThemeMode::light, ThemeMode::light, false},
        {"dark again", ThemeMode::dark, ThemeMode::dark, false},
        {"system again", ThemeMode::system, ThemeMode::system, false},
        {"light to dark", ThemeMode::light, ThemeMode::dark, true},
        {"dark to light", ThemeMode::dark, ThemeMode::light, true},
    };
    auto &themes = ThemeManager::instance();
    QWidget widget;
    RestyleCounter counter;
    widget.installEventFilter(&counter);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        themes.setMode(c.from);
        QCoreApplication::sendPostedEvents();  // the restyle events are posted
        QSignalSpy changed(&themes, &ThemeManager::changed);
        counter.count = 0;
        themes.setMode(c.to);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(themes.mode(), c.to);
        EXPECT_EQ(changed.count(), c.applies ? 1 : 0);
        EXPECT_EQ(counter.count > 0, c.applies);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window).lightness() < 128, themes.current().dark);
    }
}

TEST(ThemeManagerTest, SystemModeFollowsThePlatformNotTheKitsOwnPalette) {
    auto &themes = ThemeManager::instance();
    // The kit's dark palette in place first: "system" must not read it back.
    themes.setMode(ThemeMode::dark);
    themes.setMode(ThemeMode::system);
    const bool systemDark = themes.current().dark;
    // The offscreen platform's palette is Qt's light default.
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
        EXPECT_FALSE(systemDark);
    }
    // The brightness the system gives, under its own name: same colours.
    const ThemeMode same = systemDark ? ThemeMode::dark : ThemeMode::light;
    QSignalSpy changed(&themes, &ThemeManager::changed);
    themes.setMode(same);
    EXPECT_EQ(themes.mode(), same);
    EXPECT_EQ(changed.count(), 0);
}

// Widgets under a style sheet (the status bar's drop-downs, the ribbon's
// tabs) keep the palette the sheet resolved: a live switch must reach them as
// a restart would.
TEST(ThemeManagerTest, StyleSheetWidgetsTakeTheNewThemesColours) {
    auto &themes = ThemeManager::instance();
    themes.setMode(ThemeMode::light);
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("UTF-8"), &window);
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 10px; border: none; }"));
    auto *label = new QLabel(QStringLiteral("CRLF"), button);
    window.show();
    QCoreApplication::sendPostedEvents();
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light, ThemeMode::dark}) {
        themes.setMode(mode);
        QCoreApplication::sendPostedEvents();
        const QColor text = themes.current().textPrimary;
        EXPECT_EQ(button->palette().color(QPalette::ButtonText), text) << themes.current().dark;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), text) << themes.current().dark;
    }
    themes.setMode(ThemeMode::light);
}

// A drop-down's list looks like the kit's menus in both themes, also after a
// live switch: rows as high as a menu's, on the flyout's background, not
// the toolkit's plain list of the light theme.
TEST(ThemeManagerTest, DropDownListsHaveTheKitsRowsAndTheThemesColours) {
    auto &manager = veltraui::ThemeManager::instance();
    for (auto mode : {veltraui::ThemeMode::light, veltraui::ThemeMode::dark, veltraui::ThemeMode::light}) {
        const bool dark = mode == veltraui::ThemeMode::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        static QComboBox *combo = [] {
            auto *c = new QComboBox;
            c->addItems({QStringLiteral("English"), QStringLiteral("Deutsch"), QStringLiteral("Français")});
            c->resize(200, 32);
            c->show();
            c->showPopup();  // the list exists from here, in the first theme
            c->hidePopup();
            return c;
        }();
        manager.setMode(mode);
        combo->showPopup();
        QAbstractItemView *list = combo->view();
        ASSERT_TRUE(list);
        EXPECT_GE(list->sizeHintForRow(0), 32) << "rows as high as the kit's menu entries";
        const QColor base = list->palette().color(QPalette::Base);
        EXPECT_EQ(base.lightness() < 128, dark) << base.name().toStdString();
        const QImage shot = list->viewport()->grab().toImage();
        const QColor row = shot.pixelColor(QPoint(shot.width() - 6, list->visualRect(list->model()->index(2, 0)).center().y()));
        EXPECT_EQ(row.lightness() < 128, dark) << "the list drawn in the theme " << row.name().toStdString();
        combo->hidePopup();
    }
}
