/*
 * Builds the send dialog and wires its two buttons to the model. The model's notifications make
 * the view ask the Parts callbacks again for the progress line and the button states. The start
 * button leads to send, whose answer confirms the dialog with an empty value, while the cancel
 * button ends in the Cancel callback. showSendDialog creates the model and waits for the outcome.
 */
#include "veltra_edit/features/directcomm/dialogs/send_dialog.h"

#include "veltra_edit/features/directcomm/dialogs/dialog_parts.h"
#include "veltra_edit/features/directcomm/dialogs/transfer_dialog_view.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltraui/dialogs/dialog_route.h"

namespace veltra_edit::directcomm {

QWidget *SendDialog::build(Cancel cancel, Confirm confirm) {
    const auto &t = i18n::t();
    auto model = _model;
    auto *cancelButton = veltraui::makeButton(t.base.buttons.cancel);
    cancelButton->setObjectName(QStringLiteral("directCommCancel"));
    auto *start = veltraui::makeButton(t.features.directcomm.dialogs.startSend, QStringLiteral("filled"));
    start->setObjectName(QStringLiteral("directCommStart"));
    TransferDialogView::Parts parts;
    // The view already owns the model, so its callbacks only borrow it and fall back to the
    // waiting text or a disabled button once it is gone.
    std::weak_ptr<SendDialogModel> weak = model;
    parts.transferText = [weak] {
        auto m = weak.lock();
        const auto text = m ? m->progressText() : std::nullopt;
        return text ? *text : i18n::t().features.directcomm.dialogs.waitingSend;
    };
    parts.cancelEnabled = [] { return true; };
    parts.startEnabled = [weak] {
        auto m = weak.lock();
        // An error keeps the button off for good, since only start() clears it and this dialog
        // runs that once.
        return m && !m->error() && !m->busy() && !m->sending() && m->selected().has_value();
    };
    auto *view = new TransferDialogView(model, parts, cancelButton, start);
    QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, [model, cancel] {
        runKeepingModel<SendDialogModel>(model, [cancel](SendDialogModel &m) { return m.cancel(cancel); },
                                         "serial send cancel");
    });
    QObject::connect(start, &QPushButton::clicked, start, [model, confirm] {
        runKeepingModel<SendDialogModel>(
            model, [confirm](SendDialogModel &m) { return m.send([confirm] { confirm(std::monostate{}); }); },
            "serial send");
    });
    // Run after the view exists: its listener is then registered and shows the busy state that
    // start() announces.
    runKeepingModel<SendDialogModel>(model, [](SendDialogModel &m) { return m.start(); }, "serial send start");
    return veltraui::makeContentDialog(t.features.directcomm.dialogs.titleSend, view, {cancelButton, start}, 500);
}

QCoro::Task<veltraui::DialogResponse<std::monostate>> showSendDialog(QByteArray data) {
    auto model = std::make_shared<SendDialogModel>(std::move(data),
                                                   settings::SettingsService::instance().preferences().directComm);
    auto dialog = std::make_shared<SendDialog>(model);
    auto showing = veltraui::showDialog<std::monostate>(dialog);
    co_return co_await std::move(showing);
}

}  // namespace veltra_edit::directcomm
