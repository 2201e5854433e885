/*
 * Asks which export machine to use and records the answer in the settings. showMachineChoice ties
 * a model to the shell's settings, shows the dialog over it and waits for the response. A pick in
 * the drop-down goes to the model's select. The main button runs the model's confirm, which sets
 * lastUsedId and waits for the save before the dialog gets its answer.
 */
#include "veltra_edit/features/exportnc/dialogs/export_dialog.h"

#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/inputs/inputs.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace veltra_edit::exportnc {

using veltra_edit::i18n::t;

// The section is held by reference and must outlive the model. The preselected machine is copied,
// and _selected stays empty when lastUsedOrFirst gives null.
ExportDialogModel::ExportDialogModel(ExportNC &section, Save save) : _section(section), _save(std::move(save)) {
    if (const MachineConfig *m = _section.lastUsedOrFirst()) _selected = *m;
}

void ExportDialogModel::select(const MachineConfig &machine) {
    _selected = machine;
    _listeners.notify();
}

QCoro::Task<std::optional<MachineConfig>> ExportDialogModel::confirm() {
    if (!_selected) co_return std::nullopt;
    // Copied before the wait, so that a select during the save cannot change the machine that is
    // answered.
    const MachineConfig chosen = *_selected;
    _section.lastUsedId = chosen.id;
    auto saving = _save();
    co_await std::move(saving);
    co_return chosen;
}

QWidget *ExportDialog::build(Cancel cancel, Confirm confirm) {
    const auto &d = t().features.exportnc.dialogs;
    auto *content = new QWidget();
    content->setMinimumWidth(400);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    if (_model->machines().empty()) {
        auto *none = new QLabel(d.noMachine);
        none->setObjectName(QStringLiteral("noMachine"));
        none->setWordWrap(true);
        column->addWidget(none);
    } else {
        auto model = _model;
        auto *machines = veltraui::makeSelectInput<MachineConfig>(
            [model](MachineConfig m) { model->select(m); }, _model->selected(), _model->machines(),
            t().base.labels.machine, [](const MachineConfig &m) { return m.name; });
        machines->setObjectName(QStringLiteral("machine"));
        column->addWidget(machines);
    }
    auto *cancelButton = veltraui::makeButton(t().base.buttons.cancel);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    auto *main = veltraui::makeButton(_import ? t().base.buttons.import : t().base.buttons.export_,
                                      QStringLiteral("filled"));
    main->setObjectName(QStringLiteral("confirm"));
    // Evaluated once while building: no listener enables the button later, so it relies on the
    // constructor having preselected a machine.
    main->setEnabled(_model->selected().has_value());
    QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, [cancel] { cancel(); });
    auto model = _model;
    QPointer<QPushButton> guard(main);
    QObject::connect(main, &QPushButton::clicked, main, [model, confirm, guard] {
        if (!guard || !model->selected()) return;
        guard->setEnabled(false);  // one confirmation, even while the settings are written
        // The lambda captures nothing, because run is gone once the click handler returns while
        // the coroutine may still wait for the save. Model and confirm are passed by value and so
        // live in the coroutine's own frame.
        auto run = [](std::shared_ptr<ExportDialogModel> model, Confirm confirm) -> QCoro::Task<void> {
            auto confirming = model->confirm();
            std::optional<MachineConfig> chosen = co_await std::move(confirming);
            if (chosen) confirm(std::move(chosen));
        };
        veltraui::runDetached(run(model, confirm), "export machine choice");
    });
    return veltraui::makeContentDialog(_import ? d.importTitle : d.exportTitle, content, {cancelButton, main}, 500);
}

QCoro::Task<std::optional<MachineConfig>> showMachineChoice(bool import) {
    auto &settings = veltra_edit::settings::SettingsService::instance();
    auto save = [&settings]() -> QCoro::Task<void> {
        auto saving = settings.savePreferences();
        co_await std::move(saving);
    };
    // The model gets the live preferences by reference, not a copy, so the lastUsedId set in
    // confirm is already there when savePreferences runs.
    auto model = std::make_shared<ExportDialogModel>(settings.preferences().exportNC, save);
    auto dialog = std::make_shared<ExportDialog>(model, import);
    auto shown = veltraui::showDialog<MachineConfig>(dialog);
    const veltraui::DialogResponse<MachineConfig> answer = co_await std::move(shown);
    if (!answer.confirmed || !answer.data) co_return std::nullopt;
    std::optional<MachineConfig> chosen = answer.data;
    co_return chosen;
}

}  // namespace veltra_edit::exportnc
