#pragma once

// The machine configuration dialog of the local DNC server: the server's
// configuration view (machines pane, and a pane that stops the local
// server) and, once a machine is opened, that machine's configuration
// screen in its place. Reopening the dialog always starts at the list.
//
// The host (the Ravik panel) passes its stop action and its localised
// texts; the dialog itself names only the server's own French texts.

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

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _show(QWidget *next);

    std::function<void()> _close;
    std::function<void()> _stop;
    ConfigDialogTexts _texts;
    QPointer<QWidget> _current;
    QPointer<QWidget> _cover;  // over the new screen while it fades in
    bool _machineOpen = false;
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
