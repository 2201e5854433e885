/*
 * Gives the kit its visible texts through one of two sets of the same functions, chosen at compile
 * time. When the generated table's header is found, its entries for the current locale are copied
 * into a flat KitTexts, once per locale, and handed out by reference from a cache. Without the
 * header, a single English set is built on first use and the language code comes from QLocale
 * instead. Callers need not know which branch was built, so a change to one usually needs a
 * counterpart in the other.
 */
#include "veltraui/src/texts/kit_texts.h"

#include <QLocale>

#include <array>
#include <optional>

#if __has_include("veltraui/i18n/strings.g.h")
#include "veltraui/i18n/strings.g.h"
#define VELTRAUI_HAS_TEXT_TABLE 1
#endif

namespace veltraui {

#ifdef VELTRAUI_HAS_TEXT_TABLE

namespace {
// Flattens the nested table into plain fields. A field left out here stays an empty string without
// any compile error, so a new text needs its line here as well as in the English set below.
KitTexts _fromTable(const i18n::Translations &t) {
    KitTexts k;
    k.supportButton = t.support.button;
    k.windowRestore = t.window.restore;
    k.windowMinimize = t.window.minimize;
    k.windowMaximize = t.window.maximize;
    k.windowClose = t.window.close;
    k.buttonsOk = t.buttons.ok;
    k.buttonsCancel = t.buttons.cancel;
    k.buttonsBrowse = t.buttons.browse;
    k.errorTitle = t.error.title;
    k.errorUndefined = t.error.undefined;
    const auto &a = t.widgets.about;
    k.aboutTitle = a.title;
    k.aboutDependencies = a.dependencies;
    k.aboutShow = a.show;
    k.aboutDirect = a.directDependencies;
    k.aboutDev = a.devDependencies;
    k.aboutTransitive = a.transitiveDependencies;
    k.aboutLicense = a.license;
    k.aboutRef = a.ref;
    k.aboutNoDependencies = a.noDependencies;
    k.aboutNoLicense = a.noLicense;
    const auto &s = t.support;
    k.supportTitle = s.title;
    k.supportPhone = s.phone;
    k.supportAlphacamEmail = s.alphacamEmail;
    k.supportDncEmail = s.dncEmail;
    k.supportPhoneCopied = s.phoneCopied;
    k.supportAlphacam = s.alphacam;
    k.supportDnc = s.dnc;
    k.supportAlphacamEmailCopied = s.alphacamEmailCopied;
    k.supportDncEmailCopied = s.dncEmailCopied;
    k.supportInfo = s.info;
    k.supportRange = s.range;
    k.remoteButton = s.remoteAssist.button;
    k.remoteTitle = s.remoteAssist.title;
    k.remoteGcu = s.remoteAssist.gcu;
    k.remoteStarting = s.remoteAssist.startingRemote;
    k.remoteAccept = s.remoteAssist.acceptAndContinue;
    k.remoteParagraphs = s.remoteAssist.description();
    k.inputsRequiredValue = t.widgets.inputs.requiredValue;
    k.inputsExample = t.widgets.inputs.example;
    // The table wants the value at once, but it is known only when inputsInvalidValue() is called.
    // A control character that ordinary text does not contain is passed to mark the place.
    k.invalidValuePattern = t.widgets.inputs.invalidValue(QStringLiteral("\x01"));
    k.closeTab = t.widgets.tabs.closeTab;
    k.scrollBackward = t.widgets.tabs.scrollBackward;
    k.scrollForward = t.widgets.tabs.scrollForward;
    return k;
}
}  // namespace

// One paragraph per line, without a break after the last; an empty list gives an empty string.
QString KitTexts::remoteDescription(const QString &) const { return remoteParagraphs.join(QLatin1Char('\n')); }

QString KitTexts::inputsInvalidValue(const QString &value) const {
    // Works on a copy, since replace() changes the string in place and the pattern is shared
    // through the cache. A pattern of the marker plus " is wrong" and the value "12x" give "12x is
    // wrong".
    QString s = invalidValuePattern;
    return s.replace(QStringLiteral("\x01"), value);
}

const KitTexts &kitTexts() {
    // The locale's enum value is the index, so the values must stay within 0 to 3; a fifth
    // language needs a larger array. A slot is filled at the first request for its locale and then
    // left alone, so returned references stay valid while the program runs. A reference fetched
    // before a language change goes on showing the old language; call again for the new one.
    static std::array<std::optional<KitTexts>, 4> cache;
    const auto locale = i18n::LocaleSettings::instance().currentLocale();
    auto &slot = cache[size_t(locale)];
    if (!slot) slot = _fromTable(i18n::t());
    return *slot;
}

QString kitLanguageCode() { return i18n::languageCode(i18n::LocaleSettings::instance().currentLocale()); }

const QStringList &dialogCancelLabels() {
    static const QStringList labels = [] {
        QStringList out;
        // The languages are listed by hand, independent of the current locale, so one added to the
        // table must be added here too.
        for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::de, i18n::AppLocale::fr, i18n::AppLocale::it}) {
            const auto &t = i18n::LocaleSettings::instance().translations(locale);
            out << t.buttons.cancel << t.window.close;
        }
        out.removeDuplicates();
        return out;
    }();
    return labels;
}

#else  // English only until the text table is part of the build

// The phone number takes the place of %1 in the second paragraph. Line breaks stand between the
// paragraphs, as join() puts them in the other branch.
QString KitTexts::remoteDescription(const QString &phone) const {
    return QStringLiteral(
               "By clicking on the \u201c" "Accept and continue\u201d button, the TeamViewer QuickSupport tool will be "
               "opened and Veltra Sorbec will be able to assist you remotely\n"
               "Please call the telephone support first (%1); the person in charge of your case will then invite "
               "you to launch the tool.\n"
               "By continuing, you accept Veltra Sorbec SA's general terms and conditions for remote support, as "
               "well as the TeamViewer QuickSupport software terms of use.")
        .arg(phone);
}

QString KitTexts::inputsInvalidValue(const QString &value) const { return value + QStringLiteral(" is invalid"); }

const KitTexts &kitTexts() {
    // Built on the first call and shared from then on. remoteParagraphs and invalidValuePattern
    // stay empty, because the two methods of this branch compose their texts without them.
    static const KitTexts en = [] {
        KitTexts t;
        t.supportButton = QStringLiteral("Support");
        t.windowRestore = QStringLiteral("Restore");
        t.windowMinimize = QStringLiteral("Minimize");
        t.windowMaximize = QStringLiteral("Maximize");
        t.windowClose = QStringLiteral("Close");
        t.buttonsOk = QStringLiteral("Ok");
        t.buttonsCancel = QStringLiteral("Cancel");
        t.buttonsBrowse = QStringLiteral("Browse");
        t.errorTitle = QStringLiteral("Error");
        t.errorUndefined = QStringLiteral("An undefined error occurred");
        t.aboutTitle = QStringLiteral("About");
        t.aboutDependencies = QStringLiteral("Dependencies");
        t.aboutShow = QStringLiteral("Show");
        t.aboutDirect = QStringLiteral("Direct dependencies");
        t.aboutDev = QStringLiteral("Development dependencies");
        t.aboutTransitive = QStringLiteral("Transitive dependencies");
        t.aboutLicense = QStringLiteral("License");
        t.aboutRef = QStringLiteral("References:");
        t.aboutNoDependencies = QStringLiteral("This package has no dependencies");
        t.aboutNoLicense = QStringLiteral("No license available for this package");
        t.supportTitle = QStringLiteral("Veltra Sorbec SA Support");
        t.supportPhone = QStringLiteral(VELTRA_SUPPORT_PHONE);
        t.supportAlphacamEmail = QStringLiteral(VELTRA_SUPPORT_EMAIL);
        t.supportDncEmail = QStringLiteral(VELTRA_SUPPORT_EMAIL);
        t.supportPhoneCopied = QStringLiteral("Phone number has been copied");
        t.supportAlphacam = QStringLiteral("ALPHACAM:");
        t.supportDnc = QStringLiteral("DNC:");
        t.supportAlphacamEmailCopied = QStringLiteral("Alphacam support email copied");
        t.supportDncEmailCopied = QStringLiteral("DNC support email copied");
        t.supportInfo = QStringLiteral("Support information");
        t.supportRange = QStringLiteral("From Monday to Friday");
        t.remoteButton = QStringLiteral("Remote assistance");
        t.remoteTitle = QStringLiteral("Request a remote assistance");
        t.remoteGcu = QStringLiteral("General conditions");
        t.remoteStarting = QStringLiteral("Starting remote assistance in progress. This may take a few seconds");
        t.remoteAccept = QStringLiteral("Accept and continue");
        t.inputsRequiredValue = QStringLiteral("A value is required");
        t.inputsExample = QStringLiteral("Example");
        t.closeTab = QStringLiteral("Close tab");
        t.scrollBackward = QStringLiteral("Scroll backward");
        t.scrollForward = QStringLiteral("Scroll forward");
        return t;
    }();
    return en;
}

QString kitLanguageCode() {
    // The name holds language and territory, so "de_CH" becomes "de". The plain "C" locale is not
    // in the list and ends as "en", and so does "es_ES". The texts of this branch stay English
    // whatever code is answered.
    const QString code = QLocale().name().left(2);
    static const QStringList known{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"),
                                   QStringLiteral("it")};
    return known.contains(code) ? code : QStringLiteral("en");
}

const QStringList &dialogCancelLabels() {
    // The same words as buttonsCancel and windowClose above; keep them in step.
    static const QStringList labels{QStringLiteral("Cancel"), QStringLiteral("Close")};
    return labels;
}

#endif

}  // namespace veltraui
