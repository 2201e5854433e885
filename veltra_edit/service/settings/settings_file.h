#pragma once

// A feature's own JSON settings file (macros.json and the like) under the
// per-user or the shared application folder. Generic over its data type T,
// which provides `static T fromJson(const Json &object)` (throwing on a
// malformed entry) and `Json toJson() const`. Lives on the UI thread;
// listeners hear of every successful load and save.
//
// An unreadable file is logged and replaced by the data in hand (the
// defaults when nothing was loaded before), so that the program and the
// file agree again; a feature whose file holds the user's own work keeps a
// copy aside before it loads (the macros do).

#include "veltra_edit/service/settings/app_paths.h"
#include "json_readers/bounded_json.h"
#include "json_readers/settings_readers.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <spdlog/spdlog.h>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace veltra_edit::settings {

template <typename T>
class SettingsFile {
public:
    SettingsFile(QString name, T defaultData, bool sharedUser = false, QString folder = {})
        : _name(std::move(name)), _data(std::move(defaultData)), _sharedUser(sharedUser), _folder(std::move(folder)) {}

    const QString &name() const { return _name; }
    bool sharedUser() const { return _sharedUser; }
    const T &data() const { return _data; }
    T &data() { return _data; }

    // The file's path; throws when the environment variable of its root is
    // missing. `folder` given to the constructor replaces the root (tests).
    QString file() const {
        if (!_folder.isEmpty()) return _folder + QLatin1Char('/') + _name;
        return AppPaths::settingsFile(_name, _sharedUser);
    }

    // Missing file: writes the current data. Otherwise reads it all or
    // nothing; a file that does not read is written anew from the current
    // data. Never fails to its caller.
    QCoro::Task<void> load() {
        bool replace = false;
        try {
            const QString path = file();
            if (!QFileInfo::exists(path)) {
                auto saving = save();
                co_await std::move(saving);
                co_return;
            }
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(f.errorString().toStdString());
            const QByteArray bytes = f.readAll();
            const json_readers::Json j = json_readers::parseBoundedJson(bytes);
            if (!j.is_object()) throw json_readers::SettingsTypeError("the top level is not a JSON object");
            _data = T::fromJson(j);
            _notify();
        } catch (const std::exception &e) {
            spdlog::error("Error for loading settings file {}: {}", _name.toStdString(), e.what());
            spdlog::info("create new empty version of {} (override)", _name.toStdString());
            replace = true;
        }
        // Outside the handler: no co_await inside a catch block.
        if (replace) {
            auto saving = save();
            co_await std::move(saving);
        }
    }

    // Creates the folder, writes compact UTF-8 JSON in place of the file.
    // Never fails to its caller.
    QCoro::Task<void> save() {
        try {
            const QString path = file();
            if (!QDir().mkpath(QFileInfo(path).absolutePath())) throw std::runtime_error("cannot create the folder");
            const std::string text = _data.toJson().dump(-1, ' ', false, json_readers::Json::error_handler_t::replace);
            QSaveFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size()) || !f.commit())
                throw std::runtime_error(f.errorString().toStdString());
            _notify();
        } catch (const std::exception &e) {
            spdlog::error("Error for saving settings file {}: {}", _name.toStdString(), e.what());
        }
        co_return;
    }

    using Listener = std::function<void()>;
    int addListener(Listener l) {
        _listeners.emplace_back(_nextId, std::move(l));
        return _nextId++;
    }
    void removeListener(int id) {
        std::erase_if(_listeners, [id](const auto &p) { return p.first == id; });
    }

private:
    QString _name;
    T _data;
    bool _sharedUser;
    QString _folder;
    std::vector<std::pair<int, Listener>> _listeners;
    int _nextId = 1;

    void _notify() {
        const auto listeners = _listeners;  // listeners may change the list
        for (const auto &[id, l] : listeners) l();
    }
};

}  // namespace veltra_edit::settings
