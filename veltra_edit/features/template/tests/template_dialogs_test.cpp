/*
 * Tests the insert dialog against an empty template library, once for programs and once for
 * components. Each round opens the dialog on the test host, checks the hint and the disabled
 * Insert button, then closes it.
 */
#include "veltra_edit/features/template/template_dialogs.h"

#include "templating/template_manager.h"
#include "veltraui/tests/dialog_host.h"
#include "veltraui/tests/test_util.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace veltra_edit::templates {
namespace {

using namespace veltraui::testing;

// Fills the dialog's callback parameter. It does nothing, as the test never presses Insert.
QCoro::Task<void> _nothing(templating::TemplateEvaluator, std::shared_ptr<const bool>) { co_return; }

class InsertDialogTest : public DialogHostTest {};

// File → New program (or Insert a component) with an empty template
// library: the dialog says where a template is made, in the panel's words,
// instead of an empty list beside a disabled Insert.
TEST_F(InsertDialogTest, AnEmptyLibrarySaysHowToMakeATemplate) {
    QTemporaryDir dir;
    // The new temporary directory holds no templates, which is what brings up the hint.
    templating::TemplateManager manager(dir.path());
    const struct {
        templating::TemplateType kind;
        const char *choice;
    } cases[] = {{templating::TemplateType::program, "choose Program."},
                 {templating::TemplateType::component, "choose Component."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.choice);
        // The dialog appears asynchronously, so its card is awaited before anything is looked up
        // in it.
        auto shown = start(showInsertTemplateDialog(c.kind, &manager, TemplateParam{}, &_nothing));
        ASSERT_TRUE(spinUntil([&] { return card() != nullptr; }));
        auto *hint = card()->findChild<QLabel *>(QStringLiteral("noTemplatesHint"));
        ASSERT_TRUE(hint) << "no word on how to make a template";
        EXPECT_TRUE(hint->isVisibleTo(card()));
        EXPECT_TRUE(hint->text().contains(QStringLiteral("Template library"))) << hint->text().toStdString();
        EXPECT_TRUE(hint->text().endsWith(QString::fromLatin1(c.choice))) << hint->text().toStdString();
        EXPECT_FALSE(card()->findChild<QPushButton *>(QStringLiteral("insertButton"))->isEnabled());
        // The dialog must be gone before the next round; otherwise card() could still find the old
        // one and the wait above would end too early.
        qobject_cast<veltraui::DialogRoute *>(host->topRoute())->closeRoute();
        shown.wait();
        spinUntil([&] { return host->routeCount() == 0; });
    }
}

}  // namespace
}  // namespace veltra_edit::templates
