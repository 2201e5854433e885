#include "explorer/local_file_source.h"

#include "explorer/natural_sort.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace explorer {

namespace {

bool inside(const QString &root, const QString &path)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

}  // namespace

std::vector<PathItem> LocalPathParser::toItems(const QString &path) const
{
    std::vector<PathItem> items{{QStringLiteral("/"), _root}};
    if (!inside(_root, path))
        return items;
    const QStringList segments = path.mid(_root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &s : segments)
        items.push_back({s, items.back().value + QLatin1Char('/') + s});
    return items;
}

LocalFileSource::LocalFileSource(QString rootPath)
    : _root(QDir::cleanPath(QDir(rootPath).absolutePath())), _parser(std::make_shared<LocalPathParser>(_root))
{
}

EntityPtr LocalFileSource::_entry(const QFileInfo &info) const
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

QCoro::Task<std::vector<EntityPtr>> LocalFileSource::list(EntityPtr directory)
{
    const QString path = directory->path();
    if (!inside(_root, QDir::cleanPath(path)))
        throw std::runtime_error(("outside the explored folder: " + path).toStdString());
    QDir dir(path);
    if (!dir.exists())
        throw std::runtime_error(("no such folder: " + path).toStdString());
    std::vector<EntityPtr> out;
    const auto infos = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    out.reserve(infos.size());
    for (const QFileInfo &info : infos)
        out.push_back(_entry(info));
    SortFileItem::naturalSort(out);
    co_return out;
}

QCoro::Task<EntityPtr> LocalFileSource::read(QString path)
{
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    if (!inside(_root, clean) || !info.exists())
        throw std::runtime_error(("cannot read " + path).toStdString());
    co_return _entry(info);
}

}  // namespace explorer
