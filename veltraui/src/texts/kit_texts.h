#pragma once

#include <QString>
#include <QStringList>

namespace veltraui {

// The kit's texts, read at each build of a view so that a language change
// shows at the next rebuild. kit_texts.cpp is the single place that reads the
// generated text table; until that table is part of the build it answers the
// English texts.
struct KitTexts {
    QString supportButton, windowRestore, windowMinimize, windowMaximize, windowClose;
    QString buttonsOk, buttonsCancel, buttonsBrowse;
    QString errorTitle, errorUndefined;
    QString aboutTitle, aboutDependencies, aboutShow, aboutDirect, aboutDev, aboutTransitive, aboutLicense,
        aboutRef, aboutNoDependencies, aboutNoLicense;
    QString supportTitle, supportPhone, supportAlphacamEmail, supportDncEmail, supportPhoneCopied, supportAlphacam,
        supportDnc, supportAlphacamEmailCopied, supportDncEmailCopied, supportInfo, supportRange;
    QString remoteButton, remoteTitle, remoteGcu, remoteStarting, remoteAccept;
    QString remoteDescription(const QString &phone) const;
    QString inputsRequiredValue, inputsExample;
    QString inputsInvalidValue(const QString &value) const;
    QStringList remoteParagraphs;
    QString invalidValuePattern;
    // Toolkit texts (tooltips of the tab strip).
    QString closeTab, scrollBackward, scrollForward;
};

const KitTexts &kitTexts();
// The labels of a dialog's way out ("Cancel", "Close") in every language of
// the kit, so that a dialog written in another language than the current
// one (the machine screens' French) is still recognised.
const QStringList &dialogCancelLabels();
// Language code of the kit's current locale ("en", "de", "fr", "it").
QString kitLanguageCode();

}  // namespace veltraui
