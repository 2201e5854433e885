#pragma once

#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/frame/frame_host.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QPushButton>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace veltraui {

// The outcome of one dialog: `confirmed` only when the dialog called confirm;
// `data` is the value given to confirm, if any.
template <class T = std::monostate>
struct DialogResponse {
    bool confirmed = false;
    std::optional<T> data;
};

// Base of every modal dialog. `build` makes the card (usually through
// makeContentDialog); the dialog calls at most one of cancel/confirm, once —
// later calls are ignored.
template <class T = std::monostate>
class DialogWidget {
public:
    using Cancel = std::function<void()>;
    using Confirm = std::function<void(std::optional<T>)>;
    virtual ~DialogWidget() = default;
    virtual QWidget *build(Cancel cancel, Confirm confirm) = 0;
};

struct DialogOptions {
    bool dismissible = false;
    NavigatorKeyPtr navKey;  // null: the kit's root key
};

// Shows the dialog modally in the frame of the key and resolves as soon as
// its card is gone, on the turn of the event loop after the answer, while
// the closing fade still runs (DialogRoute::closeRoute): what the answer
// starts does not wait for the fade. No attached frame: confirmed false at
// once, nothing shown. The window closing with the dialog open resolves it
// as dismissed.
template <class T>
QCoro::Task<DialogResponse<T>> showDialog(std::shared_ptr<DialogWidget<T>> dialog, DialogOptions options = {}) {
    FrameHost *host = resolveHost(options.navKey);
    if (!host) co_return DialogResponse<T>{};
    auto response = std::make_shared<DialogResponse<T>>();
    auto recorded = std::make_shared<bool>(false);
    auto routeGuard = std::make_shared<QPointer<DialogRoute>>();
    auto cancel = [response, recorded, routeGuard] {
        if (*recorded) return;
        *recorded = true;
        if (*routeGuard) (*routeGuard)->closeRoute();
    };
    auto confirm = [response, recorded, routeGuard](std::optional<T> value) {
        if (*recorded) return;
        *recorded = true;
        response->confirmed = true;
        response->data = std::move(value);
        if (*routeGuard) (*routeGuard)->closeRoute();
    };
    auto *route = new DialogRoute(options.dismissible, dialog->build(cancel, confirm));
    *routeGuard = route;
    // A dismissal records nothing, and no later cancel/confirm counts.
    QObject::connect(route, &DialogRoute::dismissed, route, [recorded] { *recorded = true; });
    DialogCompletion completion;
    route->setCompletion(&completion);
    host->pushRoute(route);
    auto answered = completion.answered();
    co_await answered;
    co_return *response;
}

// A button builder: (cancel, confirm without data) -> the button, or null.
using DialogButtonBuilder = std::function<QWidget *(std::function<void()> cancel, std::function<void()> confirm)>;

QPushButton *makeButton(const QString &label, const QString &kind = {});

// The dialog behind the confirmation and information dialogs.
class InfoDialog : public DialogWidget<std::monostate> {
public:
    QString title;
    std::optional<QString> message;
    QPointer<QWidget> content;  // used instead of the message; the dialog takes it
    DialogButtonBuilder mainButton;
    DialogButtonBuilder secondaryButton;

    QWidget *build(Cancel cancel, Confirm confirm) override;
};

struct ConfirmOptions {
    DialogButtonBuilder mainButton;
    std::optional<QString> mainButtonText;       // default "Ok"
    std::optional<QString> secondaryButtonText;  // default "Cancel"
    std::optional<QString> title;                // default "Confirmation"
};
QCoro::Task<bool> showConfirmDialog(QString message, ConfirmOptions options = {});

struct ConfirmWidgetOptions {
    bool dismissible = true;
    DialogButtonBuilder mainButton;
    std::optional<QString> mainButtonText;
    NavigatorKeyPtr navKey;
    std::optional<QString> secondaryButtonText;
};
QCoro::Task<bool> showConfirmWidgetDialog(QWidget *content, QString title, ConfirmWidgetOptions options = {});

QCoro::Task<void> showInfoDialog(QString title, QString message);
QCoro::Task<void> showInfoWidgetDialog(QString title, QWidget *content);

// A failure value of any kind, as the error dialog presents it.
struct ErrorItem {
    std::exception_ptr exception;  // non-null: shown as an error bar
    QString text;                  // the printable text otherwise
};
struct ErrorValue {
    enum class Kind { absent, text, exception, texts, list, other } kind = Kind::absent;
    QString text;
    std::exception_ptr exception;
    QStringList texts;
    std::vector<ErrorItem> items;

    static ErrorValue none() { return {}; }
    static ErrorValue fromText(QString t) { ErrorValue v; v.kind = Kind::text; v.text = std::move(t); return v; }
    static ErrorValue fromException(std::exception_ptr e) { ErrorValue v; v.kind = Kind::exception; v.exception = e; return v; }
    static ErrorValue fromTexts(QStringList t) { ErrorValue v; v.kind = Kind::texts; v.texts = std::move(t); return v; }
    static ErrorValue fromList(std::vector<ErrorItem> l) { ErrorValue v; v.kind = Kind::list; v.items = std::move(l); return v; }
    static ErrorValue fromOther(QString printable) { ErrorValue v; v.kind = Kind::other; v.text = std::move(printable); return v; }
};

class ErrorDialog : public DialogWidget<std::monostate> {
public:
    std::optional<QString> title;
    ErrorValue error;
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

struct ErrorDialogOptions {
    bool dismissible = true;
    std::optional<QString> title;
};
QCoro::Task<void> showErrorDialog(ErrorValue error, ErrorDialogOptions options = {});

// A change notifier: listeners are told after each change.
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};

enum class ProgressType { ring };

// Outlives its dialog. The progress view registers its close function while
// it is on screen; close() without one does nothing.
class ProgressDialogController : public ChangeNotifier {
    Q_OBJECT
public:
    ProgressDialogController();

    void close();
    // Keeps the dialog at least one second on screen, counted from the
    // controller's creation.
    QCoro::Task<void> closeMinimumDuration();
    void setProgress(std::optional<double> value);
    std::optional<double> progress() const { return _progress; }

    // Used by the progress view.
    void registerClose(const void *owner, std::function<void()> close);
    void clearClose(const void *owner);
    qint64 elapsedMs() const { return _start.elapsed(); }

private:
    QElapsedTimer _start;
    const void *_owner = nullptr;
    std::function<void()> _close;
    std::optional<double> _progress;
};

class ProgressDialog : public DialogWidget<std::monostate> {
public:
    QString title;
    std::shared_ptr<ProgressDialogController> controller;
    ProgressType type = ProgressType::ring;
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

// Shows the non-dismissible progress dialog without waiting and answers its
// controller at once.
std::shared_ptr<ProgressDialogController> showProgressDialog(QString title);

// An indeterminate (or determinate) progress ring.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(qreal stroke = 4.5, QWidget *parent = nullptr);
    void setValue(std::optional<double> v) { _value = v; update(); }
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    qreal _stroke;
    int _phase = 0;
    std::optional<double> _value;
};

// Runs a task nobody awaits, logging its failure instead of swallowing it.
void runDetached(QCoro::Task<void> task, const char *what);

}  // namespace veltraui
