/*
 * Keeps dialog builders by key and shows one as an awaitable question. showCustomDialog puts the
 * registered builder and the request into a _KeyedDialog, whose completer passes the answer to the
 * dialog's confirmation, and the waiting coroutine then returns it. A builder must be registered
 * before its key is shown.
 */
#include "veltra_edit/core/services/dialog_service.h"

#include "veltra_edit/core/services/service_locator.h"
#include "veltraui/dialogs/dialogs.h"

#include <stdexcept>

namespace veltra_edit {

namespace {

class _KeyedDialog : public veltraui::DialogWidget<CustomDialogResponse> {
public:
    _KeyedDialog(DialogService::Builder builder, CustomDialogRequest request)
        : _builder(std::move(builder)), _request(std::move(request)) {}

    QWidget *build(Cancel, Confirm confirm) override {
        // Every answer, refused ones too, goes through confirm: the response
        // is the dialog's own, and only a dismissal answers nothing.
        return _builder(_request, [confirm](CustomDialogResponse response) { confirm(std::move(response)); });
    }

private:
    DialogService::Builder _builder;
    CustomDialogRequest _request;
};

}  // namespace

DialogService &DialogService::instance() {
    auto &l = locator();
    if (!l.isRegistered<DialogService>()) l.registerSingleton(std::make_unique<DialogService>());
    return l.get<DialogService>();
}

void DialogService::registerCustomDialogBuilders(std::map<QString, Builder> builders) {
    for (auto &[key, builder] : builders) _builders[key] = std::move(builder);
}

QCoro::Task<std::optional<CustomDialogResponse>> DialogService::showCustomDialog(const QString &key, QVariant data,
                                                                                  bool barrierDismissible) {
    const auto it = _builders.find(key);
    if (it == _builders.end()) throw std::out_of_range("no dialog registered for the key " + key.toStdString());
    // Copies the key before the coroutine suspends, so the caller's string need not outlive the
    // wait.
    CustomDialogRequest request{key, std::move(data)};
    // The dialog holds its own copy of the builder, so registering the key again leaves an open
    // dialog unchanged.
    auto dialog = std::make_shared<_KeyedDialog>(it->second, std::move(request));
    veltraui::DialogOptions options;
    options.dismissible = barrierDismissible;
    auto shown = veltraui::showDialog<CustomDialogResponse>(dialog, options);
    const auto response = co_await std::move(shown);
    // This flag is the outer dialog's: a refusal arrives confirmed here and is returned with its
    // own confirmed false.
    if (!response.confirmed || !response.data) co_return std::nullopt;
    co_return *response.data;
}

}  // namespace veltra_edit
