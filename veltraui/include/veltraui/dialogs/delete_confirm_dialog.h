#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace veltraui {

struct DeleteConfirmOptions {
    std::optional<QString> mainButtonText;  // default "Supprimer"
};

// A confirmation titled "Confirmer la suppression" whose main button is a
// danger button; true when that button was pressed. Dismissible like the
// other confirmations.
QCoro::Task<bool> showDeleteConfirmDialog(QString message, DeleteConfirmOptions options = {});

}  // namespace veltraui
