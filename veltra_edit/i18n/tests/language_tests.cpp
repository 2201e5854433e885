/*
 * Checks how one language choice, shared by the whole process, reaches the string tables of five
 * packages. A platform locale is matched to a Language, ProcessLanguage holds it, and each
 * package's LocaleSettings and t() then report it in that package's own terms. The I18nTest cases
 * change this shared state, so the fixture resets it before and after them. The plain TEST cases
 * pass their language or locale as an argument and do not depend on it.
 */
#include "veltra_edit/i18n/tests/i18n_fixture.h"

#include "code_editor/i18n/strings.g.h"
#include "compare/i18n/strings.g.h"
#include "hexviewer/i18n/strings.g.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/i18n/strings.g.h"

#include <QCoroTask>
#include <QLocale>

#include <array>

namespace {

using code_editor::i18n::Language;
using code_editor::i18n::LocaleCodes;
using code_editor::i18n::ProcessLanguage;

// The current language as each of the five packages reports it.
std::array<int, 5> _allCurrent()
{
    // Each package has its own AppLocale type, so the values are compared as plain ints. This
    // works because the enumerators stand for the same languages in the same order everywhere.
    return {static_cast<int>(veltra_edit::i18n::LocaleSettings::instance().currentLocale()),
            static_cast<int>(veltraui::i18n::LocaleSettings::instance().currentLocale()),
            static_cast<int>(compare::i18n::LocaleSettings::instance().currentLocale()),
            static_cast<int>(code_editor::i18n::LocaleSettings::instance().currentLocale()),
            static_cast<int>(hexviewer::i18n::LocaleSettings::instance().currentLocale())};
}

// One characteristic text of each package's current table.
std::array<QString, 5> _allTexts()
{
    // The package order here must match the `texts` columns of kTexts, since the arrays are
    // compared position by position.
    return {veltra_edit::i18n::t().base.buttons.cancel, veltraui::i18n::t().window.close,
            compare::i18n::t().title, code_editor::i18n::t().find.replaceAll, hexviewer::i18n::t().reloadFile};
}

struct LanguageTexts {
    Language language;
    std::array<QString, 5> texts;
};

// Rows must follow the order of the Language enumerators, because _textsOf uses the enumerator's
// value as the row index.
const LanguageTexts kTexts[] = {
    {Language::en, {"Cancel", "Close", "Comparison", "Replace all", "Reload file"}},
    {Language::de, {"Abbrechen", "Schließen", "Vergleich", "Alle ersetzen", "Datei neu laden"}},
    {Language::fr, {"Annuler", "Fermer", "Comparaison", "Tout remplacer", "Recharger le fichier"}},
    {Language::it, {"Annulla", "Chiudi", "Confronto", "Sostituisci tutto", "Ricarica il file"}},
};

const std::array<QString, 5> &_textsOf(Language language)
{
    // There is no range check, so a new Language needs its row in kTexts before any test asks for
    // it.
    return kTexts[static_cast<int>(language)].texts;
}

std::array<int, 5> _all(Language language)
{
    const int i = static_cast<int>(language);
    return {i, i, i, i, i};
}

TEST(I18nMatching, LanguageCodeAloneDecides)
{
    struct Case {
        const char *locale;
        Language expected;
    };
    // A language without a table falls back to English: pt_BR, es_ES and the "C" locale all expect
    // en, while de_CH and de_DE both give de.
    const Case cases[] = {
        {"de_CH", Language::de}, {"de_DE", Language::de}, {"de", Language::de},
        {"fr", Language::fr},    {"fr_CH", Language::fr}, {"it_IT", Language::it},
        {"en_GB", Language::en}, {"en_US", Language::en}, {"pt_BR", Language::en},
        {"es_ES", Language::en}, {"C", Language::en},
    };
    for (const Case &c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(static_cast<int>(veltra_edit::i18n::AppLocaleUtils::instance().match(locale)),
                  static_cast<int>(c.expected))
            << c.locale;
        EXPECT_EQ(static_cast<int>(hexviewer::i18n::AppLocaleUtils::instance().match(locale)),
                  static_cast<int>(c.expected))
            << c.locale;
    }
    // Codes as the platform may give them: script and country never change
    // the outcome; undefined and unknown languages are English.
    const std::pair<LocaleCodes, Language> codes[] = {
        {{"und", {}, {}}, Language::en},
        {{"", {}, {}}, Language::en},
        {{"de", "Latn", "CH"}, Language::de},
        {{"it", {}, "CH"}, Language::it},
        {{"zh", "Hant", "TW"}, Language::en},
        {{"xx", {}, {}}, Language::en},
    };
    // These codes go straight to matchLocale, because a QLocale could not carry them: it turns an
    // unknown language such as "xx" into the "C" locale.
    for (const auto &[locale, expected] : codes)
        EXPECT_EQ(code_editor::i18n::matchLocale(locale), expected) << locale.language.toStdString();
}

TEST(I18nMatching, LocaleValuesCarryOnlyTheirLanguageCode)
{
    using veltraui::i18n::AppLocale;
    EXPECT_EQ(veltraui::i18n::languageCode(AppLocale::fr), "fr");
    EXPECT_EQ(veltraui::i18n::toString(AppLocale::de), "AppLocale.de");
    const auto &supported = veltraui::i18n::AppLocaleUtils::instance().supportedLocales();
    // The order matters as well as the content: other tests cast the ints 0 to 3 to a locale and
    // count on en, de, fr, it.
    EXPECT_EQ(supported, (std::array{AppLocale::en, AppLocale::de, AppLocale::fr, AppLocale::it}));
    EXPECT_EQ(veltraui::i18n::AppLocaleUtils::instance().baseLocale(), AppLocale::en);
}

TEST_F(I18nTest, BeforeAnythingIsSetEveryPackageIsEnglish)
{
    // An unset language is an empty optional, not a stored English. The packages report English
    // all the same, so callers never see the unset state through them.
    EXPECT_FALSE(ProcessLanguage::value().has_value());
    EXPECT_EQ(_allCurrent(), _all(Language::en));
    EXPECT_EQ(_allTexts(), _textsOf(Language::en));
}

TEST_F(I18nTest, SetLocaleOnOnePackageSwitchesAllFive)
{
    for (const LanguageTexts &expected : kTexts) {
        const auto locale = static_cast<veltra_edit::i18n::AppLocale>(expected.language);
        // setLocale returns a coroutine task; waitFor runs until it has finished, so the checks
        // below see the completed switch.
        QCoro::waitFor(veltra_edit::i18n::LocaleSettings::instance().setLocale(locale));
        EXPECT_EQ(_allCurrent(), _all(expected.language));
        EXPECT_EQ(_allTexts(), expected.texts);
    }
    // Any package may set it; the others follow as well.
    hexviewer::i18n::LocaleSettings::instance().setLocaleSync(hexviewer::i18n::AppLocale::it);
    EXPECT_EQ(_allCurrent(), _all(Language::it));
}

TEST_F(I18nTest, SetLocaleTakesEffectDuringTheCall)
{
    auto task = veltra_edit::i18n::LocaleSettings::instance().setLocale(veltra_edit::i18n::AppLocale::de);
    // Checked before the task is awaited: the switch must happen in the call itself. If it came
    // after a suspension, code that drops or delays the task would still read the old language.
    EXPECT_EQ(_allCurrent(), _all(Language::de));
    QCoro::waitFor(std::move(task));
    EXPECT_EQ(_allTexts(), _textsOf(Language::de));
}

TEST_F(I18nTest, SettingTheCurrentLanguageChangesNothing)
{
    // `set` returns whether the language changed: true from unset to fr, false for the second fr.
    // A package's setLocale with the same language must still complete.
    EXPECT_TRUE(ProcessLanguage::set(Language::fr));
    EXPECT_FALSE(ProcessLanguage::set(Language::fr));
    QCoro::waitFor(compare::i18n::LocaleSettings::instance().setLocale(compare::i18n::AppLocale::fr));
    EXPECT_EQ(ProcessLanguage::value(), Language::fr);
    EXPECT_EQ(_allTexts(), _textsOf(Language::fr));
}

TEST_F(I18nTest, UseDeviceLocaleFollowsThePlatformForAllPackages)
{
    const std::pair<const char *, Language> cases[] = {
        {"de_CH", Language::de}, {"it_IT", Language::it}, {"fr", Language::fr},
        {"en_GB", Language::en}, {"pt_BR", Language::en},
    };
    // The shell sets fr_CH as the default locale for numbers; the language
    // must come from the platform, not from that default.
    const QLocale savedDefault;
    // Qt's default locale is shared by the process, hence the saved copy. If matching read this
    // default, every row would yield fr and the de, it and en rows would fail.
    QLocale::setDefault(QLocale(QStringLiteral("fr_CH")));
    for (const auto &[name, expected] : cases) {
        // The lambda owns its copy of the name, since it stays installed after this statement,
        // until the next row replaces it or TearDown clears it.
        ProcessLanguage::setDeviceLocaleSource([name = QString::fromLatin1(name)] { return QLocale(name); });
        const auto chosen = QCoro::waitFor(veltra_edit::i18n::LocaleSettings::instance().useDeviceLocale());
        EXPECT_EQ(static_cast<int>(chosen), static_cast<int>(expected)) << name;
        EXPECT_EQ(_allCurrent(), _all(expected)) << name;
        EXPECT_EQ(_allTexts(), _textsOf(expected)) << name;
    }
    // EXPECT failures do not leave the test, so the default is restored even when a row above
    // fails.
    QLocale::setDefault(savedDefault);
}

TEST_F(I18nTest, UseDeviceLocaleReadsThePlatformOncePerCall)
{
    QString platform = QStringLiteral("de_CH");
    // Captured by reference, so a later change of `platform` is what the next call of the source
    // returns.
    ProcessLanguage::setDeviceLocaleSource([&platform] { return QLocale(platform); });
    veltraui::i18n::LocaleSettings::instance().useDeviceLocaleSync();
    platform = QStringLiteral("it_IT");
    // The platform already says it_IT here, but the language stays German until
    // useDeviceLocaleSync is called again.
    EXPECT_EQ(_allCurrent(), _all(Language::de));
    veltraui::i18n::LocaleSettings::instance().useDeviceLocaleSync();
    EXPECT_EQ(_allCurrent(), _all(Language::it));
}

TEST(I18nPlural, RuleOfEachLanguage)
{
    // count, then whether en, de, fr, it choose `one`.
    struct Case {
        std::int64_t count;
        // Indexed by the Language value, so the columns must stay in the order en, de, fr, it.
        std::array<bool, 4> one;
    };
    // 0 separates French, which takes `one` for it, from the other three. 11 and 101 show that the
    // whole number counts, not its last digit.
    const Case cases[] = {
        {0, {false, false, true, false}},
        {1, {true, true, true, true}},
        {2, {false, false, false, false}},
        {11, {false, false, false, false}},
        {101, {false, false, false, false}},
    };
    for (const Case &c : cases) {
        for (int lang = 0; lang < code_editor::i18n::kLanguageCount; ++lang)
            EXPECT_EQ(code_editor::i18n::pluralIsOne(static_cast<Language>(lang), c.count), c.one[lang])
                << "count " << c.count << " language " << lang;
    }
}

TEST_F(I18nTest, PluralTextsUseTheRuleOfTheirOwnTable)
{
    struct Case {
        compare::i18n::AppLocale locale;
        std::int64_t n;
        const char16_t *expected;
    };
    using compare::i18n::AppLocale;
    // The `one` texts spell the number out, so French 0 reads "Une section", without a digit.
    const Case cases[] = {
        {AppLocale::en, 1, u"One different section detected"},
        {AppLocale::en, 0, u"0 different sections detected"},
        {AppLocale::en, 2, u"2 different sections detected"},
        {AppLocale::de, 0, u"0 verschiedene Abschnitte erkannt"},
        {AppLocale::de, 1, u"Ein anderer Abschnitt entdeckt"},
        {AppLocale::fr, 0, u"Une section différente détectée"},
        {AppLocale::fr, 1, u"Une section différente détectée"},
        {AppLocale::fr, 2, u"2 sections différentes détectées"},
        {AppLocale::it, 0, u"Rilevate 0 sezioni diverse"},
        {AppLocale::it, 1, u"Rilevata una sezione diversa"},
        {AppLocale::it, 2, u"Rilevate 2 sezioni diverse"},
    };
    // The table's own language decides, whatever the current language is.
    ProcessLanguage::set(Language::fr);
    // With French current, English 0 must still give "0 different sections detected"; the French
    // rule would pick `one` and give "One different section detected".
    for (const Case &c : cases) {
        const auto &table = compare::i18n::LocaleSettings::instance().translations(c.locale);
        EXPECT_EQ(table.diff(c.n), QString::fromUtf16(c.expected)) << c.n;
    }
    // Panes of an editor: one pane gives `one`, two or more `other`.
    for (int lang = 0; lang < 4; ++lang) {
        const auto &table = code_editor::i18n::LocaleSettings::instance().translations(
            static_cast<code_editor::i18n::AppLocale>(lang));
        EXPECT_EQ(table.readOnly(1), table.readOnly.one()) << lang;
        EXPECT_EQ(table.readOnly(2), table.readOnly.other()) << lang;
        EXPECT_EQ(table.cannotBeEdited(3), table.cannotBeEdited.other()) << lang;
        // If both forms were equal, the checks above would pass whichever form was chosen.
        EXPECT_NE(table.readOnly.one(), table.readOnly.other()) << lang;
    }
}

} // namespace
