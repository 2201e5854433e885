/*
 * Keeps the recent list in order and converts it to and from JSON. Opening or saving a file looks
 * its path up by normalised comparison, stamps the entry found or appends a new one, then sorts by
 * opening time and cuts the list to its limit. Reading takes the entries as they stand in the
 * file, without sorting or cutting. Times go out as local text without a zone, and the parser
 * reads text without a zone as local time again.
 */
#include "veltra_edit/service/settings/recent.h"

#include <QDir>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace veltra_edit::settings {

// The backslashes are replaced by hand because QDir takes them as separators only on Windows.
// cleanPath then resolves ".", ".." and doubled slashes on the text alone, without asking the
// disk: "/nc/old/../a.nc" becomes "/nc/a.nc".
QString normalizePath(const QString &path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(p);
}

namespace {

Qt::CaseSensitivity pathCaseSensitivity() {
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

}  // namespace

bool samePath(const QString &a, const QString &b) {
    return normalizePath(a).compare(normalizePath(b), pathCaseSensitivity()) == 0;
}

QString isoLocalText(const QDateTime &t) {
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QDateTime parseIsoDateTime(const QString &text) {
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,6}))?)?(Z|[+-]\\d{2}:?\\d{2})?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QString fraction = m.captured(7);
    // Padding and cutting to three digits gives milliseconds: "25" becomes "25000", then 250;
    // "123456" is cut to 123, not rounded.
    const int ms = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("000")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    // The pattern checks only the number of digits, so 30 February or hour 25 is refused here.
    // Seconds left out were captured as empty text and count as 0.
    if (!date.isValid() || !time.isValid()) return {};
    const QString zone = m.captured(8);
    if (zone.isEmpty()) return QDateTime(date, time);
    int offset = 0;
    if (zone != QLatin1String("Z")) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        // "+05:30" has become "0530", which gives (5 * 60 + 30) * 60 = 19800 seconds; the sign is
        // applied afterwards.
        offset = (digits.left(2).toInt() * 60 + digits.mid(2).toInt()) * 60;
        if (zone.startsWith(QLatin1Char('-'))) offset = -offset;
    }
    return QDateTime(date, time, QTimeZone(offset)).toLocalTime();
}

// A file already listed keeps its first spelling of the path and its save time; only the opening
// time changes, which is what the sort goes by.
void Recent::open(const QString &path, const QDateTime &now) {
    const auto it = std::find_if(recentFiles.begin(), recentFiles.end(),
                                 [&](const RecentFile &f) { return samePath(f.path, path); });
    if (it == recentFiles.end()) recentFiles.push_back({path, now, std::nullopt});
    else it->openTime = now;
    _sortAndCut();
}

// Saving a listed file leaves its opening time alone, so it keeps its place; a file not yet listed
// counts as opened at the moment of saving.
void Recent::save(const QString &path, const QDateTime &now) {
    const auto it = std::find_if(recentFiles.begin(), recentFiles.end(),
                                 [&](const RecentFile &f) { return samePath(f.path, path); });
    if (it == recentFiles.end()) recentFiles.push_back({path, now, now});
    else it->saveTime = now;
    _sortAndCut();
}

void Recent::remove(const QString &path) {
    std::erase_if(recentFiles, [&](const RecentFile &f) { return samePath(f.path, path); });
}

void Recent::_sortAndCut() {
    std::stable_sort(recentFiles.begin(), recentFiles.end(),
                     [](const RecentFile &a, const RecentFile &b) { return a.openTime > b.openTime; });
    // The newest openings come first, so the cut drops the oldest; an eleventh entry pushes out
    // the last one.
    if (recentFiles.size() > std::size_t(maxEntries)) recentFiles.resize(maxEntries);
}

namespace {

QDateTime _requiredTime(const Json &entry, const char *key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) throw SettingsFormatError(std::string("recent entry without ") + key);
    const QDateTime t = parseIsoDateTime(QString::fromStdString(it->get<std::string>()));
    if (!t.isValid()) throw SettingsFormatError(std::string("recent entry with a bad ") + key);
    return t;
}

}  // namespace

Recent Recent::fromJson(const Json &object) {
    if (!object.is_object()) throw SettingsFormatError("recent files are not a JSON object");
    const auto list = object.find("recentFiles");
    if (list == object.end() || !list->is_array()) throw SettingsFormatError("recentFiles is not an array");
    Recent r;
    for (const auto &entry : *list) {
        // One bad entry refuses the whole list, since the exception leaves before r is returned.
        if (!entry.is_object()) throw SettingsFormatError("a recent entry is not an object");
        const auto path = entry.find("path");
        if (path == entry.end() || !path->is_string()) throw SettingsFormatError("recent entry without path");
        RecentFile f;
        f.path = QString::fromStdString(path->get<std::string>());
        f.openTime = _requiredTime(entry, "openTime");
        const auto save = entry.find("saveTime");
        if (save != entry.end() && !save->is_null()) f.saveTime = _requiredTime(entry, "saveTime");
        r.recentFiles.push_back(std::move(f));
    }
    return r;
}

Json Recent::toJson() const {
    Json list = Json::array();
    for (const RecentFile &f : recentFiles) {
        Json e = Json::object();
        e["path"] = f.path.toStdString();
        e["openTime"] = isoLocalText(f.openTime).toStdString();
        // A file without a save time gets an explicit null, which fromJson takes the same way as a
        // missing key.
        e["saveTime"] = f.saveTime ? Json(isoLocalText(*f.saveTime).toStdString()) : Json();
        list.push_back(std::move(e));
    }
    Json j = Json::object();
    j["recentFiles"] = std::move(list);
    return j;
}

}  // namespace veltra_edit::settings
