#pragma once

#include "veltraui/dialogs/dialogs.h"

#include <QCoroTask>

namespace veltra_edit {

// The model of the agreement dialog: it answers through the dialog's
// callbacks, accept with a confirmed response, refuse with an unconfirmed one.
class EulaDialogModel {
public:
    EulaDialogModel(std::function<void()> cancel, std::function<void(std::optional<std::monostate>)> confirm)
        : _cancel(std::move(cancel)), _confirm(std::move(confirm)) {}
    void accept() { _confirm(std::monostate{}); }
    void refuse() { _cancel(); }

private:
    std::function<void()> _cancel;
    std::function<void(std::optional<std::monostate>)> _confirm;
};

// A content dialog of at most 600 x 500: the warning that the French text
// prevails (not in French), the agreement as Markdown, Refuse and Accept.
class EulaDialog : public veltraui::DialogWidget<std::monostate> {
public:
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

// Shows the dialog; true when accepted. No window attached: false.
QCoro::Task<bool> showEulaDialog();

}  // namespace veltra_edit
