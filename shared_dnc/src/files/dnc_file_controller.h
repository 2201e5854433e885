#pragma once

// The explorer's file source over the DNC server's virtual file system: it
// lists, reads and watches virtual paths through the server's file service
// and turns FsEntity messages into explorer entries with the attributes the
// columns read ("editable", "volume" for folders; "editable",
// "transferable", "modTime", "size", "extraction" for files).
//
// Listing and reading switch the client's error callback off while they
// wait: their failures reach the explorer, which shows them itself. The
// switch is one process-wide flag of the client, not a counter.
//
// Threading: the user-interface event loop; the entries of a listing are
// made and sorted on a worker.

#include "dncsdk/dnc/services/account_services.h"
#include "explorer/explorer_model.h"
#include "shared_dnc/files/dnc_path.h"

#include <QDateTime>

#include <memory>
#include <optional>

namespace dncsdk {
class BaseSdk;
}

namespace shared_dnc {

namespace pbfile = ::veltradnc::connect::file;

class DncFileController final : public explorer::FileTreeController {
public:
    // Without sdk and files: the process-wide DNC client.
    DncFileController(QString rootPath, bool foldersOnly, dncsdk::BaseSdk *sdk = nullptr,
                      dncsdk::SdkFileService *files = nullptr);
    // A machine's own files: "veltrafs://machine-rmt.<uuid>/".
    static std::shared_ptr<DncFileController> machineRmt(const QString &machineUuid);
    ~DncFileController() override;

    explorer::PathParserPtr parser() const override { return _parser; }
    QString rootPath() const override { return _rootPath; }
    bool foldersOnly() const { return _foldersOnly; }

    QCoro::Task<std::vector<explorer::EntityPtr>> root() override;
    QCoro::Task<std::vector<explorer::EntityPtr>> list(explorer::EntityPtr directory) override;
    QCoro::Task<explorer::EntityPtr> read(QString path) override;
    // Only machine source and machine remote folders are watched.
    QCoro::Task<void> createWatcher(explorer::EntityPtr directory, EventsHandler onEvents) override;
    QCoro::Task<void> disposeWatcher() override;

    // Throws std::runtime_error("invalid fs entity type") for an entity
    // that is neither file nor folder, and InvalidDncPath for a path that
    // does not parse.
    explorer::EntityPtr toExplorer(const pbfile::FsEntity &entity) const;
    // The same with a given parser; safe on any thread.
    static explorer::EntityPtr toExplorerWith(const std::shared_ptr<DncPathParser> &parser, const pbfile::FsEntity &entity);
    std::vector<explorer::ExplorerEntityEvent> toExplorerEvents(const pbfile::WatchEvent &event) const;

    // Untagged entries first, then the tagged ones by natural order of their
    // tags; stable, so the natural order of names stays within each group.
    static void sortRootByTag(std::vector<explorer::EntityPtr> &entries);

private:
    // Refuses a folder of more than maxFolderEntries entries.
    QCoro::Task<std::vector<explorer::EntityPtr>> _readDir(QString path, bool rootOrder);
    dncsdk::BaseSdk &_sdk() const;
    dncsdk::SdkFileService &_files() const;

    std::shared_ptr<DncPathParser> _parser = std::make_shared<DncPathParser>();
    QString _rootPath;
    bool _foldersOnly;
    dncsdk::BaseSdk *_sdkOverride;
    dncsdk::SdkFileService *_filesOverride;
    std::shared_ptr<dncsdk::DncStream<pbfile::WatchEvent>> _watch;
    // Expires with the controller: a watch message may still be on its way.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

// Attribute readers of DNC entries.
struct DncAttributs {
    static bool transferable(const explorer::ExplorerEntity &e) { return e.attrBoolDef(QStringLiteral("transferable")); }
    static qint64 size(const explorer::ExplorerEntity &e) { return e.attrIntDef(QStringLiteral("size")); }
    // Empty when missing or negative.
    static QString sizeString(const explorer::ExplorerEntity &e);
    static std::optional<QDateTime> modTime(const explorer::ExplorerEntity &e);
};

// The columns of a machine's remote view.
explorer::AttributPtr attributRemoteIcon();
explorer::AttributPtr attributName();
explorer::AttributPtr attributModTime();
explorer::AttributPtr attributSize();
// "dd/MM/yyyy HH:mm"; empty for no date or a year of 1 or lower.
QString formatModTime(const std::optional<QDateTime> &date);

}  // namespace shared_dnc
