/*
 * Serves the tree below one local folder as explorer entries. Paths handed to list and read are
 * checked against the root before anything is fetched for them; list then runs the reader on the
 * global thread pool and waits for its Listing through a future. A reader reports failure as text
 * in that Listing, and list turns the text into an exception for whoever awaits it. Entries made
 * here share one parser, which splits their paths into breadcrumb items.
 */
#include "explorer/local_file_source.h"

#include "explorer/natural_sort.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifndef _WIN32
#include <dirent.h>
#endif

namespace explorer {

namespace {

// The slash keeps siblings out: with root /data, /data/a is inside but /database is not. The test
// is on text alone, so list and read clean the path first, or a ".." could lead out.
bool inside(const QString &root, const QString &path)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

}  // namespace

std::vector<PathItem> LocalPathParser::toItems(const QString &path) const
{
    // Each value builds on the one before: with root /data, the path /data/PROG/SUB gives /data,
    // /data/PROG and /data/PROG/SUB. A path outside the root yields the root item alone.
    std::vector<PathItem> items{{QStringLiteral("/"), _root}};
    if (!inside(_root, path))
        return items;
    const QStringList segments = path.mid(_root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &s : segments)
        items.push_back({s, items.back().value + QLatin1Char('/') + s});
    return items;
}

// _parser is built from _root, so _root has to be declared before it. An empty reader falls back
// to listFolder.
LocalFileSource::LocalFileSource(QString rootPath, Reader reader)
    : _root(QDir::cleanPath(QDir(rootPath).absolutePath())),
      _parser(std::make_shared<LocalPathParser>(_root)),
      _reader(reader ? std::move(reader) : Reader(&LocalFileSource::listFolder))
{
}

EntityPtr LocalFileSource::entry(const QFileInfo &info) const
{
    const QString path = info.absoluteFilePath();
    if (info.isDir())
        return makeDirectory(_parser, path, {{"editable", info.isWritable()}});
    return makeFile(_parser, path,
                    {{"editable", info.isWritable()}, {"modTime", info.lastModified()}, {"size", QVariant::fromValue<qint64>(info.size())}});
}

QCoro::Task<std::vector<EntityPtr>> LocalFileSource::root()
{
    co_return co_await list(makeDirectory(_parser, _root));
}

LocalFileSource::Listing LocalFileSource::listFolder(const LocalFileSource &source, const QString &path)
{
    Listing out;
    QDir dir(path);
    // Checked ahead of opendir so that a missing folder gets its own message.
    if (!dir.exists()) {
        out.error = QStringLiteral("no such folder: ") + path;
        return out;
    }
    // The folder listing says nothing of a folder it could not open (it is
    // merely empty), so the folder is opened first for the reader's reason.
#ifndef _WIN32
    const QByteArray native = QFile::encodeName(path);
    if (DIR *handle = ::opendir(native.constData())) {
        ::closedir(handle);
    } else {
        out.error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
#else
    if (!QFileInfo(path).isReadable()) {
        out.error = path + QStringLiteral(": Permission denied");
        return out;
    }
#endif
    const auto infos = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    out.entries.reserve(infos.size());
    for (const QFileInfo &info : infos)
        out.entries.push_back(source.entry(info));
    SortFileItem::naturalSort(out.entries);
    return out;
}

QCoro::Task<std::vector<EntityPtr>> LocalFileSource::list(EntityPtr directory)
{
    const QString path = directory->path();
    if (!inside(_root, QDir::cleanPath(path)))
        throw std::runtime_error(("outside the explored folder: " + path).toStdString());
    // Listing, the file details and the sort run on a worker: a folder of a
    // hundred thousand files takes seconds, which the window must not wait.
    // The source outlives its listings (its owner awaits them).
    auto promise = std::make_shared<QPromise<Listing>>();
    QFuture<Listing> listing = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([this, path, promise] {
        promise->addResult(_reader(*this, path));
        promise->finish();
    });
    Listing listed = co_await std::move(listing);
    // An empty error means success, so an empty folder gives an empty list while a refused one
    // throws.
    if (!listed.error.isEmpty())
        throw std::runtime_error(listed.error.toStdString());
    co_return std::move(listed.entries);
}

QCoro::Task<EntityPtr> LocalFileSource::read(QString path)
{
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    if (!inside(_root, clean) || !info.exists())
        throw std::runtime_error(("cannot read " + path).toStdString());
    co_return entry(info);
}

}  // namespace explorer
