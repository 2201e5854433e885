#include "veltraui/src/texts/kit_texts.h"

#include <QLocale>

namespace veltraui {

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
    const QString code = QLocale().name().left(2);
    static const QStringList known{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"),
                                   QStringLiteral("it")};
    return known.contains(code) ? code : QStringLiteral("en");
}

}  // namespace veltraui
