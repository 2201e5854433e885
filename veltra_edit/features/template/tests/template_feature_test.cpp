#include "veltra_edit/features/template/template_feature.h"

#include "code_editor/controllers/editor_controller.h"
#include "code_editor/file/file_service.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace veltra_edit::templates
