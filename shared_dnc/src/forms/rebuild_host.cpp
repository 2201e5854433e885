/*
 * Swaps a widget subtree for a newly built one while carrying over focus, caret and scroll
 * offsets. replaceContent() records that state as child-index paths, builds the new tree, retires
 * the old one and applies the state to whatever sits at the same paths. buildWithMemory()
 * publishes a FormMemory through a thread-local while the build callback runs, so code inside it
 * can reach the memory through FormMemory::current(). RebuildHost joins the two and merges
 * scheduled requests into one rebuild.
 */
#include "shared_dnc/forms/rebuild_host.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace shared_dnc {

namespace {

thread_local std::shared_ptr<FormMemory> tCurrent;

// A widget's place below root: the index among its parent's widget children
// at each level.
std::vector<int> pathOf(const QWidget *root, const QWidget *w)
{
    std::vector<int> path;
    while (w && w != root) {
        const QWidget *parent = w->parentWidget();
        if (!parent)
            return {};
        // Non-widget children such as layouts are not counted, matching atPath(): among children
        // layout, label, edit, the edit has index 1.
        int i = 0;
        for (QObject *c : parent->children()) {
            if (c == w)
                break;
            if (c->isWidgetType())
                ++i;
        }
        path.insert(path.begin(), i);
        w = parent;
    }
    return w == root ? path : std::vector<int>{};
}

// Returns null once a level has too few widgets; an empty path yields root itself.
QWidget *atPath(QWidget *root, const std::vector<int> &path)
{
    QWidget *w = root;
    for (int want : path) {
        QWidget *next = nullptr;
        int i = 0;
        for (QObject *c : w->children()) {
            if (!c->isWidgetType())
                continue;
            if (i++ == want) {
                next = static_cast<QWidget *>(c);
                break;
            }
        }
        if (!next)
            return nullptr;
        w = next;
    }
    return w;
}

// Holds values and no pointers into the old tree, so it outlives that tree. A caret of -1 means
// none was recorded; each scroll entry pairs a path with its horizontal and vertical offsets.
struct Kept {
    std::vector<int> focusPath;
    QByteArray focusClass;
    int caret = -1;
    std::vector<std::pair<std::vector<int>, std::pair<int, int>>> scrolls;
};

Kept keep(QWidget *old)
{
    Kept k;
    if (!old)
        return k;
    if (QWidget *f = QApplication::focusWidget(); f && old->isAncestorOf(f)) {
        k.focusPath = pathOf(old, f);
        k.focusClass = f->metaObject()->className();
        if (auto *line = qobject_cast<QLineEdit *>(f))
            k.caret = line->cursorPosition();
        else if (auto *text = qobject_cast<QPlainTextEdit *>(f))
            k.caret = text->textCursor().position();
    }
    for (auto *area : old->findChildren<QAbstractScrollArea *>()) {
        const int h = area->horizontalScrollBar()->value(), v = area->verticalScrollBar()->value();
        if (h || v)
            k.scrolls.push_back({pathOf(old, area), {h, v}});
    }
    return k;
}

void restoreScrolls(QWidget *fresh, const Kept &k)
{
    for (const auto &[path, pos] : k.scrolls) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(atPath(fresh, path))) {
            area->horizontalScrollBar()->setValue(pos.first);
            area->verticalScrollBar()->setValue(pos.second);
        }
    }
}

void restore(QWidget *fresh, const Kept &k)
{
    if (!k.focusPath.empty() || !k.focusClass.isEmpty()) {
        QWidget *f = atPath(fresh, k.focusPath);
        // A rebuild may put another kind of widget at this place; focus is then left alone.
        if (f && k.focusClass == f->metaObject()->className()) {
            f->setFocus(Qt::OtherFocusReason);
            if (auto *line = qobject_cast<QLineEdit *>(f); line && k.caret >= 0)
                line->setCursorPosition(std::min(k.caret, int(line->text().size())));
            else if (auto *text = qobject_cast<QPlainTextEdit *>(f); text && k.caret >= 0) {
                QTextCursor c = text->textCursor();
                // characterCount() includes the final paragraph separator, so "abc" counts 4 and
                // its last valid position is 3.
                c.setPosition(std::min(k.caret, text->document()->characterCount() - 1));
                text->setTextCursor(c);
            }
        }
    }
    if (k.scrolls.empty())
        return;
    // Scroll ranges exist only once the new tree is laid out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    restoreScrolls(fresh, k);
    // setValue() clamps to the current range, so offsets are applied again on the next event loop
    // turn, when ranges may have grown. The state is captured by copy because the caller's is gone
    // by then.
    QTimer::singleShot(0, fresh, [fresh = QPointer<QWidget>(fresh), k] {
        if (fresh)
            restoreScrolls(fresh, k);
    });
}

}  // namespace

// Never null: with no memory published, each call returns a new, empty one that nothing else
// shares.
std::shared_ptr<FormMemory> FormMemory::current()
{
    return tCurrent ? tCurrent : std::make_shared<FormMemory>();
}

std::optional<bool> FormMemory::expanded(const QString &key) const
{
    const auto it = _expanded.find(key);
    return it == _expanded.end() ? std::nullopt : std::optional<bool>(it->second);
}

int FormMemory::index(const QString &key) const
{
    const auto it = _index.find(key);
    return it == _index.end() ? 0 : it->second;
}

QWidget *buildWithMemory(const std::shared_ptr<FormMemory> &memory, const std::function<QWidget *()> &build)
{
    // Builds can nest, since a RebuildHost created inside one builds in its own constructor. The
    // outer memory must return on both the normal and the throwing path.
    auto outer = tCurrent;
    tCurrent = memory;
    QWidget *w = nullptr;
    try {
        w = build();
    } catch (...) {
        tCurrent = outer;
        throw;
    }
    tCurrent = outer;
    return w;
}

// The holder's layout must be a QVBoxLayout, as the cast is unchecked. State is taken and the
// build run before the old content is touched, so a throwing build leaves that content in place.
void replaceContent(QWidget *holder, QPointer<QWidget> &content, const std::function<QWidget *()> &build)
{
    const Kept k = keep(content);
    QWidget *fresh = build();
    auto *layout = static_cast<QVBoxLayout *>(holder->layout());
    if (content) {
        content->hide();
        layout->removeWidget(content);
        // Deferred, because the rebuild may have been triggered from a signal of a widget inside
        // this content.
        content->deleteLater();
    }
    content = fresh;
    if (fresh) {
        layout->addWidget(fresh);
        if (holder->isVisible())
            fresh->show();
        restore(fresh, k);
    }
}

RebuildHost::RebuildHost(std::function<QWidget *()> build, QWidget *parent) : QWidget(parent), _build(std::move(build))
{
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    // Needs the layout above, which replaceContent() fetches from the holder.
    rebuild();
}

RebuildHost::~RebuildHost() = default;

void RebuildHost::rebuild()
{
    // Cleared before building, so a timer still pending from scheduleRebuild() finds nothing to
    // do, while a request made during the build is scheduled anew.
    _scheduled = false;
    replaceContent(this, _content, [this] { return buildWithMemory(_memory, _build); });
}

void RebuildHost::scheduleRebuild()
{
    if (_scheduled)
        return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (_scheduled)
            rebuild();
    });
}

}  // namespace shared_dnc
