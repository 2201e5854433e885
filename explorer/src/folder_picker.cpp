/*
 * Offers a folder tree that loads its levels on demand, and a dialog around it that returns the
 * chosen path. FileTreeView fetches the top entries when first shown and a folder's children
 * whenever it is unfolded; _entries links each tree item to its entity. The loading methods are
 * coroutines, so the widget may be gone after a wait: they take a weak reference to _alive
 * beforehand and check it before touching members again. The _filling flag marks expansions made
 * by the code, which must not start another load. pickFolder shows the dialog and turns its answer
 * into an optional path.
 */
#include "explorer/folder_picker.h"

#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"
#include "explorer/explorer_controller.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <system_error>

namespace explorer {

FileTreeView::FileTreeView(std::shared_ptr<FileTreeController> source, SelectionHandler onSelectionChanged, FileSelectionType,
                           QString initialPath, QWidget *parent)
    : QWidget(parent),
      _source(std::move(source)),
      _onSelectionChanged(std::move(onSelectionChanged)),
      _initialPath(std::move(initialPath)),
      _stack(new QStackedWidget(this)),
      _tree(new QTreeWidget(this)),
      _failure(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);
    auto *ring = new veltraui::ProgressRing(4.5, this);
    auto *ringPlace = new QWidget(this);
    auto *ringLayout = new QVBoxLayout(ringPlace);
    ringLayout->addWidget(ring, 0, Qt::AlignCenter);
    // Added first and so page 0, the one load() switches to while it waits.
    _stack->addWidget(ringPlace);
    _stack->addWidget(_tree);
    _failure->setWordWrap(true);
    _failure->setAlignment(Qt::AlignCenter);
    _stack->addWidget(_failure);
    _tree->setHeaderHidden(true);
    _tree->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(_tree, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *item) {
        auto task = pressItem(item);
        Q_UNUSED(task);
    });
    // Reached when the user unfolds a folder with its arrow. Expansions made by the code are
    // skipped, as their children have just been loaded. The item is open already, hence expand is
    // false.
    connect(_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        if (_filling)
            return;
        auto task = _loadItem(item, false);
        Q_UNUSED(task);
    });
    connect(_tree, &QTreeWidget::itemSelectionChanged, this, &FileTreeView::_selectionChanged);
    _notice = [](bool warning, const QString &text) {
        if (warning)
            veltraui::showWarningToast(text);
        else
            veltraui::showErrorToast(text);
    };
}

void FileTreeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    auto task = load();
    Q_UNUSED(task);
}

// Null for an item that isn't in the map.
EntityPtr FileTreeView::entryOf(QTreeWidgetItem *item) const
{
    const auto it = _entries.find(item);
    return it == _entries.end() ? nullptr : it->second;
}

// Registers the item in _entries under its raw address, so whoever deletes an item must erase its
// entry too. A tag is put before the name, as in "[tag] name".
QTreeWidgetItem *FileTreeView::_makeItem(const EntityPtr &entry)
{
    auto *item = new QTreeWidgetItem;
    const auto tag = entry->tag();
    item->setText(0, tag ? QStringLiteral("[") + *tag + QStringLiteral("] ") + entry->name() : entry->name());
    item->setIcon(0, veltraui::glyphIcon(entry->isDirectory() ? veltraui::glyph::folder : veltraui::glyph::document,
                                         veltraui::theme().textPrimary, 16));
    // The children aren't known yet. The forced arrow lets the user unfold the folder and so
    // trigger the load.
    if (entry->isDirectory())
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    _entries[item] = entry;
    return item;
}

QCoro::Task<void> FileTreeView::load()
{
    // Set here as well as in showEvent, so that calling load() before the widget is shown doesn't
    // lead to a second load.
    _started = true;
    const std::weak_ptr<int> alive = _alive;
    // A local copy keeps the controller alive during the wait, even if the widget is destroyed
    // meanwhile.
    const auto source = _source;
    _stack->setCurrentIndex(0);
    std::vector<EntityPtr> top;
    bool failed = false;
    QString failure;
    try {
        top = co_await source->root();
    } catch (...) {
        failed = true;
        failure = errorText(std::current_exception());
    }
    if (alive.expired())
        co_return;
    if (failed) {
        // Nothing to unfold: say so where the ring was.
        _failure->setText(failure);
        _stack->setCurrentWidget(_failure);
        co_return;
    }
    for (const auto &e : top)
        _tree->addTopLevelItem(_makeItem(e));
    // The ring stays up until the initial path is unfolded, so the tree appears in its final
    // state.
    if (!_initialPath.isEmpty())
        co_await _loadToDir(_initialPath);
    if (alive.expired())
        co_return;
    _stack->setCurrentWidget(_tree);
    _loaded = true;
}

// Finds where the path enters the tree, since the top items need not be file system roots. With
// crumbs /, /home, /home/a and /home/a/b and a top item /home/a, the match is at index 2 and _walk
// gets the remaining /home/a/b. A path that can't be parsed or has no match selects nothing.
QCoro::Task<void> FileTreeView::_loadToDir(QString path)
{
    std::vector<PathItem> crumbs;
    try {
        crumbs = _source->parser()->toItems(path);
    } catch (...) {
        co_return;
    }
    for (std::size_t i = 0; i < crumbs.size(); ++i) {
        for (int t = 0; t < _tree->topLevelItemCount(); ++t) {
            QTreeWidgetItem *top = _tree->topLevelItem(t);
            if (entryOf(top)->path() == crumbs[i].value) {
                co_await _walk(std::vector<PathItem>(crumbs.begin() + static_cast<long>(i) + 1, crumbs.end()), top);
                co_return;
            }
        }
    }
}

// Goes down one level per call: load the folder, find the child matching the first remaining
// crumb, and recurse with the rest. With no crumbs left, the item is the target; if it is a
// folder, it has been loaded and unfolded too.
QCoro::Task<void> FileTreeView::_walk(std::vector<PathItem> rest, QTreeWidgetItem *item)
{
    const std::weak_ptr<int> alive = _alive;
    const EntityPtr entry = entryOf(item);
    if (entry && entry->isDirectory()) {
        co_await _loadItem(item, true);
        if (alive.expired())
            co_return;
        if (!rest.empty()) {
            for (int c = 0; c < item->childCount(); ++c) {
                QTreeWidgetItem *child = item->child(c);
                if (entryOf(child)->path() == rest.front().value) {
                    co_await _walk(std::vector<PathItem>(rest.begin() + 1, rest.end()), child);
                    co_return;
                }
            }
            co_return;  // the folder asked for is gone: nothing selected
        }
    }
    _tree->setCurrentItem(item);
    item->setSelected(true);
    // Needed for a file: _selectionChanged reports folders only and would leave the handler with
    // an empty list.
    if (_onSelectionChanged && entry)
        _onSelectionChanged({entry});
}

// Replaces the children of a folder with a fresh listing, so unfolding it again picks up changes.
// Returns false for a non-folder, a failed listing or a destroyed widget. On failure the old
// children stay, because they are removed only after the listing has succeeded.
QCoro::Task<bool> FileTreeView::_loadItem(QTreeWidgetItem *item, bool expand)
{
    const std::weak_ptr<int> alive = _alive;
    const EntityPtr entry = entryOf(item);
    if (!entry || !entry->isDirectory())
        co_return false;
    std::vector<EntityPtr> children;
    std::exception_ptr failure;
    try {
        children = co_await _source->list(entry);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return false;
    if (failure) {
        bool denied = false;
        QString text = errorText(failure);
        // Rethrown to find out its type. A refused access becomes a warning with the system's own
        // message; other failures are reported as errors with errorText.
        try {
            std::rethrow_exception(failure);
        } catch (const std::system_error &e) {
            denied = e.code() == std::errc::permission_denied;
            if (denied)
                text = QString::fromLocal8Bit(e.code().message().c_str()).trimmed();
        } catch (...) {
        }
        if (_notice)
            _notice(denied, text);
        co_return false;
    }
    _filling = true;
    for (QTreeWidgetItem *old : item->takeChildren()) {
        // Deleting an item deletes its whole subtree, so the map entries of all descendants have
        // to go first. _lastPressed is cleared as well, or a new item at the same address could
        // pass for the one pressed before.
        std::function<void(QTreeWidgetItem *)> forget = [&](QTreeWidgetItem *i) {
            for (int c = 0; c < i->childCount(); ++c)
                forget(i->child(c));
            _entries.erase(i);
            if (_lastPressed == i)
                _lastPressed = nullptr;
        };
        forget(old);
        delete old;
    }
    for (const auto &c : children)
        item->addChild(_makeItem(c));
    // An empty folder loses its arrow once it is known to have no children.
    if (children.empty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (expand)
        item->setExpanded(true);
    _filling = false;
    co_return true;
}

// The first press on an item makes it current; pressing the same item again folds or unfolds it. A
// file gets no further than the failed _loadItem, so nothing unfolds.
QCoro::Task<void> FileTreeView::pressItem(QTreeWidgetItem *item)
{
    const std::weak_ptr<int> alive = _alive;
    if (item != _lastPressed) {
        _lastPressed = item;
        _tree->setCurrentItem(item);
        co_return;
    }
    if (item->isExpanded()) {
        item->setExpanded(false);
        co_return;
    }
    item->setDisabled(true);  // the loading mark
    const bool ok = co_await _loadItem(item, false);
    if (alive.expired())
        co_return;
    item->setDisabled(false);
    if (ok) {
        // Without the flag, setExpanded would emit itemExpanded and load the same folder a second
        // time.
        _filling = true;
        item->setExpanded(true);
        _filling = false;
    }
}

// Files are left out, so selecting one reports an empty list, which makes the dialog below clear
// its choice and disable its button.
void FileTreeView::_selectionChanged()
{
    std::vector<EntityPtr> folders;
    for (QTreeWidgetItem *item : _tree->selectedItems())
        if (const auto e = entryOf(item); e && e->isDirectory())
            folders.push_back(e);
    if (_onSelectionChanged)
        _onSelectionChanged(folders);
}

namespace {

class PickFileDialog final : public veltraui::DialogWidget<EntityPtr> {
public:
    PickFileDialog(std::shared_ptr<FileTreeController> source, QString initialPath)
        : _source(std::move(source)), _initialPath(std::move(initialPath))
    {
    }

    QWidget *build(Cancel cancel, Confirm confirm) override
    {
        auto *body = new QWidget;
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(5);
        auto *name = new QLineEdit(body);
        name->setReadOnly(true);
        name->setPlaceholderText(QStringLiteral("No selection"));
        auto *select = veltraui::makeButton(QStringLiteral("Select"), QStringLiteral("filled"));
        select->setEnabled(false);
        // Shared by the two lambdas below, which run long after build() has returned.
        auto selected = std::make_shared<EntityPtr>();
        auto *tree = new FileTreeView(
            _source,
            [name, select, selected](const std::vector<EntityPtr> &entries) {
                if (entries.empty()) {
                    selected->reset();
                    name->clear();
                } else {
                    *selected = entries.front();
                    QString p = entries.front()->path();
                    // Trailing slashes are removed first, or the part after the last slash would
                    // be empty: "/home/a/" becomes "/home/a" and shows as "a".
                    while (p.endsWith(QLatin1Char('/')))
                        p.chop(1);
                    name->setText(p.mid(p.lastIndexOf(QLatin1Char('/')) + 1));
                }
                select->setEnabled(static_cast<bool>(*selected));
            },
            FileSelectionType::directory, _initialPath, body);
        tree->setMinimumHeight(300);
        layout->addWidget(tree, 1);
        layout->addWidget(name);
        auto *cancelButton = veltraui::makeButton(QStringLiteral("Cancel"));
        QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, [cancel] { cancel(); });
        QObject::connect(select, &QPushButton::clicked, select, [confirm, selected] {
            if (*selected)
                confirm(*selected);
        });
        return veltraui::makeContentDialog(QStringLiteral("Select a folder"), body, {cancelButton, select}, 500);
    }

private:
    std::shared_ptr<FileTreeController> _source;
    QString _initialPath;
};

}  // namespace

// Resolves once the dialog is closed. Cancelling, or an answer without an entity, gives nullopt;
// otherwise the result is the path of the chosen folder.
QCoro::Task<std::optional<QString>> pickFolder(std::shared_ptr<FileTreeController> source, QString initialPath)
{
    auto dialog = std::make_shared<PickFileDialog>(std::move(source), std::move(initialPath));
    std::shared_ptr<veltraui::DialogWidget<EntityPtr>> widget = dialog;
    veltraui::DialogOptions options;
    options.dismissible = false;
    const auto response = co_await veltraui::showDialog(widget, options);
    if (!response.confirmed || !response.data || !*response.data)
        co_return std::nullopt;
    co_return (*response.data)->path();
}

}  // namespace explorer
