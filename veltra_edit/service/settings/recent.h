#pragma once

// Recent files: the last ten files opened or saved, newest opening first,
// as values. The list itself lives in SettingsService (which writes
// recent.json after each change); the rules here are pure so that they can
// be tested without a file.

#include "veltra_edit/service/settings/preferences.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace veltra_edit::settings {

struct RecentFile {
    QString path;  // as first recorded: case and separators are kept
    QDateTime openTime;
    std::optional<QDateTime> saveTime;

    bool operator==(const RecentFile &) const = default;
};

class Recent {
public:
    static constexpr int maxEntries = 10;

    std::vector<RecentFile> recentFiles;

    // `now` is the local time of the action.
    void open(const QString &path, const QDateTime &now);
    void save(const QString &path, const QDateTime &now);
    void remove(const QString &path);  // "delete" of the recent list

    // Throws SettingsFormatError for a file that must count as unreadable.
    static Recent fromJson(const Json &object);
    Json toJson() const;

private:
    void _sortAndCut();
};

// Path equality after normalisation, both separators taken as one; letter
// case is ignored only on Windows, whose file systems ignore it (on Linux
// "a.nc" and "A.nc" are two files).
QString normalizePath(const QString &path);
bool samePath(const QString &a, const QString &b);

// "2024-12-13T09:05:07.250", plus three digits of microseconds when they are
// not zero (Qt keeps milliseconds, so those never appear when written here).
QString isoLocalText(const QDateTime &localTime);
// Accepts that form with 0 to 6 fraction digits, a space instead of "T",
// and an optional zone ("Z" or ±hh:mm, converted to local time). Invalid
// QDateTime for anything else.
QDateTime parseIsoDateTime(const QString &text);

}  // namespace veltra_edit::settings
