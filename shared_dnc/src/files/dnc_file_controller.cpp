/*
 * Feeds the explorer with server folders and defines the columns that show them. root and list go
 * through _readDir, which awaits the server, converts and sorts on a pool thread, and resumes with
 * the entries or the error raised there. Single reads and watch events use the same conversion, so
 * an entry has the same attributes whichever way it arrives. The current watch stream is kept in
 * _watch, and events from a stream no longer held there are ignored. The columns at the end draw
 * and compare entries by those attributes.
 */
#include "shared_dnc/src/files/dnc_file_controller.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "explorer/explorer_controller.h"
#include "shared_dnc/limits.h"
#include "explorer/natural_sort.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QCoroFuture>
#include <QLocale>
#include <QPainter>
#include <QPromise>
#include <QThreadPool>
#include <QTimeZone>

#include <algorithm>
#include <stdexcept>

namespace shared_dnc {

using explorer::AttributeMap;
using explorer::EntityPtr;

namespace {

// Switches the client's error reports back on however the call ends.
struct ErrorsOff {
    dncsdk::BaseSdk &sdk;
    explicit ErrorsOff(dncsdk::BaseSdk &s) : sdk(s) { sdk.disableOnError(); }
    ~ErrorsOff() { sdk.enableOnError(); }
};

QDateTime toDateTime(const google::protobuf::Timestamp &t)
{
    // Seconds and nanoseconds are joined into milliseconds, dropping anything finer: 10 s and
    // 250000000 ns give 10250. The value is read as UTC and then converted for display in local
    // time.
    return QDateTime::fromMSecsSinceEpoch(t.seconds() * 1000 + t.nanos() / 1000000, Qt::UTC).toLocalTime();
}

// Both names are lowered first, so names that differ only in case are the same text to the
// comparison.
int nameOrder(const EntityPtr &a, const EntityPtr &b) { return explorer::naturalCompare(a->name().toLower(), b->name().toLower()); }

}  // namespace

DncFileController::DncFileController(QString rootPath, bool foldersOnly, dncsdk::BaseSdk *sdk, dncsdk::SdkFileService *files)
    : _rootPath(std::move(rootPath)), _foldersOnly(foldersOnly), _sdkOverride(sdk), _filesOverride(files)
{
}

DncFileController::~DncFileController()
{
    if (_watch) {
        // A destructor cannot await, so the cancellation is only started and its task let go.
        // Events that still arrive are stopped by the _alive check in createWatcher.
        auto task = _watch->cancel();
        Q_UNUSED(task);
    }
}

std::shared_ptr<DncFileController> DncFileController::machineRmt(const QString &machineUuid)
{
    return std::make_shared<DncFileController>(DncPathScheme::machineRmt().prefix + QLatin1Char('.') + machineUuid + QLatin1Char('/'),
                                               false);
}

dncsdk::BaseSdk &DncFileController::_sdk() const
{
    return _sdkOverride ? *_sdkOverride : static_cast<dncsdk::BaseSdk &>(dncsdk::DncSdkService::instance());
}

dncsdk::SdkFileService &DncFileController::_files() const
{
    return _filesOverride ? *_filesOverride : *dncsdk::DncSdkService::instance().file();
}

EntityPtr DncFileController::toExplorer(const pbfile::FsEntity &entity) const { return toExplorerWith(_parser, entity); }

EntityPtr DncFileController::toExplorerWith(const std::shared_ptr<DncPathParser> &parser, const pbfile::FsEntity &entity)
{
    const QString path = QString::fromStdString(entity.path().path());
    // Parsed here so that a path the grammar refuses never becomes an entry.
    vpToItems(path);
    if (entity.has_directory()) {
        const auto &d = entity.directory();
        return explorer::makeDirectory(parser, path, {{"editable", d.editable()}, {"volume", d.volume()}});
    }
    if (entity.has_file()) {
        const auto &f = entity.file();
        AttributeMap attrs{{"editable", f.editable()},
                           {"transferable", f.transferable()},
                           {"modTime", QVariant::fromValue(toDateTime(f.moddate()))},
                           {"size", QVariant::fromValue<qint64>(f.size())}};
        // Files carry this attribute even without an extraction, then with an invalid QVariant, so
        // the key is present either way.
        attrs.emplace_back("extraction", f.has_extraction() ? QVariant(QString::fromStdString(f.extraction().computername())) : QVariant());
        return explorer::makeFile(parser, path, std::move(attrs));
    }
    throw std::runtime_error("invalid fs entity type");
}

std::vector<explorer::ExplorerEntityEvent> DncFileController::toExplorerEvents(const pbfile::WatchEvent &event) const
{
    std::vector<explorer::ExplorerEntityEvent> out;
    out.reserve(event.entities_size());
    for (const auto &e : event.entities()) {
        // An event type not listed below stays undefined and is still passed on with its entity.
        explorer::ExplorerEvent kind = explorer::ExplorerEvent::undefined;
        switch (e.event()) {
        case pbfile::created: kind = explorer::ExplorerEvent::created; break;
        case pbfile::updated:
        // An extraction changes an attribute of an existing file, so the explorer sees it as an
        // update.
        case pbfile::extraction: kind = explorer::ExplorerEvent::updated; break;
        case pbfile::removed: kind = explorer::ExplorerEvent::removed; break;
        default: break;
        }
        // toExplorer can throw, in which case the whole batch is lost, not just this entity.
        out.push_back({toExplorer(e.entity()), kind});
    }
    return out;
}

QCoro::Task<std::vector<EntityPtr>> DncFileController::_readDir(QString path, bool rootOrder)
{
    auto &files = _files();
    std::vector<pbfile::FsEntity> entities;
    {
        // The inner scope ends the switch-off as soon as the server has answered or failed, before
        // the long conversion starts.
        ErrorsOff off(_sdk());
        entities = co_await files.readDir(path.toStdString());
    }
    // Checked before any entry is made; a folder with exactly maxFolderEntries entries is still
    // accepted.
    if (entities.size() > maxFolderEntries)
        throw TooLarge(tooManyEntriesText(entities.size()));
    // The entries are made and sorted on a worker: a folder of a hundred
    // thousand files takes seconds there, which the window must not wait.
    // The job holds what it reads, so the controller may go meanwhile.
    struct Converted {
        std::vector<EntityPtr> entries;
        std::exception_ptr error;
    };
    auto input = std::make_shared<std::vector<pbfile::FsEntity>>(std::move(entities));
    // QPromise can only be moved, while the pool takes the job as a std::function, which needs a
    // copyable closure; hence the shared pointer.
    auto promise = std::make_shared<QPromise<Converted>>();
    QFuture<Converted> converted = promise->future();
    promise->start();
    // _parser and _foldersOnly are members read after the first await, so the controller must live
    // until this point. From here on only the job's copies and locals are used.
    QThreadPool::globalInstance()->start([promise, input, parser = _parser, foldersOnly = _foldersOnly, rootOrder] {
        Converted out;
        try {
            out.entries.reserve(input->size());
            for (const auto &entity : *input) {
                // Files are skipped before conversion, so in a folders-only tree a file with a
                // path that does not parse cannot fail the listing.
                if (foldersOnly && !entity.has_directory())
                    continue;
                out.entries.push_back(toExplorerWith(parser, entity));
            }
            // The order of the two sorts matters: sortRootByTag is stable and keeps this name
            // order among entries with equal tags.
            explorer::SortFileItem::naturalSort(out.entries);
            if (rootOrder)
                sortRootByTag(out.entries);
        } catch (...) {
            // An exception must not leave a pool thread, so it travels in the result and is
            // rethrown in the coroutine. Entries made before the failure are dropped: a listing is
            // complete or fails.
            out.entries.clear();
            out.error = std::current_exception();
        }
        promise->addResult(std::move(out));
        promise->finish();
    });
    Converted result = co_await std::move(converted);
    if (result.error)
        std::rethrow_exception(result.error);
    co_return std::move(result.entries);
}

QCoro::Task<std::vector<EntityPtr>> DncFileController::root()
{
    co_return co_await _readDir(_rootPath, true);
}

QCoro::Task<std::vector<EntityPtr>> DncFileController::list(EntityPtr directory)
{
    const QString path = directory->path();
    co_return co_await _readDir(path, false);
}

QCoro::Task<EntityPtr> DncFileController::read(QString path)
{
    auto &files = _files();
    pbfile::FsEntity entity;
    {
        ErrorsOff off(_sdk());
        entity = co_await files.read(path.toStdString());
    }
    co_return toExplorer(entity);
}

void DncFileController::sortRootByTag(std::vector<EntityPtr> &entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const EntityPtr &a, const EntityPtr &b) {
        const auto ta = a->tag(), tb = b->tag();
        if (ta && tb)
            return explorer::naturalCompare(*ta, *tb) < 0;
        // Only an untagged entry before a tagged one counts as smaller; two untagged ones are
        // equal, as the sort's strict ordering requires. Entries tagged 2, none, 1 come out as
        // none, 1, 2.
        return !ta && tb;
    });
}

QCoro::Task<void> DncFileController::createWatcher(EntityPtr directory, EventsHandler onEvents)
{
    const QString path = directory->path();
    // Other folders end here without an error, and a watch already held is left as it is.
    if (!StringToDncPath::isMachineSrc(path) && !StringToDncPath::isMachineRmt(path))
        co_return;
    auto stream = _files().watch(path.toStdString());
    _watch = stream;
    // Weak, because the callback belongs to the stream: a strong reference would let the stream
    // keep itself alive.
    const std::weak_ptr<dncsdk::DncStream<pbfile::WatchEvent>> weak = stream;
    const std::weak_ptr<int> alive = _alive;
    stream->listen(
        [this, weak, alive, onEvents](pbfile::WatchEvent &&event) {
            // alive is tested first, since _watch is a member and may not be read once the
            // controller is gone. The last test drops events of a stream that has been replaced or
            // disposed.
            if (alive.expired() || weak.expired() || _watch != weak.lock())
                return;
            std::vector<explorer::ExplorerEntityEvent> batch;
            try {
                batch = toExplorerEvents(event);
            } catch (const std::exception &e) {
                // Only this batch is dropped; the stream goes on listening.
                veltraui::showErrorToast(QStringLiteral("Stream failed: ") + QString::fromUtf8(e.what()));
                return;
            }
            if (onEvents)
                onEvents(batch);
        },
        [] {},
        [](std::exception_ptr error) {
            if (dncsdk::statusCodeOf(error) == 1)  // CANCELLED: our own dispose
                return;
            // This handler captures nothing, so it can run after the controller has gone.
            veltraui::showErrorToast(QStringLiteral("Stream failed: ") + explorer::errorText(error));
        });
    co_return;
}

QCoro::Task<void> DncFileController::disposeWatcher()
{
    // Taken out of the member before the await: events arriving during the cancellation then fail
    // the _watch test, and a watcher created meanwhile is not touched.
    auto watch = std::move(_watch);
    _watch.reset();
    if (watch)
        co_await watch->cancel();
}

QString DncAttributs::sizeString(const explorer::ExplorerEntity &e)
{
    const auto size = e.attrInt(QStringLiteral("size"));
    // A missing size gives no text, whereas a size of 0 is formatted like any other.
    if (!size || *size < 0)
        return {};
    return explorer::SizeFormat::readableFileSize(*size);
}

std::optional<QDateTime> DncAttributs::modTime(const explorer::ExplorerEntity &e)
{
    const auto value = e.attrObj(QStringLiteral("modTime"));
    // The exact type is required because QVariant would also convert a string to a QDateTime.
    if (!value || !value->canConvert<QDateTime>() || value->typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return value->toDateTime().toLocalTime();
}

QString formatModTime(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid() || date->date().year() <= 1)
        return {};
    return QLocale().toString(*date, QStringLiteral("dd/MM/yyyy HH:mm"));
}

explorer::AttributPtr attributRemoteIcon()
{
    auto a = std::make_shared<explorer::Attribut>();
    a->width = 30;
    a->builder = [](QPainter &p, const QRect &cell, const EntityPtr &e) {
        const auto &t = veltraui::theme();
        // A volume (a drive or memory card of the machine) in the accent colour.
        const QColor colour = e->isDirectory() && e->attrBoolDef(QStringLiteral("volume")) ? t.accent : t.textPrimary;
        const QPixmap pm = veltraui::glyphPixmap(e->isDirectory() ? veltraui::glyph::folder : veltraui::glyph::document, colour, 16);
        // Half of the 16 pixel glyph is taken off the centre: in a cell starting at 0 and 30 wide,
        // the centre is 14 and the glyph starts at 6.
        p.drawPixmap(cell.center().x() - 8, cell.center().y() - 8, pm);
    };
    return a;
}

namespace {

void drawCellText(QPainter &p, const QRect &cell, const QString &text)
{
    p.setPen(veltraui::theme().textPrimary);
    // A 12 pixel margin on both sides leaves 116 of the date column's 140 pixels for text.
    p.drawText(cell.adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace

explorer::AttributPtr attributName()
{
    auto a = std::make_shared<explorer::Attribut>();
    a->key = QStringLiteral("name");
    a->title = QStringLiteral("Nom");
    // The direction is ignored, as the explorer swaps the entries for a descending sort.
    a->compare = [](explorer::AttributSort, const EntityPtr &x, const EntityPtr &y) { return nameOrder(x, y); };
    a->defaultSort = true;
    return a;
}

explorer::AttributPtr attributModTime()
{
    auto a = std::make_shared<explorer::Attribut>();
    a->title = QStringLiteral("Modifié le");
    a->width = 140;
    a->builder = [](QPainter &p, const QRect &cell, const EntityPtr &e) { drawCellText(p, cell, formatModTime(DncAttributs::modTime(*e))); };
    a->compare = [](explorer::AttributSort sort, const EntityPtr &x, const EntityPtr &y) {
        const auto dx = DncAttributs::modTime(*x), dy = DncAttributs::modTime(*y);
        // Descending, a dated entry A and an undated B arrive swapped, as x = B and y = A. The
        // result -1 puts B first in swapped terms, and so last on screen.
        const bool asc = sort != explorer::AttributSort::desc;
        int order = 0;
        // Missing dates stay last both ways: the explorer swaps the entries
        // for a descending sort.
        if (!dx && dy)
            order = asc ? 1 : -1;
        else if (dx && !dy)
            order = asc ? -1 : 1;
        else if (dx && dy)
            order = *dx < *dy ? -1 : (*dy < *dx ? 1 : 0);
        // Equal dates, or two missing ones, fall back to the name.
        return order != 0 ? order : nameOrder(x, y);
    };
    return a;
}

explorer::AttributPtr attributSize()
{
    auto a = std::make_shared<explorer::Attribut>();
    a->title = QStringLiteral("Taille");
    a->width = 100;
    a->builder = [](QPainter &p, const QRect &cell, const EntityPtr &e) { drawCellText(p, cell, DncAttributs::sizeString(*e)); };
    a->compare = [](explorer::AttributSort, const EntityPtr &x, const EntityPtr &y) {
        const qint64 sx = DncAttributs::size(*x), sy = DncAttributs::size(*y);
        // Compared, not subtracted: the difference of two 64-bit sizes, such as 5000000000 and 1,
        // does not fit the int result.
        if (sx != sy)
            return sx < sy ? -1 : 1;
        return nameOrder(x, y);
    };
    return a;
}

}  // namespace shared_dnc
