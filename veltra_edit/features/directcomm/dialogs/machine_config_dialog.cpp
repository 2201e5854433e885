#include "veltra_edit/features/directcomm/dialogs/machine_config_dialog.h"

#include "veltra_edit/features/directcomm/dialogs/dialog_parts.h"
#include "veltra_edit/features/directcomm/dialogs/serial_parameters.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/toast/toast.h"

#include <QCheckBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace veltra_edit::directcomm {

namespace {

template <class E>
QWidget *enumRow(const QString &title, const std::vector<E> &values, E current, QString (*text)(E),
                 std::function<void(E)> onChosen, const QString &objectName) {
    QStringList texts;
    std::optional<int> selected;
    for (size_t i = 0; i < values.size(); ++i) {
        texts << text(values[i]);
        if (values[i] == current) selected = int(i);
    }
    return comboRow(title, texts, selected, [values, onChosen](int i) {
        if (i >= 0 && size_t(i) < values.size()) onChosen(values[size_t(i)]);
    }, objectName);
}

std::optional<int> wholeNumber(std::optional<double> v) {
    if (!v) return std::nullopt;
    return int(*v);
}

// The rows in a scroll area as tall as they are, up to a height that keeps
// the dialog on a 650-pixel window with the advanced rows shown.
class FittingScroll : public QScrollArea {
public:
    QSize sizeHint() const override {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return {content.width() + verticalScrollBar()->sizeHint().width(), std::min(content.height(), 430)};
    }
};

// The dialog's widgets; only the port row is drawn again (when the ports
// arrive or one is chosen), so that typing in a box never loses its focus.
class MachineConfigView : public QWidget {
public:
    MachineConfigView(std::shared_ptr<MachineConfigDialogModel> model, QPushButton *save)
        : _model(std::move(model)), _save(save) {
        const auto &t = i18n::t().features.directcomm.settings;
        setObjectName(QStringLiteral("directCommMachineConfig"));
        setMinimumWidth(400);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto m = _model;
        veltraui::StringInput::Options name;
        name.value = m->nameField();
        name.title = i18n::t().base.labels.name;
        name.onChanged = [m](QString text) { m->setNameField(std::move(text)); };
        auto *nameInput = new veltraui::StringInput(name);
        nameInput->lineEdit()->setObjectName(QStringLiteral("directCommName"));
        column->addWidget(nameInput);
        _portHost = new QWidget();
        _portColumn = new QVBoxLayout(_portHost);
        _portColumn->setContentsMargins(0, 0, 0, 0);
        column->addWidget(_portHost);
        column->addWidget(enumRow<BaudRate>(t.baudRate, allBaudRates(), m->config().baudRate, &baudRateText,
                                            [m](BaudRate v) { m->updateBaudRate(v); },
                                            QStringLiteral("directCommBaudRate")));
        auto *advanced = new QCheckBox();
        advanced->setObjectName(QStringLiteral("directCommAdvanced"));
        advanced->setChecked(m->advanced());
        // Each click inverts the flag, whatever the box reports.
        QObject::connect(advanced, &QCheckBox::clicked, advanced, [m] { m->setAdvanced(!m->advanced()); });
        column->addWidget(new veltraui::BaseInline(advanced, t.advanced));

        _advancedHost = new QWidget();
        auto *more = new QVBoxLayout(_advancedHost);
        more->setContentsMargins(0, 0, 0, 0);
        const MachineConfig &c = m->config();
        more->addWidget(enumRow<DataBit>(t.dataBits, allDataBits(), c.dataBits, &dataBitsText,
                                         [m](DataBit v) { m->updateDataBits(v); }, QStringLiteral("directCommDataBits")));
        more->addWidget(enumRow<Parity>(t.parity, allParities(), c.parity, &parityText,
                                        [m](Parity v) { m->updateParity(v); }, QStringLiteral("directCommParity")));
        more->addWidget(enumRow<StopBit>(t.stopBits, allStopBits(), c.stopBits, &stopBitsText,
                                         [m](StopBit v) { m->updateStopBits(v); }, QStringLiteral("directCommStopBits")));
        auto number = [](QString title, double value, std::function<void(std::optional<double>)> changed,
                         int decimals, double maximum) {
            veltraui::NumberInput::Options o;
            o.title = std::move(title);
            o.value = value;
            o.minimum = 0;
            o.maximum = maximum;
            o.decimals = decimals;
            o.onChanged = std::move(changed);
            return new veltraui::NumberInput(o);
        };
        more->addWidget(number(t.readBufferSize, c.readBufferSize,
                               [m](std::optional<double> v) { m->updateReadBufferSize(wholeNumber(v)); }, 0, 1 << 30));
        more->addWidget(number(t.writeBufferSize, c.writeBufferSize,
                               [m](std::optional<double> v) { m->updateWriteBufferSize(wholeNumber(v)); }, 0, 1 << 30));
        more->addWidget(new veltraui::BoolInput(t.fccHardware, c.fccHardware, [m](bool on) { m->updateFccHardware(on); }));
        more->addWidget(
            new veltraui::BoolInput(t.fccSoftwareRecv, c.fccSoftwareRecv, [m](bool on) { m->updateFccSoftwareRecv(on); }));
        more->addWidget(
            new veltraui::BoolInput(t.fccSoftwareSend, c.fccSoftwareSend, [m](bool on) { m->updateFccSoftwareSend(on); }));
        more->addWidget(new veltraui::BoolInput(t.fccSoftwareDirectSend, c.fccSoftwareDirectSend,
                                                [m](bool on) { m->updateFccSoftwareDirectSend(on); }));
        more->addWidget(number(t.xoffTimeout, c.xoffTimeout,
                               [m](std::optional<double> v) { m->updateXOffTimeoutDouble(v); }, 2, 3600));
        column->addWidget(_advancedHost);

        QPointer<MachineConfigView> self(this);
        _listener = _model->addListener([self] {
            if (self) self->refresh();
        });
        refresh();
    }

    ~MachineConfigView() override {
        _model->removeListener(_listener);
        _model->dispose();
    }

    void refresh() {
        const auto &ports = _model->ports();
        const QString port = _model->config().port;
        // The port row changes only with the list or the choice.
        const QString key = QString::number(ports.size()) + QLatin1Char('|') + port;
        if (key != _portKey || !_portBuilt) {
            _portKey = key;
            _portBuilt = true;
            clearLayout(_portColumn);
            QWidget *row = nullptr;
            if (ports.empty()) {
                auto *bar = new veltraui::InfoBar(veltraui::ToastSeverity::warning,
                                                  i18n::t().features.directcomm.dialogs.noPort, std::nullopt, false);
                bar->setObjectName(QStringLiteral("directCommNoPort"));
                row = bar;
            } else {
                QStringList labels;
                std::optional<int> selected;
                for (size_t i = 0; i < ports.size(); ++i) {
                    QString label = MachineConfigDialogModel::portLabel(ports[i]);
                    if (!ports[i].ip().empty()) label += QStringLiteral(" (") + QString::fromStdString(ports[i].ip()) + QLatin1Char(')');
                    labels << label;
                    if (QString::fromStdString(ports[i].com()) == port && !selected) selected = int(i);
                }
                std::weak_ptr<MachineConfigDialogModel> weak = _model;
                row = comboRow(i18n::t().features.directcomm.settings.serialPort, labels, selected,
                               [weak](int i) {
                                   auto m = weak.lock();
                                   if (m && i >= 0 && size_t(i) < m->ports().size())
                                       m->updatePort(QString::fromStdString(m->ports()[size_t(i)].com()));
                               },
                               QStringLiteral("directCommPort"));
            }
            _portColumn->addWidget(row);
            // Shown now, not on the loop's next pass as a layout shows a
            // new child: a layout pass already due (a loaded machine) would
            // otherwise measure the dialog without any port row, and the
            // scroll area does not pass the row's later arrival on to the
            // card, which would keep that height with rows behind its edge.
            row->show();
        }
        _advancedHost->setVisible(_model->advanced());
        veltraui::refitDialog(this);
        if (_save) _save->setEnabled(_model->canSave());
    }

private:
    std::shared_ptr<MachineConfigDialogModel> _model;
    QPointer<QPushButton> _save;
    QWidget *_portHost;
    QVBoxLayout *_portColumn;
    QWidget *_advancedHost;
    QString _portKey;
    bool _portBuilt = false;
    code_editor::ListenerHandle _listener;
};

}  // namespace

QWidget *MachineConfigDialog::build(Cancel cancel, Confirm confirm) {
    const auto &t = i18n::t();
    auto model = _model;
    auto *cancelButton = veltraui::makeButton(t.base.buttons.cancel);
    cancelButton->setObjectName(QStringLiteral("directCommCancel"));
    auto *save = veltraui::makeButton(t.base.buttons.save, QStringLiteral("filled"));
    save->setObjectName(QStringLiteral("directCommSave"));
    auto *view = new MachineConfigView(model, save);
    auto *scroll = new FittingScroll();
    scroll->setObjectName(QStringLiteral("directCommMachineConfigScroll"));
    scroll->setWidget(view);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows take the focus and scroll themselves into view; the area
    // itself would be the first control and take the keys meant for the
    // name.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The card's colour behind the rows, as in the other dialogs.
    scroll->viewport()->setAutoFillBackground(false);
    view->setAutoFillBackground(false);
    QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, [model, cancel] { model->cancel(cancel); });
    QObject::connect(save, &QPushButton::clicked, save, [model, confirm] { model->save(confirm); });
    runKeepingModel<MachineConfigDialogModel>(model, [](MachineConfigDialogModel &m) { return m.start(); },
                                              "serial ports");
    return veltraui::makeContentDialog(t.features.directcomm.settings.dialogTitle, scroll, {cancelButton, save}, 500);
}

QCoro::Task<veltraui::DialogResponse<MachineConfig>> showMachineConfigDialog(std::optional<MachineConfig> config,
                                                                             DirectCommService &service) {
    auto model = std::make_shared<MachineConfigDialogModel>(std::move(config), service);
    auto dialog = std::make_shared<MachineConfigDialog>(model);
    veltraui::DialogOptions options;
    options.dismissible = true;
    auto showing = veltraui::showDialog<MachineConfig>(dialog, options);
    co_return co_await std::move(showing);
}

}  // namespace veltra_edit::directcomm
