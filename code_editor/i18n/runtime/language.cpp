/*
 * Maps platform locales onto the supported languages and holds the process-wide choice of
 * language. A QLocale is first reduced to its codes by localeCodes, and matchLocale then picks an
 * entry of one constant table. The chosen language and the source of the device locale live in
 * function-local statics, made on first use and shared by all callers without a lock. Setting a
 * language does not consult the device locale; a caller has to match it and pass the result in.
 */
#include "code_editor/i18n/runtime/language.h"

#include <array>

namespace code_editor::i18n {

namespace {

struct Supported {
    Language language;
    LocaleCodes codes;
};

// Enumeration order; the first entry is the base language.
const std::array<Supported, kLanguageCount> &_supported()
{
    static const std::array<Supported, kLanguageCount> table{{
        {Language::en, {QStringLiteral("en"), {}, {}}},
        {Language::de, {QStringLiteral("de"), {}, {}}},
        {Language::fr, {QStringLiteral("fr"), {}, {}}},
        {Language::it, {QStringLiteral("it"), {}, {}}},
    }};
    return table;
}

std::optional<Language> &_value()
{
    static std::optional<Language> value;
    return value;
}

std::function<QLocale()> &_deviceSource()
{
    static std::function<QLocale()> source;
    return source;
}

} // namespace

QString languageCode(Language language)
{
    // The enumerator is the table index, so the table must list the languages in enumeration
    // order.
    return _supported()[static_cast<int>(language)].codes.language;
}

LocaleCodes localeCodes(const QLocale &locale)
{
    LocaleCodes codes;
    if (locale.language() != QLocale::AnyLanguage && locale.language() != QLocale::C)
        codes.language = QLocale::languageToCode(locale.language());
    if (locale.script() != QLocale::AnyScript)
        codes.script = QLocale::scriptToCode(locale.script());
    if (locale.territory() != QLocale::AnyTerritory)
        codes.country = QLocale::territoryToCode(locale.territory());
    return codes;
}

Language matchLocale(const LocaleCodes &locale)
{
    const auto &supported = _supported();
    for (const Supported &s : supported) {
        if (s.codes == locale)
            return s.language;
    }
    // For {"de", "Latn", "CH"} the exact pass finds nothing, but one entry has "de", so the result
    // is Language::de.
    const Supported *byLanguage = nullptr;
    int sameLanguage = 0;
    for (const Supported &s : supported) {
        if (s.codes.language == locale.language) {
            byLanguage = &s;
            ++sameLanguage;
        }
    }
    if (sameLanguage == 1)
        return byLanguage->language;
    if (sameLanguage == 0) {
        for (const Supported &s : supported) {
            if (s.codes.country == locale.country)
                return s.language;
        }
    }
    return Language::en;
}

bool pluralIsOne(Language language, std::int64_t count)
{
    if (language == Language::fr)
        return count == 0 || count == 1;
    return count == 1;
}

std::optional<Language> ProcessLanguage::value()
{
    return _value();
}

Language ProcessLanguage::current()
{
    if (const auto value = _value())
        return *value;
    return matchLocale({QStringLiteral("und"), {}, {}});
}

bool ProcessLanguage::set(Language language)
{
    // An empty optional equals no language, so the first set returns true even for English, which
    // current() already reported.
    if (_value() == language)
        return false;
    _value() = language;
    return true;
}

QLocale ProcessLanguage::deviceLocale()
{
    if (const auto &source = _deviceSource())
        return source();
    return QLocale::system();
}

void ProcessLanguage::setDeviceLocaleSource(std::function<QLocale()> source)
{
    _deviceSource() = std::move(source);
}

void ProcessLanguage::resetForTests()
{
    // A replaced device locale source stays in place.
    _value().reset();
}

} // namespace code_editor::i18n
