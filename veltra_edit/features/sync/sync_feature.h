#pragma once

// SyncFeature: synchronisation in the workbench. A "Synchronization" group
// of the NC-code menu ("Synchronized display", Ctrl+H, and "Assemble
// channels"), the synchronisation settings page, and the import and export
// of configurations in exchange files, with the two shipped presets.
//
// The kit's icon font holds a fixed set of glyphs: the menu entries, the
// tab and the page use the nearest ones it has (a circular arrow for
// synchronisation, the apps grid for the display, copy for assembly).
//
// Every outside effect goes through `SyncFeatureHooks` (dialogs, pickers,
// files, the settings, the tabs), bound by default to the real services,
// so that the rules are checked headless. UI thread only.

#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/features/feature/feature.h"
#include "veltra_edit/features/sync/sync_dialogs.h"
#include "veltra_edit/features/sync/sync_tab.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace veltra_edit::sync {

// The feature is built on the G-code tools; their names read unqualified here.
using namespace gtools;

struct SyncFeatureHooks {
    veltra_edit::TabManager *tabs = nullptr;  // null: the process-wide one
    // The stored section and its save (default: the settings service's).
    std::function<Sync &()> sync;
    std::function<QCoro::Task<void>()> savePreferences;
    std::function<QCoro::Task<std::optional<SyncDialogData>>(std::shared_ptr<SyncDialogModel>)> syncDialog;
    std::function<QCoro::Task<std::optional<QStringList>>(std::shared_ptr<AssembleDialogModel>)> assembleDialog;
    // The configuration dialog over a configuration (none: a new one).
    std::function<QCoro::Task<std::optional<SyncConfig>>(std::optional<SyncConfig>)> configDialog;
    std::function<QCoro::Task<std::optional<std::vector<SyncConfig>>>(std::shared_ptr<ImportConfigDialogModel>)>
        importDialog;
    // The export dialog; its answer carries the chosen path.
    std::function<QCoro::Task<std::optional<ExportData>>(std::shared_ptr<ExportConfigDialogModel>)> exportDialog;
    // The open picker for one exchange file; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> openExchangeFile;
    // Shows an error dialog with these lines (the first is its message).
    std::function<QCoro::Task<void>(QStringList lines)> errorDialog;
    // The text of a shipped preset (throws when it cannot be read).
    std::function<QByteArray(const QString &asset)> readAsset;
    std::function<QCoro::Task<veltra_edit::ATab *>(veltra_edit::ATab *)> openTab;
    std::function<QCoro::Task<veltra_edit::ATab *>(veltra_edit::NewEditorOptions)> newEditorTab;
    std::shared_ptr<const SyncTabEnvironment> tabEnvironment;
};

inline const QString kGenericPresets = QStringLiteral(":/assets/synchros/customers_synchros.veltraes");
inline const QString kInternalPresets = QStringLiteral(":/assets/synchros/internal_synchros.veltraes");

class SyncFeature : public veltra_edit::Feature {
public:
    SyncFeature();
    explicit SyncFeature(SyncFeatureHooks hooks);

    void init() override;
    void dispose() override;
    veltra_edit::FeatureShortcutMap actions() const override;
    veltra_edit::MenuList menuNC() const override;
    veltraui::SettingsPage *settingsPage() const override;

    QCoro::Task<void> sync();
    QCoro::Task<void> assemble();
    QCoro::Task<void> exportConfigs();
    QCoro::Task<void> importConfigs();
    QCoro::Task<void> importGenericConfigs();
    QCoro::Task<void> importInternalConfigs();
    // The settings page's operations.
    QCoro::Task<void> addConfig();
    QCoro::Task<void> editConfig(QString id);
    QCoro::Task<void> deleteConfig(QString id);

    const SyncFeatureHooks &hooks() const { return _hooks; }
    Sync &stored() const { return _hooks.sync(); }

private:
    veltra_edit::TabManager &_tabs() const;
    QCoro::Task<void> _import(QByteArray text);
    QCoro::Task<void> _importAsset(QString asset);
    QStringList _editorTabTitles() const;

    SyncFeatureHooks _hooks;
};

// The text of a settings failure for the error dialog.
QStringList failureLines(const QString &title, const std::exception &failure);

}  // namespace veltra_edit::sync
