#pragma once

// The compare tab's own prompts about the files it shows: reload a file that
// changed on disk, the notice that a file no longer exists, and which changed
// files to save when the tab closes. They read the compare library's text
// table in the language in force and show through the kit's dialog service;
// without an attached window they answer at once (reload: keep, save: none).
// The veltra_edit workbench has prompts of the same names for one file each;
// these live in namespace compare so both can be linked together.

#include "veltraui/dialogs/dialogs.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;

namespace compare {

enum class EditorReloadAction { reload, keep };
enum class EditorSaveAction { save, dontSave, dontSaveAll };
using EditorSaveActions = std::vector<EditorSaveAction>;

// Not dismissible: Escape and a click beside it do nothing, so the user has
// to pick one of the two answers.
class _EditorReloadDialog : public veltraui::DialogWidget<EditorReloadAction> {
public:
    explicit _EditorReloadDialog(QString file) : _file(std::move(file)) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;

private:
    QString _file;
};

// The save dialog's state: one flag per listed file, all set at first, so a
// plain "Save" saves everything. (One leading underscore: a double one is
// reserved to the compiler.)
struct _DialogState {
    std::vector<bool> _checked;

    // Sizes the flags for `count` labels the first time they are needed.
    void ensure(int count);
    // One answer per label in order: save where the flag is set.
    EditorSaveActions saveAnswers() const;
};

// The save dialog's body: the heading line and one checkbox per label,
// each showing and setting its flag.
class _Dialog : public QWidget {
    Q_OBJECT
public:
    explicit _Dialog(QStringList labels, QWidget *parent = nullptr);

    const _DialogState &state() const { return _state; }

private:
    void _setChecked(int index, Qt::CheckState state);

    QStringList _labels;
    _DialogState _state;
};

// Dismissible: Escape or a click beside it answers none, as Cancel does.
// Answers one action per label, in the labels' order.
class _EditorSaveDialog : public veltraui::DialogWidget<EditorSaveActions> {
public:
    _EditorSaveDialog(QStringList labels, bool severalTabs) : _labels(std::move(labels)), _severalTabs(severalTabs) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;

private:
    QStringList _labels;
    bool _severalTabs;
};

// `file` names the file to the user (the compare tab passes the path, or "-"
// for a document without one). No confirmed answer counts as keep, so a
// dialog that never showed never throws edits away.
QCoro::Task<EditorReloadAction> showEditorReloadDialog(QString file);

// Completes when the information dialog is closed.
QCoro::Task<void> showEditorReloadNotExistDialog(QString file);

// One action per label in the same order; none when cancelled or dismissed.
// An empty label list answers an empty list on Save.
QCoro::Task<std::optional<EditorSaveActions>> showEditorSaveDialog(QStringList labels, bool severalTabs);

}  // namespace compare
