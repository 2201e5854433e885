/*
 * Lets the user edit one export machine and answers with the edited copy. Each input calls an
 * update method of the model, which changes its MachineConfig and notifies its listeners; the
 * view's listener then runs _sync, which brings the folder hint, the extension rows, the format
 * options and the Save button in line with the machine. Saving goes through the model's save,
 * which refuses a machine that canSave rejects. The view must be given its Save button after
 * construction, as that call also does the first _sync.
 */
#include "veltra_edit/features/exportnc/dialogs/machine_config_dialog.h"

#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/inputs/inputs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace veltra_edit::exportnc {

using code_editor::EOL;
using code_editor::FileEncoding;
using veltra_edit::i18n::t;
namespace ex = veltra_edit::settings::exportnc;

// The machine is taken by value and edited in place here, so nothing reaches the caller's own
// machine until the dialog answers.
MachineConfigDialogModel::MachineConfigDialogModel(std::optional<MachineConfig> machine, PickFolder pickFolder)
    : _machine(machine ? std::move(*machine) : MachineConfig::empty()), _pickFolder(std::move(pickFolder)) {}

void MachineConfigDialogModel::nameChanged(const QString &text) {
    _machine.name = text;
    _notify();
}

void MachineConfigDialogModel::extensionChanged(const QString &text) {
    _machine.extension = text;
    _notify();
}

// The type has no field of its own: it is read back from the extension text, so changing the type
// means replacing that text. Picking the current type again returns early; without that, choosing
// custom twice would wipe an extension such as "anc" already typed. After a change to custom the
// text is empty, and canSave is false until something is entered.
void MachineConfigDialogModel::updateExtensionType(std::optional<ExtensionType> type) {
    if (!type || *type == _machine.extensionType()) return;
    switch (*type) {
    case ExtensionType::none: _machine.extension = ex::noExtension; break;
    case ExtensionType::keep: _machine.extension = ex::keepExtension; break;
    case ExtensionType::custom: _machine.extension = QString(); break;
    }
    _notify();
}

void MachineConfigDialogModel::updateEncoding(std::optional<FileEncoding> encoding) {
    // No encoding given means the system encoding, so the field always holds a value.
    _machine.encoding = encoding.value_or(FileEncoding::system);
    _notify();
}

void MachineConfigDialogModel::updateEol(std::optional<EOL> eol) {
    // Both an absent value and EOL::none end up as nullopt; crlf, lf and cr are stored as given.
    _machine.eol = eol == EOL::none ? std::nullopt : eol;
    _notify();
}

void MachineConfigDialogModel::updateExportFormat(std::optional<bool> on) {
    _machine.exportFormat = on.value_or(false);
    _notify();
}

void MachineConfigDialogModel::updateExportRemoveComments(std::optional<bool> on) {
    _machine.exportRemoveComments = on.value_or(false);
    _notify();
}

void MachineConfigDialogModel::updateExportRemoveEmptyLine(std::optional<bool> on) {
    _machine.exportRemoveEmptyLine = on.value_or(false);
    _notify();
}

void MachineConfigDialogModel::updateImportFormat(std::optional<bool> on) {
    _machine.importFormat = on.value_or(false);
    _notify();
}

QCoro::Task<void> MachineConfigDialogModel::browseDefaultFolder() {
    auto picked = _pickFolder();
    // The old folder stands until the picker answers; listeners hear of the change only after
    // that.
    _machine.folder = co_await std::move(picked);
    _notify();
}

// A name is required in every case, the extension text only for the custom type. There "anc"
// passes, while "", ".anc" and "a nc" fail: exportFileName puts the dot in front itself, so a
// leading one would give "O1000..anc".
bool MachineConfigDialogModel::canSave() const {
    if (_machine.name.isEmpty()) return false;
    if (_machine.extensionType() != ExtensionType::custom) return true;
    const QString extension = _machine.extension.value_or(QString());
    return !extension.isEmpty() && !extension.startsWith(QLatin1Char('.')) && !extension.contains(QLatin1Char(' '));
}

std::optional<MachineConfig> MachineConfigDialogModel::save() {
    if (!canSave()) return std::nullopt;
    // updateEol never stores EOL::none, but a machine passed to the constructor may carry it. It
    // is cleared here so that the answer has one form for "Do not change".
    if (_machine.eol == EOL::none) _machine.eol.reset();
    return _machine;
}

namespace {

// A missing value and EOL::none share one label, so the none case in the switch is there just to
// cover the enum.
QString _eolLabel(const std::optional<EOL> &eol) {
    if (!eol || *eol == EOL::none) return t().features.exportnc.dialogs.doNotChange;
    switch (eol->kind()) {
    case EOL::Kind::crlf: return QStringLiteral("CRLF");
    case EOL::Kind::lf: return QStringLiteral("LF");
    case EOL::Kind::cr: return QStringLiteral("CR");
    case EOL::Kind::none: break;
    }
    return {};
}

// Whatever is neither UTF-8 nor Latin-1 gets the label of the system encoding.
QString _encodingLabel(const FileEncoding &e) {
    if (e == FileEncoding::utf8) return QStringLiteral("UTF-8");
    if (e == FileEncoding::latin1) return QStringLiteral("Latin-1");
    return t().settings.editor.encodingSystem;
}

// A machine without a folder shows "-" in the hint.
QString _folderHint(const MachineConfig &m) {
    return t().features.exportnc.dialogs.defaultFolderHint(m.folder.value_or(QStringLiteral("-")));
}

// A row of the dialog with 10 px below it; `indent` moves it right.
QWidget *_row(QWidget *input, int indent = 0) {
    auto *box = new QWidget();
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(indent, 0, 0, 10);
    layout->addWidget(input);
    return box;
}

// Builds the rows once and keeps them in step with the model, so that the
// text boxes keep their focus and caret while the user types.
class MachineConfigView : public QWidget {
public:
    // The inputs become children of this widget through the layouts, so their callbacks can hold a
    // plain this. Starting values are read from the model once; later changes reach the widgets
    // through _sync.
    explicit MachineConfigView(std::shared_ptr<MachineConfigDialogModel> model) : _model(std::move(model)) {
        const auto &d = t().features.exportnc.dialogs;
        const MachineConfig &m = _model->machine();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        setMinimumWidth(400);

        veltraui::StringInput::Options name;
        name.value = m.name;
        name.title = d.machineName;
        name.onChanged = [this](QString text) { _model->nameChanged(text); };
        _name = new veltraui::StringInput(name);
        _name->setObjectName(QStringLiteral("machineName"));
        column->addWidget(_row(_name));

        _folder = new QLabel(_folderHint(m));
        _folder->setObjectName(QStringLiteral("folderHint"));
        _folder->setTextFormat(Qt::PlainText);
        // The model is shared and can outlive the view, so the listener below checks this pointer
        // before it touches the widgets. The browse callback uses the same check.
        QPointer<MachineConfigView> self(this);
        auto *browse = new veltraui::ButtonInput(d.defaultFolder, nullptr, t().base.buttons.browse, _folder, [self] {
            if (self) veltraui::runDetached(self->_model->browseDefaultFolder(), "export machine folder");
        });
        browse->setObjectName(QStringLiteral("browseFolder"));
        column->addWidget(_row(browse));

        // The order matters: _sync uses the numeric value of the ExtensionType as the index in
        // this list, so a new type must be added at the matching place.
        const std::vector<ExtensionType> types{ExtensionType::none, ExtensionType::keep, ExtensionType::custom};
        _extensionType = veltraui::makeSelectInput<ExtensionType>(
            [this](ExtensionType type) { _model->updateExtensionType(type); }, m.extensionType(), types, d.extensionType,
            [](const ExtensionType &type) {
                const auto &dd = t().features.exportnc.dialogs;
                return type == ExtensionType::none ? dd.noExt : type == ExtensionType::keep ? dd.keepExt : dd.customExt;
            });
        _extensionType->setObjectName(QStringLiteral("extensionType"));
        column->addWidget(_row(_extensionType));

        veltraui::StringInput::Options extension;
        extension.value = _model->extensionText();
        extension.title = d.extension;
        extension.hint = new veltraui::ExampleHint({QStringLiteral("anc"), QStringLiteral("H")});
        extension.onChanged = [this](QString text) {
            // Only edits by the user go to the model. A text that _sync puts into the box came
            // from the model and must not be sent back, which would notify again in the middle of
            // a sync.
            if (!_syncing) _model->extensionChanged(text);
        };
        _extension = new veltraui::StringInput(extension);
        _extension->setObjectName(QStringLiteral("extension"));
        _extensionRow = _row(_extension);
        column->addWidget(_extensionRow);

        const std::vector<FileEncoding> encodings{FileEncoding::system, FileEncoding::utf8, FileEncoding::latin1};
        auto *encoding = veltraui::makeSelectInput<FileEncoding>(
            [this](FileEncoding e) { _model->updateEncoding(e); }, m.encoding, encodings, d.encoding, _encodingLabel);
        encoding->setObjectName(QStringLiteral("encoding"));
        column->addWidget(_row(encoding));

        // "Do not change" stands for EOL::none, which the model stores as none.
        const std::vector<EOL> eols{EOL::none, EOL::crlf, EOL::lf, EOL::cr};
        auto *eol = veltraui::makeSelectInput<EOL>(
            [this](EOL e) { _model->updateEol(e); }, m.eol.value_or(EOL::none), eols, d.exportedEOL,
            [](const EOL &e) { return _eolLabel(e); });
        eol->setObjectName(QStringLiteral("eol"));
        column->addWidget(_row(eol));

        auto *format = new veltraui::BoolInput(d.exportFormat, m.exportFormat,
                                               [this](bool on) { _model->updateExportFormat(on); });
        format->setObjectName(QStringLiteral("exportFormat"));
        column->addWidget(_row(format));
        auto *removeComments = new veltraui::BoolInput(d.exportRemoveComments, m.exportRemoveComments,
                                                       [this](bool on) { _model->updateExportRemoveComments(on); });
        removeComments->setObjectName(QStringLiteral("exportRemoveComments"));
        // The row is kept, not just the input, so that hiding it also removes its indent and the
        // space below it.
        _removeCommentsRow = _row(removeComments, 15);
        column->addWidget(_removeCommentsRow);
        auto *removeEmpty = new veltraui::BoolInput(d.removeEmptyLines, m.exportRemoveEmptyLine,
                                                    [this](bool on) { _model->updateExportRemoveEmptyLine(on); });
        removeEmpty->setObjectName(QStringLiteral("exportRemoveEmptyLine"));
        _removeEmptyRow = _row(removeEmpty, 15);
        column->addWidget(_removeEmptyRow);
        auto *importFormat = new veltraui::BoolInput(d.importFormat, m.importFormat,
                                                     [this](bool on) { _model->updateImportFormat(on); });
        importFormat->setObjectName(QStringLiteral("importFormat"));
        column->addWidget(_row(importFormat));

        _listener = _model->addListener([self] {
            if (self) self->_sync();
        });
    }
    // Without this each closed view would leave a dead entry in the listener list of a model that
    // lives on.
    ~MachineConfigView() override { _model->removeListener(_listener); }

    // Also does the first _sync, which hides the rows that do not apply to the machine as loaded
    // and sets the button's first state. Until this call all rows count as visible.
    void setSaveButton(QPushButton *save) {
        _save = save;
        _sync();
    }

private:
    // Runs after every change of the model and writes only what can differ from what the user
    // sees. The name box is left out, as its text changes only by typing.
    void _sync() {
        const MachineConfig &m = _model->machine();
        _syncing = true;
        _folder->setText(_folderHint(m));
        const int type = int(m.extensionType());
        if (_extensionType->comboBox()->currentIndex() != type) {
            // Setting the index would otherwise emit the combo box's change signal and call
            // updateExtensionType from within the sync.
            const QSignalBlocker block(_extensionType->comboBox());
            _extensionType->comboBox()->setCurrentIndex(type);
        }
        const bool custom = m.extensionType() == ExtensionType::custom;
        // Choosing "Custom extension" empties the box; typing keeps it.
        if (custom && _extension->text() != _model->extensionText()) _extension->setValue(_model->extensionText());
        _extensionRow->setVisible(custom);
        // Both options act only when the export formats, as _convertSlice reads them inside its
        // exportFormat branch. Hiding the rows keeps their values, so switching the format off and
        // on again brings back the earlier choice.
        _removeCommentsRow->setVisible(m.exportFormat);
        _removeEmptyRow->setVisible(m.exportFormat);
        if (_save) _save->setEnabled(_model->canSave());
        _syncing = false;
    }

    std::shared_ptr<MachineConfigDialogModel> _model;
    veltraui::StringInput *_name;
    QLabel *_folder;
    veltraui::SelectInputBase *_extensionType;
    veltraui::StringInput *_extension;
    QWidget *_extensionRow, *_removeCommentsRow, *_removeEmptyRow;
    // Null until setSaveButton is called and again once the button is destroyed; _sync checks it
    // for both cases.
    QPointer<QPushButton> _save;
    code_editor::ListenerHandle _listener = 0;
    // True while _sync writes to the widgets; read by the extension box's callback.
    bool _syncing = false;
};

}  // namespace

QWidget *MachineConfigDialog::build(Cancel cancel, Confirm confirm) {
    auto *view = new MachineConfigView(_model);
    auto *cancelButton = veltraui::makeButton(t().base.buttons.cancel);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    auto *save = veltraui::makeButton(t().base.buttons.save, QStringLiteral("filled"));
    save->setObjectName(QStringLiteral("save"));
    QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, [cancel] { cancel(); });
    auto model = _model;
    QObject::connect(save, &QPushButton::clicked, save, [model, confirm] {
        // save checks canSave again, so a click on an incomplete machine leaves the dialog open
        // with no answer.
        if (auto machine = model->save()) confirm(std::move(machine));
    });
    // Must follow the creation of the button and comes before the dialog is shown, so the rows and
    // the button start in the right state.
    view->setSaveButton(save);
    // Ten rows do not fit the smallest window: they scroll, the buttons stay.
    auto *scroll = new QScrollArea();
    // The scroll area takes ownership of the view.
    scroll->setWidget(view);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(480);
    // The view asks for at least 400 px; the other 20 leave room for the vertical scroll bar,
    // since the horizontal one is switched off.
    scroll->setMinimumWidth(420);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns the widget's background filling on; set earlier, it
    // would be undone and the view would cover the dialog's background.
    view->setAutoFillBackground(false);
    return veltraui::makeContentDialog(t().features.directcomm.settings.dialogTitle, scroll, {cancelButton, save}, 500);
}

QCoro::Task<std::optional<MachineConfig>> showMachineConfigDialog(std::optional<MachineConfig> machine) {
    auto pick = []() -> QCoro::Task<std::optional<QString>> {
        auto picked = veltra_edit::FileManager::instance().pickFolder();
        auto folder = co_await std::move(picked);
        co_return folder;
    };
    // The model keeps its own copy of pick, which captures nothing and so depends on no local of
    // this coroutine.
    auto model = std::make_shared<MachineConfigDialogModel>(std::move(machine), pick);
    auto dialog = std::make_shared<MachineConfigDialog>(model);
    veltraui::DialogOptions options;
    options.dismissible = true;
    auto shown = veltraui::showDialog<MachineConfig>(dialog, options);
    const veltraui::DialogResponse<MachineConfig> answer = co_await std::move(shown);
    // Cancelling, a click outside and an answer without a machine all give none, so the caller has
    // one case to handle.
    if (!answer.confirmed || !answer.data) co_return std::nullopt;
    std::optional<MachineConfig> saved = answer.data;
    co_return saved;
}

}  // namespace veltra_edit::exportnc
