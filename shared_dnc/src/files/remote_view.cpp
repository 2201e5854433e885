/*
 * Shows the files of one machine in a widget that switches between a busy page, an error page and
 * an explorer. load() builds a controller, opens the machine's active reception folder if it has
 * one, and then lets _rebuild() choose the page and _follow() update the badge. Downloads,
 * deletions and the change of reception folder are coroutines started from menus and controller
 * callbacks. The widget may be destroyed or reloaded while one of them waits, so code that goes on
 * to use members checks a QPointer first, and load() also compares _generation.
 */
#include "shared_dnc/files/remote_view.h"

#include "shared_dnc/failures.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "explorer/explorer_view.h"
#include "shared_dnc/src/files/dnc_file_controller.h"
#include "shared_dnc/files/dnc_path.h"
#include "veltraui/dialogs/delete_confirm_dialog.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/menu/context_menu.h"
#include "veltraui/menu/flyout.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace shared_dnc {

namespace pb = ::veltradnc::connect;

namespace {

constexpr char16_t glyphDownload = 0xE896;
constexpr char16_t glyphDelete = 0xE74D;
constexpr char16_t glyphRetry = 0xE72C;

// The text is taken by value so that it lives in the coroutine frame for as long as the dialog is
// open.
QCoro::Task<bool> defaultConfirmDelete(QString text)
{
    const bool confirmed = co_await veltraui::showDeleteConfirmDialog(text);
    co_return confirmed;
}

}  // namespace

RemoteView::RemoteView(QString machineUuid, RemoteViewCalls calls, QWidget *parent)
    : QWidget(parent), _machineUuid(std::move(machineUuid)), _calls(std::move(calls))
{
    // Callbacks left empty by the caller get their defaults here, ahead of the load() at the end
    // of the constructor, which calls source.
    if (!_calls.source)
        _calls.source = [](const QString &uuid) -> std::shared_ptr<explorer::FileTreeController> { return DncFileController::machineRmt(uuid); };
    if (!_calls.confirmDelete)
        _calls.confirmDelete = defaultConfirmDelete;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    layout->addWidget(_stack);

    _busyPage = new QWidget(_stack);
    auto *busy = new QVBoxLayout(_busyPage);
    auto *ring = new veltraui::ProgressRing(4, _busyPage);
    ring->setFixedSize(40, 40);
    busy->addWidget(ring, 0, Qt::AlignCenter);
    _stack->addWidget(_busyPage);

    _errorPage = new QWidget(_stack);
    auto *errorColumn = new QVBoxLayout(_errorPage);
    errorColumn->addStretch(1);
    auto *title = new QLabel(QStringLiteral("Une erreur est survenu"), _errorPage);
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(title);
    _errorText = new QLabel(_errorPage);
    _errorText->setObjectName(QStringLiteral("remoteError"));
    _errorText->setWordWrap(true);
    _errorText->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(_errorText);
    auto *retry = new QPushButton(veltraui::glyphIcon(glyphRetry, veltraui::theme().textPrimary, 16), QString(), _errorPage);
    retry->setObjectName(QStringLiteral("retry"));
    // Each click starts a new generation, so when several loads overlap just the latest one
    // publishes its result.
    connect(retry, &QPushButton::clicked, this, [this] { veltraui::runDetached(load(), "reload the remote view"); });
    errorColumn->addWidget(retry, 0, Qt::AlignCenter);
    errorColumn->addStretch(1);
    _stack->addWidget(_errorPage);

    // Started last because load() goes through _rebuild(), which needs the stack and its busy page
    // to exist.
    veltraui::runDetached(load(), "load the remote view");
}

RemoteView::~RemoteView()
{
    ++_generation;
    // The explorer was given a raw pointer to the controller, so it has to go first. Left to
    // ~QWidget, it would be deleted after the _controller member is already destroyed.
    delete _explorer;
    if (_controller)
        _controller->dispose();
}

dncsdk::SdkFileService &RemoteView::_files() const
{
    // A service handed in through the calls takes precedence over the shared SDK instance. Neither
    // is owned by this view.
    return _calls.file ? *_calls.file : *dncsdk::DncSdkService::instance().file();
}

dncsdk::SdkQueueReceivingService &RemoteView::_receiving() const
{
    return _calls.receiving ? *_calls.receiving : *dncsdk::DncSdkService::instance().receivingQueue();
}

explorer::Explorer *RemoteView::explorerView() const { return _explorer.data(); }

// The limits are exclusive: a width of 681 gives four columns, 680 gives three, and 500 gives two.
int RemoteView::columnCountFor(int width) { return width > 680 ? 4 : width > 500 ? 3 : 2; }

QCoro::Task<void> RemoteView::load()
{
    QPointer<RemoteView> self = this;
    // Each run keeps its own number. After a wait, a number that no longer matches means a newer
    // load has taken over, and this run must leave the members alone.
    const std::uint64_t generation = ++_generation;
    _error = nullptr;
    _loading = true;
    // The explorer goes before the controller it points to is disposed and reset below.
    delete _explorer;
    if (_controller) {
        // A new explorer starts over; the old one's watch ends with it.
        _controller->dispose();
        _controller.reset();
    }
    _rebuild();
    std::exception_ptr failure;
    // The controller stays local until loading has ended, so _controller is either null or a
    // controller whose start folder has been opened. A superseded run can then drop its own
    // without touching the newer one.
    std::unique_ptr<explorer::ExplorerController> controller;
    try {
        auto source = _calls.source(_machineUuid);
        controller = std::make_unique<explorer::ExplorerController>(
            source->rootPath(),
            [self](explorer::ExplorerController &, QPoint position, const std::vector<explorer::EntityPtr> &selection, int kind) {
                if (self)
                    self->_contextMenu(position, selection, kind);
            },
            [self](const std::vector<explorer::EntityPtr> &files) {
                if (self)
                    veltraui::runDetached(self->download(files), "fetch machine files");
            },
            source, [](const QString &title, const QString &text) { veltraui::showErrorToast(title, text); });
        co_await controller->initLoad();
        // self is tested first, because reading _generation needs a living widget. The local
        // controller is disposed here since nobody else knows it.
        if (!self || generation != _generation) {
            controller->dispose();
            co_return;
        }
        // A failure that the controller recorded instead of throwing is rethrown, so both kinds
        // end in the same catch block and on the error page.
        if (controller->error())
            std::rethrow_exception(controller->error());
        pb::MachineId id;
        id.set_uuid(_machineUuid.toStdString());
        const std::string active = co_await _files().activeRemotePath(id);
        if (!self || generation != _generation) {
            controller->dispose();
            co_return;
        }
        // An empty answer: the machine has no reception folder yet; the
        // root stays shown and nothing is marked.
        _active.reset();
        if (!active.empty()) {
            _active = QString::fromStdString(active);
            auto folder = explorer::makeDirectory(std::make_shared<DncPathParser>(), *_active);
            co_await controller->openDir(folder);
            if (!self || generation != _generation) {
                controller->dispose();
                co_return;
            }
            if (controller->error())
                std::rethrow_exception(controller->error());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // An exception jumps past the checks above, so the widget and generation are tested again
    // before any member is written.
    if (!self || generation != _generation)
        co_return;
    if (failure) {
        // The dropped explorer's watch ends here, not at the retry.
        if (controller)
            controller->dispose();
        controller.reset();
        _error = failure;
    }
    _controller = std::move(controller);
    if (_controller) {
        _controller->addListener([self] {
            if (self)
                self->_follow();
        });
        // Starting values for the badge that _rebuild() creates next. _follow() then replaces them
        // with values worked out from the folder really shown.
        _isActive = _active.has_value();
        _canSetActive = false;
    }
    _loading = false;
    // _rebuild() goes first so that the badge exists when _follow() shows or hides it. After a
    // failure _controller is null, and _follow() returns at once.
    _rebuild();
    _follow();
}

void RemoteView::_follow()
{
    if (!_controller)
        return;
    const auto &current = _controller->current();
    const bool shown = current && current->isDirectory();
    // With "x/a" active, showing "x/b" allows the change and hides the badge, while showing "x/a"
    // does the reverse. With no active folder, any shown directory may be set.
    const bool canSet = shown && (!_active || current->path() != *_active);
    // Marked only when the server named a folder and it is the one shown.
    const bool active = shown && _active && current->path() == *_active;
    // The badge is touched on a change alone. The menu needs no push, since its builder reads
    // _canSetActive when it runs.
    const bool changed = canSet != _canSetActive || active != _isActive;
    _canSetActive = canSet;
    _isActive = active;
    if (changed && _badge)
        _badge->setVisible(_isActive);
}

void RemoteView::_rebuild()
{
    // The order decides the page: loading wins over an error, and an error over the explorer.
    // load() clears _error and sets _loading before it calls this.
    if (_loading) {
        _stack->setCurrentWidget(_busyPage);
        return;
    }
    if (_error) {
        // The server's own reasons ("PROG: Permission denied") tell the
        // user something; the transport's do not and go to the log.
        _errorText->setText(failureText(_error, veltraui::printableError(_error), "machine files not shown"));
        _stack->setCurrentWidget(_errorPage);
        return;
    }
    if (!_controller)
        return;
    const int columns = columnCountFor(width());
    // A resize within the same width band keeps the explorer as it is. load() deletes the explorer
    // beforehand, so a new controller gets a new one even if the column count is unchanged.
    if (_explorer && columns == _columns)
        return;
    _columns = columns;
    delete _explorer;
    // Icon and name form the base of two columns; the third adds the modification time and the
    // fourth the size. A width of 600 therefore shows everything but the size.
    std::vector<explorer::AttributPtr> shown{attributRemoteIcon(), attributName()};
    if (columns >= 3)
        shown.push_back(attributModTime());
    if (columns >= 4)
        shown.push_back(attributSize());
    auto *badge = new veltraui::Badge(QStringLiteral("Actif"));
    badge->setObjectName(QStringLiteral("activeBadge"));
    badge->setToolTip(QStringLiteral("Dossier de réception actif"));
    badge->setVisible(_isActive);
    _badge = badge;
    QPointer<RemoteView> self = this;
    _explorer = new explorer::Explorer(_controller.get(), std::move(shown), QList<QWidget *>{badge},
                                       [self](std::function<void()> close) {
                                           QList<QWidget *> entries;
                                           // Read when the entries are built, so the item reflects
                                           // the folder shown at that moment. The QPointer covers
                                           // a builder that outlives the view.
                                           const bool enabled = self && self->_canSetActive;
                                           entries << new veltraui::VeltraMenuFlyoutItem(
                                               {}, QStringLiteral("Définir comme dossier de réception (actif)"), {},
                                               [self, close] {
                                                   close();
                                                   if (self)
                                                       veltraui::runDetached(self->setActiveFolder(), "set the reception folder");
                                               },
                                               enabled);
                                           return entries;
                                       },
                                       _stack);
    _explorer->setObjectName(QStringLiteral("remoteExplorer"));
    _stack->addWidget(_explorer);
    _stack->setCurrentWidget(_explorer);
}

void RemoteView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // During loading or after an error there is no explorer to rebuild; the next _rebuild() reads
    // the width afresh.
    if (_explorer && columnCountFor(width()) != _columns)
        _rebuild();
}

void RemoteView::_contextMenu(QPoint position, const std::vector<explorer::EntityPtr> &selection, int kind)
{
    // Files only: a selection with a folder gets no menu.
    if (kind != 1)
        return;
    QPointer<RemoteView> self = this;
    // The reference is good for this call alone, while the menu actions run later, so each action
    // gets its own copy of the list.
    const auto entries = selection;
    veltraui::ContextMenuData data;
    data.items.push_back(std::make_shared<veltraui::ContextMenuItem>(
        QStringLiteral("Télécharger"),
        [self, entries] {
            if (self)
                veltraui::runDetached(self->download(entries), "fetch machine files");
        },
        veltraui::TileSlot::glyph(glyphDownload)));
    data.items.push_back(std::make_shared<veltraui::ContextMenuItem>(
        QStringLiteral("Supprimer"),
        [self, entries] {
            if (self)
                veltraui::runDetached(self->remove(entries), "delete machine files");
        },
        veltraui::TileSlot::glyph(glyphDelete), veltraui::TileSlot::label(QStringLiteral("Del"))));
    veltraui::showContextMenu(std::move(data), position);
}

QCoro::Task<void> RemoteView::download(std::vector<explorer::EntityPtr> entries)
{
    if (entries.empty())
        co_return;
    pb::MachineId id;
    id.set_uuid(_machineUuid.toStdString());
    std::vector<std::string> paths;
    for (const auto &e : entries)
        paths.push_back(e->path().toStdString());
    co_await _receiving().append(id, std::move(paths));
}

// The entries are taken by value because they are still read after the confirmation has been
// awaited, when the caller's list may be gone.
QCoro::Task<void> RemoteView::remove(std::vector<explorer::EntityPtr> entries)
{
    if (entries.empty())
        co_return;
    QPointer<RemoteView> self = this;
    // A single entry is deleted without a question; two or more ask first and name the count.
    if (entries.size() > 1) {
        const QString text = QStringLiteral("Voulez-vous vraiment supprimer %1 éléments ?").arg(entries.size());
        const bool confirmed = co_await _calls.confirmDelete(text);
        // The view can disappear while the dialog is open, and _files() below reads its members.
        if (!confirmed || !self)
            co_return;
    }
    // All at once; one failure (reported by the client) does not stop the
    // others.
    dncsdk::SdkFileService &files = _files();
    std::vector<QCoro::Task<void>> removals;
    for (const auto &e : entries)
        removals.push_back(files.remove(false, e->path().toStdString()));
    // QCoro tasks start when they are called, so the requests are already under way and this loop
    // collects their results. From here on just locals are used, so self needs no further check.
    for (auto &task : removals) {
        try {
            co_await task;
        } catch (...) {
        }
    }
    // The entries leave when the server's watch events arrive.
}

QCoro::Task<void> RemoteView::setActiveFolder()
{
    if (!_controller || !_controller->current())
        co_return;
    QPointer<RemoteView> self = this;
    // After the wait this pointer serves to recognise the controller, and it is dereferenced again
    // once it is known to be the current one.
    explorer::ExplorerController *controller = _controller.get();
    // Taken before the wait: the user may open another folder meanwhile, and the server, _active
    // and the toast must all name the same one.
    const QString path = controller->current()->path();
    controller->setExternalBusy(true);
    std::exception_ptr failure;
    try {
        co_await _files().setRemotePath(path.toStdString());
        if (self) {
            // Set before the busy state ends, because the notification from setExternalBusy(false)
            // makes _follow() compare the shown folder with _active.
            _active = path;
            veltraui::showSuccessToast(QStringLiteral("Le dossier de réception a été changé vers ") + vpPretty(path));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A load() during the wait may have replaced and destroyed this controller, so its address is
    // compared before it is used.
    if (self && _controller.get() == controller)
        controller->setExternalBusy(false);  // notifies: badge and menu follow
    // Held back until the busy state has been lifted, then passed on to whoever runs this task.
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace shared_dnc
