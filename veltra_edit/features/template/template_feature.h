#pragma once

// TemplateFeature: templates in the shell. Menu entries to make a program
// from a program template, to insert a component into the current editor and
// to create templates; the new-file flyout entry and the editor's context
// menu entry; the "Template library" pane; and the open hook that turns
// opening a template file into an import. It owns the TemplateManager for
// the whole run and routes the dialogs and toasts that templates ask for
// (msgInfo, toastError ...) from the evaluator's workers to the kit.
//
// Threading: UI thread.

#include "veltra_edit/features/feature/feature.h"
#include "templating/template_manager.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace code_editor {
class Controller;
}

namespace veltra_edit::templates {

// The feature is built on the template language; their names read unqualified here.
using namespace templating;

class TemplatePanel;

// Inserts a component's lines at the pane's cursor as one insertion, or
// refuses (false, nothing changed) where the document takes no edits, like
// every other editing command.
bool insertComponent(code_editor::Controller &pane, const QStringList &lines);

class TemplateFeature : public veltra_edit::Feature {
public:
    static constexpr int programTimeoutMs = 10000;

    explicit TemplateFeature(QString templateDir = {});
    ~TemplateFeature() override;

    TemplateManager &manager() { return *_manager; }

    void init() override;
    void dispose() override;
    QCoro::Task<std::optional<veltra_edit::OnOpenResult>> onOpen(QString path) override;
    veltra_edit::MenuList menuFile() const override;
    veltra_edit::MenuList menuNC() const override;
    veltra_edit::MenuList menuTools() const override;
    veltra_edit::MenuList newFileActions() const override;
    veltra_edit::MenuList editorContextMenu() const override;
    std::vector<veltra_edit::Pane> rightPanel() const override;

    QCoro::Task<void> createProgram();
    QCoro::Task<void> insertTemplate();
    QCoro::Task<void> createTemplate(TemplateType kind);
    QCoro::Task<void> editTemplate(Template tpl);
    QCoro::Task<void> deleteTemplate(Template tpl);
    QCoro::Task<void> importTemplate(QString path);

    // Whether a path is a template file: its extension, case included.
    static bool isTemplateFile(const QString &path);

    // Tells the user of template files a load skipped (a warning toast
    // unless replaced): the title, and one line per file with its reason.
    using Notice = std::function<void(QString title, QString description)>;
    void setNotice(Notice notice) { _notice = std::move(notice); }

private:
    QString _paneKey;
    std::unique_ptr<TemplateManager> _manager;
    int _managerListener = 0;
    mutable QPointer<TemplatePanel> _panel;
    Notice _notice;
    // What the user was last told of: a save or delete reloads the folder,
    // and the same unreadable files are not announced at every reload.
    std::vector<TemplateLoadError> _noticed;

    void _noticeSkipped();
};

}  // namespace veltra_edit::templates
