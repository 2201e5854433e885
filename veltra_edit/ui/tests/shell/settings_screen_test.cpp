#include "veltra_edit/ui/settings/settings_screen.h"

#include "veltra_edit/core/services/service_locator.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltraui/inputs/inputs.h"
#include "code_editor/tests/view/view_test_support.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSpinBox>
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

TEST_F(EditorPageTest, FontSizeIsClampedAndAnEmptyBoxStoresTheDefault) {
    auto boxes = shown<QSpinBox>();
    ASSERT_GE(boxes.size(), 2);
    QSpinBox *font = boxes[0];
    const struct {
        const char *typed;
        int stored;
    } cases[] = {{"120", 99}, {"", 14}, {"7", 7}};
    for (const auto &c : cases) {
        font = shown<QSpinBox>()[0];
        // The rebuilt box may take the freed one's address: a mark tells them apart.
        font->setProperty("typedInto", true);
        font->findChild<QLineEdit *>()->setText(c.typed);
        emit font->editingFinished();
        EXPECT_EQ(_service().preferences().editor.fontSize(), c.stored) << c.typed;
        // the page shows the stored value again
        code_editor::test::waitFor([&] { return !shown<QSpinBox>()[0]->property("typedInto").toBool(); });
    }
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
