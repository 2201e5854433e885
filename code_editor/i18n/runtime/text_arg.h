#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>

namespace code_editor::i18n {

// One argument of a parameterised or plural text, already in its text form.
// Integers are written in decimal digits and doubles in their shortest
// round-trip form, both with the C locale: the process-wide default number
// locale (fr_CH) must never change what a text shows.
class TextArg {
public:
    TextArg() = default;
    TextArg(const QString &text) : _text(text) {}
    TextArg(QStringView text) : _text(text.toString()) {}
    TextArg(const char *utf8) : _text(QString::fromUtf8(utf8)) {}
    TextArg(const char16_t *text) : _text(QString::fromUtf16(text)) {}
    template <std::integral I>
        requires(!std::same_as<I, bool> && !std::same_as<I, char> && !std::same_as<I, char16_t>)
    TextArg(I value) : _text(QString::number(value)), _integer(static_cast<std::int64_t>(value)) {}
    TextArg(double value) : _text(QString::number(value, 'g', QLocale::FloatingPointShortest)) {}

    const QString &text() const { return _text; }
    // Set only when the argument was given as an integer; a plural count
    // called by name must be one.
    std::optional<std::int64_t> integer() const { return _integer; }

private:
    QString _text;
    std::optional<std::int64_t> _integer;
};

// Arguments by parameter name, for texts reached through the lookup by key.
using NamedArgs = std::map<QString, TextArg>;

} // namespace code_editor::i18n
