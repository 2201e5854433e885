#pragma once

// The "Export NC" settings page: the export machines by name, with add,
// edit and delete. It reads the shell's ExportNC at every build and redraws
// after every settings save, whoever made it, while it is shown.
//
// Threading: UI thread.

#include "code_editor/notifier/listener_list.h"
#include "veltra_edit/service/settings/exportnc.h"
#include "veltraui/settings/settings.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace veltra_edit::settings {
class SettingsService;
}

namespace veltra_edit::exportnc {

using veltra_edit::settings::exportnc::MachineConfig;

class ExportNCSettings : public veltraui::SettingsPage {
    Q_OBJECT
public:
    // The machine dialog: the saved machine or none. Default: the dialog.
    using MachineDialog = std::function<QCoro::Task<std::optional<MachineConfig>>(std::optional<MachineConfig>)>;

    explicit ExportNCSettings(veltra_edit::settings::SettingsService &settings, MachineDialog dialog = {},
                              QWidget *parent = nullptr);
    ~ExportNCSettings() override;
    QString title() const override;
    QIcon icon() const override;
    // The page draws its own title row, with the add button.
    bool showTitle() const override { return false; }

    QCoro::Task<void> add();
    QCoro::Task<void> edit(QString id);
    QCoro::Task<void> remove(QString id);

protected:
    void buildContent(QVBoxLayout *column) override;

private:
    veltra_edit::settings::SettingsService &_settings;
    MachineDialog _dialog;
    code_editor::ListenerHandle _listener = 0;
};

// The glyph of the feature's menu group and page.
char16_t exportNCGlyph();

}  // namespace veltra_edit::exportnc
