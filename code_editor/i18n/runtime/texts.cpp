/*
 * Fills the placeholders of translated texts and answers calls that pass their arguments by name.
 * Named arguments are first put into declared order, then take the same positional path as typed
 * calls, which ends in formatPattern. A plural text picks its pattern by the count before that
 * step. TextValue forwards to whichever kind of text it holds, and a mismatch of names comes back
 * as an empty optional, not as an exception.
 */
#include "code_editor/i18n/runtime/texts.h"

#include <vector>

namespace code_editor::i18n {

// Scans left to right, with pos marking the first pattern character not yet copied. A name's index
// in names is also the index of its argument.
QString formatPattern(const QString &pattern, const QStringList &names, std::span<const TextArg> args)
{
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype pos = 0;
    while (pos < pattern.size()) {
        const qsizetype open = pattern.indexOf(u'{', pos);
        if (open < 0)
            break;
        const qsizetype close = pattern.indexOf(u'}', open + 1);
        // An opening brace without a closing one ends the scan; the final append copies the rest
        // unchanged.
        if (close < 0)
            break;
        const QStringView name = QStringView(pattern).mid(open + 1, close - open - 1);
        const qsizetype index = names.indexOf(name);
        if (index < 0) {
            // Not a declared name: the brace is text; go on after it so that
            // "{{file}" still finds the placeholder.
            out += QStringView(pattern).mid(pos, open + 1 - pos);
            // In "{{file}" the first name read is "{file", which is not declared, so one brace is
            // copied and the scan resumes at the second, where "file" matches.
            pos = open + 1;
            continue;
        }
        out += QStringView(pattern).mid(pos, open - pos);
        if (static_cast<std::size_t>(index) < args.size())
            out += args[static_cast<std::size_t>(index)].text();
        pos = close + 1;
    }
    out += QStringView(pattern).mid(pos);
    return out;
}

namespace {

// The arguments of `args` in the order of `names`, or nothing unless the two
// name sets are equal.
std::optional<std::vector<TextArg>> _ordered(const QStringList &names, const NamedArgs &args)
{
    // With equal sizes and distinct declared names, finding every name below also proves that args
    // holds no extra one.
    if (args.size() != static_cast<std::size_t>(names.size()))
        return std::nullopt;
    std::vector<TextArg> ordered;
    ordered.reserve(args.size());
    for (const QString &name : names) {
        const auto it = args.find(name);
        if (it == args.end())
            return std::nullopt;
        ordered.push_back(it->second);
    }
    return ordered;
}

} // namespace

ParamTextBase::ParamTextBase(QStringList names, QString pattern)
    : _names(std::move(names)), _pattern(std::move(pattern))
{
}

QString ParamTextBase::format(std::span<const TextArg> args) const
{
    return formatPattern(_pattern, _names, args);
}

std::optional<QString> ParamTextBase::formatNamed(const NamedArgs &args) const
{
    const auto ordered = _ordered(_names, args);
    if (!ordered)
        return std::nullopt;
    return format(*ordered);
}

PluralTextBase::PluralTextBase(Language language, QStringList names, QString one, QString other)
    : _language(language), _names(std::move(names)), _one(std::move(one)), _other(std::move(other))
{
}

QString PluralTextBase::format(std::int64_t n, std::span<const TextArg> further) const
{
    std::vector<TextArg> args;
    args.reserve(further.size() + 1);
    // The count goes first because its name is the first declared one. In French, n = 0 picks _one
    // and "{n}" becomes "0".
    args.emplace_back(n);
    args.insert(args.end(), further.begin(), further.end());
    return formatPattern(pluralIsOne(_language, n) ? _one : _other, _names, args);
}

std::optional<QString> PluralTextBase::formatNamed(const NamedArgs &args) const
{
    const auto ordered = _ordered(_names, args);
    if (!ordered || !ordered->front().integer())
        return std::nullopt;
    const std::int64_t n = *ordered->front().integer();
    // The count is left out of the span because format puts it in front again.
    return format(n, std::span<const TextArg>(*ordered).subspan(1));
}

QString TextValue::text() const
{
    if (const auto *text = std::get_if<QString>(&_value))
        return *text;
    return {};
}

QStringList TextValue::parameterNames() const
{
    if (const auto *param = paramText())
        return param->parameterNames();
    if (const auto *plural = pluralText())
        return plural->parameterNames();
    return {};
}

std::optional<QString> TextValue::operator()(const NamedArgs &args) const
{
    if (const auto *param = paramText())
        return param->formatNamed(args);
    if (const auto *plural = pluralText())
        return plural->formatNamed(args);
    // A plain text has no parameters, so any argument is a mismatch.
    if (!args.empty())
        return std::nullopt;
    return std::get<QString>(_value);
}

} // namespace code_editor::i18n
