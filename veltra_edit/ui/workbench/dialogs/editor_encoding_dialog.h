#pragma once

// The question a save asks when the document holds a character its encoding
// cannot hold: save as UTF-8, or cancel and keep editing. Nothing has been
// written when it shows. Defined with the other editor prompts
// (editor_dialogs.cpp).

#include "veltraui/dialogs/dialogs.h"

#include <QCoroTask>
#include <QString>

namespace veltra_edit {

// Dismissible; "Save as UTF-8" answers true, cancel and dismissal false.
class EditorEncodingDialog : public veltraui::DialogWidget<bool> {
public:
    EditorEncodingDialog(int line, QString encoding) : _line(line), _encoding(std::move(encoding)) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;

private:
    int _line;
    QString _encoding;
};

// Line `line` (1-based) holds a character the encoding (its label) cannot
// hold: true when the user saves as UTF-8.
QCoro::Task<bool> showEditorEncodingDialog(int line, QString encoding);

}  // namespace veltra_edit
