/*
 * Keeps the state behind one explorer view: the current folder, its sorted entries, the selection,
 * the back and forward history and the search text. Navigation goes through _openDir, which reads
 * and lists a folder from the source, sorts it on a worker, installs the result and moves the
 * watcher there; initLoad does the same for the start path. Everything shares the members on one
 * thread, and each coroutine rechecks after a wait that the controller still exists and that no
 * newer navigation has started. Selection methods keep the anchor at the front of _selection and
 * the moving end at the back. Changes reach the view through _notify.
 */
#include "explorer/explorer_controller.h"

#include <QCoroFuture>
#include <QPromise>
#include <QThreadPool>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>

namespace explorer {

namespace {

void sortEntries(std::vector<EntityPtr> &entries, const AttributPtr &column, AttributSort sort)
{
    // Without a column or a comparison the entries stay in the order the source listed them.
    if (!column || !column->compare)
        return;
    const auto &compare = column->compare;
    std::stable_sort(entries.begin(), entries.end(), [&](const EntityPtr &a, const EntityPtr &b) {
        // Directories come first in both directions, because the kind is decided before the
        // direction is looked at.
        if (a->isDirectory() != b->isDirectory())
            return a->isDirectory();
        // Descending swaps the arguments instead of negating the result, so equal entries still
        // compare as equal and the stable sort keeps their previous order. With sizes 10 and 20
        // and an ascending comparison, desc asks compare(10, 20) < 0 for the pair (20, 10) and
        // puts 20 first.
        return (sort == AttributSort::desc ? compare(sort, b, a) : compare(sort, a, b)) < 0;
    });
}

// A listed folder in the order of the sort column, sorted on a worker: a
// folder of a hundred thousand entries takes a second to sort, which the
// window must not wait. Entries are immutable and the columns' comparisons
// read only them.
QCoro::Task<std::vector<EntityPtr>> sortedOnWorker(std::vector<EntityPtr> entries, AttributPtr column, AttributSort sort)
{
    if (!column || !column->compare || entries.size() < 2)
        co_return entries;
    // QPromise can only be moved while the pool's job must be copyable, so both the promise and
    // the list travel in shared pointers. They also keep the data alive if the awaiting side goes
    // away first.
    auto promise = std::make_shared<QPromise<std::vector<EntityPtr>>>();
    QFuture<std::vector<EntityPtr>> sorted = promise->future();
    promise->start();
    // Handed over by pointer: the job is copied on its way to the pool.
    auto shared = std::make_shared<std::vector<EntityPtr>>(std::move(entries));
    QThreadPool::globalInstance()->start([promise, shared, column, sort] {
        sortEntries(*shared, column, sort);
        promise->addResult(std::move(*shared));
        promise->finish();
    });
    std::vector<EntityPtr> out = co_await std::move(sorted);
    co_return out;
}

}  // namespace

QString errorText(const std::exception_ptr &error)
{
    // A null pointer must be answered here: rethrowing it is undefined behaviour.
    if (!error)
        return {};
    // An exception_ptr can't be inspected directly; rethrowing it is the way to reach its type and
    // message.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString ExplorerController::truncateTo(const QString &text)
{
    // Counts UTF-16 units: 80 pass unchanged, 81 become 80 plus the three dots.
    return text.size() > 80 ? text.left(80) + QStringLiteral("...") : text;
}

ExplorerController::ExplorerController(QString initialPath, ContextMenuHandler onContextMenu, OpenHandler onOpen,
                                       std::shared_ptr<FileTreeController> fileController, NoticeHandler onError)
    : _initialPath(std::move(initialPath)),
      _onContextMenu(std::move(onContextMenu)),
      _onOpen(std::move(onOpen)),
      _fileController(std::move(fileController)),
      _onError(std::move(onError))
{
}

// The shared _alive goes away with the object; this is what makes the weak pointers held by
// suspended coroutines expire.
ExplorerController::~ExplorerController() { dispose(); }

void ExplorerController::_setBusy(bool busy)
{
    _busy = busy;
    _notify();
}

// First load: reads the start path, or the source's root if that fails, then lists, sorts and
// watches it. Its failure is stored in _error for the view to show in place of the list, whereas
// _openDir reports through _onError.
QCoro::Task<void> ExplorerController::initLoad()
{
    // Kept in the coroutine's own frame, as is the source: after a wait `this` may be gone, and
    // only locals may be touched until alive has been checked.
    const std::weak_ptr<int> alive = _alive;
    const auto source = _fileController;
    // Each navigation takes a new number. A load that resumes and finds another number in
    // _generation drops its result.
    const auto generation = ++_generation;
    ++_loads;
    _error = nullptr;
    _setBusy(true);
    std::exception_ptr failure;
    try {
        EntityPtr entry;
        bool fallBack = false;
        try {
            entry = co_await source->read(_initialPath);
        } catch (...) {
            // A handler can't contain co_await, so the fallback is only noted here and runs after
            // the try block.
            fallBack = true;
        }
        if (alive.expired())
            co_return;
        if (fallBack) {
            const QString root = source->rootPath();
            entry = co_await source->read(root);
            if (alive.expired())
                co_return;
        }
        // Set before listing, so that a folder whose listing fails is still the current one and
        // refresh() can try it again.
        if (generation == _generation) {
            _current = entry;
            _history.push_back(entry);
        }
        std::vector<EntityPtr> listed = co_await source->list(entry);
        if (alive.expired())
            co_return;
        // The order used for the sort is remembered, because onSort can change the members while
        // the worker runs.
        const AttributPtr column = _sortAttribut;
        const AttributSort sort = _sort;
        auto sorting = sortedOnWorker(std::move(listed), column, sort);
        listed = co_await std::move(sorting);
        if (alive.expired())
            co_return;
        if (generation == _generation) {
            _selection.clear();
            _children = std::move(listed);
            // The user chose another order while the sort ran.
            if (column != _sortAttribut || sort != _sort)
                updateSort();
            // False means the controller was destroyed during the wait, so not even the counters
            // below may be touched.
            const bool stillHere = co_await _watch(source, entry, generation);
            if (!stillHere)
                co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    // A failure of a superseded load is dropped, so it can't cover the folder opened since.
    if (failure && generation == _generation)
        _error = failure;
    // Counts overlapping loads: with two running, the first to end brings _loads from 2 to 1 and
    // only notifies, the second reaches 0 and clears the busy state.
    if (--_loads == 0)
        _setBusy(false);
    else
        _notify();
}

QCoro::Task<void> ExplorerController::openDir(EntityPtr directory)
{
    co_await _openDir(std::move(directory), true, true);
}

// Moves the source's watcher to the entry, the old one being disposed first. Answers whether the
// controller still exists, which the caller must check before using any member.
QCoro::Task<bool> ExplorerController::_watch(std::shared_ptr<FileTreeController> source, EntityPtr entry,
                                             std::uint64_t generation)
{
    const std::weak_ptr<int> alive = _alive;
    co_await source->disposeWatcher();
    if (alive.expired())
        co_return false;
    // Checked again after the wait: a newer navigation sets up its own watcher, and this one must
    // not replace it.
    if (generation == _generation && !_disposed) {
        // The source may keep the handler longer than the controller lives, hence the alive check
        // before `this` is used.
        FileTreeController::EventsHandler handler = [this, alive](const std::vector<ExplorerEntityEvent> &batch) {
            if (!alive.expired())
                _events(batch);
        };
        co_await source->createWatcher(entry, std::move(handler));
    }
    co_return !alive.expired();
}

// The common path of open, refresh, undo and redo. `history` appends the directory to the history,
// `resetForward` empties the redo list. Folder, entries and selection are replaced only once
// reading, listing and sorting have succeeded, so a failure in those steps leaves the previous
// folder on show.
QCoro::Task<void> ExplorerController::_openDir(EntityPtr directory, bool history, bool resetForward)
{
    const std::weak_ptr<int> alive = _alive;
    const auto source = _fileController;
    const auto generation = ++_generation;
    ++_loads;
    _error = nullptr;
    _setBusy(true);
    std::exception_ptr failure;
    try {
        EntityPtr entry = co_await source->read(directory->path());
        if (alive.expired())
            co_return;
        std::vector<EntityPtr> listed = co_await source->list(directory);
        if (alive.expired())
            co_return;
        const AttributPtr column = _sortAttribut;
        const AttributSort sort = _sort;
        // A load already superseded skips the sort, as its result would be thrown away.
        if (generation == _generation) {
            auto sorting = sortedOnWorker(std::move(listed), column, sort);
            listed = co_await std::move(sorting);
            if (alive.expired())
                co_return;
        }
        // A newer navigation was asked for meanwhile: it decides what shows.
        if (generation == _generation) {
            _current = entry;
            _children = std::move(listed);
            _selection.clear();
            if (column != _sortAttribut || sort != _sort)
                updateSort();
            if (history)
                _history.push_back(directory);
            if (resetForward)
                _forward.clear();
            const bool stillHere = co_await _watch(source, entry, generation);
            if (!stillHere)
                co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    // dispose() may come before the destructor, so the object can still exist while its host no
    // longer wants notices.
    if (failure && _onError && !_disposed)
        _onError(QStringLiteral("Une erreur est survenu"), truncateTo(errorText(failure)));
    if (--_loads == 0)
        _setBusy(false);
    else
        _notify();
}

void ExplorerController::_launch(EntityPtr directory, bool history, bool resetForward)
{
    // Nobody awaits a navigation started by the user; _openDir reports its
    // own failures.
    auto task = _openDir(std::move(directory), history, resetForward);
    // A QCoro task starts at once and runs on when its task object is dropped, so letting it go
    // here cancels nothing.
    Q_UNUSED(task);
}

void ExplorerController::refresh()
{
    // Reloads in place: the folder is already the last history entry, and the redo list stays
    // usable.
    if (_current)
        _launch(_current, false, false);
}

void ExplorerController::undo()
{
    // The last history entry is the folder on show, so going back takes at least two.
    if (_history.size() <= 1)
        return;
    _forward.push_back(_history.back());
    _history.pop_back();
    // The target is taken off as well, because _openDir appends it again. From A, B, C the history
    // shrinks to A, C goes to the redo list, and loading B makes it A, B.
    EntityPtr target = _history.back();
    _history.pop_back();
    _launch(std::move(target), true, false);
}

void ExplorerController::redo()
{
    if (_forward.empty())
        return;
    EntityPtr target = _forward.back();
    _forward.pop_back();
    // The remaining redo entries are kept, so several steps forward can follow one another.
    _launch(std::move(target), true, false);
}

void ExplorerController::open(const std::vector<EntityPtr> &entries)
{
    // Only a directory on its own is navigated into; in a larger selection directories are skipped
    // and the files go to the host together.
    if (entries.size() == 1 && entries.front()->isDirectory()) {
        _launch(entries.front(), true, true);
        return;
    }
    std::vector<EntityPtr> files;
    for (const auto &e : entries)
        if (e->isFile())
            files.push_back(e);
    if (!files.empty() && _onOpen)
        _onOpen(files);
}

void ExplorerController::openSelection()
{
    if (!_selection.empty())
        open(_selection);
}

qsizetype ExplorerController::_indexOf(const EntityPtr &entry) const
{
    // Compares the entry objects, not their paths: an entry from an earlier listing is not found
    // and gives -1.
    const auto it = std::find(_children.begin(), _children.end(), entry);
    return it == _children.end() ? -1 : it - _children.begin();
}

bool ExplorerController::_selected(const EntityPtr &entry) const
{
    return std::find(_selection.begin(), _selection.end(), entry) != _selection.end();
}

void ExplorerController::select(const EntityPtr &entry, bool ctrl, bool shift)
{
    // With nothing selected there is no anchor, so ctrl and shift act like a plain click.
    if (_selection.empty()) {
        _selection = {entry};
    } else if (ctrl) {
        const auto it = std::find(_selection.begin(), _selection.end(), entry);
        if (it != _selection.end())
            _selection.erase(it);
        else
            _selection.push_back(entry);
    } else if (shift && entry != _selection.front()) {
        const EntityPtr anchor = _selection.front();
        const qsizetype i = _indexOf(anchor);
        const qsizetype j = _indexOf(entry);
        // The anchor stays first and the rest follows in list order. In a, b, c, d with anchor d,
        // a shift click on b gives d, b, c; with anchor b, a click on d gives b, c, d.
        std::vector<EntityPtr> next{anchor};
        if (i < j) {
            for (qsizetype k = i + 1; k <= j; ++k)
                next.push_back(_children[k]);
        } else if (j < i) {
            for (qsizetype k = std::max<qsizetype>(j, 0); k <= i - 1; ++k)
                next.push_back(_children[k]);
        }
        _selection = std::move(next);
    } else {
        _selection = {entry};
    }
    _notify();
}

void ExplorerController::selectAll()
{
    _selection = _children;
    _notify();
}

void ExplorerController::resetSelection()
{
    // Returns without notifying, which spares the view a rebuild.
    if (_selection.empty())
        return;
    _selection.clear();
    _notify();
}

void ExplorerController::toFirst()
{
    if (_children.empty())
        return;
    _selection = {_children.front()};
    _notify();
}

void ExplorerController::toLast()
{
    if (_children.empty())
        return;
    _selection = {_children.back()};
    _notify();
}

void ExplorerController::nextElement()
{
    if (_children.empty())
        return;
    if (_selection.empty()) {
        _selection = {_children.front()};
    } else {
        // Moves on from the last selected entry and wraps at the end. An entry no longer listed
        // has index -1, so j + 1 is 0 and the first entry is taken.
        const qsizetype j = _indexOf(_selection.back());
        const auto n = static_cast<qsizetype>(_children.size());
        _selection = {j + 1 < n ? _children[j + 1] : _children.front()};
    }
    _notify();
}

void ExplorerController::previousElement()
{
    if (_children.empty())
        return;
    if (_selection.empty()) {
        _selection = {_children.front()};
    } else {
        const qsizetype i = _indexOf(_selection.front());
        // Wraps to the last entry from index 0, and also from -1 when the entry is no longer
        // listed.
        _selection = {i > 0 ? _children[i - 1] : _children.back()};
    }
    _notify();
}

void ExplorerController::extendNext() { _extend(+1); }
void ExplorerController::extendPrevious() { _extend(-1); }

// Grows the selection by one entry in `step`'s direction, or shrinks it
// when its moving end lies on the other side of the anchor.
void ExplorerController::_extend(int step)
{
    if (_children.empty())
        return;
    if (_selection.empty()) {
        _selection.push_back(step > 0 ? _children.front() : _children.back());
        _notify();
        return;
    }
    const qsizetype i = _indexOf(_selection.front());
    const qsizetype j = _indexOf(_selection.back());
    // In a, b, c, d with b and c selected from anchor b, step -1 finds 1 < 2 and drops c. A
    // further -1 finds both ends at 1 and adds a, giving b, a.
    if (step > 0 ? j < i : i < j) {
        _selection.pop_back();
    } else {
        const qsizetype next = j + step;
        if (next < 0 || next >= static_cast<qsizetype>(_children.size()))
            return;
        _selection.push_back(_children[next]);
    }
    _notify();
}

void ExplorerController::extendToFirst()
{
    if (_selection.empty()) {
        selectAll();
        return;
    }
    const qsizetype i = _indexOf(_selection.front());
    // Covers an anchor already at the top and one no longer listed.
    if (i <= 0)
        return;
    std::vector<EntityPtr> next{_selection.front()};
    next.insert(next.end(), _children.begin(), _children.begin() + i);
    _selection = std::move(next);
    _notify();
}

void ExplorerController::extendToLast()
{
    if (_selection.empty()) {
        selectAll();
        return;
    }
    const qsizetype i = _indexOf(_selection.front());
    const auto n = static_cast<qsizetype>(_children.size());
    if (i >= n - 1)
        return;
    std::vector<EntityPtr> next{_selection.front()};
    // An anchor no longer listed (-1) extends over the whole list.
    next.insert(next.end(), _children.begin() + (i + 1), _children.end());
    _selection = std::move(next);
    _notify();
}

void ExplorerController::onSort(const AttributPtr &column)
{
    // The same column again reverses the direction; another column starts ascending.
    if (column == _sortAttribut) {
        _sort = _sort == AttributSort::asc ? AttributSort::desc : AttributSort::asc;
    } else {
        _sortAttribut = column;
        _sort = AttributSort::asc;
    }
    // Makes a worker sort still under way give up its result.
    ++_sortGeneration;
    if (_children.size() <= syncSortLimit) {
        updateSort();
        _notify();
        return;
    }
    // A large folder is sorted on a worker; the ring shows meanwhile.
    auto task = _sortOnWorker();
    Q_UNUSED(task);
}

QCoro::Task<void> ExplorerController::_sortOnWorker()
{
    // The worker gets a copy of the entries, so the list stays usable meanwhile. Three stamps tell
    // afterwards what changed: the folder, the chosen order, or the entries themselves.
    const std::weak_ptr<int> alive = _alive;
    const auto generation = _generation;
    const auto sortGeneration = _sortGeneration;
    const auto version = _childrenVersion;
    ++_loads;
    _setBusy(true);
    auto sorting = sortedOnWorker(_children, _sortAttribut, _sort);
    std::vector<EntityPtr> sorted = co_await std::move(sorting);
    if (alive.expired())
        co_return;
    // A newer load or sort decides the order; a watch batch that came
    // meanwhile is kept by sorting the list as it is now.
    if (generation == _generation && sortGeneration == _sortGeneration) {
        if (version == _childrenVersion)
            _children = std::move(sorted);
        else
            updateSort();
    }
    if (--_loads == 0)
        _setBusy(false);
    else
        _notify();
}

void ExplorerController::updateSort()
{
    // Sorts in place on the calling thread and does not notify; the callers do that once their
    // other changes are done.
    sortEntries(_children, _sortAttribut, _sort);
}

void ExplorerController::search(std::optional<QString> text)
{
    _searchText = std::move(text);
    _notify();
}

std::vector<EntityPtr> ExplorerController::filteredChildren() const
{
    // The filter is applied on request and leaves _children whole, so ending the search needs no
    // reload. It keeps names containing the text, case included.
    if (!_searchText)
        return _children;
    std::vector<EntityPtr> out;
    for (const auto &e : _children)
        if (e->name().contains(*_searchText, Qt::CaseSensitive))
            out.push_back(e);
    return out;
}

void ExplorerController::contextMenu(QPoint position, const EntityPtr &entry)
{
    // A click beside the rows clears the selection and one on an unselected entry selects it
    // alone; a click inside the selection keeps it, so the menu acts on all of it.
    if (!entry)
        resetSelection();
    else if (!_selected(entry))
        select(entry, false, false);
    if (_onContextMenu)
        _onContextMenu(*this, position, _selection, selectionType());
}

int ExplorerController::selectionType() const
{
    // Bit 1 stands for files and bit 2 for directories: 0 is an empty selection, 3 a mixed one.
    int type = 0;
    for (const auto &e : _selection)
        type |= e->isDirectory() ? 2 : 1;
    return type;
}

void ExplorerController::setExternalBusy(bool busy)
{
    // Kept apart from _busy, so a load that ends does not clear the host's own busy state.
    _externalBusy = busy;
    _notify();
}

void ExplorerController::_events(const std::vector<ExplorerEntityEvent> &batch)
{
    // Tells a running _sortOnWorker that its copy of the entries is out of date.
    ++_childrenVersion;
    auto removePath = [this](const QString &path) {
        std::erase_if(_children, [&](const EntityPtr &e) { return e->path() == path; });
    };
    for (const auto &event : batch) {
        if (!event.entity)
            continue;
        switch (event.event) {
        case ExplorerEvent::created:
            _children.push_back(event.entity);
            break;
        case ExplorerEvent::updated:
            // The old entry is found by path, since the event may bring a different object. The
            // new one goes to the end, and the sort after the loop places it.
            removePath(event.entity->path());
            _children.push_back(event.entity);
            break;
        case ExplorerEvent::removed:
            removePath(event.entity->path());
            break;
        case ExplorerEvent::undefined:
            spdlog::warn("undefined event for entity {}", event.entity->path().toStdString());
            break;
        }
    }
    // One sort and one notification for the whole batch, however many events it holds.
    updateSort();
    _notify();
}

void ExplorerController::dispose()
{
    // The host may call this before the destructor does; the second call then does nothing.
    if (_disposed)
        return;
    // Set first, so a load that resumes later creates no new watcher and reports no failure.
    _disposed = true;
    if (_fileController) {
        auto task = _fileController->disposeWatcher();
        Q_UNUSED(task);
    }
    _listeners = {};
}

}  // namespace explorer
