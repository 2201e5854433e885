/*
 * Shows one machine by discarding the old widgets and building new ones from the view model's
 * current state; no widget is updated in place. Changes of the model, its queues and the open tabs
 * arrive as listener calls and are merged into one deferred rebuild. Apart from the back button,
 * which calls the close callback, clicks start a coroutine of the model or its queue through _run,
 * which logs a std exception and ends it there. Whatever has to outlast a rebuild must therefore
 * live in the model, not in a widget.
 */
#include "veltra_edit/features/ravik/src/right_panel/ravik/ravik_machine.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/src/dialogs/dialogs.h"
#include "veltraui/src/icons/icons.h"
#include "veltraui/src/inputs/inputs.h"
#include "veltraui/src/theme/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

namespace veltra_edit::ravik_panel {

using i18n::t;

namespace {

// Read while a button is being built, so its icon keeps the colour of the theme of that moment
// until the next rebuild.
QColor _ink() { return veltraui::theme().dark ? Qt::white : Qt::black; }

QPushButton *_iconButton(char16_t glyph, const QString &name, const QString &tip = {}) {
    auto *b = new QPushButton();
    b->setObjectName(name);
    b->setProperty("veltraKind", QStringLiteral("subtle"));
    b->setIcon(veltraui::glyphIcon(glyph, _ink(), 16));
    b->setFixedSize(30, 30);
    b->setCursor(Qt::PointingHandCursor);
    if (!tip.isEmpty()) b->setToolTip(tip);
    return b;
}

// The queue state without its common prefix ("Transferring", "Success").
QString _stateText(dncsdk::pb::State state) {
    QString name = QString::fromStdString(dncsdk::pb::State_Name(state));
    // The prefix has ten characters, so "QueueStateReady" becomes "Ready"; a name without it stays
    // whole. For a number the generated enum does not know, State_Name gives an empty string and
    // the badge has no text.
    if (name.startsWith(QLatin1String("QueueState"))) name = name.mid(10);
    return name;
}

QLabel *_section(const QString &title) {
    auto *label = new QLabel(title);
    label->setObjectName(QStringLiteral("queueSection"));
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// One line of a queue list. The widget goes into the column; its layout is handed out as well so
// that the caller can append buttons to the right of the badge.
struct Row {
    QWidget *widget;
    QHBoxLayout *line;
};

// The widget is made without a parent, so the caller must put it into a layout that takes it over.
// The stretch of 1 on the name pushes the badge and later buttons to the right edge.
Row _row(const QString &name, dncsdk::pb::State state, const QString &objectName) {
    auto *w = new QWidget();
    w->setObjectName(objectName);
    w->setFixedHeight(32);
    auto *line = new QHBoxLayout(w);
    line->setContentsMargins(4, 0, 0, 0);
    auto *label = new QLabel(name);
    // A label guesses the format by default; a program name that looks like markup must appear
    // letter for letter.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("queueName"));
    line->addWidget(label, 1);
    auto *badge = new veltraui::Badge(_stateText(state));
    badge->setObjectName(QStringLiteral("queueState"));
    line->addWidget(badge);
    return {w, line};
}

}  // namespace

// The listeners are in place before init starts, so nothing it reports is missed, and the direct
// rebuild gives the pane content before the first answer arrives.
RavikMachine::RavikMachine(dncsdk::pb::MachineId id, dncsdk::DncSdkService &sdk, std::function<void()> close, QWidget *parent)
    : QWidget(parent), _model(std::make_unique<RavikMachineViewModel>(std::move(id), sdk)), _close(std::move(close)) {
    setObjectName(QStringLiteral("ravikMachine"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    QPointer<RavikMachine> self(this);
    auto later = [self] {
        // The flag stays set until the timer fires, so three notifications in one turn of the
        // event loop lead to one rebuild.
        if (!self || self->_rebuildQueued) return;
        self->_rebuildQueued = true;
        // The zero timer lets the notifying code finish before its widgets are replaced. With the
        // pane as context object, Qt drops the call when the pane is destroyed first.
        QTimer::singleShot(0, self, [self] {
            if (!self) return;
            // Cleared before the rebuild, so a change notified while it runs queues another one.
            self->_rebuildQueued = false;
            self->rebuild();
        });
    };
    _modelListener = _model->addListener(later);
    _queueListener = _model->machineQueue().addListener(later);
    _tabsListener = TabManager::instance().addListener(later);
    rebuild();
    veltraui::runDetached(_model->init(), "machine load");
}

// The body runs before the members are destroyed, so the model and its queue still exist here. The
// tab manager outlives the pane and would otherwise keep a dead entry for each pane closed.
RavikMachine::~RavikMachine() {
    _model->removeListener(_modelListener);
    _model->machineQueue().removeListener(_queueListener);
    TabManager::instance().removeListener(_tabsListener);
}

// The wrapper captures nothing and takes task and name as parameters, which live in the coroutine
// frame; it can go on after this function and its lambda have gone. The name is copied into a
// string for the same reason. Exceptions not derived from std::exception pass through to
// runDetached.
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
    while (QLayoutItem *item = _layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater acts only once control is back in the event loop; without hiding, the
            // old widgets could still be seen among the new ones. It also lets a button be
            // replaced while its own click is being handled.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands the item over to the caller. Deleting it does not delete its widget, and a
        // stretch consists of the item alone.
        delete item;
    }
    // While the model is busy the ring is all there is: no button exists, so no operation can be
    // started from the pane.
    if (_model->busy()) {
        auto *ring = new veltraui::ProgressRing(3);
        ring->setFixedSize(32, 32);
        _layout->addStretch(1);
        _layout->addWidget(ring, 0, Qt::AlignCenter);
        _layout->addStretch(1);
        return;
    }
    QPointer<RavikMachine> self(this);
    // A missing connection only adds the badge; the header and queues are still built, with the
    // remote button disabled.
    if (!_model->connected()) {
        auto *badge = new veltraui::Badge(t().features.ravik.badges.machineNotConnected, QColor(0xFF8F0A15));
        badge->setObjectName(QStringLiteral("notConnected"));
        _layout->addWidget(badge, 0, Qt::AlignHCenter);
    }
    auto *header = new QWidget();
    auto *line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    auto *back = _iconButton(0xE72B, QStringLiteral("machineBack"));
    connect(back, &QPushButton::clicked, this, [self] {
        // Calling an empty std::function would throw, so a pane made without a close callback
        // ignores the click.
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
        remote->setEnabled(_model->connected());
        connect(remote, &QPushButton::clicked, this, [self] {
            if (self) self->_run(self->_model->openRemote(), "remote files");
        });
        line->addWidget(remote);
    }
    auto *send = _iconButton(0xE724, QStringLiteral("machineSend"));
    // Holds for the moment of building; the listener on the tabs brings a rebuild, which asks
    // again when they change.
    send->setEnabled(_model->canSend());
    connect(send, &QPushButton::clicked, this, [self] {
        if (self) self->_run(self->_model->sendCurrentFile(), "send to machine");
    });
    line->addWidget(send);
    _layout->addWidget(header);
    auto *divider = new QFrame();
    divider->setFrameShape(QFrame::HLine);
    _layout->addWidget(divider);

    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto &queue = _model->machineQueue();
    column->addWidget(_section(QStringLiteral("Envoi")));
    for (const auto &e : queue.output()) {
        auto row = _row(QString::fromStdString(e.name()), e.state(), QStringLiteral("outputRow"));
        // A failed or cancelled transfer can be requested again. In other states, such as while
        // transferring, the button stays in its place but is disabled, so the rows keep their
        // shape.
        const bool transferable = e.state() == dncsdk::pb::QueueStateReady ||
                                  e.state() == dncsdk::pb::QueueStateErrorTransfer ||
                                  e.state() == dncsdk::pb::QueueStateCancelled;
        auto *transfer = _iconButton(0xE724, QStringLiteral("transferOutput"));
        transfer->setEnabled(transferable);
        // The element is captured by value: a reload replaces the queue's vectors while this
        // button may still be on screen, and a reference would dangle.
        connect(transfer, &QPushButton::clicked, this, [self, e] {
            if (!self) return;
            // Turns the Task<bool> into the Task<void> that _run takes and drops the answer. Queue
            // and element are parameters, not captures, because the lambda is gone once the click
            // handler returns while the coroutine may still be suspended.
            auto requesting = [](MachineQueueRavik *q, dncsdk::pb::OutputElement element) -> QCoro::Task<void> {
                auto asked = q->requestTransfer(std::move(element));
                co_await std::move(asked);
            };
            self->_run(requesting(&self->_model->machineQueue(), e), "transfer");
        });
        row.line->addWidget(transfer);
        auto *open = _iconButton(veltraui::glyph::document, QStringLiteral("openOutput"));
        connect(open, &QPushButton::clicked, this, [self, e] {
            if (self) self->_run(self->_model->machineQueue().downloadProcessOutput(e, false), "open output");
        });
        row.line->addWidget(open);
        column->addWidget(row.widget);
    }
    column->addWidget(_section(QStringLiteral("Réception")));
    // Files still on their way have no buttons; they can be opened or saved once they are in the
    // input queue below.
    for (const auto &e : queue.receiving()) {
        column->addWidget(_row(QString::fromStdString(e.defaultname()), e.state(), QStringLiteral("receivingRow")).widget);
    }
    column->addWidget(_section(QStringLiteral("Reçus")));
    for (const auto &e : queue.input()) {
        auto row = _row(QString::fromStdString(e.name()), e.state(), QStringLiteral("inputRow"));
        auto *open = _iconButton(veltraui::glyph::document, QStringLiteral("openInput"));
        connect(open, &QPushButton::clicked, this, [self, e] {
            if (self) self->_run(self->_model->machineQueue().downloadProcessInput(e, false), "open input");
        });
        row.line->addWidget(open);
        auto *save = _iconButton(veltraui::glyph::save, QStringLiteral("saveInput"));
        connect(save, &QPushButton::clicked, this, [self, e] {
            if (self) self->_run(self->_model->machineQueue().requestSaveInput(e), "save input");
        });
        row.line->addWidget(save);
        column->addWidget(row.widget);
    }
    // Takes the spare height, so a few rows stay at the top instead of spreading over the pane.
    column->addStretch(1);
    auto *scroll = new QScrollArea();
    // Set after the column is filled, as QScrollArea expects its widget to have its layout by
    // then; the area owns the content from here on.
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _layout->addWidget(scroll, 1);
}

}  // namespace veltra_edit::ravik_panel
