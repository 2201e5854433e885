#pragma once

// SettingsService: the user's preferences and recent files for the whole
// run. It reads settings.json and recent.json once at start-up, hands out the
// one Preferences object that everybody changes in place, and writes the
// files again through the WriteQueue when asked; listeners run after every
// successful write.
//
// An unreadable file is copied aside (settings_<ms>.json, recent_<ms>.json)
// and replaced by defaults, so the program always starts; the user is told
// once, by a warning toast that the shell shows after the window is up
// (`takeDefaultsNotice`).
//
// Threading: UI thread only. Saves are serialised by the queue, and each one
// writes the state as it was when the save was called, so the file always
// ends with the latest values.

#include "code_editor/file/file_io.h"
#include "code_editor/notifier/listener_list.h"
#include "veltra_edit/service/settings/preferences.h"
#include "veltra_edit/service/settings/recent.h"
#include "veltraui/theme/theme.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>

namespace veltra_edit::settings {

class SettingsService {
public:
    // `folder` replaces the application folder (tests); empty: AppPaths.
    explicit SettingsService(QString folder = {});

    // The instance registered in the service locator.
    static SettingsService &instance();

    Preferences &preferences() { return _preferences; }
    const Preferences &preferences() const { return _preferences; }
    Recent &recent() { return _recent; }
    const Recent &recent() const { return _recent; }

    QString settingsPath() const;
    QString recentPath() const;

    QCoro::Task<void> load();
    // Never fail to the caller: a failed write is logged, listeners don't run.
    QCoro::Task<void> savePreferences();
    QCoro::Task<void> saveRecent();

    // The recent-file rules followed by a write of recent.json.
    QCoro::Task<void> recentOpen(const QString &path);
    QCoro::Task<void> recentSave(const QString &path);
    QCoro::Task<void> recentDelete(const QString &path);

    code_editor::FileIO defaultFileIO() const;
    veltraui::ThemeMode themeMode() const;
    bool isLight() const;

    code_editor::ListenerHandle addListener(std::function<void()> listener);
    void removeListener(code_editor::ListenerHandle handle);

    // True once after a load that fell back to defaults for an unreadable
    // file; the next call answers false.
    bool takeDefaultsNotice();

    // The clock of the recent files (tests fix it).
    void setClock(std::function<QDateTime()> now) { _now = std::move(now); }

private:
    QString _folderPath() const;
    QString _backup(const QString &path, const QString &stem);
    QCoro::Task<bool> _write(QString path, QByteArray bytes);

    QString _folder;
    Preferences _preferences;
    Recent _recent;
    code_editor::ListenerList<> _listeners;
    bool _defaultsNotice = false;
    std::function<QDateTime()> _now = [] { return QDateTime::currentDateTime(); };
};

// The text of the warning toast shown after defaults replaced an unreadable
// file, in the current language.
QString defaultsInUseText();

}  // namespace veltra_edit::settings
