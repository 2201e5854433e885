#pragma once

// The synchronisation settings page: the stored configurations with edit
// and delete buttons, an add button, and a "more" menu with import, export
// and the presets ("Internal configuration" only in development builds).
// It redraws after every save of the settings.

#include "veltraui/settings/settings.h"

#include "code_editor/notifier/listener_list.h"

namespace veltra_edit::sync {

class SyncFeature;

class SyncSettings : public veltraui::SettingsPage {
    Q_OBJECT
public:
    explicit SyncSettings(SyncFeature &feature, QWidget *parent = nullptr);
    ~SyncSettings() override;
    QString title() const override;
    QIcon icon() const override;
    bool showTitle() const override { return false; }

protected:
    void buildContent(QVBoxLayout *column) override;

private:
    SyncFeature &_feature;
    code_editor::ListenerHandle _listener = 0;
    bool _listening = false;
};

}  // namespace veltra_edit::sync
