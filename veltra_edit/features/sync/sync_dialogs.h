#pragma once

// The dialogs of the synchronisation feature other than the configuration
// dialog: choosing a configuration and the channels of a synchronised
// display, choosing the tabs to assemble, and the export and import dialogs
// of exchange files. Each model is plain and testable; the show functions
// put it in a kit dialog and answer what the user confirmed, or none.

#include "veltra_edit/features/sync/sync_exchange.h"
#include "gtools/sync_config.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace veltra_edit::sync {

// The feature is built on the G-code tools; their names read unqualified here.
using namespace gtools;

using gtools::Sync;
using gtools::SyncConfig;

struct SyncDialogData {
    SyncConfig config;
    bool channelInOtherFiles = false;
    QStringList channels;  // tab titles, in channel order
};

class SyncDialogModel {
public:
    // `activeTitle`: the active editor tab's title; `tabTitles`: the titles
    // of every editor tab in the tab manager's order. `sync` is the stored
    // section, changed only by `save`.
    SyncDialogModel(Sync *sync, QString activeTitle, QStringList tabTitles);

    const QStringList &channels() const { return _channels; }
    const std::optional<SyncConfig> &config() const { return _config; }
    const QStringList &tabTitles() const { return _tabTitles; }
    const Sync &sync() const { return *_sync; }
    bool channelInOtherFiles() const;
    bool canSetChannelOtherFiles() const;
    bool canValidate() const;

    // None chooses the first configuration.
    void select(std::optional<SyncConfig> config);
    void setChannelOtherFiles(std::optional<bool> on);
    void addChannel();
    void removeChannel(int index);
    void setChannel(int index, std::optional<QString> title);
    // Stores the configuration's id as the last used one (the caller saves
    // the settings) and gives the answer.
    SyncDialogData save();

    std::function<void()> onChanged;

private:
    void _notify() const {
        if (onChanged) onChanged();
    }
    Sync *_sync;
    QStringList _tabTitles;
    QStringList _channels;
    std::optional<SyncConfig> _config;
    bool _otherFilesChosen = false;
};

class AssembleDialogModel {
public:
    AssembleDialogModel(QString activeTitle, QStringList tabTitles);

    const QStringList &channels() const { return _channels; }
    const QStringList &tabTitles() const { return _tabTitles; }
    bool canAssemble() const;
    void addChannel();
    void removeChannel(int index);
    void setChannel(int index, std::optional<QString> title);

    std::function<void()> onChanged;

private:
    void _notify() const {
        if (onChanged) onChanged();
    }
    QStringList _tabTitles;
    QStringList _channels;
};

// Dismissible by a click outside; answer on "Select".
QCoro::Task<std::optional<SyncDialogData>> showSyncDialog(std::shared_ptr<SyncDialogModel> model);
QCoro::Task<std::optional<QStringList>> showAssembleDialog(std::shared_ptr<AssembleDialogModel> model);

// The export dialog: on "Export" it asks `pickPath` for the file (the
// dialog stays open when that is cancelled) and answers the path with the
// data to write.
struct ExportData {
    QString path;
    ImportExportData data;
};
using PathPicker = std::function<QCoro::Task<std::optional<QString>>()>;
QCoro::Task<std::optional<ExportData>> showExportConfigDialog(std::shared_ptr<ExportConfigDialogModel> model,
                                                             PathPicker pickPath,
                                                             std::function<std::optional<QString>()> hostName,
                                                             std::function<QDateTime()> now);
// Stays open until one of its buttons is pressed.
QCoro::Task<std::optional<std::vector<SyncConfig>>> showImportConfigDialog(
    std::shared_ptr<ImportConfigDialogModel> model);

}  // namespace veltra_edit::sync
