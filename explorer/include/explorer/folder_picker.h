#pragma once

// The tree of a file source with folders that unfold on demand, and the
// "Select a folder" dialog around it. The tree can open itself at a path:
// it unfolds every folder on the way and selects the last one.
//
// Threading: the user-interface event loop only.

#include "explorer/explorer_model.h"

#include <QCoroTask>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace explorer {

class FileTreeView : public QWidget {
    Q_OBJECT
public:
    using SelectionHandler = std::function<void(const std::vector<EntityPtr> &)>;
    // Folder failures while unfolding: (warning?, text). Default: a toast.
    using NoticeHandler = std::function<void(bool warning, const QString &text)>;

    FileTreeView(std::shared_ptr<FileTreeController> source, SelectionHandler onSelectionChanged,
                 FileSelectionType type = FileSelectionType::directory, QString initialPath = {}, QWidget *parent = nullptr);

    // Runs once when the view is first shown; tests await it directly.
    QCoro::Task<void> load();
    bool loaded() const { return _loaded; }
    QTreeWidget *tree() const { return _tree; }
    EntityPtr entryOf(QTreeWidgetItem *item) const;
    void setNoticeHandler(NoticeHandler h) { _notice = std::move(h); }

    // What a press on an item does: the first press selects, a second one
    // on the same item unfolds it (loading its children), a third folds it.
    QCoro::Task<void> pressItem(QTreeWidgetItem *item);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> _loadToDir(QString path);
    QCoro::Task<void> _walk(std::vector<PathItem> rest, QTreeWidgetItem *item);
    QCoro::Task<bool> _loadItem(QTreeWidgetItem *item, bool expand);
    QTreeWidgetItem *_makeItem(const EntityPtr &entry);
    void _selectionChanged();

    std::shared_ptr<FileTreeController> _source;
    SelectionHandler _onSelectionChanged;
    QString _initialPath;
    QStackedWidget *_stack;
    QTreeWidget *_tree;
    QLabel *_failure;
    std::map<QTreeWidgetItem *, EntityPtr> _entries;
    QTreeWidgetItem *_lastPressed = nullptr;
    NoticeHandler _notice;
    bool _started = false;
    bool _loaded = false;
    bool _filling = false;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

// Shows "Select a folder" and answers the chosen folder's path, or nothing
// when the user cancels.
QCoro::Task<std::optional<QString>> pickFolder(std::shared_ptr<FileTreeController> source, QString initialPath);

}  // namespace explorer
