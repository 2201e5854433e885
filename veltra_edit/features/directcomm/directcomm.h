#pragma once

// DirectCommFeature: serial direct communication in the Tools menu (a
// "Direct communication" group with reception and send) and the settings
// page of the serial machine configurations. The send takes the active
// pane's text, one byte per character; the reception opens what arrived in
// a new tab.
//
// Threading: UI thread.

#include "veltra_edit/features/feature/feature.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace veltra_edit::directcomm {

enum class DirectCommDialogType { machineConfig, receive, send };
QString directCommDialogTypeText(DirectCommDialogType type);  // "DirectCommDialogType.send"

// A character the serial link cannot carry: the first one of the text.
struct SerialRefusal {
    int line = 0;  // 1-based
    QChar character;
    bool operator==(const SerialRefusal &) const = default;
};

// The bytes a serial send carries for a text: one per character, U+0000 to
// U+00FF as the byte of the same value. A character above U+00FF would lose
// its upper bits on the line and arrive as another character, so the text
// is refused at its first such character instead. A byte-order mark
// opening the text is left out.
std::variant<QByteArray, SerialRefusal> serialPayload(const QString &text);
// The message that names the refused line and character.
QString serialRefusalMessage(const SerialRefusal &refusal);

class DirectCommFeature : public Feature {
public:
    struct Hooks {
        // The whole text of the active editor pane, lines joined by "\n";
        // none when the active tab is not an editor tab.
        std::function<std::optional<QString>()> activeText;
        // Whether activeText would give a text, without building it (the
        // menu asks on every rebuild; a 64 MiB program is 128 MiB of text).
        std::function<bool()> hasActiveText;
        std::function<QCoro::Task<void>(QByteArray)> openSendDialog;
        // The received bytes; none when the dialog was not confirmed.
        std::function<QCoro::Task<std::optional<QByteArray>>()> openReceiveDialog;
        std::function<QCoro::Task<void>(QByteArray)> openContent;
        std::function<QCoro::Task<void>(QString)> showRefusal;
    };
    DirectCommFeature();
    explicit DirectCommFeature(Hooks hooks);

    void init() override;
    MenuList menuTools() const override;
    veltraui::SettingsPage *settingsPage() const override;

    QCoro::Task<void> send();
    QCoro::Task<void> receive();

private:
    Hooks _hooks;
};

}  // namespace veltra_edit::directcomm
