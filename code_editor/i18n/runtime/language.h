#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace code_editor::i18n {

// The languages of every text table, in the order (and with the indices) of
// each package's own AppLocale; a package converts with static_cast.
enum class Language { en, de, fr, it };
inline constexpr int kLanguageCount = 4;

// "en", "de", "fr", "it".
QString languageCode(Language language);

// A locale as the three codes that matching looks at; an empty code is absent.
struct LocaleCodes {
    QString language;
    QString script;
    QString country;
    friend bool operator==(const LocaleCodes &, const LocaleCodes &) = default;
};

LocaleCodes localeCodes(const QLocale &locale);

// Matches a locale to a supported language: the language code alone decides
// ("de", "fr", "it"; anything else, "und" included, is English). Written as
// the general rule (all three codes, then the language code, then the
// country, then the base language) so that it stays right if a supported
// language ever carries a country.
Language matchLocale(const LocaleCodes &locale);

// Cardinal plural choice for whole counts: true for the form `one`.
// French takes `one` for 0 and 1; the other three only for 1.
bool pluralIsOne(Language language, std::int64_t count);

// The one language shared by the text tables of all packages. It belongs to
// the user-interface thread; nothing is locked.
class ProcessLanguage {
public:
    // The language set last, or nothing before anything was set (the
    // undefined language "und").
    static std::optional<Language> value();
    // The value matched as every package reports it: English while undefined.
    static Language current();
    // Replaces the value; returns false (and changes nothing) when it is
    // already the current value.
    static bool set(Language language);

    // The platform's locale as useDeviceLocale reads it: QLocale::system(),
    // never QLocale(), whose default the shell sets to fr_CH for numbers.
    static QLocale deviceLocale();
    // Replaces where the platform's locale comes from (tests only); an empty
    // function restores QLocale::system().
    static void setDeviceLocaleSource(std::function<QLocale()> source);
    // Forgets the value, as at process start (tests only).
    static void resetForTests();
};

} // namespace code_editor::i18n
