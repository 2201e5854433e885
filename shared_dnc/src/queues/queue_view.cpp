/*
 * Shows the queues of one machine and takes files dropped on them. setQueue() listens to a queue
 * and starts _load(), and rebuild() then picks the page: busy ring, error text or the lists. The
 * queue's listener also ends in rebuild(), so loads and later changes share one path to the
 * screen. Two drop targets wrap the lists; each judges a drag on entry, shows the verdict through
 * an overlay and hands the dropped paths to a detached queue call. _loading, _error and a
 * generation counter keep a late or superseded load from changing what is shown.
 */
#include "shared_dnc/queues/queue_view.h"

#include "explorer/explorer_view.h"
#include "shared_dnc/failures.h"
#include "shared_dnc/i18n/strings.g.h"
#include "shared_dnc/src/files/dnc_file_controller.h"
#include "shared_dnc/src/permissions/permissions.h"
#include "shared_dnc/src/queues/input_queue.h"
#include "shared_dnc/queues/machine_queue.h"
#include "shared_dnc/src/queues/output_queue.h"
#include "shared_dnc/src/queues/queue_rows.h"
#include "shared_dnc/src/queues/receiving_queue.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QCoroTimer>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace shared_dnc {

namespace {

// Lies over the target's child and paints the drag feedback; the pointer
// passes through it.
class DropOverlay final : public QWidget {
public:
    explicit DropOverlay(QueueTarget *target) : QWidget(target), _target(target)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a system background the list stays visible beneath the overlay.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (_target->hover() == QueueTarget::Hover::none)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 2 pixel pen reaches 1 pixel to each side of its path, so an inset of 3 leaves the
        // frame 2 pixels clear of the edge and uncut.
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        if (_target->hover() == QueueTarget::Hover::accepted) {
            QColor fill = veltraui::theme().accent;
            // 100 of 255 is about 39 % opacity, which leaves the rows readable under the fill.
            fill.setAlpha(100);
            p.setPen(QPen(veltraui::theme().accent, 2));
            p.setBrush(fill);
        } else {
            p.setPen(QPen(QColor(255, 0, 0, 100), 2));
            p.setBrush(Qt::NoBrush);
        }
        p.drawRoundedRect(r, 10, 10);
    }

private:
    QueueTarget *_target;
};

}  // namespace

// --- QueueTarget -------------------------------------------------------------

QueueTarget::QueueTarget(QString permissionKey, const DncPathScheme &kind, std::function<void(std::vector<std::string>)> onDrop,
                         QWidget *child, QWidget *parent)
    : QWidget(parent), _permission(std::move(permissionKey)), _kind(&kind), _onDrop(std::move(onDrop)), _child(child)
{
    // Only the address of the scheme is kept, so it has to outlive this target. Adding the child
    // to the layout makes this widget its parent.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // Shown only while a drag hovers: a widget over the list, even one that
    // paints nothing, would make every scroll step repaint the whole list.
    _overlay = new DropOverlay(this);
    _overlay->hide();
    setAcceptDrops(true);
}

// One unfit entry refuses the whole drag: three transferable files and a folder are refused
// together. An empty list is refused too, and null entries are caught here so that callers may
// dereference what passed.
bool QueueTarget::accepts(const std::vector<explorer::EntityPtr> &entries, const DncPathScheme &kind)
{
    if (entries.empty())
        return false;
    for (const auto &e : entries) {
        if (!e || e->isDirectory())
            return false;
        if (!DncAttributs::transferable(*e))
            return false;
        // Schemes are compared by prefix, so a path of another kind, or one with no known scheme,
        // does not pass.
        const DncPathScheme *scheme = vpScheme(e->path());
        if (!scheme || scheme->prefix != kind.prefix)
            return false;
    }
    return true;
}

// Asked anew at each enter and drop instead of being stored, so a right that changes during a drag
// still counts.
bool QueueTarget::enabledNow() const { return requirePerm(_permission); }

void QueueTarget::dragEnterEvent(QDragEnterEvent *event)
{
    // Without the right there is nothing to drop here, and nothing shows.
    if (!enabledNow()) {
        event->ignore();
        return;
    }
    const auto entries = explorer::Explorer::draggedEntities(event->mimeData());
    // A drag from elsewhere is ignored without a frame. One in the explorer's format but with no
    // entries goes on and gets the red frame, as accepts() refuses an empty list.
    if (!event->mimeData()->hasFormat(QString::fromLatin1(explorer::Explorer::mimeType))) {
        event->ignore();
        return;
    }
    const bool ok = accepts(entries, *_kind);
    _setHover(ok ? Hover::accepted : Hover::rejected);
    // Accepting the enter keeps move and leave events coming, so that a
    // refused drag still shows its red frame; the move decides the drop.
    event->acceptProposedAction();
}

void QueueTarget::dragMoveEvent(QDragMoveEvent *event)
{
    // Relies on the verdict of the enter, so the entries are not decoded again at each pointer
    // move.
    if (_hover == Hover::accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void QueueTarget::dragLeaveEvent(QDragLeaveEvent *event)
{
    _setHover(Hover::none);
    QWidget::dragLeaveEvent(event);
}

void QueueTarget::dropEvent(QDropEvent *event)
{
    const auto entries = explorer::Explorer::draggedEntities(event->mimeData());
    // Has to be read before the next line resets _hover. The right and the entries are checked
    // again because time has passed since the enter.
    const bool ok = _hover == Hover::accepted && enabledNow() && accepts(entries, *_kind);
    _setHover(Hover::none);
    if (!ok) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    std::vector<std::string> paths;
    // accepts() has refused null entries by now. toStdString() gives the paths in UTF-8.
    for (const auto &e : entries)
        paths.push_back(e->path().toStdString());
    if (_onDrop)
        _onDrop(std::move(paths));
}

void QueueTarget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlay is in no layout, so its size must follow the target by hand.
    _overlay->setGeometry(rect());
    _overlay->raise();
}

void QueueTarget::_setHover(Hover hover)
{
    if (_hover == hover)
        return;
    _hover = hover;
    _overlay->setVisible(hover != Hover::none);
    _overlay->raise();
    // Going from accepted to rejected leaves the overlay visible, so setVisible() alone would not
    // bring the new colours.
    _overlay->update();
}

// --- QueueView ------------------------------------------------------------------

QueueView::QueueView(MachineQueue *queue, QWidget *parent) : QWidget(parent)
{
    setFixedWidth(panelWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    layout->addWidget(_stack);

    _busyPage = new QWidget(_stack);
    auto *busyRow = new QHBoxLayout(_busyPage);
    busyRow->setContentsMargins(0, 6, 6, 0);
    busyRow->addStretch(1);
    auto *ring = new veltraui::ProgressRing(3, _busyPage);
    ring->setObjectName(QStringLiteral("queueBusy"));
    ring->setFixedSize(20, 20);
    busyRow->addWidget(ring, 0, Qt::AlignTop);
    _stack->addWidget(_busyPage);

    _errorPage = new QWidget(_stack);
    // Left empty here; _showError() fills it and relies on the layout being a QVBoxLayout.
    new QVBoxLayout(_errorPage);
    _stack->addWidget(_errorPage);

    // Comes last because setQueue() already switches pages in the stack.
    setQueue(queue);
}

QueueView::~QueueView()
{
    // Makes the generation held by a load still under way out of date.
    ++_generation;
    // The queue may be destroyed before the view; the lifetime token tells, without touching the
    // queue, whether it can still be called.
    if (_queue && !_queueAlive.expired())
        _queue->removeListener(_listener);
}

void QueueView::setQueue(MachineQueue *queue)
{
    if (queue == _queue)
        return;
    if (_queue && !_queueAlive.expired())
        _queue->removeListener(_listener);
    _queue = queue;
    if (!_queue)
        return;
    _queueAlive = _queue->lifetime();
    _listener = _queue->addListener([this] { rebuild(); });
    // The lists belong to one queue: built anew for another machine.
    if (_queuesPage) {
        _stack->removeWidget(_queuesPage);
        delete _queuesPage;
        _queuesPage = nullptr;
        _output = nullptr;
        _input = nullptr;
        _receiving = nullptr;
    }
    // Set before the load starts, so that a listener call during the load keeps the busy page
    // instead of building lists from a half-loaded queue.
    _loading = true;
    _error.reset();
    _show(_busyPage);
    veltraui::runDetached(_load(), "load the queues");
}

// Loads the queue and then shows the result. Each run takes a new generation number: if run 1 is
// still waiting when run 2 starts, run 1 finds 2 in _generation and ends without touching the
// view.
QCoro::Task<void> QueueView::_load()
{
    QPointer<QueueView> self = this;
    const std::uint64_t generation = ++_generation;
    MachineQueue *queue = _queue;
    QElapsedTimer started;
    started.start();
    std::optional<QString> error;
    try {
        co_await queue->load();
        // The order of this test matters: _generation is a member and may be read only once self
        // is known to be alive.
        if (!self || generation != _generation)
            co_return;
        // Keeps the ring up for at least minimumBusyMs so that a quick load does not make it
        // flicker. A failed load jumps past this wait and shows its error at once.
        const qint64 left = minimumBusyMs - started.elapsed();
        if (left > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(left));
    } catch (...) {
        error = failureText(std::current_exception(), i18n::t().queues.loadFailed, "queues not loaded");
    }
    // Gone, or handed another machine meanwhile: nothing of this load shows.
    if (!self || generation != _generation)
        co_return;
    _loading = false;
    _error = error;
    rebuild();
}

void QueueView::_buildQueues()
{
    _queuesPage = new QWidget(_stack);
    auto *column = new QVBoxLayout(_queuesPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Made without a parent; the target's layout adopts it, as it does inputArea below.
    _output = new OutputQueue(_queue, nullptr);
    _outputTarget = new QueueTarget(QStringLiteral("root.manager.queue.output.append"), DncPathScheme::machineSrc(),
                                    [this](std::vector<std::string> paths) {
                                        veltraui::runDetached(_queue->appendOutputQueue(std::move(paths)), "append to the output queue");
                                    },
                                    _output, _queuesPage);
    _outputTarget->setObjectName(QStringLiteral("outputTarget"));
    // Stretch 3 here against 4 for the input side: of 702 pixels the divider takes 2 and the rest
    // splits into 300 and 400, as far as the minimum sizes allow.
    column->addWidget(_outputTarget, 3);
    auto *divider = new QWidget(_queuesPage);
    divider->setFixedHeight(2);
    divider->setAutoFillBackground(true);
    QPalette p = divider->palette();
    p.setColor(QPalette::Window, veltraui::theme().accent);
    divider->setPalette(p);
    column->addWidget(divider);
    auto *inputArea = new QWidget;
    auto *inputColumn = new QVBoxLayout(inputArea);
    inputColumn->setContentsMargins(0, 0, 0, 0);
    inputColumn->setSpacing(0);
    _input = new InputQueue(_queue, inputArea);
    _receiving = new ReceivingQueue(_queue, inputArea);
    inputColumn->addWidget(_input, 1);
    // Without stretch this list keeps to its own height and the input list takes what is left.
    // Both lie in inputArea, so a drop on either reaches the same target.
    inputColumn->addWidget(_receiving, 0);
    _inputTarget = new QueueTarget(QStringLiteral("root.manager.queue.input.append"), DncPathScheme::machineRmt(),
                                   [this](std::vector<std::string> paths) {
                                       veltraui::runDetached(_queue->removeDownload(std::move(paths)), "fetch machine files");
                                   },
                                   inputArea, _queuesPage);
    _inputTarget->setObjectName(QStringLiteral("inputTarget"));
    column->addWidget(_inputTarget, 4);
    _stack->addWidget(_queuesPage);
}

// The order of the tests is the order of precedence: a running load hides an earlier error, and a
// failed load hides a refusal and the lists.
void QueueView::rebuild()
{
    if (_loading) {
        _show(_busyPage);
        return;
    }
    if (_error) {
        _showError(*_error);
        return;
    }
    // A queue that a reload refused for its size shows the refusal in
    // place of the queues until a later reload keeps it.
    if (const QString refused = _queue->refusal(); !refused.isEmpty()) {
        _showError(refused);
        return;
    }
    // New lists show the queue as they are made: refreshing them at once
    // would build a queue of thousands twice in one go.
    if (!_queuesPage) {
        _buildQueues();
    } else {
        _output->refresh();
        _input->refresh();
        _receiving->refresh();
    }
    _show(_queuesPage);
}

// _shownError keeps its last text after the page changes, so the current page decides whether it
// still counts.
QString QueueView::shownError() const { return _stack->currentWidget() == _errorPage ? _shownError : QString(); }

void QueueView::_showError(const QString &text)
{
    auto *layout = static_cast<QVBoxLayout *>(_errorPage->layout());
    // Repeated listener calls with the same text keep the existing bar.
    if (_errorBar && _shownError == text && _stack->currentWidget() == _errorPage)
        return;
    // Stretch items have no widget; deleting the null pointer does nothing.
    while (auto *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _errorBar = new veltraui::InfoBar(veltraui::ToastSeverity::error, text, std::nullopt, false, _errorPage);
    _errorBar->setObjectName(QStringLiteral("queueError"));
    _shownError = text;
    layout->addStretch(1);
    layout->addWidget(_errorBar);
    layout->addStretch(1);
    _show(_errorPage);
}

void QueueView::_show(QWidget *page)
{
    // The first page added to a stack becomes current, so the busy page appears without a fade at
    // construction.
    if (_stack->currentWidget() == page)
        return;
    _stack->setCurrentWidget(page);
    // A new display fades in; a redraw of the same display does not.
    auto *effect = new QGraphicsOpacityEffect(page);
    // The page takes ownership of the effect and deletes the one it had.
    page->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", page);
    fade->setDuration(200);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // The effect is removed after the fade, since a page that keeps one is drawn through an
    // offscreen image at every repaint.
    connect(fade, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void QueueView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), queuePanelBackground());
}

}  // namespace shared_dnc
