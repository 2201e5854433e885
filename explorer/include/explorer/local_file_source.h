#pragma once

// A FileTreeController over a folder of this computer: the explorer's own
// source for its tests and its demo, and proof that the explorer needs no
// particular server. Paths are absolute, with "/" as separator. It does not
// watch (the explorer then simply shows what it listed).

#include "explorer/explorer_model.h"

class QFileInfo;

namespace explorer {

class LocalPathParser final : public PathParser {
public:
    explicit LocalPathParser(QString rootPath) : _root(std::move(rootPath)) {}
    // From the source's root down; paths outside it have the root alone.
    std::vector<PathItem> toItems(const QString &path) const override;

private:
    QString _root;
};

class LocalFileSource final : public FileTreeController {
public:
    explicit LocalFileSource(QString rootPath);

    PathParserPtr parser() const override { return _parser; }
    QString rootPath() const override { return _root; }
    QCoro::Task<std::vector<EntityPtr>> root() override;
    QCoro::Task<std::vector<EntityPtr>> list(EntityPtr directory) override;
    // Fails for a path that does not exist or lies outside the root.
    QCoro::Task<EntityPtr> read(QString path) override;
    QCoro::Task<void> createWatcher(EntityPtr, EventsHandler) override { co_return; }
    QCoro::Task<void> disposeWatcher() override { co_return; }

private:
    struct Listing {
        std::vector<EntityPtr> entries;  // naturally sorted
        QString error;                   // set: the folder could not be listed
    };
    // On a worker: touches only the file system and immutable members.
    Listing _listFolder(const QString &path) const;
    EntityPtr _entry(const QFileInfo &info) const;
    QString _root;
    std::shared_ptr<LocalPathParser> _parser;
};

}  // namespace explorer
