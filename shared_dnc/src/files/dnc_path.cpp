/*
 * Resolves veltrafs paths into the chain of folders an explorer shows, and into names, tags and
 * display text. vpScheme picks the scheme by prefix; vpToItems splits off the root, checks each
 * remaining segment and throws when a path breaks the rules. vpPretty is built on those items and
 * so throws for the same paths. vpGetName and vpGetTag look at the base name alone and accept text
 * that has no known scheme.
 */
#include "shared_dnc/files/dnc_path.h"

namespace shared_dnc {

namespace {

QString baseName(const QString &path)
{
    // lastIndexOf gives -1 when nothing is found, so a path without separators has cut -1 and
    // comes back whole. A path that ends in a separator has an empty base name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// The two parts of a tagged base name, or nothing.
std::optional<std::pair<QString, QString>> splitTag(const QString &path)
{
    const QString base = baseName(path);
    // "src:part.nc" splits into "src" and "part.nc", and ":x" into an empty tag and "x". "a:" and
    // "a:b:c" carry no tag and keep their full base name.
    if (base.count(QLatin1Char(':')) != 1 || base.endsWith(QLatin1Char(':')))
        return std::nullopt;
    const qsizetype colon = base.indexOf(QLatin1Char(':'));
    return std::make_pair(base.left(colon), base.mid(colon + 1));
}

bool forbiddenSegment(const QString &segment)
{
    if (segment == QLatin1String(".") || segment == QLatin1String("..") || segment.size() > maxSegmentLength)
        return true;
    // Control characters, meaning those below the space and DEL (0x7F), are refused anywhere in a
    // segment.
    for (const QChar c : segment)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

}  // namespace

InvalidDncPath::InvalidDncPath(const QString &path)
    : std::invalid_argument((QStringLiteral("invalid fs type ") + path).toStdString())
{
}

const DncPathScheme &DncPathScheme::config()
{
    // Built on the first call and then kept at one address, which lets vpToItems recognise the
    // scheme by comparing pointers.
    static const DncPathScheme s{QStringLiteral("veltrafs://config/"), QStringLiteral("config/")};
    return s;
}

const DncPathScheme &DncPathScheme::machineSrc()
{
    static const DncPathScheme s{QStringLiteral("veltrafs://machine-src"), QStringLiteral("machine-src")};
    return s;
}

const DncPathScheme &DncPathScheme::machineRmt()
{
    static const DncPathScheme s{QStringLiteral("veltrafs://machine-rmt"), QStringLiteral("machine-rmt")};
    return s;
}

bool StringToDncPath::isMachineSrc(const QString &path) { return path.startsWith(DncPathScheme::machineSrc().prefix); }
bool StringToDncPath::isMachineRmt(const QString &path) { return path.startsWith(DncPathScheme::machineRmt().prefix); }

const DncPathScheme *vpScheme(const QString &path)
{
    for (const DncPathScheme *s : {&DncPathScheme::config(), &DncPathScheme::machineSrc(), &DncPathScheme::machineRmt()})
        if (path.startsWith(s->prefix))
            return s;
    return nullptr;
}

std::vector<explorer::PathItem> vpToItems(const QString &path)
{
    const DncPathScheme *scheme = vpScheme(path);
    if (!scheme)
        throw InvalidDncPath(path);
    const bool isConfig = scheme == &DncPathScheme::config();
    QString rest;
    QString rootPath;
    if (isConfig) {
        rest = path.mid(scheme->schemeLength());
        rootPath = scheme->prefix;
    } else {
        // The character after the prefix (the ".") is skipped unread.
        const qsizetype idStart = scheme->schemeLength() + 1;
        // mid() would quietly return a shorter id, so the length is tested first. This throws
        // std::out_of_range, which a handler for InvalidDncPath does not catch.
        if (path.size() < idStart + machineIdLength)
            throw std::out_of_range("machine id of " + path.toStdString() + " is too short");
        const QString id = path.mid(idStart, machineIdLength);
        rest = path.mid(idStart + machineIdLength);
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        while (rest.endsWith(QLatin1Char('/')))
            rest.chop(1);
        rootPath = QStringLiteral("veltrafs://") + scheme->kind + QLatin1Char('.') + id;
    }
    if (rest.contains(QLatin1Char('\\')))
        throw InvalidDncPath(path);
    // Empty segments (several slashes in a row) are dropped: they name no
    // place of their own.
    const QStringList segments = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    std::vector<explorer::PathItem> items{{QStringLiteral("/"), rootPath}};
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &segment = segments[i];
        if (forbiddenSegment(segment))
            throw InvalidDncPath(path);
        // The config root already ends in a slash, whereas a machine root ends in its id and needs
        // one before the first segment.
        const QString separator = (i == 0 && isConfig) ? QString() : QStringLiteral("/");
        items.push_back({segment, items.back().value + separator + segment});
    }
    return items;
}

QString vpGetName(const QString &path)
{
    if (const auto parts = splitTag(path))
        return parts->second;
    return baseName(path);
}

std::optional<QString> vpGetTag(const QString &path)
{
    if (const auto parts = splitTag(path))
        return parts->first;
    return std::nullopt;
}

QString vpPretty(const QString &path)
{
    const auto items = vpToItems(path);
    QStringList labels;
    for (std::size_t i = 0; i < items.size(); ++i)
        labels << (i == 0 ? QString() : items[i].label);
    QString pretty = labels.join(QLatin1Char('/'));
    // The root's empty label makes the joined text start with a slash. Config paths lose it
    // ("a/b"), machine paths keep it ("/a/b"), and a bare root gives an empty text.
    if (vpScheme(path) == &DncPathScheme::config() && pretty.startsWith(QLatin1Char('/')))
        pretty.remove(0, 1);
    return pretty;
}

}  // namespace shared_dnc
