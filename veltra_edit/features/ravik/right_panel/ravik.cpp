/*
 * Draws the machine pane from the state held by its view model. A notification of the model posts
 * one rebuild for the next turn of the event loop; rebuild works out a state word, drops the old
 * view and puts the new one in the layout. The load starts when the pane is first shown, not when
 * it is built. Tiles and the open machine's back button only tell the model what was chosen, and
 * the view itself is replaced in rebuild alone. The panel owns the model, so callbacks that use
 * the model first test a QPointer to the panel.
 */
#include "veltra_edit/features/ravik/right_panel/ravik.h"

#include "veltra_edit/features/ravik/right_panel/ravik_machine.h"
#include "dncsdk/dnc/dnc_sdk_service.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/ravik_service/ravik_service.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "shared_dnc/widgets/lazy_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace veltra_edit::ravik_panel {

using i18n::t;

namespace {

// Plain text shows a "<" in an error or a refusal as it stands; a label left at its default would
// decide by itself whether to read the text as markup.
QLabel *_centred(const QString &text, const QString &name) {
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// One machine of the list; `anyIllustration` lines the names up when some
// machine of the list has a picture.
QPushButton *_machineTile(const dncsdk::pb::Machine &m, bool anyIllustration) {
    auto *tile = new QPushButton();
    tile->setObjectName(QStringLiteral("machineTile"));
    tile->setProperty("veltraKind", QStringLiteral("subtle"));
    tile->setMinimumHeight(60);
    tile->setCursor(m.enabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    tile->setEnabled(m.enabled());
    // An alpha of 26 out of 255 gives a tint of about a tenth, and the object name in the selector
    // limits it to the tile.
    if (!m.enabled()) tile->setStyleSheet(QStringLiteral("QPushButton#machineTile{background:rgba(247,99,12,26);}"));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(8, 4, 8, 4);
    // A picture that is set but empty counts as none. _machineList makes the same test to choose
    // the row height, so the two must stay alike. The label is fixed at 60 by 60: a picture of 120
    // by 60 is scaled to 60 by 30, and the name beside it still starts at the same place.
    if (m.has_illustration() && !m.illustration().data().empty()) {
        auto *image = new QLabel();
        QPixmap picture;
        picture.loadFromData(QByteArray::fromStdString(m.illustration().data()));
        image->setPixmap(picture.scaled(60, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        image->setFixedSize(60, 60);
        row->addWidget(image);
        row->addSpacing(10);
    } else if (anyIllustration) {
        // 70 is the picture's 60 and the gap of 10, so a machine without a picture has its name in
        // line with the others.
        row->addSpacing(70);
    }
    auto *texts = new QVBoxLayout();
    texts->setSpacing(0);
    auto *name = new QLabel(QString::fromStdString(m.name()));
    name->setTextFormat(Qt::PlainText);
    texts->addWidget(name);
    if (!m.description().empty()) {
        auto *description = new QLabel(QString::fromStdString(m.description()));
        description->setTextFormat(Qt::PlainText);
        description->setEnabled(false);
        texts->addWidget(description);
    }
    row->addLayout(texts, 1);
    auto *status = new QLabel();
    status->setObjectName(QStringLiteral("machineStatus"));
    const QColor ink = veltraui::theme().dark ? Qt::white : Qt::black;
    // Being enabled is tested before the connection counts: a disabled machine takes the last
    // branch even when its status says connected.
    if (m.enabled() && m.status().connected()) {
        status->setPixmap(veltraui::glyphPixmap(0xE73E, QColor(0xFF4B9C4B), 16));
        status->setToolTip(t().features.ravik.tooltips.machineConnected);
    } else if (m.enabled()) {
        status->setPixmap(veltraui::glyphPixmap(0xE7E8, QColor(0xFFF87A30), 16));
        status->setToolTip(t().features.ravik.tooltips.machineDisconnected);
    } else {
        status->setPixmap(veltraui::glyphPixmap(0xF7D7, ink, 16));
        status->setToolTip(t().features.ravik.tooltips.machineNotEnabled);
    }
    row->addWidget(status);
    // This comes last because the labels become children of the tile as the layouts take them in.
    // With the labels out of the way of the mouse, a click on the name or the picture reaches the
    // button below.
    for (auto *child : tile->findChildren<QLabel *>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return tile;
}

}  // namespace

// The first rebuild gives the pane a view at once, before anything has been loaded. The model is
// created before the listener is added, and the listener's handle is kept for the destructor.
Ravik::Ravik(RavikService &service, code_editor::ListenerList<> &panelNotifier,
             std::function<QCoro::Task<void>()> startAction, QWidget *parent)
    : QWidget(parent),
      _model(std::make_unique<RavikViewModel>(service, panelNotifier)),
      _startAction(std::move(startAction)) {
    setObjectName(QStringLiteral("ravikPanel"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(4, 4, 4, 4);
    QPointer<Ravik> self(this);
    _listener = _model->addListener([self] {
        // Coalesced: one redraw per turn, however many notifications.
        if (!self || self->_rebuildQueued) return;
        // Three notifications in one turn post one timer: the first sets the flag and the other
        // two return. The timer has the panel as its context, so it does not fire once the panel
        // is gone.
        self->_rebuildQueued = true;
        QTimer::singleShot(0, self, [self] {
            if (!self) return;
            // Cleared before the redraw, so that a notification raised during rebuild posts
            // another one and is not lost.
            self->_rebuildQueued = false;
            self->rebuild();
        });
    });
    rebuild();
}

// The listener goes while the model still exists, since members are destroyed after this body.
Ravik::~Ravik() { _model->removeListener(_listener); }

void Ravik::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The flag is set before the load starts, so hiding the pane and showing it again, even during
    // the load, does not start a second one.
    if (_loaded) return;
    _loaded = true;
    veltraui::runDetached(_model->initLoad(), "Ravik panel load");
}

QWidget *Ravik::_machineList() {
    // A tile per machine in view only: thousands of machines cost the few
    // tiles on screen. Every tile has the height of the tallest kind, so
    // that the list knows where each machine lies before building it.
    const std::size_t count = _model->machineCount();
    bool anyIllustration = false;
    // Stops at the first machine with a picture, as one is enough to set the layout of the whole
    // list.
    for (std::size_t i = 0; i < count && !anyIllustration; ++i) {
        const auto *m = _model->machineAt(i);
        anyIllustration = m && m->has_illustration() && !m->illustration().data().empty();
    }
    // 68 is the picture's 60 and the tile's margins of 4 above and 4 below; without pictures the
    // tile's minimum height of 60 holds.
    auto *list = new shared_dnc::LazyRows(anyIllustration ? 68 : 60, 2);
    list->setObjectName(QStringLiteral("machineList"));
    QPointer<Ravik> self(this);
    RavikViewModel *model = _model.get();
    // The machine is looked up when its row is built, not when the list is set up. The model may
    // have changed in between, so an index that no longer has a machine gives no widget. The bare
    // model pointer is used only after the test of the panel that owns it.
    list->setRows(static_cast<int>(count), [self, model, anyIllustration](int index, QWidget *parent) -> QWidget * {
        if (!self) return nullptr;
        const auto *m = model->machineAt(static_cast<std::size_t>(index));
        if (!m) return nullptr;
        auto *tile = _machineTile(*m, anyIllustration);
        tile->setParent(parent);
        // The click handler keeps a copy of the id: the record behind m belongs to the model and
        // may have been replaced by the time of the click.
        const dncsdk::pb::MachineId id = m->id();
        connect(tile, &QPushButton::clicked, self, [self, id] {
            if (self) self->_model->select(id);
        });
        return tile;
    });
    return list;
}

// The order of the tests decides when several hold: busy hides an error, and an error hides
// everything after it. A refusal gives way to an open machine, so with 500 machines, one of them
// selected, and a refusal set, the state is "machine"; once nothing is selected it is "refused".
void Ravik::rebuild() {
    QString state;
    const bool anyMachine = _model->machineCount() > 0;
    if (_model->isBusy()) state = QStringLiteral("busy");
    else if (_model->error()) state = QStringLiteral("error");
    else if (!_model->started()) state = QStringLiteral("notStarted");
    else if (!_model->refusal().isEmpty() && !(anyMachine && _model->selected())) state = QStringLiteral("refused");
    else if (anyMachine && !_model->selected()) state = QStringLiteral("machines");
    else if (anyMachine) state = QStringLiteral("machine");
    else state = QStringLiteral("none");

    // The open machine stays as it is while it stays open.
    if (state == QLatin1String("machine") && _machine && _machine->id().uuid() == _model->selected()->uuid() &&
        _shown == _machine)
        return;
    // A redraw of the list (a machine's status changed) keeps its place.
    int scrolled = 0;
    // Read before the old view is let go. A view that is not itself the list casts to null and
    // leaves the position at 0.
    if (auto *old = qobject_cast<shared_dnc::LazyRows *>(_shown.data())) scrolled = old->verticalScrollBar()->value();
    // removeWidget only takes the view out of the layout. It is hidden at once, so that it does
    // not show beside the new one, and deleted later, when no handler of its own can still be
    // running.
    if (_shown) {
        _layout->removeWidget(_shown);
        _shown->hide();
        _shown->deleteLater();
    }
    _state = state;
    QWidget *view = nullptr;
    if (state == QLatin1String("busy")) {
        auto *box = new QWidget();
        auto *c = new QVBoxLayout(box);
        auto *ring = new veltraui::ProgressRing(3);
        ring->setObjectName(QStringLiteral("ravikBusy"));
        ring->setFixedSize(32, 32);
        c->addStretch(1);
        c->addWidget(ring, 0, Qt::AlignCenter);
        // A ring for a plain load has no cancel button; only a start in progress can be cancelled
        // here.
        if (_model->service().starting()) {
            // A server that never answers must not hold the pane: the start
            // also ends by itself after its time limit.
            auto *cancel = veltraui::makeButton(t().base.buttons.cancel);
            cancel->setObjectName(QStringLiteral("ravikCancelStart"));
            RavikService *service = &_model->service();
            connect(cancel, &QPushButton::clicked, this, [service] { service->cancelStart(); });
            c->addWidget(cancel, 0, Qt::AlignCenter);
        }
        c->addStretch(1);
        view = box;
    } else if (state == QLatin1String("error")) {
        // The error can be dereferenced because this state is chosen only when the model has one.
        view = _centred(t().features.ravik.error(*_model->error()), QStringLiteral("ravikError"));
    } else if (state == QLatin1String("notStarted")) {
        auto *box = new QWidget();
        box->setObjectName(QStringLiteral("ravikNotStarted"));
        auto *c = new QVBoxLayout(box);
        c->addStretch(1);
        c->addWidget(_centred(t().features.ravik.notStarted, QStringLiteral("notStartedText")));
        auto *start = veltraui::makeButton(t().features.ravik.startButton, QStringLiteral("filled"));
        start->setObjectName(QStringLiteral("ravikStart"));
        c->addWidget(start);
        c->addStretch(1);
        QPointer<Ravik> self(this);
        connect(start, &QPushButton::clicked, this, [self] {
            if (self) veltraui::runDetached(self->_model->startRavik(self->_startAction), "Ravik start");
        });
        view = box;
    } else if (state == QLatin1String("refused")) {
        QWidget *note = _centred(_model->refusal(), QStringLiteral("machinesRefused"));
        if (!anyMachine) {
            view = note;
        } else {
            // The first machines, under the note that says how many there were.
            auto *box = new QWidget();
            auto *column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(note);
            // The cast holds because _machineList creates a LazyRows on its single path; a change
            // there must keep that type.
            auto *list = static_cast<shared_dnc::LazyRows *>(_machineList());
            list->verticalScrollBar()->setValue(scrolled);
            column->addWidget(list, 1);
            view = box;
        }
    } else if (state == QLatin1String("machines")) {
        auto *list = static_cast<shared_dnc::LazyRows *>(_machineList());
        list->verticalScrollBar()->setValue(scrolled);
        view = list;
    } else if (state == QLatin1String("machine")) {
        QPointer<Ravik> self(this);
        // _machine is remembered beside _shown so that the next rebuild can tell that this
        // machine's view is the one on screen. After a return to the list the two differ, and
        // opening the same machine again builds a new view.
        _machine = new RavikMachine(*_model->selected(), _model->service().sdk(), [self] {
                                        if (self) self->_model->closeMachine();
                                    });
        view = _machine;
    } else {
        view = _centred(t().features.ravik.noMachineConfigured, QStringLiteral("noMachine"));
    }
    _shown = view;
    _layout->addWidget(view, 1);
}

}  // namespace veltra_edit::ravik_panel
