#pragma once

#include "code_editor/i18n/runtime/language.h"
#include "code_editor/i18n/runtime/text_arg.h"

#include <QString>
#include <QStringList>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

// The value types behind the generated text tables. A table is made once per
// language and never changes; these values are immutable after construction
// and cheap to copy (implicitly shared strings).
namespace code_editor::i18n {

// A text with named placeholders: "{name}" is a placeholder only when `name`
// is one of the declared parameters; every other brace is literal text.
// Arguments are inserted as given and never scanned again, so an argument
// that itself holds "{file}" is shown as it is.
QString formatPattern(const QString &pattern, const QStringList &names, std::span<const TextArg> args);

class ParamTextBase {
public:
    ParamTextBase() = default;
    ParamTextBase(QStringList names, QString pattern);

    const QStringList &parameterNames() const { return _names; }
    const QString &pattern() const { return _pattern; }

    // Arguments in declared order; a short list leaves the missing
    // placeholders empty (the typed call operator cannot produce one).
    QString format(std::span<const TextArg> args) const;
    // Exactly the declared names, else nothing.
    std::optional<QString> formatNamed(const NamedArgs &args) const;

private:
    QStringList _names;
    QString _pattern;
};

// A parameterised text of N parameters; called with its arguments in the
// declared order: t().args.fileNotFound(path).
template <std::size_t N>
class ParamText : public ParamTextBase {
public:
    using ParamTextBase::ParamTextBase;

    template <class... A>
        requires(sizeof...(A) == N && (std::constructible_from<TextArg, const A &> && ...))
    QString operator()(const A &...args) const
    {
        const std::array<TextArg, N> list{TextArg(args)...};
        return format(list);
    }
};

// A plural text: the count `n` chooses `one` or `other` by the plural rule of
// the table's own language; the parameter names start with "n".
class PluralTextBase {
public:
    PluralTextBase() = default;
    PluralTextBase(Language language, QStringList names, QString one, QString other);

    Language language() const { return _language; }
    const QStringList &parameterNames() const { return _names; }
    const QString &one() const { return _one; }
    const QString &other() const { return _other; }

    QString format(std::int64_t n, std::span<const TextArg> further) const;
    // Exactly the declared names, with `n` given as an integer, else nothing.
    std::optional<QString> formatNamed(const NamedArgs &args) const;

private:
    Language _language = Language::en;
    QStringList _names;
    QString _one;
    QString _other;
};

// A plural text with N parameters besides the count: t().diff(n).
template <std::size_t N>
class PluralText : public PluralTextBase {
public:
    using PluralTextBase::PluralTextBase;

    template <class... A>
        requires(sizeof...(A) == N && (std::constructible_from<TextArg, const A &> && ...))
    QString operator()(std::int64_t n, const A &...further) const
    {
        const std::array<TextArg, N> list{TextArg(further)...};
        return format(n, list);
    }
};

// A list of texts; each call gives a new list, in order.
class TextList {
public:
    TextList() = default;
    explicit TextList(QStringList items) : _items(std::move(items)) {}

    QStringList operator()() const { return _items; }
    const QString &item(qsizetype index) const { return _items.at(index); }
    qsizetype size() const { return _items.size(); }

private:
    QStringList _items;
};

// What the lookup by key gives: a text (a plain text or one item of a list),
// or a function taking the same named parameters as the text's method.
class TextValue {
public:
    enum class Kind { text, parameterised, plural };

    explicit TextValue(QString text) : _value(std::move(text)) {}
    explicit TextValue(const ParamTextBase &text) : _value(text) {}
    explicit TextValue(const PluralTextBase &text) : _value(text) {}

    Kind kind() const { return static_cast<Kind>(_value.index()); }
    bool isText() const { return kind() == Kind::text; }
    // The text; empty for a function.
    QString text() const;
    // The named parameters of a function ("n" first for a plural); empty for
    // a text.
    QStringList parameterNames() const;
    // Calls the function with exactly its named parameters; a text answers
    // itself when called without arguments. Anything else gives nothing.
    std::optional<QString> operator()(const NamedArgs &args = {}) const;

    const ParamTextBase *paramText() const { return std::get_if<ParamTextBase>(&_value); }
    const PluralTextBase *pluralText() const { return std::get_if<PluralTextBase>(&_value); }

private:
    std::variant<QString, ParamTextBase, PluralTextBase> _value;
};

} // namespace code_editor::i18n
