#include "veltra_edit/features/template/template_feature.h"

#include "code_editor/controllers/editor_controller.h"
#include "code_editor/file/file_service.h"

#include "templating/tests/test_support.h"
#include "veltra_edit/i18n/strings.g.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace veltra_edit::templates {
namespace {

std::unique_ptr<code_editor::EditorController> editorOn(const QStringList &text, code_editor::FileIOState state) {
    code_editor::FileIO io;
    io.eol = code_editor::EOL::lf;
    io.state = state;
    std::vector<code_editor::FileLine> lines;
    for (const QString &line : text) lines.emplace_back(line);
    std::shared_ptr<code_editor::FileService> document = code_editor::FileService::fromLines(lines, io);
    return code_editor::EditorController::singleSync([] { return code_editor::ControllerParams{}; }, std::move(document));
}

// A component lands at the cursor as one insertion and splits the line
// there; a document that takes no edits refuses it as it refuses typing,
// while a file that is only read-only on disk is edited (and warned of).
TEST(TemplateFeatureInsert, ComponentGoesToTheCursorUnlessTheDocumentTakesNoEdits) {
    using code_editor::FileIOState;
    const struct {
        FileIOState state;
        bool inserted;
        const char *text;
    } cases[] = {
        {FileIOState::writable, true, "G0 T1\nT2\nX1\nG1"},
        {FileIOState::readonly, true, "G0 T1\nT2\nX1\nG1"},
        {FileIOState::notWritable, false, "G0 X1\nG1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(code_editor::toString(c.state).toStdString());
        auto editor = editorOn({"G0 X1", "G1"}, c.state);
        code_editor::Controller &pane = *editor->activeController();
        pane.moveTo(0, 3);
        EXPECT_EQ(insertComponent(pane, {"T1", "T2", ""}), c.inserted);
        EXPECT_EQ(pane.fileService().textManager().text().toStdString(), c.text);
        EXPECT_EQ(pane.canUndo(), c.inserted);
        editor->dispose();
    }
}

void write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A template file that cannot be read is skipped with a notice that names
// it; the others load. The notice comes again only when what is skipped
// changes, not at every reload after a save.
TEST(TemplateFeatureLoad, UnreadableFilesAreSkippedWithOneNotice) {
    QTemporaryDir root;
    const QString dir = root.path() + QStringLiteral("/templates");
    ASSERT_TRUE(QDir().mkpath(dir));
    write(dir + QStringLiteral("/good.veltratl"), R"({"type":"program","id":"drill","name":"Drill","variables":[],"code":"G0"})");
    write(dir + QStringLiteral("/broken.veltratl"), "{not json");
    TemplateFeature feature(dir);
    std::vector<std::pair<QString, QString>> notices;
    feature.setNotice([&notices](QString title, QString description) { notices.emplace_back(title, description); });
    feature.init();
    templating::testing::awaitTask(feature.manager().load());
    ASSERT_EQ(feature.manager().programs().size(), 1u);
    EXPECT_EQ(feature.manager().programs().front().id(), QStringLiteral("drill"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, i18n::t().features.template_.messages.skippedTemplates);
    EXPECT_TRUE(notices[0].second.startsWith(QStringLiteral("broken.veltratl: not valid JSON"))) << notices[0].second.toStdString();

    // Saving reloads the folder: the same file is skipped, nobody is told again.
    templating::testing::awaitTask(feature.manager().saveTemplate(feature.manager().programs().front()));
    EXPECT_EQ(notices.size(), 1u);
    write(dir + QStringLiteral("/other.veltratl"), "[]");
    templating::testing::awaitTask(feature.manager().load());
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_TRUE(notices[1].second.contains(QStringLiteral("other.veltratl: not a JSON object"))) << notices[1].second.toStdString();
    feature.dispose();
}

}  // namespace
}  // namespace veltra_edit::templates
