/*
 * Shows one open machine as a header that is redrawn often above a queue view that is built once
 * and kept. Changes of the view model and of the editor's tabs post the same rebuild, one per turn
 * of the event loop. Rebuild empties and refills only the top part, and creates the queue view the
 * first time the model is not busy. The header's buttons start tasks of the model through _run,
 * which takes care of their failures. The queue view points into the model's queue, so it has to
 * be destroyed before the model.
 */
#include "veltra_edit/features/ravik/right_panel/ravik_machine.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "shared_dnc/queues/queue_view.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

namespace veltra_edit::ravik_panel {

using i18n::t;

namespace {

QColor _ink() { return veltraui::theme().dark ? Qt::white : Qt::black; }

QPushButton *_iconButton(char16_t glyph, const QString &name, const QString &tip = {}) {
    auto *b = new QPushButton();
    b->setObjectName(name);
    b->setProperty("veltraKind", QStringLiteral("subtle"));
    // The icon takes the theme's ink at the moment the button is made; a button made by a later
    // rebuild takes the ink of that time.
    b->setIcon(veltraui::glyphIcon(glyph, _ink(), 16));
    b->setFixedSize(30, 30);
    b->setCursor(Qt::PointingHandCursor);
    if (!tip.isEmpty()) b->setToolTip(tip);
    return b;
}

}  // namespace

RavikMachine::RavikMachine(dncsdk::pb::MachineId id, dncsdk::DncSdkService &sdk, std::function<void()> close, QWidget *parent)
    : QWidget(parent), _model(std::make_unique<RavikMachineViewModel>(std::move(id), sdk)), _close(std::move(close)) {
    setObjectName(QStringLiteral("ravikMachine"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _top = new QWidget(this);
    _topLayout = new QVBoxLayout(_top);
    _topLayout->setContentsMargins(0, 0, 0, 0);
    _layout->addWidget(_top);
    QPointer<RavikMachine> self(this);
    // Both listeners share this callback and its flag, so a change of the machine and a change of
    // tab in the same turn cost one redraw.
    auto later = [self] {
        if (!self || self->_rebuildQueued) return;
        self->_rebuildQueued = true;
        QTimer::singleShot(0, self, [self] {
            if (!self) return;
            self->_rebuildQueued = false;
            self->rebuild();
        });
    };
    _modelListener = _model->addListener(later);
    // The tabs matter because the send button is enabled according to the active tab.
    _tabsListener = TabManager::instance().addListener(later);
    rebuild();
    veltraui::runDetached(_model->init(), "machine load");
}

// Left to Qt, the queue view would be deleted as a child in the QWidget destructor, which runs
// after _model and its queue are gone. Deleting it by hand here turns that order round; if no view
// was made yet, the pointer is null and the delete does nothing.
RavikMachine::~RavikMachine() {
    _model->removeListener(_modelListener);
    TabManager::instance().removeListener(_tabsListener);
    // The view goes before the queue it shows.
    delete _queueView;
}

// The wrapper captures nothing and takes the task and the name as parameters, which live in the
// coroutine's own frame. Captures would belong to the lambda object, which is gone when this
// method returns while the task may still be waiting.
void RavikMachine::_run(QCoro::Task<void> task, const char *what) {
    // Server failures have been reported by the DNC client's error callback.
    auto quiet = [](QCoro::Task<void> t, std::string name) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            spdlog::debug("{} ended: {}", name, e.what());
        }
    };
    veltraui::runDetached(quiet(std::move(task), what), what);
}

void RavikMachine::rebuild() {
    // The header is drawn again; the queue view stays, so that the queues
    // are not read again at each change of the machine or the tabs.
    while (QLayoutItem *item = _topLayout->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so the widget is released separately.
        // Its own children, such as the header's buttons, go with it.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (_model->busy()) {
        auto *ring = new veltraui::ProgressRing(3);
        ring->setObjectName(QStringLiteral("machineBusy"));
        ring->setFixedSize(32, 32);
        _topLayout->addWidget(ring, 0, Qt::AlignCenter);
        // While busy, the top part takes a share of the height, so the ring is not squeezed
        // against the upper edge; the factor goes back to 0 below, which leaves the free height to
        // the queues. The return also puts off the queue view until the machine has been loaded.
        _layout->setStretchFactor(_top, 1);
        return;
    }
    _layout->setStretchFactor(_top, 0);
    QPointer<RavikMachine> self(this);
    if (!_model->connected()) {
        auto *badge = new veltraui::Badge(t().features.ravik.badges.machineNotConnected, QColor(0xFF8F0A15));
        badge->setObjectName(QStringLiteral("notConnected"));
        _topLayout->addWidget(badge, 0, Qt::AlignHCenter);
    }
    auto *header = new QWidget();
    auto *line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    auto *back = _iconButton(0xE72B, QStringLiteral("machineBack"));
    connect(back, &QPushButton::clicked, this, [self] {
        if (self && self->_close) self->_close();
    });
    line->addWidget(back);
    auto *name = new QLabel(_model->name());
    name->setObjectName(QStringLiteral("machineName"));
    name->setTextFormat(Qt::PlainText);
    line->addWidget(name, 1);
    if (_model->hasToolManagement()) {
        auto *tools = _iconButton(0xECED, QStringLiteral("machineTools"));
        connect(tools, &QPushButton::clicked, this, [self] {
            if (self) self->_run(self->_model->openToolManagement(), "tool management");
        });
        line->addWidget(tools);
    }
    if (_model->hasRemote()) {
        auto *remote = _iconButton(0xE8AF, QStringLiteral("machineRemote"));
        // The button stays visible without a connection but cannot be pressed; the change of
        // connection comes back here through the model's listener.
        remote->setEnabled(_model->connected());
        connect(remote, &QPushButton::clicked, this, [self] {
            if (self) self->_run(self->_model->openRemote(), "remote files");
        });
        line->addWidget(remote);
    }
    auto *send = _iconButton(0xE724, QStringLiteral("machineSend"));
    // Worked out at each redraw, so it follows the active tab through the tabs' listener.
    send->setEnabled(_model->canSend());
    connect(send, &QPushButton::clicked, this, [self] {
        if (self) self->_run(self->_model->sendCurrentFile(), "send to machine");
    });
    line->addWidget(send);
    _topLayout->addWidget(header);
    auto *divider = new QFrame();
    divider->setFrameShape(QFrame::HLine);
    _topLayout->addWidget(divider);

    // The first call of machineQueue creates the queue in the model. _connected records the
    // connection the rows were drawn for, so a redraw caused by a tab change leaves the rows
    // alone.
    if (!_queueView) {
        _queueView = new shared_dnc::QueueView(&_model->machineQueue(), this);
        _queueView->setObjectName(QStringLiteral("machineQueues"));
        _layout->addWidget(_queueView, 1);
        _connected = _model->connected();
    } else if (_connected != _model->connected()) {
        // The rows' transfer actions follow the machine's connection.
        _connected = _model->connected();
        _queueView->rebuild();
    }
}

}  // namespace veltra_edit::ravik_panel
