#pragma once

// The machine configuration dialog of the local DNC server: the server's
// configuration view (machines pane, and a pane that stops the local
// server) and, once a machine is opened, that machine's configuration
// screen in its place. Reopening the dialog always starts at the list.
//
// The host (the Ravik panel) passes its stop action and its localised
// texts; the dialog itself names only the server's own French texts.
//
// Keys: Escape closes the dialog as its back button closes the list, also
// from an open machine, which first asks about its unsaved edits as its
// own back button does (Cancel there keeps everything open). Enter saves
// the open machine, as its save button does; on the list it presses
// nothing but a focused button.

#include "shared_dnc/forms/grpc_form.h"
#include "veltraui/dialogs/dialogs.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace shared_dnc {

struct ConfigDialogTexts {
    QString title = QStringLiteral("RAVIK Config");             // features.ravik.configTitle
    QString stopLabel = QStringLiteral("Stop RAVIK service");   // features.ravik.buttons.stopServiceLabel
    QString stopButton = QStringLiteral("Stop");                // base.buttons.stop
};

// The pane from which the user stops the local server.
class RavikConfigPane final : public GrpcBasePage {
public:
    RavikConfigPane(std::function<void()> stop, ConfigDialogTexts texts) : stop(std::move(stop)), texts(std::move(texts)) {}
    QString title() const override { return QStringLiteral("RAVIK"); }
    char16_t icon() const override { return 0xE4CF; }
    QWidget *build() override;
    std::function<void()> stop;
    ConfigDialogTexts texts;
};

// The dialog's content: the list, or the machine open in its place.
class ConfigContent final : public QWidget {
public:
    ConfigContent(std::function<void()> close, std::function<void()> stop, ConfigDialogTexts texts, QWidget *parent = nullptr);
    // Opens a machine's screen in place of the list.
    void openMachine(const QString &machineUuid);
    // Back to the list (the machine screen asked about its edits already).
    void showList();
    bool machineOpen() const { return _machineOpen; }
    // What Escape and Enter do (see above).
    void closeAsked();
    void saveOpenMachine();
    // Builds the screen of one machine, which calls `back` to leave. Unset:
    // the machine configuration screen over the server's services.
    using MachineScreenBuilder = std::function<QWidget *(const QString &machineUuid, std::function<void()> back)>;
    void setMachineScreenBuilder(MachineScreenBuilder builder) { _machineScreen = std::move(builder); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _show(QWidget *next);
    QCoro::Task<void> _leaveAndClose(QPointer<QWidget> machine);

    std::function<void()> _close;
    std::function<void()> _stop;
    ConfigDialogTexts _texts;
    MachineScreenBuilder _machineScreen;
    QPointer<QWidget> _current;
    QPointer<QWidget> _cover;  // over the new screen while it fades in
    bool _machineOpen = false;
    // Set while an open machine is being left on the way out of the dialog:
    // its back then closes the dialog instead of showing the list.
    bool _closeAfterLeave = false;
};

class ConfigDialog final : public veltraui::DialogWidget<std::monostate> {
public:
    ConfigDialog(std::function<void()> stop, ConfigDialogTexts texts) : _stop(std::move(stop)), _texts(std::move(texts)) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;

private:
    std::function<void()> _stop;
    ConfigDialogTexts _texts;
};

// Not closed by a click outside; completes when the dialog has closed.
// `stop` is called without being awaited, and the dialog closes at once.
QCoro::Task<void> showConfigDialog(std::function<void()> stop, ConfigDialogTexts texts = {});

}  // namespace shared_dnc
