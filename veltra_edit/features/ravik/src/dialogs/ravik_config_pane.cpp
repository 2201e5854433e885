/*
 * Builds the row with the Stop button and wraps it in a content dialog with a button of its own
 * for closing. The `stop` callback travels from showRavikConfigDialog() through the dialog object
 * into the click handler. Both buttons end the dialog through its cancel callback, and it yields
 * no value.
 */
#include "veltra_edit/features/ravik/src/dialogs/ravik_config_pane.h"

#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/src/dialogs/dialog_route.h"
#include "veltraui/src/dialogs/dialogs.h"
#include "veltraui/src/inputs/inputs.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace veltra_edit::ravik_panel {

using i18n::t;

QWidget *makeRavikConfigPane(std::function<void()> stop) {
    auto *button = veltraui::makeModeButton(veltraui::ButtonMode::filled, t().base.buttons.stop, std::move(stop));
    button->setObjectName(QStringLiteral("stopRavik"));
    auto *row = new veltraui::BaseInline(button, t().features.ravik.buttons.stopServiceLabel);
    row->setObjectName(QStringLiteral("ravikConfigPane"));
    return row;
}

namespace {
class _ConfigDialog : public veltraui::DialogWidget<std::monostate> {
public:
    explicit _ConfigDialog(std::function<void()> stop) : _stop(std::move(stop)) {}
    QWidget *build(Cancel cancel, Confirm) override {
        // The handler captures this copy and not `this`, so a click does not depend on the dialog
        // object still being there.
        auto stop = _stop;
        auto *content = new QWidget();
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(makeRavikConfigPane([stop, cancel] {
            stop();  // the server stops in the background
            cancel();
        }));
        auto *close = veltraui::makeButton(t().base.buttons.cancel);
        close->setObjectName(QStringLiteral("closeRavikConfig"));
        // With the button as context object, Qt drops the connection when the button is destroyed.
        QObject::connect(close, &QPushButton::clicked, close, [cancel] { cancel(); });
        return veltraui::makeContentDialog(t().features.ravik.configTitle, content, {close}, 600);
    }

private:
    std::function<void()> _stop;
};
}  // namespace

QCoro::Task<void> showRavikConfigDialog(std::function<void()> stop) {
    auto dialog = std::make_shared<_ConfigDialog>(std::move(stop));
    veltraui::DialogOptions options;
    options.dismissible = false;
    auto showing = veltraui::showDialog<std::monostate>(dialog, options);
    // The caller resumes only once the dialog has ended, whichever button was pressed.
    co_await std::move(showing);
}

}  // namespace veltra_edit::ravik_panel
