/*
 * Shows a warning bar inside a confirmation dialog whose confirming button is built here as a
 * danger button. The coroutine suspends until the dialog has an answer and hands that answer on
 * unchanged.
 */
#include "veltra_edit/features/ravik/dialogs/clean_dialog.h"

#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/toast/toast.h"

namespace veltra_edit::ravik_panel {

using i18n::t;

QCoro::Task<bool> showCleanDialog() {
    auto *bar = new veltraui::InfoBar(veltraui::ToastSeverity::warning, t().features.ravik.dialogs.deleteDataInfoTitle,
                                      t().features.ravik.dialogs.deleteDataInfoContent, false);
    veltraui::ConfirmWidgetOptions options;
    options.dismissible = false;
    options.mainButton = [](std::function<void()>, std::function<void()> confirm) -> QWidget * {
        auto *button = new veltraui::DangerButton(t().features.ravik.buttons.confirmDeletion);
        button->setObjectName(QStringLiteral("confirmDeletion"));
        // The lambda holds its own copy of confirm, so a click still works after this factory has
        // returned; the connection ends with the button.
        QObject::connect(button, &QPushButton::clicked, button, [confirm] { confirm(); });
        return button;
    };
    auto asking = veltraui::showConfirmWidgetDialog(bar, t().features.ravik.dialogs.deleteDataTitle, options);
    const bool confirmed = co_await std::move(asking);
    co_return confirmed;
}

}  // namespace veltra_edit::ravik_panel
