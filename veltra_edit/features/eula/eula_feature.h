#pragma once

// EulaFeature: the end-user agreement must be accepted before the program is
// used. The acceptance is kept in eula.json ({"version": 1, "acceptedOn":
// local ISO time}) in the per-user settings folder; later starts skip the
// dialog while that record is valid. Refusing asks the window to close, and
// the start-up stops there: neither the command line nor the local DNC
// server run after a refusal.

#include "veltra_edit/features/feature/feature.h"

#include <QDateTime>

namespace veltra_edit {

class DialogService;

class EulaFeature : public Feature {
public:
    static constexpr int currentVersion = 1;

    struct Hooks {
        // Shows the agreement and answers whether it was accepted; default:
        // the agreement dialog shown by key through the dialog service.
        std::function<QCoro::Task<bool>()> showDialog;
        // Where init registers the dialog; null: the process-wide service.
        DialogService *dialogs = nullptr;
        // Asks the window to close (the normal shut-down runs).
        std::function<void()> requestClose;
        // The folder of eula.json; empty: the per-user settings folder.
        QString folder;
        std::function<QDateTime()> now;
    };

    EulaFeature();
    explicit EulaFeature(Hooks hooks);

    // Registers the agreement dialog with the dialog service.
    void init() override;

    QString acceptanceFile() const;
    // True when the agreement stands (now or earlier); false after a refusal,
    // once the window was asked to close. A failed write of the acceptance
    // reaches the caller.
    QCoro::Task<bool> checkEula();

    // Whether the file holds a valid acceptance before `now`; throws for an
    // unreadable or malformed file (the caller logs it).
    static bool readAcceptance(const QString &path, const QDateTime &now);
    static QByteArray acceptanceJson(const QDateTime &acceptedOn);

    bool canDisable() const override { return false; }

private:
    Hooks _hooks;
};

// The agreement in the current language (English when that asset is
// missing, "EULA file not found" when none is), with the French text below
// for the other languages, since the French one prevails.
QString loadEulaText();

}  // namespace veltra_edit
