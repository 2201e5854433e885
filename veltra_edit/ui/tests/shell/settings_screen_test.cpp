#include "veltra_edit/ui/settings/settings_screen.h"

#include "veltra_edit/core/services/service_locator.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltraui/inputs/decimal_spin_box.h"
#include "veltraui/inputs/inputs.h"
#include "code_editor/tests/view/view_test_support.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>

namespace {

using namespace veltra_edit;


// The settings service the screen reaches through the locator, over a
// temporary folder (registered once for the whole test program).
settings::SettingsService &_service() {
    static QTemporaryDir dir;
    if (!locator().isRegistered<settings::SettingsService>()) {
        locator().registerSingleton(std::make_unique<settings::SettingsService>(dir.path()));
        QCoro::waitFor(settings::SettingsService::instance().load());
    }
    return settings::SettingsService::instance();
}

struct EditorPageTest : ::testing::Test {
    std::unique_ptr<SettingsTab> tab;
    veltraui::Settings *frame = nullptr;

    void SetUp() override {
        _service().preferences().editor = settings::Editor{};
        tab = std::make_unique<SettingsTab>();
        QWidget *screen = tab->build();
        screen->resize(1200, 800);
        frame = screen->findChild<veltraui::Settings *>();
        ASSERT_NE(frame, nullptr);
        frame->select(1);  // Editor
    }
    void TearDown() override {
        tab->dispose();
        tab.reset();
    }
    template <class W>
    QList<W *> shown() const {
        return frame->page(1)->findChildren<W *>();
    }
};

// A key pressed and released on a widget, as the keyboard delivers it.
void _key(QWidget *widget, int key, const QString &text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// Types into a box as the user does and ends with Enter.
void _typeAndEnter(QAbstractSpinBox *box, const QString &text) {
    box->findChild<QLineEdit *>()->selectAll();
    _key(box, Qt::Key_Delete);
    // The key codes of these characters are their ASCII codes.
    for (const QChar c : text) _key(box, c.toUpper().unicode(), QString(c));
    _key(box, Qt::Key_Return);
}

TEST_F(EditorPageTest, FontSizeIsClampedAndAnEmptyBoxStoresTheDefault) {
    auto boxes = shown<veltraui::DecimalSpinBox>();
    ASSERT_GE(boxes.size(), 2);
    const struct {
        const char *typed;
        int stored;
    } cases[] = {{"120", 99}, {"", 14}, {"7", 7}};
    for (const auto &c : cases) {
        auto *font = shown<veltraui::DecimalSpinBox>()[0];
        // The rebuilt box may take the freed one's address: a mark tells them apart.
        font->setProperty("typedInto", true);
        _typeAndEnter(font, QString::fromLatin1(c.typed));
        EXPECT_EQ(_service().preferences().editor.fontSize(), c.stored) << c.typed;
        // the page shows the stored value again
        code_editor::test::waitFor([&] { return !shown<veltraui::DecimalSpinBox>()[0]->property("typedInto").toBool(); });
    }
}

// The boxes take whole numbers, under the program's number format (fr_CH)
// and others: a point or a comma is no digit to drop ("12.5" was stored as
// 125), it is a text that does not read, which stays as typed, shows why
// under the title and stores nothing.
TEST_F(EditorPageTest, AWholeNumberBoxStoresOnlyWhatReadsAndShowsWhatDoesNot) {
    struct Case {
        const char *locale;
        const char *typed;
        std::optional<int> stored;  // none: nothing stored, the error shows
    };
    const std::vector<Case> cases = {
        {"fr_CH", "12", 12},     {"fr_CH", "12.5", {}}, {"fr_CH", "12,5", {}}, {"de_DE", "12.5", {}},
        {"de_DE", "12,5", {}},   {"en_US", "12.5", {}}, {"en_US", "1,2", {}},  {"fr_CH", "1O", {}},
        {"fr_CH", "12.0", 12},   {"en_US", "9", 9},
    };
    const QLocale before;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        _service().preferences().editor.setFontSize(20);
        tab->dispose();
        tab = std::make_unique<SettingsTab>();
        QWidget *screen = tab->build();
        screen->resize(1200, 800);
        frame = screen->findChild<veltraui::Settings *>();
        ASSERT_NE(frame, nullptr);
        frame->select(1);
        auto *font = shown<veltraui::DecimalSpinBox>()[0];
        auto *problem = frame->page(1)->findChild<QLabel *>(QStringLiteral("numberProblem"));
        ASSERT_TRUE(problem);
        _typeAndEnter(font, QString::fromLatin1(c.typed));
        EXPECT_EQ(_service().preferences().editor.fontSize(), c.stored.value_or(20));
        if (c.stored) continue;
        EXPECT_EQ(font->findChild<QLineEdit *>()->text(), QString::fromLatin1(c.typed)) << "no character is dropped";
        EXPECT_FALSE(problem->isHidden());
        EXPECT_TRUE(problem->text().contains(QString::fromLatin1(c.typed))) << problem->text().toStdString();
    }
    QLocale::setDefault(before);
}

TEST_F(EditorPageTest, InvertZoomIsDisabledWhileZoomIsOff) {
    auto switches = shown<veltraui::ToggleSwitch>();
    ASSERT_GE(switches.size(), 2);
    EXPECT_FALSE(switches[1]->isEnabled());
    switches[0]->setChecked(true);
    emit switches[0]->toggled(true);
    EXPECT_TRUE(_service().preferences().editor.enableZoom);
    ASSERT_TRUE(code_editor::test::waitFor([&] {
        const auto now = shown<veltraui::ToggleSwitch>();
        return now.size() >= 2 && now[1]->isEnabled();
    }));
}

TEST(SettingsTabTest, IdAndTitle) {
    _service();
    SettingsTab tab;
    EXPECT_EQ(tab.id(), "tab-settings");
    EXPECT_EQ(tab.title(), "Settings");
    EXPECT_TRUE(isSettingsTab(&tab));
    tab.dispose();
}

}  // namespace
