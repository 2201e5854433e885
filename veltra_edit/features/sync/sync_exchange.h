#pragma once

// Exchange files of synchronisation configurations (".veltraes"): the
// settings export envelope {"key": "settings:sync", "version": 1, "data"}
// around `ImportExportData`, the models of the export and import dialogs,
// and the merge of imported configurations into the stored list.
//
// Reading is all or nothing: any failure throws `ExchangeError` (with the
// user-facing message where one is defined) before anything is merged, so a
// bad file never changes the stored configurations. UI thread only; no I/O
// here (the feature reads and writes the files).

#include "gtools/sync_config.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace veltra_edit::sync {

// The feature is built on the G-code tools; their names read unqualified here.
using namespace gtools;

using json_readers::Json;
using gtools::Sync;
using gtools::SyncConfig;

class ExchangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char *kSyncExchangeKey = "settings:sync";
inline constexpr int kSyncExchangeVersion = 1;
inline const QString kSyncExchangeExtension = QStringLiteral("veltraes");
inline const QString kSyncExchangeFileName = QStringLiteral("synchronisations_veltraedit.veltraes");

struct ImportExportData {
    std::optional<QString> exportSource;  // host name, none when not identified
    QDateTime exportDate;                 // local time
    std::vector<SyncConfig> syncConfigs;

    // Throws ExchangeError (or SettingsTypeError from a configuration).
    static ImportExportData fromJson(const Json &object);
    Json toJson() const;
};

// ISO 8601 local date-time with milliseconds ("2026-12-16T00:25:00.123"),
// microseconds added only when not zero (this clock has none).
QString exportDateText(const QDateTime &date);

// The whole envelope, checked: not JSON, not an object, a missing or
// mistyped key/version/data, another key ("This config file is not a
// synchronization configuration"), another version ("This config file
// version is not supported"), bad data. `bytes` must be UTF-8.
ImportExportData readExchangeFile(const QByteArray &bytes);
// Compact JSON in UTF-8.
QByteArray exchangeFileBytes(const ImportExportData &data);

// Puts each imported configuration in the place (and under the id) of the
// first stored one whose name matches case-insensitively, as the list stood
// before the import; others get a new id and are appended. The stored list
// object is kept.
void mergeImported(Sync &sync, std::vector<SyncConfig> imported);

enum class NameAction { rename, replace };

struct SyncConfigData {
    SyncConfig config;
    bool exists = false;
    bool selected = true;
    std::optional<NameAction> action;
};

// The import dialog's model over the file's configurations and the stored
// list (read, not changed).
class ImportConfigDialogModel {
public:
    ImportConfigDialogModel(ImportExportData data, const std::vector<SyncConfig> &stored);

    const ImportExportData &data() const { return _data; }
    const std::vector<SyncConfigData> &rows() const { return _rows; }
    bool canImport() const;
    int replaceCount() const;
    // The export date as the language writes a long date and a time.
    QString date(const QLocale &locale = QLocale()) const;
    void updateSelection(int row, bool selected);
    void updateAction(int row, std::optional<NameAction> action);
    // Copies of the selected rows' configurations; conflicting rows that
    // rename take "name (n)" with the smallest n free among the stored names
    // and the names of the other rows of the import.
    std::vector<SyncConfig> import() const;

private:
    bool _nameAvailable(const QString &name) const;

    ImportExportData _data;
    std::vector<QString> _storedNames;  // lower case
    std::vector<SyncConfigData> _rows;
};

// The export dialog's model: every stored configuration with a selected
// flag (all clear at start) and whether to write the host name.
class ExportConfigDialogModel {
public:
    explicit ExportConfigDialogModel(const std::vector<SyncConfig> &stored);

    const std::vector<std::pair<SyncConfig, bool>> &selection() const { return _selection; }
    bool identifyHost() const { return _identifyHost; }
    void setIdentifyHost(bool on) { _identifyHost = on; }
    bool canExport() const;
    // True when all are selected (also with none), false when none is,
    // none (indeterminate) otherwise.
    std::optional<bool> allSelectedStatus() const;
    void updateSelection(int index, bool selected);
    // None counts as selecting all.
    void updateAllSelection(std::optional<bool> selected);
    // What the file will hold, given the host name (used only when
    // identifyHost) and the export time.
    ImportExportData exportData(std::optional<QString> hostName, QDateTime now) const;

private:
    std::vector<std::pair<SyncConfig, bool>> _selection;
    bool _identifyHost = true;
};

}  // namespace veltra_edit::sync
