/*
 * Drives TemplateTab against a real TemplateManager in a temporary folder and checks both the
 * tab's state and the files it leaves. A tab evaluates its code by itself after construction, so
 * the tests call settle() before they read a result. Saving and closing are coroutines run to
 * completion with awaitTask(). The save question is replaced by a hook that returns a preset
 * answer and counts how often it was asked.
 */
#include "templating/tests/test_support.h"
#include "veltra_edit/features/template/template_tab.h"

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace veltra_edit::templates {

using namespace templating;
using namespace veltra_edit::templates;
namespace {

using templating::testing::awaitTask;
using veltra_edit::EditorSaveAction;
using veltraui::CloseActions;

// Each test gets a fresh fixture, hence its own folder, manager and counters. Tabs are locals of
// the test body and so are destroyed before the manager they point to.
class TemplateTabTest : public ::testing::Test {
protected:
    // Must stay declared above manager, whose initialiser reads root.path(); members are also
    // destroyed in reverse order, so the folder outlasts the manager.
    QTemporaryDir root;
    TemplateManager manager{root.path() + QStringLiteral("/templates")};
    // What the save-before-close question answers; none is a dismissal.
    std::optional<EditorSaveAction> answer;
    // Counts the questions since the last reset, so a test can tell "not asked" from "asked and
    // dismissed".
    int asked = 0;

    // The hook reads answer when the question is asked, so a test may set it at any time before
    // closing the tab.
    TemplateTab::Hooks hooks() {
        TemplateTab::Hooks h;
        h.saveDialog = [this](QString) -> QCoro::Task<std::optional<EditorSaveAction>> {
            ++asked;
            co_return answer;
        };
        return h;
    }

    QStringList files() const { return QDir(manager.templateDir()).entryList(QDir::Files); }

    // A missing file is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value. Text that is not JSON makes parse() throw, which fails the test too.
    nlohmann::ordered_json stored(const QString &file) const {
        QFile f(manager.templateDir() + QLatin1Char('/') + file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return nlohmann::ordered_json::parse(f.readAll().toStdString());
    }

    // Until the tab's own evaluation has answered: each state change notifies.
    static void settle(TemplateTab &tab) {
        // Waits for a single change; the loop then looks at compiling() again, since a change may
        // concern something else. There is no timeout, so a tab that never finishes would hang the
        // test.
        auto nextChange = [&tab]() -> QCoro::Task<void> {
            auto changed = qCoro(&tab, &veltraui::ATab::changed);
            co_await std::move(changed);
        };
        while (tab.compiling()) QCoro::waitFor(nextChange());
    }

    // Builds a template without a file, which makes a tab opened on it count as never stored.
    static Template newProgram(QString code) {
        return Template(TemplateType::program, QStringLiteral("drill"), QStringLiteral("Drill"), {}, std::move(code));
    }
};

// The library opens a stored template as a tab of the template's file; a
// tab that created the template must carry that same id once it has saved
// it, or the library opens a second tab on the same file.
TEST_F(TemplateTabTest, CreationTabTakesTheIdOfTheStoredTemplateWhenFirstSaved) {
    TemplateTab created(&manager, newProgram(QStringLiteral("O1")), hooks());
    settle(created);
    const QString provisional = created.id();
    EXPECT_TRUE(awaitTask(created.save()));
    ASSERT_EQ(manager.programs().size(), 1u);
    TemplateTab fromLibrary(&manager, manager.programs().front(), hooks());
    EXPECT_EQ(created.id(), fromLibrary.id());
    EXPECT_NE(created.id(), provisional);
    settle(fromLibrary);
}

// The evaluated lines and the stored code differ on purpose: the result shows "6", while the file
// must keep the expression "{{ 2 * 3 }}".
TEST_F(TemplateTabTest, NewTemplateIsUnsavedUntilItsFirstSaveWhichWritesTheCodeAsShown) {
    TemplateTab tab(&manager, newProgram(QStringLiteral("O1\n{{ 2 * 3 }}")), hooks());
    settle(tab);
    ASSERT_TRUE(tab.result()) << tab.statusTitle().toStdString();
    EXPECT_EQ(tab.result()->lines, (QStringList{"O1", "6"}));
    EXPECT_EQ(tab.statusTitle(), QStringLiteral("Template compilation succeeded (2 lines)"));
    EXPECT_TRUE(tab.needSave());  // nothing typed, but never stored

    EXPECT_TRUE(awaitTask(tab.save()));
    EXPECT_FALSE(tab.needSave());
    ASSERT_TRUE(tab.templ().file());
    ASSERT_EQ(files(), QStringList{*tab.templ().file()});
    EXPECT_EQ(stored(*tab.templ().file())["code"], "O1\n{{ 2 * 3 }}");

    // Saved without edits: nothing is written (the removed file stays away).
    QFile::remove(manager.templateDir() + QLatin1Char('/') + *tab.templ().file());
    EXPECT_TRUE(awaitTask(tab.save()));
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(TemplateTabTest, VariableEditsMarkTheTabUnsavedAndWaitForTheNextCodeChange) {
    TemplateTab tab(&manager, newProgram(QStringLiteral("T{{ tool }}")), hooks());
    settle(tab);
    EXPECT_TRUE(awaitTask(tab.save()));
    ASSERT_TRUE(tab.result());
    const QStringList before = tab.result()->lines;

    Variable tool;
    tool.name = QStringLiteral("tool");
    tool.type = VariableType::int_;
    tool.defaultValue = QStringLiteral("4");
    tool.value = QStringLiteral("4");
    tab.addVariable(tool);
    EXPECT_TRUE(tab.needSave());
    ASSERT_TRUE(tab.result());
    EXPECT_EQ(tab.result()->lines, before);  // no evaluation for a variable edit

    // A code change starts the evaluation that picks up the new variable: "T{{ tool }}" with the
    // value 4 gives "T4".
    awaitTask(tab.editorChange());
    settle(tab);
    ASSERT_TRUE(tab.result());
    EXPECT_EQ(tab.result()->lines, QStringList{"T4"});

    EXPECT_TRUE(awaitTask(tab.save()));
    const auto variables = stored(*tab.templ().file())["variables"];
    ASSERT_EQ(variables.size(), 1u);
    EXPECT_EQ(variables[0]["name"], "tool");
    EXPECT_EQ(variables[0]["type"], "int");

    tab.removeVariable(0);
    EXPECT_TRUE(tab.needSave());
    EXPECT_TRUE(awaitTask(tab.save()));
    EXPECT_TRUE(stored(*tab.templ().file())["variables"].empty());
}

// Columns count from 1: in "{{ 1.5|round(16) }}" the eighth character is the "r" of round. The
// last checks show that code which fails to evaluate can still be saved.
TEST_F(TemplateTabTest, AnEvaluationErrorIsTheStatusAndTheTabStaysUsable) {
    TemplateTab tab(&manager, newProgram(QStringLiteral("ok\n{{ 1.5|round(16) }}")), hooks());
    settle(tab);
    EXPECT_FALSE(tab.result());
    ASSERT_TRUE(tab.error());
    EXPECT_EQ(tab.statusTitle(), *tab.error());
    // Where the mistake is, on the line the editor shows it on.
    EXPECT_TRUE(tab.statusTitle().endsWith(QStringLiteral("(line 2, column 8)"))) << tab.statusTitle().toStdString();
    EXPECT_TRUE(tab.statusDetails().isEmpty());
    EXPECT_TRUE(awaitTask(tab.save()));
    EXPECT_EQ(files().size(), 1);
}

// A request of ok asks when there is unsaved work, while saveAll and saveNone already hold the
// decision and skip the question. The answer dontSaveAll comes back as saveNone, the same action
// that closes without asking in the last row.
TEST_F(TemplateTabTest, CloseAsksOnlyForUnsavedWorkAndFollowsTheAnswer) {
    struct Case {
        const char *what;
        CloseActions requested;
        std::optional<EditorSaveAction> answer;
        CloseActions result;
        bool asked;
        bool saved;
    } cases[] = {
        {"dismissed", CloseActions::ok, std::nullopt, CloseActions::cancel, true, false},
        {"don't save", CloseActions::ok, EditorSaveAction::dontSave, CloseActions::ok, true, false},
        {"don't save any", CloseActions::ok, EditorSaveAction::dontSaveAll, CloseActions::saveNone, true, false},
        {"save", CloseActions::ok, EditorSaveAction::save, CloseActions::ok, true, true},
        {"save all, given", CloseActions::saveAll, std::nullopt, CloseActions::saveAll, false, true},
        {"save none, given", CloseActions::saveNone, std::nullopt, CloseActions::saveNone, false, false},
    };
    for (const auto &c : cases) {
        // Empties the folder so that the file count below reflects this case alone.
        for (const QString &f : files()) QFile::remove(manager.templateDir() + QLatin1Char('/') + f);
        asked = 0;
        answer = c.answer;
        TemplateTab tab(&manager, newProgram(QStringLiteral("M30")), hooks());
        settle(tab);
        EXPECT_EQ(awaitTask(tab.onClose(false, c.requested)), c.result) << c.what;
        EXPECT_EQ(asked, c.asked ? 1 : 0) << c.what;
        EXPECT_EQ(files().size(), c.saved ? 1 : 0) << c.what;
        // Once stored and unchanged, closing asks nothing.
        if (c.saved) {
            asked = 0;
            EXPECT_EQ(awaitTask(tab.onClose(false, CloseActions::ok)), CloseActions::ok) << c.what;
            EXPECT_EQ(asked, 0) << c.what;
        }
    }
}

}  // namespace
}  // namespace veltra_edit::templates
