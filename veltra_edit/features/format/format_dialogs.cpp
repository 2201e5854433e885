/*
 * Builds the option dialogs for machine formatting, readable formatting and comment removal, and
 * shows each as a coroutine that answers with the chosen configuration or nothing. Each build
 * makes a model, and the common card binds toggles straight to the model's bool fields. The main
 * button turns the model into a configuration and confirms with it; the waiting coroutine then
 * hands that to its caller.
 */
#include "veltra_edit/features/format/format_dialogs.h"

#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/inputs/inputs.h"

#include <QVBoxLayout>

namespace veltra_edit::format {

using namespace gtools;

namespace i18n = veltra_edit::i18n;

// The rows carry raw pointers into `model`, so it has to be the object that owns those fields. As
// a shared_ptr<void> it accepts any model type and still destroys it correctly. Extra rows come
// above the toggles, in the order given.
QWidget *makeOptionsCard(const QString &title, const QString &mainButton, std::vector<ToggleRow> rows,
                         std::shared_ptr<void> model, std::function<void()> cancel, std::function<void()> save,
                         std::vector<QWidget *> extraRows) {
    auto *body = new QWidget;
    body->setMinimumWidth(400);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *row : extraRows) layout->addWidget(row);
    for (const ToggleRow &row : rows) {
        // The pointer is copied out because `rows` is gone once this function returns, while the
        // toggle's callback runs later. Each change is written to the model at once, so saving has
        // nothing to collect from the inputs.
        bool *field = row.field;
        auto *input = new veltraui::BoolInput(row.label, *field, [field](bool on) { *field = on; });
        // The label doubles as the object name, so two rows with the same label could not be told
        // apart by name.
        input->setObjectName(row.label);
        layout->addWidget(input);
    }
    auto *cancelButton = veltraui::makeButton(i18n::t().base.buttons.cancel);
    auto *saveButton = veltraui::makeButton(mainButton, QStringLiteral("filled"));
    saveButton->setObjectName(QStringLiteral("main"));
    // The buttons keep the model alive for as long as the card is shown.
    QObject::connect(cancelButton, &QPushButton::clicked, [model, cancel] { cancel(); });
    QObject::connect(saveButton, &QPushButton::clicked, [model, save] { save(); });
    return veltraui::makeContentDialog(title, body, {cancelButton, saveButton}, 500);
}

// Each build starts from a new model, so toggles changed in a cancelled dialog are not carried
// into the next. cfg() runs at the click, not here, and so reads the toggles as the user left
// them.
QWidget *MachineFormatDialog::build(Cancel cancel, Confirm confirm) {
    const auto &t = i18n::t().features.format.machine;
    auto model = std::make_shared<MachineFormatDialogModel>();
    return makeOptionsCard(t.title, i18n::t().features.format.button,
                           {{t.keepSpaceComment, &model->preserveSpaceBeforeComment},
                            {t.keepSpaceInsideComment, &model->preserveSpaceInComment},
                            {t.deleteZero, &model->removeLeadingZero},
                            {t.deleteDot, &model->removeTrailingDot},
                            {t.deleteEmptyLines, &model->removeEmptyLine}},
                           model, cancel, [model, confirm] { confirm(model->cfg()); });
}

// The model is passed beside the field pointers because they do not keep it alive themselves.
QWidget *ReadableFormatDialog::build(Cancel cancel, Confirm confirm) {
    const auto &t = i18n::t().features.format.readable;
    auto model = std::make_shared<ReadableFormatDialogModel>();
    return makeOptionsCard(t.title, i18n::t().features.format.button,
                           {{t.addZero, &model->addLeadingZero}, {t.removeDot, &model->removeTrailingDot}}, model,
                           cancel, [model, confirm] { confirm(model->cfg()); });
}

QWidget *RemoveCommentDialog::build(Cancel cancel, Confirm confirm) {
    const auto &t = i18n::t().features.format.deleteComments;
    auto model = std::make_shared<RemoveCommentDialogModel>();
    return makeOptionsCard(t.title, i18n::t().features.format.button, {{t.keepHeaderComment, &model->keepDescription}},
                           model, cancel, [model, confirm] { confirm(model->cfg()); });
}

namespace {

// Cancelling and confirming without data both give nullopt, so a caller cannot tell them apart and
// should simply do nothing. `Cfg` must be the result type `Dialog` confirms with. The coroutine
// holds the dialog object until the answer is in.
template <class Dialog, class Cfg>
QCoro::Task<std::optional<Cfg>> _show() {
    auto dialog = std::make_shared<Dialog>();
    auto shown = veltraui::showDialog<Cfg>(dialog);
    const auto response = co_await std::move(shown);
    if (!response.confirmed || !response.data) co_return std::nullopt;
    co_return *response.data;
}

}  // namespace

// Passes on the task of _show without being a coroutine itself; the caller has to await it to get
// the configuration.
QCoro::Task<std::optional<MachineFormatCfg>> showMachineFormatDialog() {
    return _show<MachineFormatDialog, MachineFormatCfg>();
}
QCoro::Task<std::optional<HumanFormatCfg>> showReadableFormatDialog() {
    return _show<ReadableFormatDialog, HumanFormatCfg>();
}
QCoro::Task<std::optional<RemoveCommentFormatCfg>> showRemoveCommentDialog() {
    return _show<RemoveCommentDialog, RemoveCommentFormatCfg>();
}

}  // namespace veltra_edit::format
