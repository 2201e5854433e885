/*
 * Runs one editor tab as a row of panes, each a Controller over a FileService. The factories multi
 * and singleSync build the object, then fill it through _loadMulti, which joins the panes' scroll
 * controllers into groups where sync is on and listens to each pane. A change in a pane reaches
 * _controllerNotify, which refits the horizontal scroll bar and tells the tab's own listeners.
 * Pointer gestures come in tab coordinates: panStartMulti picks the pane, and the update and end
 * calls do nothing until a press has landed in one.
 */
#include "code_editor/controllers/editor_controller.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

#include <utility>

namespace code_editor {

namespace {

// Keys start at 1 and grow by one per controller, so no two controllers in a process share one.
quint64 nextStorageKey()
{
    static quint64 last = 0;
    return ++last;
}

} // namespace

// An empty params provider is replaced by ControllerParams::def, so params_ can be called without
// a check. No panes exist yet; _loadMulti has to follow.
EditorController::EditorController(ControllerParamsProvider params, bool syncVerticalScroll,
                                   bool syncHorizontalScroll, const EditorEnvironment& environment)
    : params_(params ? std::move(params) : ControllerParamsProvider(&ControllerParams::def))
    , environment_(environment)
    , verticalGroup_(environment.timers)
    , horizontalGroup_(environment.timers)
    , storageKey_(nextStorageKey())
    , syncVerticalScroll_(syncVerticalScroll)
    , syncHorizontalScroll_(syncHorizontalScroll)
{
}

EditorController::~EditorController()
{
    dispose();
}

std::unique_ptr<EditorController> EditorController::multi(ControllerParamsProvider params,
                                                          std::vector<std::shared_ptr<FileService>> fileServices,
                                                          bool syncVerticalScroll, bool syncHorizontalScroll,
                                                          const EditorEnvironment& environment)
{
    std::unique_ptr<EditorController> c(
        new EditorController(std::move(params), syncVerticalScroll, syncHorizontalScroll, environment));
    c->_loadMulti(fileServices);
    return c;
}

std::unique_ptr<EditorController> EditorController::singleSync(ControllerParamsProvider params,
                                                               std::shared_ptr<FileService> fileService,
                                                               const EditorEnvironment& environment)
{
    std::unique_ptr<EditorController> c(new EditorController(std::move(params), true, true, environment));
    c->_loadMulti({std::move(fileService)});
    return c;
}

void EditorController::_loadMulti(const std::vector<std::shared_ptr<FileService>>& fileServices)
{
    for (const auto& fs : fileServices) {
        ControllerScrollers scrollers;
        // With vertical sync each pane adds two members to the group, one for the text and one for
        // the line numbers, so two panes give four.
        if (syncVerticalScroll_) {
            scrollers.scrollController = verticalGroup_.addAndGet();
            scrollers.numberScrollController = verticalGroup_.addAndGet();
        }
        if (syncHorizontalScroll_)
            scrollers.horizontalScrollController = horizontalGroup_.addAndGet();
        controllers_.push_back(Pane{std::make_unique<Controller>(fs, params_, scrollers, environment_), 0});
    }
    // Listening starts only when the last pane is in the list, so a notification sees the complete
    // tab. The callback holds this, so dispose must remove the hooks before the tab goes.
    for (Pane& p : controllers_)
        p.hook = p.controller->addListener([this] { _controllerNotify(); });
}

std::vector<Controller*> EditorController::controllers() const
{
    std::vector<Controller*> out;
    out.reserve(controllers_.size());
    for (const Pane& p : controllers_)
        out.push_back(p.controller.get());
    return out;
}

Controller* EditorController::activeController() const
{
    if (controllers_.empty())
        return nullptr;
    // Clamped on reading because _activeIdx stores any value: with two panes, 5 gives pane 1 and
    // -3 gives pane 0.
    const int i = std::clamp(activeIdx_, 0, static_cast<int>(controllers_.size()) - 1);
    return controllers_[i].controller.get();
}

void EditorController::_activeIdx(int index)
{
    if (index == activeIdx_)
        return;
    activeIdx_ = index;
    notifyControllerChangeListener();
}

int EditorController::maxLineLength() const
{
    int longest = 0;
    for (const Pane& p : controllers_)
        longest = std::max(longest, p.controller->document().maxLineLength());
    return longest;
}

// Hashes the paths, joined in pane order, into 40 hex digits; panes without a path add nothing. If
// nothing was joined the result is a null string, not the hash of empty data.
QString EditorController::allPathId() const
{
    QString joined;
    for (const Pane& p : controllers_) {
        if (const auto& path = p.controller->path())
            joined += *path;
    }
    if (joined.isEmpty())
        return QString();
    QByteArray bytes;
    bytes.reserve(joined.size());
    for (const QChar c : std::as_const(joined))
        bytes.append(static_cast<char>(c.unicode() & 0xff));
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// The new tab works on the same FileService objects, not on copies of them.
std::unique_ptr<EditorController> EditorController::duplicate() const
{
    std::vector<std::shared_ptr<FileService>> docs;
    for (const Pane& p : controllers_)
        docs.push_back(p.controller->sharedFileService());
    if (docs.size() == 1)
        return singleSync(params_, docs.front(), environment_);
    return multi(params_, std::move(docs), false, true, environment_);
}

void EditorController::swapControllers()
{
    if (controllers_.size() == 2)
        std::swap(controllers_[0], controllers_[1]);
}

// Created on first use and then kept, so the group gains just one extra member for the bar.
LinkedScrollController& EditorController::horizontalScrollbarController()
{
    if (!horizontalScrollbarController_)
        horizontalScrollbarController_ = horizontalGroup_.addAndGet();
    return *horizontalScrollbarController_;
}

// The bar must have its new item count before it is asked to show the cursor's column, which may
// lie past the old end.
void EditorController::_controllerNotify()
{
    LinkedScrollController& bar = horizontalScrollbarController();
    const int longest = maxLineLength();
    if (bar.itemCount() != longest)
        bar.setItemCount(longest);
    if (Controller* active = activeController())
        bar.showItem(active->cursor().column(), false);
    notifyListeners();
}

void EditorController::panStartMulti(FocusNode& focus, QPointF point, QSizeF area,
                                     const NumberPaneWidth& numberPaneWidth, const TextMeasure& measure,
                                     double rowHeight, bool secondaryClick)
{
    // The bands along the right and bottom edges belong to the scroll bars.
    constexpr double scrollbarBand = 25.0;
    const double w = area.width();
    // The width test comes before the division by w below. A refused press also clears
    // pressedPane_, so the drag and release that follow it are ignored.
    if (controllers_.empty() || w <= 0 || point.x() > w - scrollbarBand || point.y() > area.height() - scrollbarBand) {
        pressedPane_.reset();
        return;
    }
    const int n = static_cast<int>(controllers_.size());
    // The panes are equal columns: with two panes in 800 px, x = 500 gives floor(2 * 500 / 800) =
    // 1. The clamp sends a negative x to the first pane.
    const int k = std::clamp(static_cast<int>(std::floor(n * point.x() / w)), 0, n - 1);
    _activeIdx(k);
    pressedPane_ = k;
    Controller& pane = *controllers_[k].controller;
    // The pane wants x from its own left edge: in the same example, 500 - 1 * 800 / 2 = 100.
    pane.panStart(focus, pane.scrollController(), pane.horizontalScrollController(),
                  QPointF(point.x() - k * w / n, point.y()), measure, rowHeight, numberPaneWidth(pane),
                  secondaryClick);
    _controllerNotify();
}

Controller* EditorController::pressed() const
{
    if (!pressedPane_ || controllers_.empty())
        return nullptr;
    // The drag goes on in the pane that the press made active.
    return activeController();
}

void EditorController::panUpdateMulti(QPointF point, QSizeF area, const NumberPaneWidth& numberPaneWidth,
                                      const TextMeasure& measure, double rowHeight)
{
    Controller* pane = pressed();
    if (!pane)
        return;
    const double n = static_cast<double>(controllers_.size());
    pane->panUpdate(pane->scrollController(), pane->horizontalScrollController(),
                    QPointF(point.x() - *pressedPane_ * area.width() / n, point.y()), area, measure, rowHeight,
                    numberPaneWidth(*pane));
    _controllerNotify();
}

void EditorController::panEndMulti(QPointF point, QSizeF area, const NumberPaneWidth& numberPaneWidth,
                                   const TextMeasure& measure, double rowHeight)
{
    Controller* pane = pressed();
    if (!pane)
        return;
    const double n = static_cast<double>(controllers_.size());
    pane->panEnd(pane->scrollController(), pane->horizontalScrollController(),
                 QPointF(point.x() - *pressedPane_ * area.width() / n, point.y()), measure, rowHeight,
                 numberPaneWidth(*pane));
    _controllerNotify();
}

// The flag turns a second call, such as the destructor's after an explicit dispose, into a no-op.
// Each hook is removed before its controller is disposed, so notifications sent during that
// disposal cannot reach the tab.
void EditorController::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    for (Pane& p : controllers_) {
        p.controller->removeListener(p.hook);
        p.controller->dispose();
    }
    controllers_.clear();
}

} // namespace code_editor
