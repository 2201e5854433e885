/*
 * Checks what the packages' string tables hold and how their texts are reached. Texts are read as
 * members, as calls with arguments, or by a dotted key that yields an optional TextValue, and the
 * tests compare these ways with each other and with fixed wording. Most cases fetch the table of a
 * given language through the small helpers below, so the current language does not matter to them.
 * Cases that change process-wide state, such as the current language or Qt's default locale, put
 * it back through the fixture or by hand.
 */
#include "veltra_edit/i18n/tests/i18n_fixture.h"

#include "code_editor/i18n/strings.g.h"
#include "compare/i18n/strings.g.h"
#include "hexviewer/i18n/strings.g.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/i18n/strings.g.h"

#include <QLocale>
#include <QVariant>

#include <functional>
#include <stdexcept>

namespace {

using code_editor::i18n::Language;
using code_editor::i18n::NamedArgs;
using code_editor::i18n::ProcessLanguage;
using code_editor::i18n::TextValue;

template <class Settings, class Locale>
const auto &_table(Locale locale)
{
    return Settings::instance().translations(locale);
}

// Takes an int so that tests can loop over the languages. The cast is unchecked, so pass 0 to 3;
// the same holds for the four helpers after it.
const veltraui::i18n::Translations &_ui(int lang)
{
    return veltraui::i18n::LocaleSettings::instance().translations(static_cast<veltraui::i18n::AppLocale>(lang));
}
const veltra_edit::i18n::Translations &_app(int lang)
{
    return veltra_edit::i18n::LocaleSettings::instance().translations(static_cast<veltra_edit::i18n::AppLocale>(lang));
}
const compare::i18n::Translations &_cmp(int lang)
{
    return compare::i18n::LocaleSettings::instance().translations(static_cast<compare::i18n::AppLocale>(lang));
}
const code_editor::i18n::Translations &_ed(int lang)
{
    return code_editor::i18n::LocaleSettings::instance().translations(static_cast<code_editor::i18n::AppLocale>(lang));
}
const hexviewer::i18n::Translations &_hex(int lang)
{
    return hexviewer::i18n::LocaleSettings::instance().translations(static_cast<hexviewer::i18n::AppLocale>(lang));
}

// Unscoped on purpose of use: the enumerators convert to int for the helpers above. Their order
// must stay that of each package's AppLocale, or `_ui(de)` would fetch another language.
enum { en, de, fr, it };

TEST(I18nTables, KeyCountsOfTheLibraryTables)
{
    // The totals are exact, 66 keys here, so a key added to or dropped from a table must be
    // matched by a new number. The sums keep later groups of keys apart from the first ones.
    EXPECT_EQ(veltraui::i18n::Translations::keys().size(), 63 + 3);  // + the tab strip's tooltips
    EXPECT_EQ(compare::i18n::Translations::keys().size(), 53);
    EXPECT_EQ(code_editor::i18n::Translations::keys().size(), 20 + 3 + 6);  // + the save-encoding question, the context menu and the non-file message
    EXPECT_EQ(hexviewer::i18n::Translations::keys().size(), 5 + 12);  // + the go-to, copy and details texts
}

// Every listed key answers in every language with a value of the same kind
// and parameters; a table built on its own is the one the settings hold.
template <class Settings, class Table>
void _expectEqualKeySets(const char *package)
{
    using Locale = decltype(Settings::instance().currentLocale());
    const QStringList &keys = Table::keys();
    // A set drops repeated entries, so it is smaller than the list as soon as one key is listed
    // twice.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << package << ": duplicate keys";
    for (const QString &key : keys) {
        // English is the reference; the other three languages are compared with it, not with each
        // other.
        const auto english = Settings::instance().translations(Locale::en).lookup(key);
        // ASSERT returns from this function only. The rest of this package is skipped, as the
        // value is dereferenced below, but the caller goes on with the next package.
        ASSERT_TRUE(english.has_value()) << package << " " << key.toStdString();
        for (Locale locale : {Locale::de, Locale::fr, Locale::it}) {
            const auto other = Settings::instance().translations(locale).lookup(key);
            ASSERT_TRUE(other.has_value()) << package << " " << key.toStdString();
            EXPECT_EQ(other->kind(), english->kind()) << package << " " << key.toStdString();
            // The lists are compared in order, so a translation must declare its parameters in the
            // same order as English, even where its sentence places them differently.
            EXPECT_EQ(other->parameterNames(), english->parameterNames()) << package << " " << key.toStdString();
        }
    }
    // buildSync is called without a namespace: the compiler finds the right package's function
    // through the namespace of the Locale argument.
    for (Locale locale : {Locale::en, Locale::de, Locale::fr, Locale::it})
        EXPECT_EQ(buildSync(locale)->appLocale(), locale) << package;
}

TEST(I18nTables, AllLanguagesHoldTheSameKeys)
{
    // The string only labels failure messages; the two template arguments choose the package and
    // must belong together.
    _expectEqualKeySets<veltra_edit::i18n::LocaleSettings, veltra_edit::i18n::Translations>("veltra_edit");
    _expectEqualKeySets<veltraui::i18n::LocaleSettings, veltraui::i18n::Translations>("veltraui");
    _expectEqualKeySets<compare::i18n::LocaleSettings, compare::i18n::Translations>("compare");
    _expectEqualKeySets<code_editor::i18n::LocaleSettings, code_editor::i18n::Translations>("code_editor");
    _expectEqualKeySets<hexviewer::i18n::LocaleSettings, hexviewer::i18n::Translations>("hexviewer");
    // dynamic_cast gives null when the object is of another class, so this shows that the index
    // leads to the table class of that very language.
    EXPECT_TRUE(dynamic_cast<const veltraui::i18n::TranslationsDe *>(&_ui(de)));
    EXPECT_TRUE(dynamic_cast<const veltraui::i18n::TranslationsIt *>(&_ui(it)));
}

TEST(I18nTables, GivenTextsAreByteExact)
{
    // U+00A0, the no-break space, looks like a normal space in an editor but compares as
    // different. Naming it keeps it visible in the expected texts.
    const QString nb(QChar(0x00A0));
    struct Case {
        const char *what;
        QString actual;
        QString expected;
    };
    // The texts differ in spacing by language and must not be unified: "Error" has a no-break
    // space before the colon in English, "Errore" has none in Italian. The fileNotFound row passes
    // a path containing "{file}" and expects it back untouched. Members named after C++ keywords
    // carry a trailing underscore, as in `delete_` and `goto_`.
    const Case cases[] = {
        {"editor error fr", _ed(fr).error("x"), "Erreur" + nb + ": x"},
        {"editor error en", _ed(en).error("x"), "Error" + nb + ": x"},
        {"editor error it", _ed(it).error("x"), "Errore: x"},
        {"editor hiddenLines de", _ed(de).hiddenLines(12), "12 ausgeblendete Zeilen"},
        {"hex fileLength en 0", _hex(en).fileLength(0), "File length: 0 bytes"},
        {"hex fileLength fr", _hex(fr).fileLength(1024), "Longueur du fichier" + nb + ": 1024 octets"},
        {"hex selection fr", _hex(fr).selection("0x41", "A"), QString::fromUtf16(u"Sélectionné") + nb + ": 0x41, A"},
        {"compare file de", _cmp(de).file("a.nc"), "Datei" + nb + ": a.nc"},
        {"compare file it", _cmp(it).file("a.nc"), "File: a.nc"},
        {"compare reload text de", _cmp(de).editor.reload.text,
         "Diese Datei wurde bearbeitet, wollen Sie sie erneut hochladen?" + nb + "?"},
        {"compare newTab en", _cmp(en).editor.newTab, "new"},
        {"app newTab en", _app(en).editor.newTab, "New"},
        {"app save description de", _app(de).editor.save.description("P1.nc"),
         QString::fromUtf16(u"Möchten Sie die Datei P1.nc speichern") + nb + "?"},
        {"app save description fr", _app(fr).editor.save.description("P1.nc"),
         "Voulez-vous enregistrer le fichier P1.nc" + nb + "?"},
        {"app save description it", _app(it).editor.save.description("P1.nc"), "Vuoi salvare il file P1.nc?"},
        {"app gotoLine en 1", _app(en).editor.gotoLine.noLine(1), QString::fromUtf16(u"Line N° (max: 1)")},
        {"app gotoLine fr", _app(fr).editor.gotoLine.noLine(250), QString::fromUtf16(u"N° de ligne (max") + nb + ": 250)"},
        {"app fileNotExistReload it", _app(it).editor.reload.fileNotExistReload("-"),
         QString::fromUtf16(u"Il file - non può essere ricaricato dal disco perché non esiste più.")},
        {"app fileNotFound", _app(en).args.fileNotFound("C:\\a b\\{file}.nc"), "The file C:\\a b\\{file}.nc was not found"},
        {"app copySuccess fr", _app(fr).base.toast.copySuccess("Diamètre"),
         QString::fromUtf16(u"Diamètre copié dans le presse-papiers")},
        {"app closeAll", _app(en).base.buttons.closeAll, "close all"},
        {"app closeOthers", _app(en).base.buttons.closeOthers, "close others"},
        {"app ok", _app(en).base.buttons.ok, "Ok"},
        {"app delete keyword member", _app(en).base.buttons.delete_, "Delete"},
        {"app goto keyword member", _app(en).menu.edit.goto_.startProgram, "Start of the program"},
        {"app changelog fr empty", _app(fr).home.changelogWarning, ""},
        {"app language names en", _app(en).settings.generale.language.french, QString::fromUtf16(u"Français (French)")},
        {"app language names en self", _app(en).settings.generale.language.english, "English"},
        {"app language names fr self", _app(fr).settings.generale.language.french, QString::fromUtf16(u"Français")},
        {"app language names de", _app(de).settings.generale.language.italian, "Italiano (Italienisch)"},
        {"app system twice", _app(en).settings.generale.theme.modeSystem + _app(en).settings.editor.encodingSystem,
         "SystemSystem"},
        {"ui invalidValue en", _ui(en).widgets.inputs.invalidValue("12,5"), "12,5 is invalid"},
        {"ui invalidValue de", _ui(de).widgets.inputs.invalidValue("12,5"), QString::fromUtf16(u"12,5 ist ungültig")},
        {"ui versionTo it", _ui(it).widgets.auth.versionTo("1.2", "1.3"), "Versione 1.2 => 1.3"},
        {"ui description.0 en", _ui(en).support.remoteAssist.description().at(0),
         QString::fromUtf16(u"By clicking on the \u201cAccept and continue\u201d button, the TeamViewer QuickSupport "
                            u"tool will be opened and Veltra Sorbec will be able to assist you remotely")},
        {"ui title de", _ui(de).support.title, QString::fromUtf16(u"Unterstützung Veltra Sorbec AG")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;

    const QString content = _app(en).home.devInfo.content;
    // Overlapping matches are counted too, so three line breaks in a row would give 2. The text
    // must therefore hold one blank line, and the next check fixes where it stands.
    EXPECT_EQ(content.count(QStringLiteral("\n\n")), 1);
    EXPECT_TRUE(content.endsWith(QStringLiteral("platform.\n\nThis build is not intended for customer installation.")));
}

TEST(I18nTables, KeysTheShellReadsHaveTheirEnglishTexts)
{
    // Keys use the plain word where the member needs an underscore: "menu.edit.goto.line" belongs
    // to the member `goto_`.
    const std::pair<const char *, const char *> cases[] = {
        {"menu.file.button", "File"}, {"menu.file.newFile", "New"}, {"menu.file.export.button", "Export"},
        {"menu.file.export.pdf", "PDF"}, {"menu.edit.button", "Edit"}, {"menu.edit.undo", "Undo"},
        {"menu.edit.redo", "Redo"}, {"menu.edit.search", "Search"}, {"menu.edit.replace", "Replace"},
        {"menu.edit.selection.title", "Selection"}, {"menu.edit.selection.all", "Select all"},
        {"menu.edit.selection.program", "Program"}, {"menu.edit.goto.title", "Go to"},
        {"menu.edit.goto.line", "Line"}, {"menu.edit.goto.startProgram", "Start of the program"},
        {"menu.edit.goto.nextProgram", "Next program"}, {"menu.edit.settings", "Settings"},
        {"menu.gcode.button", "NC Code"}, {"menu.tools.button", "Tools"}, {"base.buttons.open", "Open"},
        {"base.buttons.duplicate", "Duplicate"}, {"base.buttons.save", "Save"}, {"base.buttons.saveAs", "Save as..."},
        {"base.buttons.help", "Help"}, {"base.buttons.quit", "Quit"}, {"base.buttons.accept", "Accept"},
        {"base.buttons.refuse", "Refuse"}, {"base.error.occurred", "An undefined error occurred"},
        {"features.eula.title", "End-User License Agreement"},
    };
    const auto &app = _app(en);
    for (const auto &[key, english] : cases) {
        const auto value = app[key];
        // An unknown key gives an empty optional and a parameterised one is not a text, so both
        // are ruled out before text() is read.
        ASSERT_TRUE(value && value->isText()) << key;
        EXPECT_EQ(value->text(), QString::fromUtf8(english)) << key;
    }
    const auto fileNotFound = app["args.fileNotFound"];
    ASSERT_TRUE(fileNotFound.has_value());
    // Looked up by key, a text with parameters takes its arguments by name, whereas the member
    // takes them by position.
    EXPECT_EQ((*fileNotFound)({{"file", "x.nc"}}), QStringLiteral("The file x.nc was not found"));
    // The agreement's warning is empty in French only.
    EXPECT_TRUE(_app(fr)["features.eula.warningValidity"]->text().isEmpty());
    EXPECT_FALSE(_app(de)["features.eula.warningValidity"]->text().isEmpty());
    // A typographic apostrophe (U+2019) of the given French and Italian texts.
    const auto missingFolder = _app(fr)["features.splitPrograms.error.missingFolder"];
    // Stops the test before the optional is dereferenced in the next check.
    ASSERT_TRUE(missingFolder.has_value());
    EXPECT_EQ((*missingFolder)({{"path", "C:\\nc"}}),
              QString::fromUtf16(u"Le dossier \"C:\\nc\" n\u2019existe pas, veuillez en choisir un autre."));
}

TEST(I18nTables, SupportContactsComeFromTheBuildSettings)
{
    // Runs from en to it, which covers all four languages as long as these remain the first and
    // last enumerators.
    for (int lang = en; lang <= it; ++lang) {
        const auto &ui = _ui(lang);
        // The macros must expand to string literals, as QStringLiteral requires, and the tables
        // must be built with the same values as this test.
        EXPECT_EQ(ui.support.phone, QStringLiteral(VELTRA_TEST_SUPPORT_PHONE));
        EXPECT_EQ(ui.support.alphacamEmail, QStringLiteral(VELTRA_TEST_SUPPORT_ALPHACAM_EMAIL));
        EXPECT_EQ(ui.support.dncEmail, QStringLiteral(VELTRA_TEST_SUPPORT_DNC_EMAIL));
        const QStringList paragraphs = ui.support.remoteAssist.description();
        // Guards the index below: paragraphs[1] needs at least two entries.
        ASSERT_EQ(paragraphs.size(), 3);
        // The phone number must appear in parentheses inside the second paragraph, in step with
        // `support.phone`; the next check keeps any e-mail address out of that paragraph.
        EXPECT_TRUE(paragraphs[1].contains(u'(' + ui.support.phone + u')')) << lang;
        EXPECT_FALSE(paragraphs[1].contains(u'@')) << lang;
    }
}

TEST_F(I18nTest, LookupGivesTextsFunctionsAndNothing)
{
    // Set before t() is called, since t() hands out the table of the current language; the fixed
    // title below is German.
    ProcessLanguage::set(Language::de);
    const auto &ui = veltraui::i18n::t();

    // A text, and an item of the list by its index.
    const auto title = ui[u"support.remoteAssist.title"];
    ASSERT_TRUE(title && title->isText());
    EXPECT_EQ(title->text(), ui.support.remoteAssist.title);
    EXPECT_EQ(title->text(), QStringLiteral("Fernwartung anfordern"));
    // List items are counted from 0, so ".1" is the second paragraph. With three paragraphs, ".3"
    // in the list of missing keys is the first index past the end.
    const auto second = ui["support.remoteAssist.description.1"];
    ASSERT_TRUE(second && second->isText());
    EXPECT_EQ(second->text(), ui.support.remoteAssist.description().at(1));

    // Sections, whole lists, items past the end, other cases and unknown
    // keys give nothing.
    for (const char *missing : {"support.remoteAssist.description", "support", "support.remoteAssist",
                                "support.remoteAssist.description.3", "Support.title", "nope", ""})
        EXPECT_FALSE(ui[missing].has_value()) << missing;

    // A parameterised text gives a function of the same named parameters.
    const auto invalid = ui[u"widgets.inputs.invalidValue"];
    ASSERT_TRUE(invalid.has_value());
    EXPECT_EQ(invalid->kind(), TextValue::Kind::parameterised);
    EXPECT_EQ(invalid->parameterNames(), QStringList{QStringLiteral("value")});
    EXPECT_EQ((*invalid)({{"value", "x"}}), ui.widgets.inputs.invalidValue("x"));
    // The names must match the declared ones exactly. A missing, a misnamed and a surplus argument
    // each give an empty optional instead of a partly filled text.
    EXPECT_FALSE((*invalid)({}).has_value());
    EXPECT_FALSE((*invalid)({{"wrong", "x"}}).has_value());
    EXPECT_FALSE((*invalid)({{"value", "x"}, {"extra", "y"}}).has_value());
    const auto versionTo = ui[u"widgets.auth.versionTo"];
    ASSERT_TRUE(versionTo.has_value());
    // Names decide, not the order of the pairs: newVersion comes first here, yet currentVersion
    // fills the first place.
    EXPECT_EQ((*versionTo)({{"newVersion", "2"}, {"currentVersion", "1"}}), QStringLiteral("Version 1 => 2"));

    // A plural text gives a function of `n`, which must be a count.
    const auto &cmp = compare::i18n::LocaleSettings::instance().translations(compare::i18n::AppLocale::fr);
    // Taken from the French table while German is current, so the plural rule tested below is the
    // French one.
    const auto diff = cmp[u"diff"];
    ASSERT_TRUE(diff.has_value());
    EXPECT_EQ(diff->kind(), TextValue::Kind::plural);
    EXPECT_EQ(diff->parameterNames(), QStringList{QStringLiteral("n")});
    // 0 and 1 give the `one` form in French, 2 and 7 the `other` form; both ways of asking must
    // agree on each.
    for (int n : {0, 1, 2, 7})
        EXPECT_EQ((*diff)({{"n", n}}), cmp.diff(n)) << n;
    // A string is refused even if it reads as a number: the count is not converted from "2".
    EXPECT_FALSE((*diff)({{"n", "2"}}).has_value());
    EXPECT_FALSE((*diff)({}).has_value());

    // A text called as a function answers itself only without arguments.
    EXPECT_EQ((*title)(), title->text());
    EXPECT_FALSE((*title)({{"x", 1}}).has_value());
}

TEST(I18nTables, KeyThatIsNotATextIsATypeError)
{
    // The current language does not matter here, because the looked-up title is compared with the
    // member of the same table.
    const auto &hex = hexviewer::i18n::t();
    // The type of the key decides: a number, an empty QVariant and a list, even one holding the
    // valid key "title", throw. A string that names no key gives an empty optional, as the last
    // check shows.
    EXPECT_THROW(hex.lookupVariant(QVariant(3)), std::invalid_argument);
    EXPECT_THROW(hex.lookupVariant(QVariant()), std::invalid_argument);
    EXPECT_THROW(hex.lookupVariant(QVariant(QStringList{QStringLiteral("title")})), std::invalid_argument);
    const auto title = hex.lookupVariant(QVariant(QStringLiteral("title")));
    ASSERT_TRUE(title.has_value());
    EXPECT_EQ(title->text(), hex.title);
    EXPECT_FALSE(hex.lookupVariant(QVariant(QStringLiteral("absent"))).has_value());
}

TEST(I18nArguments, TextFormsIgnoreTheDefaultNumberLocale)
{
    const QLocale savedDefault;
    // A Swiss French default would show through if numbers were formatted with it: 1234567 would
    // come out with group separators.
    QLocale::setDefault(QLocale(QStringLiteral("fr_CH")));
    const auto &hex = _hex(en);
    struct Case {
        QString actual;
        const char *expected;
    };
    // The argument types matter: 18446744073709551615 is the largest 64-bit unsigned value and
    // would turn into -1 if forced into a signed one. 0.1 must print in its shortest form, and a
    // string such as 1'024 keeps its own separator.
    const Case cases[] = {
        {hex.fileLength(1234567), "File length: 1234567 bytes"},
        {hex.fileLength(-3), "File length: -3 bytes"},
        {hex.fileLength(std::uint64_t{18446744073709551615u}), "File length: 18446744073709551615 bytes"},
        {hex.fileLength(1.5), "File length: 1.5 bytes"},
        {hex.fileLength(0.1), "File length: 0.1 bytes"},
        {hex.fileLength(QStringLiteral("1'024")), "File length: 1'024 bytes"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
    // The default locale is shared by the whole process, and this test has no fixture to restore
    // it.
    QLocale::setDefault(savedDefault);
}

TEST(I18nArguments, OnlyDeclaredNamesArePlaceholders)
{
    // Declares a and b, and the pattern tries the near misses: {c} is not declared, {} is empty, {
    // a} has a space, and {b lacks its closing brace, so these stay as written. In {{a}} the inner
    // {a} is replaced and the outer braces remain, giving {1}.
    const code_editor::i18n::ParamText<2> text(QStringList{QStringLiteral("a"), QStringLiteral("b")},
                                          QStringLiteral("{a}-{c}-{b}-{}-{ a}-{{a}}-{b"));
    EXPECT_EQ(text("1", "2"), QStringLiteral("1-{c}-2-{}-{ a}-{1}-{b"));
    // An argument is inserted as it is, never read as a pattern again.
    EXPECT_EQ(text("{b}", "x"), QStringLiteral("{b}-{c}-x-{}-{ a}-{{b}}-{b"));
}

} // namespace
