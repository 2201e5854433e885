/*
 * Builds the dialogs for managing machines, filters and the input queue, and shows them as
 * coroutines. A build method assembles plain Qt widgets and wires the buttons to the cancel and
 * confirm callbacks it receives; the matching show function creates the dialog object, decides
 * whether it may be dismissed, and awaits veltraui::showDialog for the answer. Values are read
 * from the widgets at the moment of confirming, so nothing has to be kept in step while the user
 * edits. Two show functions reduce the response to a plain value and choose what a dismissal
 * means; the others pass the whole DialogResponse on.
 */
#include "shared_dnc/dialogs/management_dialogs.h"

#include "shared_dnc/src/dialogs/file_pick.h"

#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/inputs/inputs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroSignal>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace shared_dnc {

QString toString(CancelResponse value)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a new answer is added.
    switch (value) {
    case CancelResponse::cancel: return QStringLiteral("CancelResponse.cancel");
    case CancelResponse::forceClose: return QStringLiteral("CancelResponse.forceClose");
    case CancelResponse::closeAndSave: return QStringLiteral("CancelResponse.closeAndSave");
    }
    // Reached only by a value outside the enumerators, for instance one cast from an integer; the
    // result is then a null string.
    return {};
}

QString toString(FilterType value)
{
    switch (value) {
    case FilterType::standard: return QStringLiteral("FilterType.standard");
    case FilterType::heidenhain: return QStringLiteral("FilterType.heidenhain");
    case FilterType::eip700: return QStringLiteral("FilterType.eip700");
    case FilterType::empty: return QStringLiteral("FilterType.empty");
    }
    // As above: a null string for a value that is none of the enumerators.
    return {};
}

namespace {

// The label doubles as the object name, so a lookup by name uses the visible text, accents
// included; rewording a label changes the name too. onClick must hold a callable, because it is
// invoked without a check.
QPushButton *button(const QString &label, const QString &kind, std::function<void()> onClick)
{
    auto *b = veltraui::makeButton(label, kind);
    b->setObjectName(label);
    // The button is also the context object, so the connection and the stored callback go with it.
    // The lambda takes no argument and thereby drops the checked flag that clicked carries.
    QObject::connect(b, &QPushButton::clicked, b, [onClick = std::move(onClick)] { onClick(); });
    return b;
}

// The platform's picker for ".mch" files.
QCoro::Task<QStringList> pickMchFiles()
{
    // Not a coroutine itself: it hands on the task of pickExistingFiles, which takes the filter by
    // value, so the temporary string does not have to outlive this call.
    return pickExistingFiles(QStringLiteral("Legacy machine (*.mch)"));
}

}  // namespace

QWidget *CreateMachineDialog::build(Cancel cancel, Confirm confirm)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Nom de la machine"), body));
    auto *name = new QLineEdit(body);
    name->setObjectName(QStringLiteral("name"));
    name->setPlaceholderText(QStringLiteral("Nom"));
    layout->addWidget(name);
    // The server judges the name; an empty one is handed on as typed.
    auto submit = [name, confirm] { confirm(name->text()); };
    // Return in the field and the "Créer" button run the same submit, so both confirm with the
    // text as it stands then.
    QObject::connect(name, &QLineEdit::returnPressed, name, submit);
    // Focus waits for the next turn of the event loop, because the field is not yet part of a
    // shown dialog here. With the field as context, the call is dropped if it is destroyed first.
    QTimer::singleShot(0, name, [name] { name->setFocus(); });
    return veltraui::makeContentDialog(QStringLiteral("Nouvelle machine"), body,
                                       {button(QStringLiteral("Annuler"), {}, cancel), button(QStringLiteral("Créer"), QStringLiteral("filled"), submit)},
                                       600);
}

QWidget *ImportLegacyMachineDialog::build(Cancel cancel, Confirm confirm)
{
    // Shared by the browse handler, which fills in the files, and the import button, which reads
    // them. A picker still running holds its own reference, so the data outlives a dialog closed
    // in the meantime.
    auto data = std::make_shared<ImportLegacyMachineData>();
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Fichier .mch"), body));
    fileRow->addStretch();
    // Made without the button() helper because its click handler needs the list and the import
    // button, which are created further down.
    auto *browse = veltraui::makeButton(QStringLiteral("Parcourir"));
    browse->setObjectName(QStringLiteral("Parcourir"));
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);
    auto *switchRow = new QHBoxLayout;
    switchRow->addWidget(new QLabel(QStringLiteral("Autoriser les protocoles invalides"), body));
    switchRow->addStretch();
    auto *allow = new veltraui::ToggleSwitch(body);
    allow->setObjectName(QStringLiteral("allowInvalidProtocol"));
    // Invalid protocols are accepted unless the user turns the switch off.
    allow->setChecked(true);
    switchRow->addWidget(allow);
    layout->addLayout(switchRow);
    auto *list = new QLabel(body);
    list->setObjectName(QStringLiteral("files"));
    list->setVisible(false);
    layout->addWidget(list);

    // The switch is read when confirming: it is the flag's one place.
    auto *import = button(QStringLiteral("importer"), QStringLiteral("filled"), [data, allow, confirm] {
        data->allowInvalidProtocol = allow->isChecked();
        // The button stays disabled until files are chosen; this check also keeps an empty list
        // from being confirmed should the click arrive another way.
        if (!data->files.isEmpty())
            confirm(*data);
    });
    import->setEnabled(false);
    // A picker given to the constructor takes the place of the platform's dialog; an empty one
    // falls back to pickMchFiles.
    auto picker = _picker ? _picker : ImportLegacyMachineDialog::Picker(pickMchFiles);
    QObject::connect(browse, &QPushButton::clicked, browse, [picker, data, list, import] {
        const QPointer<QLabel> guard = list;
        // A click handler cannot await, so the work runs as a detached coroutine. Its state is
        // passed as parameters, not captures: parameters are copied into the coroutine frame,
        // while captures would live in the temporary lambda, which is gone once this statement
        // ends and the coroutine is still suspended.
        veltraui::runDetached(
            [](ImportLegacyMachineDialog::Picker pick, std::shared_ptr<ImportLegacyMachineData> d, QPointer<QLabel> l,
               QPointer<QPushButton> b) -> QCoro::Task<void> {
                // The import dialog can be closed while the picker is open, so the label and the
                // button are held as QPointer and tested after this await before they are touched.
                const QStringList chosen = co_await pick();
                // Cancelling keeps the list; a new choice replaces it.
                if (chosen.isEmpty() || !l)
                    co_return;
                d->files = chosen;
                // Two choices a.mch and b.mch give three lines: the heading, then one path per
                // line.
                l->setText(QStringLiteral("Sera importé:\n") + chosen.join(QLatin1Char('\n')));
                l->setVisible(true);
                // Once enabled, the button stays so: a later cancelled pick leaves the earlier
                // files in place.
                if (b)
                    b->setEnabled(true);
            }(picker, data, guard, import),
            "legacy import picker");
    });
    return veltraui::makeContentDialog(QStringLiteral("Importer une machine (legacy)"), body,
                                       {button(QStringLiteral("Annuler"), {}, cancel), import}, 500);
}

// "Annuler" is one of the answers (CancelResponse::cancel), given through
// confirm: the dialog's own cancel has no use here.
QWidget *CancelChangesDialog::build(Cancel, Confirm confirm)
{
    auto *text = new QLabel(
        QStringLiteral("Des données ont été modifiés et n'ont pas été sauvegardés, voulez-vous abandonner ces modifications ?"));
    text->setWordWrap(true);
    auto *force = new veltraui::DangerButton(QStringLiteral("Fermer sans enregistrer"));
    force->setObjectName(QStringLiteral("Fermer sans enregistrer"));
    // Discarding the changes is an answer like the others and goes through confirm; no button of
    // this dialog reports a plain cancel.
    QObject::connect(force, &QPushButton::clicked, force, [confirm] { confirm(CancelResponse::forceClose); });
    return veltraui::makeContentDialog(
        QStringLiteral("Modification"), text,
        {button(QStringLiteral("Annuler"), {}, [confirm] { confirm(CancelResponse::cancel); }), force,
         button(QStringLiteral("Enregistrer et fermer"), QStringLiteral("filled"), [confirm] { confirm(CancelResponse::closeAndSave); })},
        600);
}

QWidget *CreateFilterDialog::build(Cancel cancel, Confirm confirm)
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Configuration de base"), body));
    row->addStretch();
    auto *presets = new QComboBox(body);
    presets->setObjectName(QStringLiteral("preset"));
    // Each row carries its enumerator as item data, so the rows can be reordered or reworded
    // without changing what they mean.
    presets->addItem(QStringLiteral("Standard (.ANC)"), static_cast<int>(FilterType::standard));
    presets->addItem(QStringLiteral("Heidenhain (.H)"), static_cast<int>(FilterType::heidenhain));
    presets->addItem(QStringLiteral("EIP700 (.E7I)"), static_cast<int>(FilterType::eip700));
    presets->addItem(QStringLiteral("Vide"), static_cast<int>(FilterType::empty));
    row->addWidget(presets);
    return veltraui::makeContentDialog(QStringLiteral("Nouveau filtre"), body,
                                       {button(QStringLiteral("Annuler"), {}, cancel), button(QStringLiteral("Créer"), QStringLiteral("filled"), [presets, confirm] {
                                            const int index = presets->currentIndex();
                                            // currentIndex is -1 when nothing is selected, which
                                            // counts as standard. Otherwise the row's data is
                                            // turned back into the enumerator: row 1, "Heidenhain
                                            // (.H)", yields FilterType::heidenhain.
                                            confirm(index < 0 ? FilterType::standard : static_cast<FilterType>(presets->itemData(index).toInt()));
                                        })},
                                       600);
}

QWidget *InputQueueReplaceDialog::build(Cancel cancel, Confirm confirm)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *sentence = new QHBoxLayout;
    sentence->addWidget(new QLabel(QStringLiteral("Le fichier source"), body));
    sentence->addWidget(new veltraui::Badge(_source, std::nullopt, nullptr, {8, 2, 8, 2}, {}, body));
    sentence->addWidget(new QLabel(QStringLiteral("sera remplacer par le programme reçu"), body));
    sentence->addWidget(new veltraui::Badge(_received, std::nullopt, nullptr, {8, 2, 8, 2}, {}, body));
    sentence->addStretch();
    layout->addLayout(sentence);
    auto *remove = new QCheckBox(QStringLiteral("Supprimer l'élément de la file d'attente après avoir mis à jour le fichier source"), body);
    remove->setObjectName(QStringLiteral("deleteAfterReplace"));
    // Without the right the box stays unticked and greyed, so a confirmation
    // never asks for a removal the user may not make.
    remove->setChecked(_removalAllowed);
    remove->setEnabled(_removalAllowed);
    layout->addWidget(remove);
    return veltraui::makeContentDialog(QStringLiteral("Mise à jour fichier source"), body,
                                       {button(QStringLiteral("Annuler"), {}, cancel), button(QStringLiteral("Remplacer"), QStringLiteral("filled"), [remove, confirm] {
                                            // The dialog only reports whether the box is ticked;
                                            // replacing the file and removing the queue entry are
                                            // left to whoever awaits the response.
                                            confirm(InputQueueReplaceResponse{remove->isChecked()});
                                        })},
                                       600);
}

QCoro::Task<veltraui::DialogResponse<QString>> showCreateMachineDialog()
{
    // Typed as the base DialogWidget<QString>, because template argument deduction does not look
    // through the conversion from a shared_ptr to the derived dialog. The other show functions do
    // the same.
    std::shared_ptr<veltraui::DialogWidget<QString>> dialog = std::make_shared<CreateMachineDialog>();
    veltraui::DialogOptions options;
    options.dismissible = true;
    co_return co_await veltraui::showDialog(dialog, options);
}

QCoro::Task<veltraui::DialogResponse<ImportLegacyMachineData>> showImportLegacyMachineDialog(ImportLegacyMachineDialog::Picker picker)
{
    std::shared_ptr<veltraui::DialogWidget<ImportLegacyMachineData>> dialog = std::make_shared<ImportLegacyMachineDialog>(std::move(picker));
    veltraui::DialogOptions options;
    options.dismissible = true;
    co_return co_await veltraui::showDialog(dialog, options);
}

QCoro::Task<CancelResponse> showCancelChangesDialog()
{
    std::shared_ptr<veltraui::DialogWidget<CancelResponse>> dialog = std::make_shared<CancelChangesDialog>();
    veltraui::DialogOptions options;
    // The question has to be answered with one of its buttons, since unsaved changes depend on it.
    options.dismissible = false;
    const auto response = co_await veltraui::showDialog(dialog, options);
    // Whatever is not a confirmed answer with data becomes cancel, so changes are given up only
    // when forceClose was actually chosen.
    co_return response.confirmed && response.data ? *response.data : CancelResponse::cancel;
}

QCoro::Task<std::optional<FilterType>> showCreateFilterDialog()
{
    std::shared_ptr<veltraui::DialogWidget<FilterType>> dialog = std::make_shared<CreateFilterDialog>();
    veltraui::DialogOptions options;
    options.dismissible = true;
    const auto response = co_await veltraui::showDialog(dialog, options);
    // Dismissing and "Annuler" both give nullopt, which a caller can tell apart from
    // FilterType::empty, a real choice.
    if (!response.confirmed)
        co_return std::nullopt;
    // A confirmation without data falls back to standard, the same default the dialog uses when no
    // row is selected.
    co_return response.data.value_or(FilterType::standard);
}

QCoro::Task<veltraui::DialogResponse<InputQueueReplaceResponse>> showInputQueueReplaceDialog(QString source, QString received,
                                                                                           bool removalAllowed)
{
    std::shared_ptr<veltraui::DialogWidget<InputQueueReplaceResponse>> dialog =
        std::make_shared<InputQueueReplaceDialog>(std::move(source), std::move(received), removalAllowed);
    veltraui::DialogOptions options;
    options.dismissible = false;
    co_return co_await veltraui::showDialog(dialog, options);
}

}  // namespace shared_dnc
