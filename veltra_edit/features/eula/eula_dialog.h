#pragma once

#include "veltra_edit/core/services/dialog_service.h"

#include <QCoroTask>

namespace veltra_edit {

// The model of the agreement dialog: it answers through the dialog's
// callbacks, accept with a confirmed response, refuse with an unconfirmed one.
class EulaDialogModel {
public:
    explicit EulaDialogModel(DialogService::Completer complete) : _complete(std::move(complete)) {}
    void accept() { _complete(CustomDialogResponse{true, {}}); }
    void refuse() { _complete(CustomDialogResponse{false, {}}); }

private:
    DialogService::Completer _complete;
};

// The feature's custom dialogs, keyed in the dialog service.
enum class EulaDialogType { eula };
QString dialogKey(EulaDialogType type);

// A content dialog of at most 600 x 500: the warning that the French text
// prevails (not in French), the agreement as Markdown, Refuse and Accept.
// Escape answers nothing: the agreement is accepted or refused on purpose.
QWidget *buildEulaDialog(DialogService::Completer complete);

}  // namespace veltra_edit
