#pragma once

// The templates folder and the templates in it. One instance per run, owned
// by the template feature; lives on the UI thread. Listeners hear of every
// completed `load`.

#include "templating/template.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <stdexcept>
#include <vector>

namespace templating {

// A file of the folder that could not be read, with the reason.
struct TemplateLoadError {
    QString file;
    QString message;
    friend bool operator==(const TemplateLoadError &, const TemplateLoadError &) = default;
};

class TemplateFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TemplateManager {
public:
    // `templateDir` defaults to the templates folder under LOCALAPPDATA.
    explicit TemplateManager(QString templateDir);

    const std::vector<Template> &programs() const { return _programs; }
    const std::vector<Template> &components() const { return _components; }
    // The entries the last load skipped, in listing order.
    const std::vector<TemplateLoadError> &loadErrors() const { return _loadErrors; }
    const QString &templateDir() const { return _templateDir; }

    // Rereads the folder (creating it when missing) in listing order, then
    // notifies the listeners. An entry that cannot be read is skipped,
    // logged and listed in `loadErrors`; the others still load.
    QCoro::Task<void> load();
    // Throws on a file that cannot be read or parsed.
    QCoro::Task<Template> loadTemplate(QString fileName);
    // Writes the file (a new random name when the template has none), then
    // loads; gives the template with its file name. Throws on write failure.
    QCoro::Task<Template> saveTemplate(Template t);
    // Stores the template of any file under a new name; throws before
    // writing anything when the file cannot be read or parsed.
    QCoro::Task<void> importTemplate(QString path);
    // Deletes the template's file and loads; a template without file is ignored.
    QCoro::Task<void> deleteTemplate(Template t);

    using Listener = std::function<void()>;
    // Gives an id for removeListener. A listener may add or remove listeners.
    int addListener(Listener l);
    void removeListener(int id);

    static QString newFileName();

private:
    QString _templateDir;
    std::vector<Template> _programs;
    std::vector<Template> _components;
    std::vector<TemplateLoadError> _loadErrors;
    std::vector<std::pair<int, Listener>> _listeners;
    int _nextListenerId = 1;

    Template _readTemplate(const QString &fileName) const;
    void _notify();
};

}  // namespace templating
