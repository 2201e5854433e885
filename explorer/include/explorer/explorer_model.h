#pragma once

// The explorer's data model and the two interfaces through which a host
// plugs a file source into it. The explorer knows nothing of where files
// live: it lists, reads and watches through a FileTreeController and names
// paths through a PathParser.
//
// Entries are immutable values shared by pointer and compared by identity:
// two entries with the same path are different objects, so the lists of the
// controller find an entry by pointer and watch events by path.
//
// Threading: the user-interface event loop only.

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QRect;

namespace explorer {

// One breadcrumb step: the text shown and the path it opens.
struct PathItem {
    QString label;
    QString value;
    bool operator==(const PathItem &) const = default;
    QString toString() const;
};

// Turns a source's paths into what the explorer shows.
class PathParser {
public:
    virtual ~PathParser() = default;
    // Root first; the last item is the path itself.
    virtual std::vector<PathItem> toItems(const QString &path) const = 0;
    // The final segment (a trailing separator is ignored).
    virtual QString getName(const QString &path) const;
    // A short tag shown before the name in the folder tree.
    virtual std::optional<QString> getTag(const QString &path) const;
};
using PathParserPtr = std::shared_ptr<const PathParser>;

// Keys in the source's own order; an invalid QVariant is an absent value.
using AttributeMap = std::vector<std::pair<QString, QVariant>>;

class ExplorerEntity {
public:
    virtual ~ExplorerEntity() = default;
    ExplorerEntity(const ExplorerEntity &) = delete;
    ExplorerEntity &operator=(const ExplorerEntity &) = delete;

    virtual bool isDirectory() const = 0;
    bool isFile() const { return !isDirectory(); }

    const PathParserPtr &parser() const { return _parser; }
    const QString &path() const { return _path; }
    const AttributeMap &storedAttributes() const { return _attributes; }

    QString name() const { return _parser->getName(_path); }
    std::optional<QString> tag() const { return _parser->getTag(_path); }
    std::vector<PathItem> items() const { return _parser->toItems(_path); }

    // What the columns see: the stored map when it names the entry itself,
    // otherwise "name" first, then every stored key.
    AttributeMap attributs() const;

    std::optional<QVariant> attrObj(const QString &key) const;
    bool isAttrNull(const QString &key) const;
    // Decimal or "0x" hexadecimal, with an optional sign and white space.
    std::optional<qint64> attrInt(const QString &key) const;
    qint64 attrIntDef(const QString &key) const { return attrInt(key).value_or(0); }
    // Only the exact texts "true" and "false" count.
    std::optional<bool> attrBool(const QString &key) const;
    bool attrBoolDef(const QString &key) const { return attrBool(key).value_or(false); }

protected:
    ExplorerEntity(PathParserPtr parser, QString path, AttributeMap attributes)
        : _parser(std::move(parser)), _path(std::move(path)), _attributes(std::move(attributes)) {}

private:
    PathParserPtr _parser;
    QString _path;
    AttributeMap _attributes;
};
using EntityPtr = std::shared_ptr<const ExplorerEntity>;

class ExplorerDirectory final : public ExplorerEntity {
public:
    ExplorerDirectory(PathParserPtr parser, QString path, AttributeMap attributes = {})
        : ExplorerEntity(std::move(parser), std::move(path), std::move(attributes)) {}
    bool isDirectory() const override { return true; }
};

class ExplorerFile final : public ExplorerEntity {
public:
    ExplorerFile(PathParserPtr parser, QString path, AttributeMap attributes = {})
        : ExplorerEntity(std::move(parser), std::move(path), std::move(attributes)) {}
    bool isDirectory() const override { return false; }
};

EntityPtr makeDirectory(PathParserPtr parser, QString path, AttributeMap attributes = {});
EntityPtr makeFile(PathParserPtr parser, QString path, AttributeMap attributes = {});

enum class AttributSort { none, asc, desc };
enum class ExplorerEvent { undefined, created, updated, removed };
enum class FileSelectionType { directory };

QString toString(AttributSort value);
QString toString(ExplorerEvent value);
QString toString(FileSelectionType value);

// One column of the explorer's list.
struct Attribut {
    std::optional<QString> key;
    std::optional<QString> title;
    std::optional<double> width;  // none: shares the remaining width
    // Paints the cell of an entry instead of the default text.
    std::function<void(QPainter &, const QRect &cell, const EntityPtr &)> builder;
    // Negative: a first. Gets the direction so that it can keep missing
    // values last both ways. A column without it cannot be sorted.
    std::function<int(AttributSort, const EntityPtr &, const EntityPtr &)> compare;
    bool defaultSort = false;
};
using AttributPtr = std::shared_ptr<const Attribut>;

struct ExplorerEntityEvent {
    EntityPtr entity;
    ExplorerEvent event = ExplorerEvent::undefined;
};

// The file source. Operations that reach it complete later and raise their
// failures to the caller as exceptions carrying a message.
class FileTreeController {
public:
    using EventsHandler = std::function<void(const std::vector<ExplorerEntityEvent> &)>;

    virtual ~FileTreeController() = default;
    virtual PathParserPtr parser() const = 0;
    virtual QString rootPath() const = 0;
    virtual QCoro::Task<std::vector<EntityPtr>> root() = 0;
    virtual QCoro::Task<std::vector<EntityPtr>> list(EntityPtr directory) = 0;
    virtual QCoro::Task<EntityPtr> read(QString path) = 0;
    // At most one watch at a time; batches are delivered on the event loop.
    // A source may decline to watch a directory.
    virtual QCoro::Task<void> createWatcher(EntityPtr directory, EventsHandler onEvents) = 0;
    virtual QCoro::Task<void> disposeWatcher() = 0;
};

}  // namespace explorer
