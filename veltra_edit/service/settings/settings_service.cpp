/*
 * Loads the preferences and the recent list, holds them in memory and writes them back as compact
 * JSON. Loading treats the two files one after the other in the same way: a readable file is taken
 * over, a missing one is created from the data in hand, and an unreadable one is copied aside and
 * replaced by defaults, which sets a flag for the shell to collect. A save turns the data into
 * bytes, passes them to the write queue through _write and notifies the listeners only on success.
 * The same listeners serve both files and are not told which one was written.
 */
#include "veltra_edit/service/settings/settings_service.h"

#include "veltra_edit/service/settings/app_paths.h"
#include "veltra_edit/service/settings/write_queue.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/core/services/service_locator.h"
#include "json_readers/bounded_json.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>

#include <spdlog/spdlog.h>

namespace veltra_edit::settings {

namespace {

// The top level is not checked here; Recent::fromJson does that for its own file. A file that
// cannot be opened throws as well, so load treats it like a malformed one.
Json _parseObjectFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(f.errorString().toStdString());
    const QByteArray bytes = f.readAll();
    // nlohmann checks UTF-8 while parsing; invalid bytes fail the read.
    return json_readers::parseBoundedJson(bytes);
}

// Invalid UTF-8 in a string is replaced instead of making dump throw. The save methods call this
// outside their try blocks, so an exception here would reach their callers.
QByteArray _compact(const Json &j) {
    return QByteArray::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

SettingsService::SettingsService(QString folder) : _folder(std::move(folder)) {}

SettingsService &SettingsService::instance() { return locator().get<SettingsService>(); }

QString SettingsService::_folderPath() const {
    return _folder.isEmpty() ? veltra_edit::settings::AppPaths::appFolder(false) : _folder;
}

QString SettingsService::settingsPath() const { return _folderPath() + QStringLiteral("/settings.json"); }
QString SettingsService::recentPath() const { return _folderPath() + QStringLiteral("/recent.json"); }

QString SettingsService::_backup(const QString &path, const QString &stem) {
    qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // If settings_1000.json exists, the loop below tries settings_1001.json and so on until a name
    // is free.
    QString target = _folderPath() + QStringLiteral("/%1_%2.json").arg(stem).arg(ms);
    // Never overwrite an earlier backup.
    while (QFileInfo::exists(target)) target = _folderPath() + QStringLiteral("/%1_%2.json").arg(stem).arg(++ms);
    if (!QFile::copy(path, target)) spdlog::error("Cannot keep a copy of {} as {}", path.toStdString(), target.toStdString());
    return target;
}

QCoro::Task<void> SettingsService::load() {
    // Without a folder (LOCALAPPDATA unknown) nothing can be read or kept;
    // the error reaches the caller, which is the start-up.
    const QString settings = settingsPath();
    const QString recent = recentPath();

    // Stays true for a missing file too, so a first start creates the file, but without setting
    // the notice.
    bool writeSettings = true;
    if (QFileInfo::exists(settings)) {
        try {
            _preferences = Preferences::fromJson(_parseObjectFile(settings));
            writeSettings = false;
        } catch (const std::exception &e) {
            spdlog::error("Unreadable settings file {}: {}", settings.toStdString(), e.what());
            _backup(settings, QStringLiteral("settings"));
            _preferences = Preferences::empty();
            _defaultsNotice = true;
        }
    }
    // The save is awaited here and not in the handler above, because C++ allows no co_await inside
    // a catch block.
    if (writeSettings) {
        auto saved = savePreferences();
        co_await std::move(saved);
    }

    // The recent files are judged on their own, so unreadable settings do not discard them. Both
    // files set the same flag: two unreadable files still give one notice.
    bool writeRecent = true;
    if (QFileInfo::exists(recent)) {
        try {
            _recent = Recent::fromJson(_parseObjectFile(recent));
            writeRecent = false;
        } catch (const std::exception &e) {
            spdlog::error("Unreadable recent files {}: {}", recent.toStdString(), e.what());
            _backup(recent, QStringLiteral("recent"));
            _recent = Recent{};
            _defaultsNotice = true;
        }
    }
    if (writeRecent) {
        auto saved = saveRecent();
        co_await std::move(saved);
    }
}

// Path and bytes are taken by value, so the coroutine owns them for as long as the write is
// pending.
QCoro::Task<bool> SettingsService::_write(QString path, QByteArray bytes) {
    // The write's failure is taken as a value: no await inside a handler.
    std::optional<QCoro::Task<void>> job;
    // Catches only what the call throws before it hands back a task; a failure during the write
    // itself comes out in guarded.
    try {
        job.emplace(WriteQueue::instance().write(path, bytes));
    } catch (const std::exception &e) {
        spdlog::error("{}", e.what());
        co_return false;
    }
    bool ok = true;
    std::string error;
    // Takes pointers and captures nothing, because the captures of a coroutine lambda live in the
    // lambda object and not in the coroutine's frame. The pointers stay valid since ok and error
    // belong to this coroutine, which awaits the task before it goes on.
    auto guarded = [](QCoro::Task<void> t, bool *ok, std::string *error) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            *ok = false;
            *error = e.what();
        }
    };
    auto run = guarded(std::move(*job), &ok, &error);
    co_await std::move(run);
    if (!ok) spdlog::error("{}", error);
    co_return ok;
}

QCoro::Task<void> SettingsService::savePreferences() {
    QString path;
    try {
        path = settingsPath();
    } catch (const std::exception &e) {
        spdlog::error("Cannot save the settings: {}", e.what());
        co_return;
    }
    // The bytes are fixed before the await, so a preference changed while the write is pending is
    // not in them and needs a save of its own.
    auto write = _write(path, _compact(_preferences.toJson()));
    const bool ok = co_await std::move(write);
    if (ok) _listeners.notify();
}

QCoro::Task<void> SettingsService::saveRecent() {
    QString path;
    try {
        path = recentPath();
    } catch (const std::exception &e) {
        spdlog::error("Cannot save the recent files: {}", e.what());
        co_return;
    }
    auto write = _write(path, _compact(_recent.toJson()));
    const bool ok = co_await std::move(write);
    if (ok) _listeners.notify();
}

// path is a reference, so it must not be used after the co_await, when the caller's string may be
// gone. A failed write does not undo the change to the list in memory.
QCoro::Task<void> SettingsService::recentOpen(const QString &path) {
    _recent.open(path, _now());
    co_await saveRecent();
}

QCoro::Task<void> SettingsService::recentSave(const QString &path) {
    _recent.save(path, _now());
    co_await saveRecent();
}

// A path that is not listed still leads to a write and, when that succeeds, to a notification.
QCoro::Task<void> SettingsService::recentDelete(const QString &path) {
    _recent.remove(path);
    co_await saveRecent();
}

code_editor::FileIO SettingsService::defaultFileIO() const {
    code_editor::FileIO io;
    io.encoding = code_editor::FileEncoding::system;
    io.favUtf8 = _preferences.editor.favUtf8;
    // "Unknown" is no line end to write with (it joins the lines).
    io.eol = _preferences.editor.eol == code_editor::EOL::none ? code_editor::EOL::crlf : _preferences.editor.eol;
    io.state = code_editor::FileIOState::writable;
    return io;
}

veltraui::ThemeMode SettingsService::themeMode() const {
    switch (_preferences.theme.brightness) {
    case ThemeBrightness::dark: return veltraui::ThemeMode::dark;
    case ThemeBrightness::system: return veltraui::ThemeMode::system;
    case ThemeBrightness::light: return veltraui::ThemeMode::light;
    }
    return veltraui::ThemeMode::light;
}

bool SettingsService::isLight() const {
    switch (_preferences.theme.brightness) {
    case ThemeBrightness::light: return true;
    case ThemeBrightness::dark: return false;
    // The palette is read only when a QGuiApplication exists. Lightness runs from 0 to 255, so a
    // window colour of 128 or more counts as light.
    case ThemeBrightness::system: break;
    }
    // Qt 6.4 has no colour-scheme query; the system palette tells.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(QPalette::Window).lightness() >= 128;
    // Reached when there is no GUI application to ask, for example under a plain QCoreApplication.
    return true;
}

code_editor::ListenerHandle SettingsService::addListener(std::function<void()> listener) {
    return _listeners.add(std::move(listener));
}

void SettingsService::removeListener(code_editor::ListenerHandle handle) { _listeners.remove(handle); }

bool SettingsService::takeDefaultsNotice() { return std::exchange(_defaultsNotice, false); }

QString defaultsInUseText() { return i18n::t().settings.defaultsInUse; }

}  // namespace veltra_edit::settings
