#pragma once

// The three prompts through which an editor tab asks about its file: reload
// a file changed on disk, the notice that it no longer exists, and save
// before closing. Texts come from the application's table; the dialogs show
// through the kit's dialog service, so without an attached window they answer
// at once (reload: keep, save: none).

#include "veltraui/dialogs/dialogs.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace veltra_edit {

enum class EditorReloadAction { reload, keep };
enum class EditorSaveAction { save, dontSave, dontSaveAll };

// Not dismissible: Escape and a click outside do nothing.
class EditorReloadDialog : public veltraui::DialogWidget<EditorReloadAction> {
public:
    explicit EditorReloadDialog(QString path) : _path(std::move(path)) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;

private:
    QString _path;
};

// Dismissible; cancel and dismissal answer none.
class EditorSaveDialog : public veltraui::DialogWidget<EditorSaveAction> {
public:
    EditorSaveDialog(QString title, std::optional<QString> path, bool several)
        : _title(std::move(title)), _path(std::move(path)), _several(several) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;

private:
    QString _title;
    std::optional<QString> _path;
    bool _several;
};

QCoro::Task<EditorReloadAction> showEditorReloadDialog(QString path);
QCoro::Task<void> showEditorReloadNotExistDialog(QString path);
QCoro::Task<std::optional<EditorSaveAction>> showEditorSaveDialog(QString title, std::optional<QString> path,
                                                                 bool several);

}  // namespace veltra_edit
