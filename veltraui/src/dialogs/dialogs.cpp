/*
 * Builds the message, confirmation, error and progress dialogs and shows them as coroutines. A
 * show function fills a shared dialog object and awaits showDialog with it; the object's build
 * method makes the widgets and ties the buttons to the cancel and confirm callbacks. Progress
 * dialogs work the other way round: the caller gets a controller at once, and the view registers
 * its close callback there while it exists. The ring at the end draws itself from its own timer.
 */
#include "veltraui/dialogs/dialogs.h"

#include "veltraui/src/texts/kit_texts.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QCoroTimer>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace veltraui {

// The button is returned without a parent, so the caller has to place it in a widget tree. An
// empty kind leaves the veltraKind property unset, which is how the secondary text buttons are
// made.
QPushButton *makeButton(const QString &label, const QString &kind) {
    auto *b = new QPushButton(label);
    if (!kind.isEmpty()) b->setProperty("veltraKind", kind);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

namespace {

QWidget *_scrollText(const QString &text) {
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *area = new QScrollArea();
    area->setWidget(label);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // This has to follow setWidget, because QScrollArea switches the widget's background filling
    // on when it takes the widget over.
    area->widget()->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    // Short text gets its own height and long text scrolls: a hint of 120 gives 124, while a hint
    // of 296 or more stays at 300.
    area->setMinimumHeight(std::min(300, label->sizeHint().height() + 4));
    return area;
}

}  // namespace

// A content widget takes precedence over the message; with neither, the body is null. The
// secondary action is put before the main one.
QWidget *InfoDialog::build(Cancel cancel, Confirm confirm) {
    auto confirmNoData = [confirm] { confirm(std::nullopt); };
    QWidget *body = content ? content.data() : message ? _scrollText(*message) : nullptr;
    QList<QWidget *> actions;
    if (secondaryButton) {
        // A builder may return null, and then no secondary button is added.
        if (QWidget *b = secondaryButton(cancel, confirmNoData)) actions << b;
    }
    QWidget *main = mainButton ? mainButton(cancel, confirmNoData) : nullptr;
    // A missing builder, or one that returns null, falls back to "Ok", so the dialog has a main
    // button in either case.
    if (!main) {
        auto *ok = makeButton(kitTexts().buttonsOk, QStringLiteral("filled"));
        QObject::connect(ok, &QPushButton::clicked, ok, confirmNoData);
        main = ok;
    }
    actions << main;
    return makeContentDialog(title, body, actions, 600);
}

// Returns a builder rather than a button, since the callbacks exist only once build runs. The text
// is captured by value because the builder outlives this call; confirms decides which of the two
// callbacks a click runs.
static DialogButtonBuilder _textButton(QString text, bool filled, bool confirms) {
    return [text, filled, confirms](std::function<void()> cancel, std::function<void()> confirm) -> QWidget * {
        auto *b = makeButton(text, filled ? QStringLiteral("filled") : QString());
        QObject::connect(b, &QPushButton::clicked, b, confirms ? confirm : cancel);
        return b;
    };
}

QCoro::Task<bool> showConfirmDialog(QString message, ConfirmOptions options) {
    auto dialog = std::make_shared<InfoDialog>();
    dialog->title = options.title.value_or(QStringLiteral("Confirmation"));
    dialog->message = message;
    // A custom builder wins over a custom text, and the text over the standard "Ok" label.
    dialog->mainButton = options.mainButton ? options.mainButton
                                            : _textButton(options.mainButtonText.value_or(kitTexts().buttonsOk), true, true);
    dialog->secondaryButton =
        _textButton(options.secondaryButtonText.value_or(kitTexts().buttonsCancel), false, false);
    // The fields are, in order, whether the dialog may be dismissed and its navigation key.
    const DialogOptions shownWith{true, nullptr};
    auto response = co_await showDialog<std::monostate>(dialog, shownWith);
    co_return response.confirmed;
}

QCoro::Task<bool> showConfirmWidgetDialog(QWidget *content, QString title, ConfirmWidgetOptions options) {
    auto dialog = std::make_shared<InfoDialog>();
    dialog->title = title;
    dialog->content = content;
    // Without a builder and a text the label is not settled by the callers;
    // "Ok" like the other confirmations.
    dialog->mainButton = options.mainButton ? options.mainButton
                                            : _textButton(options.mainButtonText.value_or(kitTexts().buttonsOk), true, true);
    dialog->secondaryButton =
        _textButton(options.secondaryButtonText.value_or(kitTexts().buttonsCancel), false, false);
    // A named value, never a braced argument of the co_await: g++ 12
    // destroys aggregates built inside a co_await expression twice, which
    // would release the key's shared pointer one time too many.
    const DialogOptions shownWith{options.dismissible, options.navKey};
    auto response = co_await showDialog<std::monostate>(dialog, shownWith);
    co_return response.confirmed;
}

// No button builders are set, so build supplies a lone "Ok". The response is dropped: the caller
// learns that the dialog ended, not how.
QCoro::Task<void> showInfoDialog(QString title, QString message) {
    auto dialog = std::make_shared<InfoDialog>();
    dialog->title = title;
    dialog->message = message;
    const DialogOptions shownWith{true, nullptr};
    co_await showDialog<std::monostate>(dialog, shownWith);
}

QCoro::Task<void> showInfoWidgetDialog(QString title, QWidget *content) {
    auto dialog = std::make_shared<InfoDialog>();
    dialog->title = title;
    dialog->content = content;
    const DialogOptions shownWith{true, nullptr};
    co_await showDialog<std::monostate>(dialog, shownWith);
}

// Picks one presentation for the kind of error: exceptions and a single text go into an error bar,
// the other kinds into plain selectable lines. The cancel callback is not used, as the one button
// confirms.
QWidget *ErrorDialog::build(Cancel, Confirm confirm) {
    auto *content = new QWidget();
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto bar = [](const QString &text) {
        auto *b = new InfoBar(ToastSeverity::error, text, std::nullopt, false);
        return b;
    };
    auto line = [](const QString &text) {
        auto *l = new QLabel(text);
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    switch (error.kind) {
    case ErrorValue::Kind::absent:
        col->addWidget(line(kitTexts().errorUndefined));
        break;
    case ErrorValue::Kind::text:
        col->addWidget(bar(error.text));
        break;
    case ErrorValue::Kind::exception:
        col->addWidget(bar(printableError(error.exception)));
        break;
    case ErrorValue::Kind::texts:
        for (const auto &t : error.texts) col->addWidget(line(t));
        break;
    case ErrorValue::Kind::list:
        col->setSpacing(10);  // 5 px above and below each row
        for (const auto &item : error.items) {
            // The cast gives both branches a common type; InfoBar and QLabel pointers do not
            // convert to each other.
            col->addWidget(item.exception ? static_cast<QWidget *>(bar(printableError(item.exception)))
                                          : line(item.text));
        }
        break;
    case ErrorValue::Kind::other:
        col->addWidget(line(error.text));
        break;
    }
    auto *ok = makeButton(kitTexts().buttonsOk, QStringLiteral("filled"));
    QObject::connect(ok, &QPushButton::clicked, ok, [confirm] { confirm(std::nullopt); });
    return makeContentDialog(title.value_or(kitTexts().errorTitle), content, {ok}, 500);
}

QCoro::Task<void> showErrorDialog(ErrorValue error, ErrorDialogOptions options) {
    auto dialog = std::make_shared<ErrorDialog>();
    dialog->title = options.title;
    dialog->error = std::move(error);
    const DialogOptions shownWith{options.dismissible, nullptr};
    co_await showDialog<std::monostate>(dialog, shownWith);
}

// ---- progress ------------------------------------------------------------

ProgressDialogController::ProgressDialogController() { _start.start(); }

// Does nothing while no view is registered, which is the case before build has run and after the
// view is destroyed.
void ProgressDialogController::close() {
    if (_close) {
        auto close = _close;  // the view may clear it while closing
        close();
    }
}

// Keeps a quick task's dialog from flashing up. Time counts from the controller's construction:
// after 300 ms it waits another 700, after 1500 ms it closes at once.
QCoro::Task<void> ProgressDialogController::closeMinimumDuration() {
    QPointer<ProgressDialogController> self(this);
    const qint64 elapsed = _start.elapsed();
    if (elapsed < 1000) {
        setProgress(std::nullopt);
        QTimer timer;
        timer.setSingleShot(true);
        // A coarse timer may fire up to 5 % early, which would close the
        // dialog before its full second.
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(int(1000 - elapsed));
        co_await timer;
        // The controller may have been destroyed during the wait, and then no member may be
        // touched.
        if (!self) co_return;
    }
    close();
}

void ProgressDialogController::setProgress(std::optional<double> value) {
    _progress = value;
    emit changed();
}

// A later registration replaces the earlier one. The owner serves as an identity to compare and is
// never dereferenced.
void ProgressDialogController::registerClose(const void *owner, std::function<void()> close) {
    _owner = owner;
    _close = std::move(close);
}

void ProgressDialogController::clearClose(const void *owner) {
    // A stale view must not remove its successor's callback: if A registers, then B, and A is
    // destroyed afterwards, the owner is B and the call changes nothing.
    if (_owner != owner) return;
    _owner = nullptr;
    _close = nullptr;
}

namespace {

class _ProgressView : public QWidget {
public:
    _ProgressView(std::shared_ptr<ProgressDialogController> controller, std::function<void()> close)
        : _controller(std::move(controller)) {
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 8, 0, 8);
        _ring = new ProgressRing(4.5, this);
        _ring->setFixedSize(48, 48);
        col->addWidget(_ring, 0, Qt::AlignHCenter);
        // Uses the member, because the controller parameter has already been moved from.
        _controller->registerClose(this, std::move(close));
        connect(_controller.get(), &ChangeNotifier::changed, this, [this] { _ring->update(); });
    }
    ~_ProgressView() override { _controller->clearClose(this); }

private:
    std::shared_ptr<ProgressDialogController> _controller;
    ProgressRing *_ring;
};

}  // namespace

// Has no actions, so the dialog is confirmed through the callback handed to the view. The
// controller must be set before this runs, as the view dereferences it.
QWidget *ProgressDialog::build(Cancel, Confirm confirm) {
    auto *view = new _ProgressView(controller, [confirm] { confirm(std::nullopt); });
    return makeContentDialog(title, view, {}, 400);
}

std::shared_ptr<ProgressDialogController> showProgressDialog(QString title) {
    auto controller = std::make_shared<ProgressDialogController>();
    auto dialog = std::make_shared<ProgressDialog>();
    dialog->title = title;
    dialog->controller = controller;
    // The dialog is passed as a parameter and not captured: the lambda object dies at the end of
    // this statement, whereas parameters are copied into the coroutine's frame and survive its
    // suspension.
    auto task = [](std::shared_ptr<ProgressDialog> d) -> QCoro::Task<void> {
        const DialogOptions shownWith{false, nullptr};
        co_await showDialog<std::monostate>(d, shownWith);
    }(dialog);
    runDetached(std::move(task), "progress dialog");
    return controller;
}

ProgressRing::ProgressRing(qreal stroke, QWidget *parent) : QWidget(parent), _stroke(stroke) {
    startTimer(16);
}

// A full cycle is 120 ticks of 16 ms, about 1.9 seconds. The phase also advances while the ring is
// hidden; just the repaint is skipped.
void ProgressRing::timerEvent(QTimerEvent *) {
    _phase = (_phase + 1) % 120;
    if (isVisible()) update();
}

void ProgressRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the arc, so half its width falls outside the rectangle. For 48 px and
    // a stroke of 4.5 the side is 42.5, which leaves half a pixel free all round.
    const qreal side = std::min(width(), height()) - _stroke - 1;
    const QRectF r((width() - side) / 2, (height() - side) / 2, side, side);
    const Theme &t = theme();
    QPen pen(t.dark ? t.shades.lighter : t.accent, _stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    if (_value) {
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. The
        // arc starts at twelve and the negative span runs clockwise: 0.25 gives -1440, a quarter
        // turn.
        p.drawArc(r, 90 * 16, int(-360 * 16 * std::clamp(*_value, 0.0, 1.0)));
        return;
    }
    // Indeterminate: an arc that grows and shrinks while it turns.
    const qreal phase = _phase / 120.0;
    // The span goes from 40 degrees at phase 0 to 240 at phase 0.5 and back. Together with two
    // whole turns per cycle, this makes the jump from the last phase to 0 invisible.
    const qreal span = 40 + 200 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI));
    const qreal start = -phase * 720;
    p.drawArc(r, int(start * 16), int(-span * 16));
}

void runDetached(QCoro::Task<void> task, const char *what) {
    // The name is copied because the failure handler can run long after this call has returned.
    std::string name = what;
    task.then([] {}, [name](const std::exception &e) {
        qWarning("veltraui: %s failed: %s", name.c_str(), e.what());
    });
}

}  // namespace veltraui
