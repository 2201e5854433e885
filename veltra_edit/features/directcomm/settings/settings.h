#pragma once

// DirectCommSettings: the list of serial machine configurations, with add,
// edit and delete. It works on the settings' own section and saves the
// whole settings file after each change; while shown it redraws after each
// notification of the settings service, so changes made elsewhere show.

#include "code_editor/notifier/listener_list.h"
#include "veltra_edit/service/directcomm_service/directcomm_service.h"
#include "veltra_edit/service/settings/directcomm.h"
#include "veltraui/settings/settings.h"

#include <QCoroTask>

#include <functional>

namespace veltra_edit::directcomm {

class DirectCommSettings : public veltraui::SettingsPage {
    Q_OBJECT
public:
    struct Hooks {
        // The configuration dialog: the answer when confirmed with a
        // configuration, none otherwise (Cancel, a click outside).
        std::function<QCoro::Task<std::optional<MachineConfig>>(std::optional<MachineConfig>)> editDialog;
        // The service the default dialog lists its ports through; null: the
        // process's own.
        DirectCommService *service = nullptr;
    };
    explicit DirectCommSettings(QWidget *parent = nullptr);
    DirectCommSettings(Hooks hooks, QWidget *parent = nullptr);
    ~DirectCommSettings() override;

    QString title() const override;
    QIcon icon() const override;
    // The page draws its own heading, with the add button.
    bool showTitle() const override { return false; }

    QCoro::Task<void> add();
    QCoro::Task<void> edit(MachineConfig config);
    QCoro::Task<void> remove(QString id);

protected:
    void buildContent(QVBoxLayout *column) override;

private:
    Hooks _hooks;
    code_editor::ListenerHandle _listener;
};

}  // namespace veltra_edit::directcomm
