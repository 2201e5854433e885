/*
 * Keeps the program and component lists in step with a folder that holds one JSON file per
 * template. Saving, importing and deleting change the disk first and then reload the folder, so
 * the lists are not patched separately. A bad file met during a reload is recorded and skipped,
 * whereas a failure in a direct operation is thrown to its caller. Listeners are told after each
 * completed reload.
 */
#include "templating/template_manager.h"
#include "json_readers/bounded_json.h"


#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

#include <spdlog/spdlog.h>

namespace templating {

namespace {

QByteArray readWholeFile(const QString &path) {
    QFile f(path);
    // Tested before opening, so that a folder gets its own message instead of a general read
    // error.
    if (QFileInfo(path).isDir()) throw TemplateFileError("is a folder: " + path.toStdString());
    if (!f.open(QIODevice::ReadOnly)) throw TemplateFileError("cannot read " + path.toStdString() + ": " + f.errorString().toStdString());
    return f.readAll();
}

Json parseObject(const QByteArray &bytes) {
    Json j;
    try {
        j = json_readers::parseBoundedJson(bytes);
    } catch (const Json::parse_error &e) {
        throw TemplateFileError(std::string("not valid JSON: ") + e.what());
    }
    // Valid JSON such as a list or a number is refused too, because the template reader looks up
    // keys.
    if (!j.is_object()) throw TemplateFileError("not a JSON object");
    return j;
}

}  // namespace

TemplateManager::TemplateManager(QString templateDir)
    : _templateDir(std::move(templateDir)) {}

// A random UUID gives the name, so it does not depend on the template's title or on what the
// folder holds.
QString TemplateManager::newFileName() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".veltratl");
}

Template TemplateManager::_readTemplate(const QString &fileName) const {
    const Json j = parseObject(readWholeFile(_templateDir + QLatin1Char('/') + fileName));
    // Errors of the field readers are turned into the same type as read and parse errors, so
    // callers have one type to catch.
    try {
        return Template::fromJson(fileName, j);
    } catch (const std::exception &e) {
        throw TemplateFileError(e.what());
    }
}

// File operations are small whole-file reads and writes done in the
// coroutine itself; they keep the Task interface so that callers never
// depend on them finishing synchronously.
QCoro::Task<void> TemplateManager::load() {
    QDir dir(_templateDir);
    if (!dir.exists() && !QDir().mkpath(_templateDir))
        throw TemplateFileError("cannot create the templates folder " + _templateDir.toStdString());
    // Cleared only once the folder is known to exist; if it cannot be created, the old lists stay.
    _programs.clear();
    _components.clear();
    _loadErrors.clear();
    // Takes everything in the folder, whatever its extension. A subfolder is therefore listed too
    // and ends up among the load errors. The order of the lists is the one the file system gives.
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &entry : entries) {
        try {
            Template t = _readTemplate(entry);
            (t.type() == TemplateType::component ? _components : _programs).push_back(std::move(t));
        } catch (const std::exception &e) {
            // One bad file must not hide the others: report it and go on.
            spdlog::warn("template file {} skipped: {}", entry.toStdString(), e.what());
            _loadErrors.push_back({entry, QString::fromUtf8(e.what())});
        }
    }
    _notify();
    co_return;
}

QCoro::Task<Template> TemplateManager::loadTemplate(QString fileName) { co_return _readTemplate(fileName); }

// A template with a file name overwrites that file; one without gets a new name. QSaveFile
// replaces the target only on commit, so a failed write leaves the earlier content intact.
QCoro::Task<Template> TemplateManager::saveTemplate(Template t) {
    const QString fileName = t.file().value_or(newFileName());
    if (!QDir().mkpath(_templateDir)) throw TemplateFileError("cannot create the templates folder " + _templateDir.toStdString());
    QSaveFile f(_templateDir + QLatin1Char('/') + fileName);
    if (!f.open(QIODevice::WriteOnly)) throw TemplateFileError("cannot write " + fileName.toStdString() + ": " + f.errorString().toStdString());
    const QByteArray bytes = templateFileText(t);
    if (f.write(bytes) != bytes.size() || !f.commit())
        throw TemplateFileError("cannot write " + fileName.toStdString() + ": " + f.errorString().toStdString());
    co_await load();
    // The copy carries the file name, so saving it again reaches the same file.
    co_return t.copyWith({.file = std::optional<QString>(fileName)});
}

// The source is read and parsed before anything is written, so a bad file leaves the folder
// unchanged. The name is new each time: importing one file twice gives two files with the same id.
QCoro::Task<void> TemplateManager::importTemplate(QString path) {
    const QByteArray bytes = readWholeFile(path);
    const QString fileName = newFileName();
    Template t = [&] {
        const Json j = parseObject(bytes);
        try {
            return Template::fromJson(fileName, j);
        } catch (const std::exception &e) {
            throw TemplateFileError(e.what());
        }
    }();
    co_await saveTemplate(std::move(t));
}

QCoro::Task<void> TemplateManager::deleteTemplate(Template t) {
    // A template without a file was not stored, so there is nothing to remove and no reload.
    if (!t.file()) co_return;
    const QString path = _templateDir + QLatin1Char('/') + *t.file();
    QFile f(path);
    if (!f.remove()) throw TemplateFileError("cannot delete " + t.file()->toStdString() + ": " + f.errorString().toStdString());
    co_await load();
}

// The returned number is the handle for removeListener; numbers count up and are not reused.
int TemplateManager::addListener(Listener l) {
    const int id = _nextListenerId++;
    _listeners.emplace_back(id, std::move(l));
    return id;
}

void TemplateManager::removeListener(int id) {
    std::erase_if(_listeners, [id](const auto &p) { return p.first == id; });
}

void TemplateManager::_notify() {
    // A copy, so that listeners may add or remove listeners while notified.
    const auto listeners = _listeners;
    // Because of the copy, a listener removed during this round is still called in it, and one
    // added waits for the next.
    for (const auto &[id, l] : listeners) l();
}

}  // namespace templating
