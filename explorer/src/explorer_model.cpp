/*
 * Implements the explorer's data side: names taken from paths, and typed reading of an entry's
 * attributes. An entry's attributes are an ordered list of key and value pairs, with its name
 * supplied when the source gave none. attrObj does the lookup, and isAttrNull, attrInt and
 * attrBool build on it, so they agree on what counts as missing. The rest builds entries and turns
 * enumerators into text.
 */
#include "explorer/explorer_model.h"

namespace explorer {

QString PathItem::toString() const
{
    return QStringLiteral("PathItem{label: ") + label + QStringLiteral(", value: ") + value + QLatin1Char('}');
}

QString PathParser::getName(const QString &path) const
{
    QString p = path;
    // Trailing separators go first, so "/a/b/" gives "b" and not an empty name. A path of
    // separators alone gives an empty name.
    while (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    const qsizetype cut = std::max(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\')));
    // Without a separator cut is -1, and mid(0) returns the whole text.
    return p.mid(cut + 1);
}

std::optional<QString> PathParser::getTag(const QString &) const { return std::nullopt; }

AttributeMap ExplorerEntity::attributs() const
{
    // A "name" given by the source wins and keeps its place; otherwise the entry's own name is put
    // in front of the rest.
    for (const auto &[key, value] : _attributes)
        if (key == QLatin1String("name"))
            return _attributes;
    AttributeMap out;
    out.reserve(_attributes.size() + 1);
    out.emplace_back(QStringLiteral("name"), QVariant(name()));
    out.insert(out.end(), _attributes.begin(), _attributes.end());
    return out;
}

std::optional<QVariant> ExplorerEntity::attrObj(const QString &key) const
{
    // Reads what attributs() would show without building it: the column
    // comparators call this for every comparison of a sort.
    for (const auto &[k, value] : _attributes)
        if (k == key)
            return value.isValid() ? std::optional<QVariant>(value) : std::nullopt;
    // Reached only when no "name" is stored. A stored but invalid one has already answered as
    // missing above.
    if (key == QLatin1String("name"))
        return QVariant(name());
    return std::nullopt;
}

bool ExplorerEntity::isAttrNull(const QString &key) const { return !attrObj(key).has_value(); }

std::optional<qint64> ExplorerEntity::attrInt(const QString &key) const
{
    const auto value = attrObj(key);
    if (!value)
        return std::nullopt;
    // Goes through text, so numbers and numeric strings are read alike. The sign is taken off
    // first to allow signed hexadecimal: "-0x1F" becomes "0x1F", then 31, then -31.
    QString text = value->toString().trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    bool ok = false;
    qint64 n = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        n = text.mid(2).toLongLong(&ok, 16);
    else if (!text.isEmpty() && text.front().isDigit())
        n = text.toLongLong(&ok, 10);
    // Text such as "12.5" or "abc", or a number too large for 64 bits, counts as no value rather
    // than 0.
    if (!ok)
        return std::nullopt;
    return negative ? -n : n;
}

std::optional<bool> ExplorerEntity::attrBool(const QString &key) const
{
    const auto value = attrObj(key);
    if (!value)
        return std::nullopt;
    // Only a real boolean or the exact lower-case words count; 1 or "True" gives no value.
    const QString text = value->typeId() == QMetaType::Bool ? (value->toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                                            : value->toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

EntityPtr makeDirectory(PathParserPtr parser, QString path, AttributeMap attributes)
{
    return std::make_shared<ExplorerDirectory>(std::move(parser), std::move(path), std::move(attributes));
}

EntityPtr makeFile(PathParserPtr parser, QString path, AttributeMap attributes)
{
    return std::make_shared<ExplorerFile>(std::move(parser), std::move(path), std::move(attributes));
}

QString toString(AttributSort value)
{
    switch (value) {
    case AttributSort::none: return QStringLiteral("AttributSort.none");
    case AttributSort::asc: return QStringLiteral("AttributSort.asc");
    case AttributSort::desc: return QStringLiteral("AttributSort.desc");
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
    // warn when an enumerator is added but not handled.
    return {};
}

QString toString(ExplorerEvent value)
{
    switch (value) {
    case ExplorerEvent::undefined: return QStringLiteral("ExplorerEvent.undefined");
    case ExplorerEvent::created: return QStringLiteral("ExplorerEvent.created");
    case ExplorerEvent::updated: return QStringLiteral("ExplorerEvent.updated");
    case ExplorerEvent::removed: return QStringLiteral("ExplorerEvent.removed");
    }
    return {};
}

QString toString(FileSelectionType) { return QStringLiteral("FileSelectionType.directory"); }

}  // namespace explorer
