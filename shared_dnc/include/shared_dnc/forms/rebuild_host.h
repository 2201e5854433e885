#pragma once

// The configuration screens are rebuilt whole from their model at every
// change notice. Rebuilding a widget tree under the user's hands would drop
// the keyboard focus, the caret and the scroll position, and would leave the
// open or closed state of every section to its start rule; RebuildHost keeps
// all of that across rebuilds: focus, caret and scroll positions are put
// back at the same place of the new tree (when its shape there is the same),
// and the views built inside it keep their own small state in its
// FormMemory, keyed by their place.

#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace shared_dnc {

// State of views that outlives their rebuilds: the open state of sections,
// the selected tab or pane, and any value a control wants to keep (a list
// loaded from the server). Keys name the view's place in the screen.
class FormMemory {
public:
    // The memory of the host whose views are being built now; a fresh one
    // outside any host, so that a view built alone follows its start rules.
    static std::shared_ptr<FormMemory> current();

    std::optional<bool> expanded(const QString &key) const;
    void setExpanded(const QString &key, bool open) { _expanded[key] = open; }
    int index(const QString &key) const;
    void setIndex(const QString &key, int index) { _index[key] = index; }
    std::map<QString, std::any> values;

private:
    friend class RebuildHost;
    std::map<QString, bool> _expanded;
    std::map<QString, int> _index;
};

class RebuildHost : public QWidget {
    Q_OBJECT
public:
    explicit RebuildHost(std::function<QWidget *()> build, QWidget *parent = nullptr);
    ~RebuildHost() override;

    // Builds the content again now. The former content is deleted later, so
    // a rebuild may be asked from inside one of its own handlers.
    void rebuild();
    // Rebuilds once on the next turn of the event loop, however many times it
    // is asked before.
    void scheduleRebuild();
    QWidget *content() const { return _content; }
    const std::shared_ptr<FormMemory> &memory() const { return _memory; }

private:
    std::function<QWidget *()> _build;
    std::shared_ptr<FormMemory> _memory = std::make_shared<FormMemory>();
    QPointer<QWidget> _content;
    QVBoxLayout *_layout;
    bool _scheduled = false;
};

// Runs build with `memory` as the current memory (nested hosts restore the
// outer one).
QWidget *buildWithMemory(const std::shared_ptr<FormMemory> &memory, const std::function<QWidget *()> &build);

// Replaces a holder's content the way RebuildHost does; holder's layout must
// be a QVBoxLayout that holds only the content.
void replaceContent(QWidget *holder, QPointer<QWidget> &content, const std::function<QWidget *()> &build);

}  // namespace shared_dnc
