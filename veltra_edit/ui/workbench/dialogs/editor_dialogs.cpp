/*
 * Builds the cards for the reload, save and encoding questions and waits for their answers. Each
 * button passes its answer to the confirm or cancel callback given to build(). The show functions
 * hand the dialog to the kit's service, suspend until it responds, and map a response without a
 * confirmed value to a fallback: false for encoding, keep for reload, none for save. The notice
 * about a missing file uses the kit's ready-made info dialog instead.
 */
#include "veltra_edit/ui/workbench/dialogs/editor_dialogs.h"
#include "veltra_edit/ui/workbench/dialogs/editor_encoding_dialog.h"

#include "code_editor/i18n/strings.g.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/wrap_layout.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/inputs/inputs.h"

#include <QLabel>
#include <QVBoxLayout>

namespace veltra_edit {

using veltra_edit::i18n::t;

namespace {

QLabel *_captionLine(const QString &text) {
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("pathCaption"));
    label->setWordWrap(true);
    QFont f = label->font();
    // Scales relative to the label's own font: 10 pt becomes 8.5 pt.
    f.setPointSizeF(f.pointSizeF() * 0.85);
    label->setFont(f);
    label->setEnabled(false);  // the muted caption colour of the theme
    return label;
}

QWidget *_column(const QString &text, const std::optional<QString> &path, int gap) {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(gap);
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    col->addWidget(label);
    // Tests whether a path is present, not whether it has text: an empty string still adds a
    // caption line.
    if (path) col->addWidget(_captionLine(*path));
    return body;
}

// The kit's footer is a single row; translated labels and the fourth
// button overflow it. The footer keeps its place, margins and background;
// only its row becomes a wrapping one (10 px between buttons, 5 px between
// lines) so every button stays whole within the dialog's width limit.
void _wrapFooter(const QList<QWidget *> &actions) {
    // The footer is found through the first button's parent, so this has to run after
    // makeContentDialog() has placed the buttons. With no buttons, or with buttons that have no
    // parent yet, nothing changes.
    QWidget *footer = actions.isEmpty() ? nullptr : actions.front()->parentWidget();
    if (!footer || !footer->layout()) return;
    const QMargins margins = footer->layout()->contentsMargins();
    // A widget holds one layout at a time, so the old one must go before the new one is installed.
    // Its margins are read first because they vanish with it.
    delete footer->layout();  // its items only; the buttons stay children of the footer
    auto *wrap = new veltraui::WrapLayout(10, 5, footer);
    wrap->setContentsMargins(margins);
    for (QWidget *a : actions) wrap->addWidget(a);
}

}  // namespace

// The cancel callback is left unnamed because this dialog has no cancel button: keeping the
// editor's text is a confirmed answer like reloading.
QWidget *EditorReloadDialog::build(Cancel, Confirm confirm) {
    auto *keep = veltraui::makeButton(t().editor.reload.keepEditorChanges);
    // The lambda copies confirm, since the click comes after build() has returned. Using the
    // button as context ends the connection together with the button.
    QObject::connect(keep, &QPushButton::clicked, keep, [confirm] { confirm(EditorReloadAction::keep); });
    auto *reload = veltraui::makeButton(t().editor.reload.reloadFromDisk, QStringLiteral("filled"));
    QObject::connect(reload, &QPushButton::clicked, reload, [confirm] { confirm(EditorReloadAction::reload); });
    return veltraui::makeContentDialog(t().editor.reload.title, _column(t().editor.reload.text, _path, 10),
                                       {keep, reload}, 600);
}

// The list order is the order in the footer: cancel, close without saving, optionally the same for
// all, then save. That makes three buttons for a single tab and four when _several is set.
QWidget *EditorSaveDialog::build(Cancel cancel, Confirm confirm) {
    QList<QWidget *> actions;
    auto *cancelButton = veltraui::makeButton(t().base.buttons.cancel);
    QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, [cancel] { cancel(); });
    actions << cancelButton;
    auto *dontSave = veltraui::makeButton(t().base.buttons.closeWithoutSaving);
    QObject::connect(dontSave, &QPushButton::clicked, dontSave, [confirm] { confirm(EditorSaveAction::dontSave); });
    actions << dontSave;
    if (_several) {
        auto *dontSaveAll = new veltraui::DangerButton(t().base.buttons.closeAllWithoutSaving);
        QObject::connect(dontSaveAll, &QPushButton::clicked, dontSaveAll,
                         [confirm] { confirm(EditorSaveAction::dontSaveAll); });
        actions << dontSaveAll;
    }
    // Without a path the save will ask where to write.
    auto *save = veltraui::makeButton(_path ? t().base.buttons.save : t().base.buttons.saveAs, QStringLiteral("filled"));
    QObject::connect(save, &QPushButton::clicked, save, [confirm] { confirm(EditorSaveAction::save); });
    actions << save;
    QWidget *card = veltraui::makeContentDialog(t().editor.save.title,
                                                _column(t().editor.save.description(_title), _path, 5), actions, 650);
    // Rebuilds the row from the same list, so the button order survives the change of layout.
    _wrapFooter(actions);
    return card;
}

QWidget *EditorEncodingDialog::build(Cancel cancel, Confirm confirm) {
    auto *cancelButton = veltraui::makeButton(t().base.buttons.cancel);
    QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, [cancel] { cancel(); });
    auto *utf8 = veltraui::makeButton(code_editor::i18n::t().saveEncoding.saveUtf8, QStringLiteral("filled"));
    // No button sends false; a refusal reaches the caller as an unconfirmed response.
    QObject::connect(utf8, &QPushButton::clicked, utf8, [confirm] { confirm(true); });
    const QList<QWidget *> actions{cancelButton, utf8};
    QWidget *card = veltraui::makeContentDialog(
        code_editor::i18n::t().saveEncoding.title,
        _column(code_editor::i18n::t().saveEncoding.text(QString::number(_line), _encoding), std::nullopt, 5), actions,
        600);
    _wrapFooter(actions);
    return card;
}

QCoro::Task<bool> showEditorEncodingDialog(int line, QString encoding) {
    // The coroutine frame holds this pointer, so the dialog object lives at least until the answer
    // has arrived.
    auto dialog = std::make_shared<EditorEncodingDialog>(line, std::move(encoding));
    veltraui::DialogOptions options;
    options.dismissible = true;
    auto shown = veltraui::showDialog<bool>(dialog, options);
    const auto response = co_await shown;
    // The order matters: data is checked for presence before it is dereferenced, and a missing
    // value counts as a refusal.
    co_return response.confirmed && response.data && *response.data;
}

QCoro::Task<EditorReloadAction> showEditorReloadDialog(QString path) {
    auto dialog = std::make_shared<EditorReloadDialog>(std::move(path));
    veltraui::DialogOptions options;
    options.dismissible = false;
    auto shown = veltraui::showDialog<EditorReloadAction>(dialog, options);
    const auto response = co_await shown;
    if (response.confirmed && response.data) co_return *response.data;
    // Reached when the response carries no choice, for instance because no window could show the
    // dialog. Reloading thus takes an explicit click.
    co_return EditorReloadAction::keep;
}

QCoro::Task<void> showEditorReloadNotExistDialog(QString path) {
    auto shown = veltraui::showInfoDialog(t().editor.reload.fileNotExist, t().editor.reload.fileNotExistReload(path));
    // There is no answer to pass on; awaiting just holds the caller until the notice is done.
    co_await shown;
}

QCoro::Task<std::optional<EditorSaveAction>> showEditorSaveDialog(QString title, std::optional<QString> path,
                                                                 bool several) {
    auto dialog = std::make_shared<EditorSaveDialog>(std::move(title), std::move(path), several);
    veltraui::DialogOptions options;
    options.dismissible = true;
    auto shown = veltraui::showDialog<EditorSaveAction>(dialog, options);
    const auto response = co_await shown;
    if (response.confirmed && response.data) co_return *response.data;
    // None differs from dontSave: here the user picked nothing, while dontSave is an explicit
    // choice to close and lose the changes. Callers need to keep the two apart.
    co_return std::nullopt;
}

}  // namespace veltra_edit
