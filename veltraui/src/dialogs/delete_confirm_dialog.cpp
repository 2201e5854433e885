/*
 * Asks for confirmation of a deletion through the kit's confirm dialog, with a DangerButton as
 * main button, and hands the answer to the awaiting caller.
 */
#include "veltraui/dialogs/delete_confirm_dialog.h"

#include "veltraui/dialogs/dialogs.h"
#include "veltraui/inputs/inputs.h"

namespace veltraui {

QCoro::Task<bool> showDeleteConfirmDialog(QString message, DeleteConfirmOptions options) {
    const QString label = options.mainButtonText.value_or(QStringLiteral("Supprimer"));
    ConfirmOptions confirm;
    // These two texts are the same in every language.
    confirm.title = QStringLiteral("Confirmer la suppression");
    // Only the second callback is wired to the button, so a click confirms. The label is captured
    // by value for when the dialog calls this.
    confirm.mainButton = [label](std::function<void()>, std::function<void()> confirmed) -> QWidget * {
        auto *b = new DangerButton(label);
        b->setCursor(Qt::PointingHandCursor);
        QObject::connect(b, &QPushButton::clicked, b, confirmed);
        return b;
    };
    auto asked = showConfirmDialog(std::move(message), std::move(confirm));
    const bool answer = co_await std::move(asked);
    co_return answer;
}

}  // namespace veltraui
