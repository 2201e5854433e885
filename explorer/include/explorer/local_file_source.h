#pragma once

// A FileTreeController over a folder of this computer: the explorer's own
// source for its tests and its demo, and proof that the explorer needs no
// particular server. Paths are absolute, with "/" as separator. It does not
// watch (the explorer then simply shows what it listed).

#include "explorer/explorer_model.h"

#include <functional>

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
    struct Listing {
        std::vector<EntityPtr> entries;  // naturally sorted
        QString error;                   // set: the folder could not be listed
    };
    // Lists one folder; runs on a worker, so it may touch only the file
    // system and what it was given.
    using Reader = std::function<Listing(const LocalFileSource &source, const QString &path)>;

    // Without a reader: the folders of this computer.
    explicit LocalFileSource(QString rootPath, Reader reader = {});

    PathParserPtr parser() const override { return _parser; }
    QString rootPath() const override { return _root; }
    QCoro::Task<std::vector<EntityPtr>> root() override;
    QCoro::Task<std::vector<EntityPtr>> list(EntityPtr directory) override;
    // Fails for a path that does not exist or lies outside the root.
    QCoro::Task<EntityPtr> read(QString path) override;
    QCoro::Task<void> createWatcher(EntityPtr, EventsHandler) override { co_return; }
    QCoro::Task<void> disposeWatcher() override { co_return; }

    // The entry of a file or folder of this computer.
    EntityPtr entry(const QFileInfo &info) const;
    // The reader of this computer's folders.
    static Listing listFolder(const LocalFileSource &source, const QString &path);

private:
    QString _root;
    std::shared_ptr<LocalPathParser> _parser;
    Reader _reader;
};

}  // namespace explorer
