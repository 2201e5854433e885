/*
 * Turns sync configurations into the bytes of an exchange file and back, and holds the state
 * behind the export and import dialogs. On export, the rows ticked in the model become an
 * ImportExportData, which is wrapped in a settings envelope carrying a key and a version. On
 * import, the envelope is checked before its payload is read, the import model settles name
 * clashes row by row, and mergeImported puts the result into the stored section. Import and merge
 * are tied by name: both compare lower-cased names, so a row left under a stored name overwrites
 * and a renamed one is added.
 */
#include "veltra_edit/features/sync/sync_exchange.h"

#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_export.h"
#include "json_readers/bounded_json.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace veltra_edit::sync {

using namespace gtools;

namespace {

std::string _utf8(const QString &text) { return text.toStdString(); }

// Tries the forms in turn and takes the first valid one: six fraction digits, ISO with
// milliseconds, plain ISO, then a bare date, which becomes the start of that day. For example,
// 2024-05-01T10:20:30.123456 is read as 10:20:30.123.
QDateTime _readDate(const QString &text) {
    // Microseconds (six fraction digits) are more than this clock keeps:
    // they are dropped, not rounded.
    static const QRegularExpression micro(QStringLiteral("^(.*\\.\\d{3})\\d{3}$"));
    if (const auto m = micro.match(text); m.hasMatch()) {
        QDateTime d = QDateTime::fromString(m.captured(1), Qt::ISODateWithMs);
        if (d.isValid()) return d;
    }
    for (Qt::DateFormat format : {Qt::ISODateWithMs, Qt::ISODate}) {
        QDateTime d = QDateTime::fromString(text, format);
        if (d.isValid()) return d;
    }
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid()) return day.startOfDay();
    throw ExchangeError("exportDate is not a date: " + _utf8(text));
}

}  // namespace

ImportExportData ImportExportData::fromJson(const Json &o) {
    if (!o.is_object()) throw ExchangeError("the data is not an object");
    ImportExportData d;
    // The source is optional: an absent key and an explicit null both leave it unset, while
    // another type is refused. The date and the list below are required.
    if (const auto source = o.find("exportSource"); source != o.end() && !source->is_null()) {
        if (!source->is_string()) throw ExchangeError("exportSource is not a text");
        d.exportSource = QString::fromStdString(source->get<std::string>());
    }
    const auto date = o.find("exportDate");
    if (date == o.end() || !date->is_string()) throw ExchangeError("exportDate is missing");
    d.exportDate = _readDate(QString::fromStdString(date->get<std::string>()));
    const auto configs = o.find("syncConfigs");
    if (configs == o.end() || !configs->is_array()) throw ExchangeError("syncConfigs is not a list");
    for (const Json &c : *configs) {
        if (!c.is_object()) throw ExchangeError("a configuration is not an object");
        d.syncConfigs.push_back(SyncConfig::fromJson(c));
    }
    return d;
}

Json ImportExportData::toJson() const {
    Json j = Json::object();
    // An unset source is written as null, which fromJson reads back as unset.
    j["exportSource"] = exportSource ? Json(_utf8(*exportSource)) : Json();
    j["exportDate"] = _utf8(exportDateText(exportDate));
    Json list = Json::array();
    for (const SyncConfig &c : syncConfigs) list.push_back(c.toJson());
    j["syncConfigs"] = std::move(list);
    return j;
}

// The text carries no zone or offset, so only the wall-clock time of the given date survives in
// the file.
QString exportDateText(const QDateTime &date) {
    return date.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

ImportExportData readExchangeFile(const QByteArray &bytes) {
    // Stateless makes a multi-byte sequence cut off at the end of the bytes an error instead of a
    // state kept for a next call. The decoding runs on conversion to QString, so hasError means
    // something only after the next line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) throw ExchangeError("the file is not UTF-8 text");
    Json json;
    try {
        json = json_readers::parseBoundedJson(text.toStdString());
    } catch (const std::exception &e) {
        throw ExchangeError(std::string("the file is not JSON: ") + e.what());
    }
    if (!json.is_object()) throw ExchangeError("the file is not a JSON object");
    veltra_edit::settings::SettingsExport envelope;
    try {
        envelope = veltra_edit::settings::SettingsExport::fromJson(json);
    } catch (const std::exception &e) {
        throw ExchangeError(e.what());
    }
    const auto &t = veltra_edit::i18n::t().features.sync;
    // The key is tested before the version, so a file of another kind is reported as such and not
    // as a wrong version.
    if (envelope.key != QLatin1String(kSyncExchangeKey)) throw ExchangeError(_utf8(t.importInvalidKey));
    if (envelope.version != kSyncExchangeVersion) throw ExchangeError(_utf8(t.importInvalidVersion));
    try {
        return ImportExportData::fromJson(envelope.data);
    } catch (const ExchangeError &) {
        // Passed on unchanged; the handler below converts other exceptions, such as those from
        // reading a single configuration, so that callers have one type to catch.
        throw;
    } catch (const std::exception &e) {
        throw ExchangeError(e.what());
    }
}

QByteArray exchangeFileBytes(const ImportExportData &data) {
    veltra_edit::settings::SettingsExport envelope;
    envelope.key = QLatin1String(kSyncExchangeKey);
    envelope.version = kSyncExchangeVersion;
    envelope.data = data.toJson();
    return QByteArray::fromStdString(envelope.toJson().dump());
}

void mergeImported(Sync &sync, std::vector<SyncConfig> imported) {
    // Names as they stood before the merge, at the same indices as the stored configurations.
    // Additions go to the end of the working copy and are not entered here, so the indices stay
    // valid and an imported row is matched against stored configurations only.
    std::vector<QString> before;
    before.reserve(sync.syncConfigs.size());
    for (const SyncConfig &c : sync.syncConfigs) before.push_back(c.name.toLower());
    std::vector<SyncConfig> working = sync.syncConfigs;
    for (SyncConfig &c : imported) {
        const auto found = std::find(before.begin(), before.end(), c.name.toLower());
        if (found != before.end()) {
            const size_t i = size_t(found - before.begin());
            // The replacement takes over the stored id, so whatever refers to the configuration by
            // id, such as the last used one, still finds it.
            c.id = working[i].id;
            working[i] = std::move(c);
        } else {
            c.id = gtools::newSyncConfigId();
            working.push_back(std::move(c));
        }
    }
    // Assigned only at the end, so an exception during the merge leaves the stored section as it
    // was.
    sync.syncConfigs = std::move(working);
}

// ---- import ----------------------------------------------------------------

ImportConfigDialogModel::ImportConfigDialogModel(ImportExportData data, const std::vector<SyncConfig> &stored)
    : _data(std::move(data)) {
    // Must be filled before the rows are built, because _nameAvailable looks names up here.
    for (const SyncConfig &c : stored) _storedNames.push_back(c.name.toLower());
    for (const SyncConfig &c : _data.syncConfigs) {
        SyncConfigData row;
        row.config = c;
        // A clashing row starts unselected with renaming preset, so nothing stored is replaced
        // unless the user asks for it.
        row.exists = !_nameAvailable(c.name);
        row.selected = !row.exists;
        if (row.exists) row.action = NameAction::rename;
        _rows.push_back(std::move(row));
    }
}

bool ImportConfigDialogModel::_nameAvailable(const QString &name) const {
    return std::find(_storedNames.begin(), _storedNames.end(), name.toLower()) == _storedNames.end();
}

bool ImportConfigDialogModel::canImport() const {
    return std::any_of(_rows.begin(), _rows.end(), [](const SyncConfigData &r) { return r.selected; });
}

int ImportConfigDialogModel::replaceCount() const {
    return int(std::count_if(_rows.begin(), _rows.end(), [](const SyncConfigData &r) {
        return r.selected && r.exists && r.action == NameAction::replace;
    }));
}

QString ImportConfigDialogModel::date(const QLocale &locale) const {
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    // The long date without its weekday.
    static const QRegularExpression weekday(QStringLiteral("\\s*dddd[,\\s]*"));
    // Takes the separators along with the weekday: "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy".
    dateFormat.remove(weekday);
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Short time formats usually lack seconds; "HH:mm" becomes "HH:mm:ss".
    if (!timeFormat.contains(u's')) timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return locale.toString(_data.exportDate.date(), dateFormat.trimmed()) + u' ' +
           locale.toString(_data.exportDate.time(), timeFormat);
}

void ImportConfigDialogModel::updateSelection(int row, bool selected) {
    if (row >= 0 && row < int(_rows.size())) _rows[size_t(row)].selected = selected;
}

void ImportConfigDialogModel::updateAction(int row, std::optional<NameAction> action) {
    // No action means renaming, the choice that leaves the stored configuration alone.
    if (row >= 0 && row < int(_rows.size())) _rows[size_t(row)].action = action.value_or(NameAction::rename);
}

// Gives the selected rows in order, ready for mergeImported, which sets their ids.
std::vector<SyncConfig> ImportConfigDialogModel::import() const {
    // A renamed row also stays clear of every other row of this import:
    // of the names kept as they are, and of the names given before it.
    std::vector<QString> taken = _storedNames;
    const auto renamed = [](const SyncConfigData &row) { return row.exists && row.action != NameAction::replace; };
    // The kept names must all be reserved before the first rename. With "Lathe" stored and "Lathe"
    // and "Lathe (1)" imported, the first row becomes "Lathe (2)", because the second keeps its
    // name. Unselected rows reserve nothing.
    for (const SyncConfigData &row : _rows)
        if (row.selected && !renamed(row)) taken.push_back(row.config.name.toLower());
    const auto free = [&taken](const QString &name) {
        return std::find(taken.begin(), taken.end(), name.toLower()) == taken.end();
    };
    std::vector<SyncConfig> out;
    for (const SyncConfigData &row : _rows) {
        if (!row.selected) continue;
        SyncConfig copy = row.config.clone();
        if (renamed(row)) {
            // Ends because the list of taken names is finite. Each name given is added to it, and
            // the lambda sees that since it holds the list by reference.
            for (int n = 1;; ++n) {
                const QString name = row.config.name + QStringLiteral(" (") + QString::number(n) + u')';
                if (free(name)) {
                    copy.name = name;
                    taken.push_back(name.toLower());
                    break;
                }
            }
        }
        out.push_back(std::move(copy));
    }
    return out;
}

// ---- export ----------------------------------------------------------------

ExportConfigDialogModel::ExportConfigDialogModel(const std::vector<SyncConfig> &stored) {
    for (const SyncConfig &c : stored) _selection.emplace_back(c, false);
}

bool ExportConfigDialogModel::canExport() const {
    return std::any_of(_selection.begin(), _selection.end(), [](const auto &s) { return s.second; });
}

std::optional<bool> ExportConfigDialogModel::allSelectedStatus() const {
    const auto selected = std::count_if(_selection.begin(), _selection.end(), [](const auto &s) { return s.second; });
    // Tested before the zero case, so an empty list answers true although canExport is false. None
    // stands for a partial selection.
    if (selected == qsizetype(_selection.size())) return true;
    if (selected == 0) return false;
    return std::nullopt;
}

void ExportConfigDialogModel::updateSelection(int index, bool selected) {
    if (index >= 0 && index < int(_selection.size())) _selection[size_t(index)].second = selected;
}

void ExportConfigDialogModel::updateAllSelection(std::optional<bool> selected) {
    // None, the partial state of a three-state box, selects everything.
    for (auto &s : _selection) s.second = selected.value_or(true);
}

ImportExportData ExportConfigDialogModel::exportData(std::optional<QString> hostName, QDateTime now) const {
    ImportExportData d;
    // The host name passed in is dropped unless the model is set to identify the host.
    if (_identifyHost) d.exportSource = std::move(hostName);
    d.exportDate = std::move(now);
    for (const auto &[config, selected] : _selection)
        if (selected) d.syncConfigs.push_back(config);
    return d;
}

}  // namespace veltra_edit::sync
