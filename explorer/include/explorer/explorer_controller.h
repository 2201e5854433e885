#pragma once

// The state of one explorer: the directory shown, its entries in sort order,
// the selection, the sort column, the search filter, the back and forward
// history, busy and error, and the watch on the shown directory. It works
// only through FileTreeController and PathParser, so any source can be
// browsed (the DNC server's files in the program, a local folder in tests).
//
// Entries are found in the lists by identity. Loads are not serialised, but
// the last navigation asked for wins: a load that finishes after a newer one
// has started drops its result, so the directory shown, its entries, the
// history and the single watch always match the last request.
//
// Threading: the user-interface event loop only. The host creates it, awaits
// initLoad, hands it to the view and calls dispose when it goes.

#include "code_editor/notifier/listener_list.h"
#include "explorer/explorer_model.h"

#include <QCoroTask>
#include <QPoint>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace explorer {

class ExplorerController {
public:
    using ContextMenuHandler =
        std::function<void(ExplorerController &, QPoint position, const std::vector<EntityPtr> &selection, int selectionType)>;
    using OpenHandler = std::function<void(const std::vector<EntityPtr> &files)>;
    // Shows a failure of a later load (the first load's failure is kept in
    // error() for the view instead).
    using NoticeHandler = std::function<void(const QString &title, const QString &description)>;

    ExplorerController(QString initialPath, ContextMenuHandler onContextMenu, OpenHandler onOpen,
                       std::shared_ptr<FileTreeController> fileController, NoticeHandler onError = {});
    ~ExplorerController();
    ExplorerController(const ExplorerController &) = delete;
    ExplorerController &operator=(const ExplorerController &) = delete;

    code_editor::ListenerHandle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
    void removeListener(code_editor::ListenerHandle h) { _listeners.remove(h); }

    QCoro::Task<void> initLoad();
    QCoro::Task<void> openDir(EntityPtr directory);
    void refresh();
    void undo();
    void redo();
    bool canUndo() const { return _history.size() > 1; }
    bool canRedo() const { return !_forward.empty(); }

    void open(const std::vector<EntityPtr> &entries);
    void openSelection();

    void select(const EntityPtr &entry, bool ctrl, bool shift);
    void selectAll();
    void resetSelection();
    void toFirst();
    void toLast();
    void nextElement();
    void previousElement();
    void extendToFirst();
    void extendToLast();
    void extendNext();
    void extendPrevious();

    // A folder of more than syncSortLimit entries is sorted on a worker,
    // busy meanwhile; a smaller one at once.
    void onSort(const AttributPtr &column);
    static constexpr std::size_t syncSortLimit = 2000;
    void updateSort();

    void search(std::optional<QString> text);
    std::vector<EntityPtr> filteredChildren() const;

    void contextMenu(QPoint position, const EntityPtr &entry);
    int selectionType() const;
    void setExternalBusy(bool busy);
    void dispose();

    const std::shared_ptr<FileTreeController> &fileController() const { return _fileController; }
    const QString &initialPath() const { return _initialPath; }
    const EntityPtr &current() const { return _current; }
    const std::vector<EntityPtr> &children() const { return _children; }
    const std::vector<EntityPtr> &selection() const { return _selection; }
    const std::deque<EntityPtr> &history() const { return _history; }
    const std::deque<EntityPtr> &forward() const { return _forward; }
    const AttributPtr &sortAttribut() const { return _sortAttribut; }
    AttributSort sort() const { return _sort; }
    const std::optional<QString> &searchText() const { return _searchText; }
    bool busy() const { return _busy; }
    bool externalBusy() const { return _externalBusy; }
    std::exception_ptr error() const { return _error; }

    // Messages quote at most 80 characters of a text.
    static QString truncateTo(const QString &text);

private:
    QCoro::Task<void> _openDir(EntityPtr directory, bool history, bool resetForward);
    QCoro::Task<void> _sortOnWorker();
    // Moves the controller's one watch to `entry` unless a newer navigation
    // took over; false when the controller went away meanwhile.
    QCoro::Task<bool> _watch(std::shared_ptr<FileTreeController> source, EntityPtr entry, std::uint64_t generation);
    void _launch(EntityPtr directory, bool history, bool resetForward);
    void _events(const std::vector<ExplorerEntityEvent> &batch);
    void _extend(int step);
    void _setBusy(bool busy);
    void _notify() const { _listeners.notify(); }
    qsizetype _indexOf(const EntityPtr &entry) const;
    bool _selected(const EntityPtr &entry) const;

    QString _initialPath;
    ContextMenuHandler _onContextMenu;
    OpenHandler _onOpen;
    std::shared_ptr<FileTreeController> _fileController;
    NoticeHandler _onError;
    code_editor::ListenerList<> _listeners;

    EntityPtr _current;
    std::vector<EntityPtr> _children;
    std::vector<EntityPtr> _selection;
    std::deque<EntityPtr> _history;
    std::deque<EntityPtr> _forward;
    AttributPtr _sortAttribut;
    AttributSort _sort = AttributSort::none;
    std::optional<QString> _searchText;
    bool _busy = false;
    bool _externalBusy = false;
    std::exception_ptr _error;

    // Loads under way; busy shows while any runs.
    int _loads = 0;
    // Counts navigations so that a late one's result is dropped.
    std::uint64_t _generation = 0;
    // Counts sort requests and changes of the children by watch batches.
    std::uint64_t _sortGeneration = 0;
    std::uint64_t _childrenVersion = 0;
    // Expires with the controller: coroutines check it after each await.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    bool _disposed = false;
};

// The text of a failure, for messages.
QString errorText(const std::exception_ptr &error);

}  // namespace explorer
