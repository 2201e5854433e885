/*
 * Ties serial transfers to the editor: menu entries, the text to send, and a document for what was
 * received. send fetches the active text, serialPayload turns it into bytes or a refusal, and then
 * either the send dialog or a message opens. receive runs its dialog and passes the bytes on to be
 * opened. The steps that touch the editor or a dialog go through hooks; the constructor fills the
 * empty ones with the real editor, dialogs and file manager, so the methods call them without a
 * check.
 */
#include "veltra_edit/features/directcomm/directcomm.h"

#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/features/directcomm/dialogs/receive_dialog.h"
#include "veltra_edit/features/directcomm/dialogs/send_dialog.h"
#include "veltra_edit/features/directcomm/settings/settings.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

namespace veltra_edit::directcomm {

namespace {

// Private-use code points, which have a shape only in the icon font.
constexpr char16_t kGroupGlyph = 0xE95A;
constexpr char16_t kReceiveGlyph = 0xEA63;
constexpr char16_t kSendGlyph = 0xE724;

QIcon menuIcon(char16_t glyph) { return veltraui::glyphIcon(glyph, veltraui::theme().textPrimary, 16); }

// None means there is no editor; an empty document gives an empty text, which still leads to the
// send dialog.
std::optional<QString> activeEditorText() {
    EditorTab *tab = activeEditorTab();
    if (!tab) return std::nullopt;
    code_editor::Controller *pane = tab->activePane();
    if (!pane) return std::nullopt;
    return pane->document().text();
}

}  // namespace

QString directCommDialogTypeText(DirectCommDialogType type) {
    switch (type) {
    case DirectCommDialogType::machineConfig: return QStringLiteral("DirectCommDialogType.machineConfig");
    case DirectCommDialogType::receive: return QStringLiteral("DirectCommDialogType.receive");
    case DirectCommDialogType::send: return QStringLiteral("DirectCommDialogType.send");
    }
    return {};
}

std::variant<QByteArray, SerialRefusal> serialPayload(const QString &text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    int line = 1;
    // A byte-order mark opening the document says how its file was encoded;
    // it is no character of the program, and the machine would get a byte
    // it cannot read (refusing the send for it would name a character the
    // user cannot see).
    const QStringView program = text.startsWith(QChar(0xFEFF)) ? QStringView(text).sliced(1) : QStringView(text);
    for (const QChar c : program) {
        // A byte-order mark further inside the text and either half of a surrogate pair are
        // refused here too.
        if (c.unicode() > 0xFF) return SerialRefusal{line, c};
        if (c == QLatin1Char('\n')) ++line;
        bytes.append(char(c.unicode()));
    }
    return bytes;
}

QString serialRefusalMessage(const SerialRefusal &refusal) {
    // At least four hex digits: 0x153 gives U+0153.
    const QString code = QStringLiteral("U+%1").arg(unsigned(refusal.character.unicode()), 4, 16, QLatin1Char('0')).toUpper();
    return i18n::t().features.directcomm.dialogs.unsendableCharacter(QString::number(refusal.line),
                                                                      QString(refusal.character), code);
}

DirectCommFeature::DirectCommFeature() : DirectCommFeature(Hooks{}) {}

DirectCommFeature::DirectCommFeature(Hooks hooks) : _hooks(std::move(hooks)) {
    // Decide this before activeText gets its default: after that, a given text source could no
    // longer be told from the built-in one. A given source also settles whether there is text; the
    // built-in check looks only at the tab and pane and does not fetch the text.
    if (!_hooks.hasActiveText) {
        if (_hooks.activeText)
            _hooks.hasActiveText = [given = _hooks.activeText] { return given().has_value(); };
        else
            _hooks.hasActiveText = [] {
                EditorTab *tab = activeEditorTab();
                return tab && tab->activePane();
            };
    }
    if (!_hooks.activeText) _hooks.activeText = activeEditorText;
    if (!_hooks.openSendDialog) {
        _hooks.openSendDialog = [](QByteArray data) -> QCoro::Task<void> {
            auto showing = showSendDialog(std::move(data));
            co_await std::move(showing);
        };
    }
    if (!_hooks.openReceiveDialog) {
        _hooks.openReceiveDialog = []() -> QCoro::Task<std::optional<QByteArray>> {
            auto showing = showReceiveDialog();
            auto answer = co_await std::move(showing);
            // Cancelling gives none, which receive() takes as nothing to open.
            if (!answer.confirmed || !answer.data) co_return std::nullopt;
            co_return std::move(answer.data);
        };
    }
    if (!_hooks.openContent) {
        _hooks.openContent = [](QByteArray bytes) -> QCoro::Task<void> {
            auto opening = FileManager::instance().openContent(std::nullopt, std::nullopt, std::move(bytes));
            co_await std::move(opening);
        };
    }
    if (!_hooks.showRefusal) {
        _hooks.showRefusal = [](QString message) -> QCoro::Task<void> {
            veltraui::ErrorDialogOptions options;
            options.title = i18n::t().features.directcomm.dialogs.titleSend;
            auto showing = veltraui::showErrorDialog(veltraui::ErrorValue::fromText(std::move(message)), options);
            co_await std::move(showing);
        };
    }
}

void DirectCommFeature::init() { notifyMenuListener(); }

MenuList DirectCommFeature::menuTools() const {
    const auto &t = i18n::t().features.directcomm.menu;
    // The actions run non-const methods through this pointer, so the feature must outlive the menu
    // entries.
    auto *self = const_cast<DirectCommFeature *>(this);
    // Taken once while the menu is built; send() asks for the text again, since the editor may
    // have closed by then.
    const bool editor = _hooks.hasActiveText();
    using code_editor::ActionMenuData;
    std::vector<code_editor::MenuDataPtr> entries{
        std::make_shared<ActionMenuData>(t.receiveSerial, [self] { veltraui::runDetached(self->receive(), "serial reception"); },
                                         true, menuIcon(kReceiveGlyph)),
        std::make_shared<ActionMenuData>(t.sendSerial, [self] { veltraui::runDetached(self->send(), "serial send"); },
                                         editor, menuIcon(kSendGlyph)),
    };
    return {std::make_shared<code_editor::GroupMenuData>(t.group, std::move(entries), true, menuIcon(kGroupGlyph))};
}

veltraui::SettingsPage *DirectCommFeature::settingsPage() const { return new DirectCommSettings(); }

QCoro::Task<void> DirectCommFeature::send() {
    const std::optional<QString> text = _hooks.activeText();
    if (!text) co_return;
    auto payload = serialPayload(*text);
    // The check comes before the dialog, so an unsendable program never gets as far as the choice
    // of a machine.
    if (const auto *refused = std::get_if<SerialRefusal>(&payload)) {
        auto telling = _hooks.showRefusal(serialRefusalMessage(*refused));
        co_await std::move(telling);
        co_return;
    }
    auto sending = _hooks.openSendDialog(std::get<QByteArray>(std::move(payload)));
    co_await std::move(sending);
}

QCoro::Task<void> DirectCommFeature::receive() {
    auto receiving = _hooks.openReceiveDialog();
    std::optional<QByteArray> bytes = co_await std::move(receiving);
    // Only none stops here; an empty reception is still passed to openContent.
    if (!bytes) co_return;
    auto opening = _hooks.openContent(std::move(*bytes));
    co_await std::move(opening);
}

}  // namespace veltra_edit::directcomm
