/*
 * Fills the configuration dialog and steers what it shows: a list screen, or the screen of one
 * machine opened from it. ConfigDialog wraps a ConfigContent in a rounded box and ties its keys to
 * it; ConfigContent swaps its one current screen through _show(), which lays a fading cover over
 * the new one. A machine screen is left through a `back` callback, which returns to the list or,
 * while _closeAfterLeave is set, closes the dialog. Callbacks and tasks hold guarded pointers,
 * because a screen or the whole dialog may be gone when they run.
 */
#include "shared_dnc/config/config_dialog.h"

#include "shared_dnc/src/config/config_view.h"
#include "shared_dnc/src/config/machine_config_pane.h"
#include "shared_dnc/src/config/machine_panes.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace shared_dnc {

QWidget *RavikConfigPane::build()
{
    auto *row = new veltraui::ButtonInput(texts.stopLabel, nullptr, texts.stopButton, nullptr, stop, veltraui::ButtonMode::filled);
    row->setObjectName(QStringLiteral("stopRavik"));
    row->button()->setObjectName(QStringLiteral("stop"));
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(row);
    l->addStretch(1);
    return new GrpcPage({std::nullopt, content, false});
}

namespace {

// The background drawn over a new screen, fading out: the screen fades in
// without a graphics effect of its own. The dialog's card has one, and
// Qt's painter fails on every frame of an effect inside another.
class FadeCover final : public QWidget {
public:
    explicit FadeCover(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("fadeCover"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
    }
    // 1.0 hides the new screen and 0.0 uncovers it; the animation is linear over 500 ms, so at 250
    // ms the level is 0.5 and the cover is half opaque.
    void setLevel(qreal level)
    {
        _level = level;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor colour = veltraui::theme().backgroundBase;
        colour.setAlphaF(float(_level));
        QPainter(this).fillRect(rect(), colour);
    }

private:
    qreal _level = 1.0;
};

}  // namespace

ConfigContent::ConfigContent(std::function<void()> close, std::function<void()> stop, ConfigDialogTexts texts, QWidget *parent)
    : QWidget(parent), _close(std::move(close)), _stop(std::move(stop)), _texts(std::move(texts))
{
    setObjectName(QStringLiteral("configContent"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    showList();
}

void ConfigContent::_show(QWidget *next)
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    if (_current) {
        // Not deleted at once: the request may come from inside the old screen.
        _current->hide();
        layout->removeWidget(_current);
        _current->deleteLater();
    }
    _current = next;
    layout->addWidget(next);
    // A second change of screen may come while the last cover is still fading: that cover goes at
    // once, and its animation, being its child, goes with it. After a finished fade the pointer is
    // null and the delete does nothing.
    delete _cover.data();
    auto *cover = new FadeCover(this);
    _cover = cover;
    auto *animation = new QVariantAnimation(cover);
    animation->setDuration(500);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    connect(animation, &QVariantAnimation::valueChanged, cover, [cover](const QVariant &v) { cover->setLevel(v.toReal()); });
    connect(animation, &QVariantAnimation::finished, cover, &QObject::deleteLater);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    next->show();
    cover->raise();
    cover->show();
}

// The cover is not in the layout, so it has to follow the size by hand; otherwise enlarging the
// dialog during a fade would leave a strip uncovered.
void ConfigContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_cover)
        _cover->setGeometry(rect());
}

// Makes new panes at each call, so coming back from a machine reads the machine list again. The
// constructor calls this too, which is why it sets the layout first: _show() uses it without a
// test.
void ConfigContent::showList()
{
    _machineOpen = false;
    QPointer<ConfigContent> self(this);
    auto close = _close;
    auto stop = _stop;
    auto *title = new QLabel(_texts.title);
    title->setObjectName(QStringLiteral("configTitle"));
    title->setFont(veltraui::ThemeManager::uiFont(12, QFont::DemiBold));
    auto machines = std::make_shared<MachinesPane>([self](pb::MachineId id) {
        if (self)
            self->openMachine(QString::fromStdString(id.uuid()));
    });
    auto ravik = std::make_shared<RavikConfigPane>(
        [stop, close] {
            if (stop)
                stop();
            if (close)
                close();
        },
        _texts);
    _show(new ConfigView(title, close, {machines}, {ravik}));
}

void ConfigContent::openMachine(const QString &machineUuid)
{
    _machineOpen = true;
    _closeAfterLeave = false;
    QPointer<ConfigContent> self(this);
    auto back = [self] {
        if (!self)
            return;
        // Set by _leaveAndClose(): the user asked to close the dialog, not to see the list. The
        // flag is cleared first, since _close may destroy this object.
        if (self->_closeAfterLeave) {
            self->_closeAfterLeave = false;
            if (self->_close)
                self->_close();
            return;
        }
        // Waits for the next turn of the event loop, because `back` is called by the very screen
        // that showList() replaces. With `self` as its context, the timer is dropped when the
        // content is destroyed.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->showList();
        });
    };
    if (_machineScreen) {
        _show(_machineScreen(machineUuid, back));
        return;
    }
    pb::MachineId id;
    id.set_uuid(machineUuid.toStdString());
    _show(new MachineConfigPane(
        id, [back](const std::shared_ptr<MachineConfigService> &service) { return machinePanes(service, back); }, back));
}

// On the list, or on a screen that is not a MachineConfigPane, this closes at once. On a machine
// pane it only starts leave(), and the closing is left to the pane's call of `back`.
void ConfigContent::closeAsked()
{
    auto *machine = qobject_cast<MachineConfigPane *>(_current.data());
    if (!_machineOpen || !machine) {
        if (_close)
            _close();
        return;
    }
    if (_closeAfterLeave)
        return;  // already asking
    veltraui::runDetached(_leaveAndClose(QPointer<QWidget>(machine)), "close machine configuration");
}

// The flag is set only once the pane is known to exist: left set without a leave() running, it
// would make closeAsked() ignore later requests.
QCoro::Task<void> ConfigContent::_leaveAndClose(QPointer<QWidget> machine)
{
    QPointer<ConfigContent> self(this);
    auto *pane = qobject_cast<MachineConfigPane *>(machine.data());
    if (!pane)
        co_return;
    _closeAfterLeave = true;
    auto left = pane->leave();
    co_await std::move(left);
    // Answered Cancel (or the save failed): the machine stays, and its back
    // button goes to the list again.
    if (self)
        self->_closeAfterLeave = false;
}

// Saves and stays on the screen. Nothing happens on the list, while the machine loads or while a
// save runs, so pressing the key twice does not start two saves.
void ConfigContent::saveOpenMachine()
{
    auto *machine = qobject_cast<MachineConfigPane *>(_current.data());
    if (!_machineOpen || !machine || machine->loading() || machine->saving())
        return;
    QPointer<MachineConfigPane> guard(machine);
    // The lambda captures nothing and takes the pane as a parameter: a coroutine keeps its
    // parameters but not its lambda's captures, and `save` is gone when this function returns,
    // perhaps before the task ends.
    auto save = [](QPointer<MachineConfigPane> pane) -> QCoro::Task<void> {
        if (!pane)
            co_return;
        auto saved = pane->save();
        co_await std::move(saved);
    };
    veltraui::runDetached(save(guard), "save machine configuration");
}

namespace {

// The dialog's box: rounded, on the theme's background, at most 1200 × 800.
class ConfigBox final : public QWidget {
public:
    explicit ConfigBox(QWidget *content)
    {
        setObjectName(QStringLiteral("configDialog"));
        setMaximumSize(1200, 800);
        setMinimumSize(900, 600);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto *l = new QVBoxLayout(this);
        // The margin keeps the content, which fills a square background, within the rounded
        // outline: its corner at (4, 4) lies about 8.5 from the arc's centre at (10, 10), less
        // than the radius of 10.
        l->setContentsMargins(4, 4, 4, 4);
        l->addWidget(content);
    }
    QSize sizeHint() const override { return {1200, 800}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(path, veltraui::theme().backgroundBase);
        p.setPen(veltraui::theme().cardBorder);
        p.drawPath(path);
    }
};

}  // namespace

QWidget *ConfigDialog::build(Cancel cancel, Confirm)
{
    auto *content = new ConfigContent(cancel, _stop, _texts);
    auto *box = new ConfigBox(content);
    QPointer<ConfigContent> guard(content);
    veltraui::setDialogKeys(box, {[guard] {
                                      if (guard)
                                          guard->closeAsked();
                                  },
                                  [guard] {
                                      if (guard)
                                          guard->saveOpenMachine();
                                  }});
    return box;
}

QCoro::Task<void> showConfigDialog(std::function<void()> stop, ConfigDialogTexts texts)
{
    auto dialog = std::make_shared<ConfigDialog>(std::move(stop), std::move(texts));
    veltraui::DialogOptions options;
    // Closing goes through the content instead, so that closeAsked() can let an open machine pane
    // run leave() first.
    options.dismissible = false;
    co_await veltraui::showDialog<std::monostate>(dialog, options);
}

}  // namespace shared_dnc
