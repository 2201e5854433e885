/*
 * Shows several text panes side by side in one widget, with notice bars and a find bar stacked
 * above them and a context menu laid over them. State lives in the controllers: a controller
 * notification, a focus change or new inputs leads to rebuild(), which reads the controllers again
 * and brings the child widgets into line. Keys go from the editor to the active pane's controller,
 * while mouse events on the row of panes go to the controller group together with the measurements
 * it needs to find the pane and text position. The row keeps one view per controller and creates
 * or removes the shared scroll bars as scroll syncing is switched on or off. The find bar and the
 * context menu are built when first needed, and their callbacks look up the active pane when they
 * run.
 */
#include "code_editor/view/editor.h"

#include "code_editor/i18n/strings.g.h"
#include "code_editor/src/menu/editor_icons.h"
#include "code_editor/src/theme/editor_colors.h"
#include "code_editor/theme/editor_fonts.h"
#include "code_editor/find/find_history.h"
#include "code_editor/src/view/find_widget.h"
#include "code_editor/src/view/scroll_binding.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace code_editor {

namespace {

// Stands in when the caller gives no theme. The static pointer means editors without a theme share
// one object, created on the first call.
std::shared_ptr<const EditorTheme> fallbackTheme()
{
    static const auto theme = std::make_shared<const EditorTheme>(
        Brightness::light, 0xFF0078D4, false, true, false, std::nullopt, 4, false, ligatureCodeStyle(),
        EditorTheme::defaultNumberTextStyle());
    return theme;
}

// The look of every scroll bar of the view: 10 px, thumb corners 2, black
// (light) or white (dark) at alpha 30, 50 under the pointer.
QString scrollBarStyle(bool dark)
{
    const QString c = dark ? QStringLiteral("255,255,255") : QStringLiteral("0,0,0");
    // One arg() call fills all three %1 marks, because QString replaces every occurrence of the
    // lowest-numbered marker.
    return QStringLiteral(
               "QScrollBar { background: transparent; border: none; margin: 0; }"
               "QScrollBar:vertical { width: 10px; } QScrollBar:horizontal { height: 10px; }"
               "QScrollBar::handle { background: rgba(%1,30); border-radius: 2px; min-height: 18px; min-width: 18px; }"
               "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: rgba(%1,50); }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: rgba(%1,8); }")
        .arg(c);
}

// The bars' look is given to each bar rather than to the editor: a style
// sheet set on the editor would style every widget in it, and keep style
// rules for each of them (the find bar's fields and buttons included), some
// 230 KB a tab.
void styleScrollBars(QWidget* editor, bool dark)
{
    const QString sheet = scrollBarStyle(dark);
    // findChildren() searches the whole widget tree, so this reaches the bars inside the panes as
    // well as the shared ones.
    for (QScrollBar* bar : editor->findChildren<QScrollBar*>()) {
        // Setting a style sheet makes Qt restyle the widget even when the text is unchanged, and
        // this runs on every rebuild.
        if (bar->styleSheet() != sheet)
            bar->setStyleSheet(sheet);
    }
}

} // namespace

// ---- PanesArea: the row of panes, the shared scroll bars and the pointer.

class PanesArea : public QWidget {
public:
    explicit PanesArea(Editor* editor) : QWidget(editor), editor_(editor)
    {
        // Without tracking, Qt sends move events only while a button is held, which is all that
        // dragging a selection needs.
        setMouseTracking(false);
    }

    // Brings the views and shared bars into line with the controller group. It can run at any time
    // and any number of times: what already matches is kept, and the layout is computed at the end
    // in every case.
    void sync()
    {
        EditorController* ec = editor_->inputs_.controller;
        const std::vector<Controller*> controllers = ec ? ec->controllers() : std::vector<Controller*>{};
        // Views are matched to controllers by index, not by identity. When a pane in the middle is
        // closed, the last view is deleted and the ones before it receive new controllers through
        // setInputs() below.
        while (views_.size() > controllers.size()) {
            delete views_.back();
            views_.pop_back();
        }
        while (views_.size() < controllers.size()) {
            auto* v = new ControllerView(this);
            v->show();
            views_.push_back(v);
        }
        const bool syncV = ec && ec->syncVerticalScroll();
        const bool syncH = ec && ec->syncHorizontalScroll();
        // These two differ while the find bar has the focus: focused is then true, because the bar
        // is a child of the editor, but primary is false, because the editor itself does not hold
        // it.
        const bool focused = editor_->hasEditorFocus();
        const bool primary = editor_->hasFocus();
        const int active = ec ? ec->activeIdx() : 0;
        for (std::size_t i = 0; i < controllers.size(); ++i) {
            Controller* c = controllers[i];
            ControllerView::Inputs in;
            in.controller = c;
            in.theme = editor_->inputs_.theme;
            in.highlighter = editor_->inputs_.highlighter;
            in.active = static_cast<int>(i) == active;
            in.focused = focused;
            in.primary = primary;
            in.ownVerticalScrollbar = !syncV;
            in.ownHorizontalScrollbar = !syncH;
            // With shared horizontal scrolling the panes are given the group's line length instead
            // of their own, so that one scroll offset is valid for all of them.
            if (syncH)
                in.sharedMaxLineLength = ec->maxLineLength();
            in.dragging = c->dragStart().has_value();
            in.find = &c->findController();
            in.wheelHook = [this](QWheelEvent* e) { return editor_->handleWheel(e); };
            views_[i]->setInputs(std::move(in));
        }
        // The shared bars.
        if (syncV && !controllers.empty()) {
            if (!vbar_) {
                vbar_ = new QScrollBar(Qt::Vertical, this);
                vbar_->show();
            }
            // The shared vertical bar is tied to the first pane's scroll controller. The binding
            // is made again when another controller becomes the first one, and is otherwise left
            // alone.
            if (!vbinding_ || vbinding_->controller() != &controllers.front()->scrollController())
                vbinding_ = std::make_unique<ScrollBarBinding>(vbar_, &controllers.front()->scrollController());
        } else {
            // The binding goes before the bar, because it was built on a pointer to it.
            vbinding_.reset();
            delete vbar_;
            vbar_ = nullptr;
        }
        if (syncH && ec) {
            if (!hbar_) {
                hbar_ = new QScrollBar(Qt::Horizontal, this);
                hbar_->show();
            }
            LinkedScrollController* h = &ec->horizontalScrollbarController();
            if (!hbinding_ || hbinding_->controller() != h) {
                // bind() and unbind() must stay paired. hController_ remembers which controller
                // was bound, so that a change of group unbinds the old one and not the new one.
                if (hController_)
                    hController_->unbind();
                h->bind();
                hController_ = h;
                hbinding_ = std::make_unique<ScrollBarBinding>(hbar_, h);
            }
        } else {
            releaseSharedHorizontal();
        }
        layoutParts();
    }

    // Undoes the horizontal half of sync(): first the binding, then the bind() on the controller,
    // then the bar. Every pointer is null afterwards, so a second call, such as the one from the
    // destructor, does nothing.
    void releaseSharedHorizontal()
    {
        hbinding_.reset();
        if (hController_)
            hController_->unbind();
        hController_ = nullptr;
        delete hbar_;
        hbar_ = nullptr;
    }

    // Deleting the child bars could be left to Qt, but the unbind() owed to the horizontal
    // controller could not.
    ~PanesArea() override
    {
        vbinding_.reset();
        releaseSharedHorizontal();
    }

    // Places the panes and the shared bars. It runs after each sync() and on each resize, and also
    // passes the new sizes to the bars' bindings, since a scroll range depends on them.
    void layoutParts()
    {
        EditorController* ec = editor_->inputs_.controller;
        const int n = static_cast<int>(views_.size());
        const int W = width();
        const int H = height();
        const int right = vbar_ ? ControllerView::verticalBarSpace : 0;
        const int bottom = hbar_ ? ControllerView::horizontalBarSpace : 0;
        const double paneWidth = n > 0 ? double(W - right) / n : 0;
        for (int i = 0; i < n; ++i) {
            // Both edges are rounded from the exact position instead of adding up a rounded width,
            // so that neighbours meet without a gap and the last pane ends at the edge. Three
            // panes in 1000 px get edges 0, 333, 667 and 1000, so widths 333, 334 and 333.
            const int x0 = static_cast<int>(std::lround(i * paneWidth));
            const int x1 = static_cast<int>(std::lround((i + 1) * paneWidth));
            views_[i]->setGeometry(x0, 0, x1 - x0, H - bottom);
        }
        if (vbar_) {
            vbar_->setGeometry(W - right + 2, 0, ControllerView::barThickness, H - bottom);
            keepAbovePanes(vbar_);
        }
        if (hbar_ && ec) {
            hbar_->setGeometry(0, H - bottom + 2, W, ControllerView::barThickness);
            keepAbovePanes(hbar_);
            // The box the shared bar scrolls: 10 + W + X + 12 + G - W / n.
            const double X = ec->maxLineLength() * editor_->measure().xPos(u"H");
            // The index is clamped to the existing views before it is used, and the gutter counted
            // is that of the active pane.
            const double G = n > 0 ? views_[std::clamp(ec->activeIdx(), 0, n - 1)]->gutterWidth() : 0;
            const double box = 10 + W + X + 12 + G - (n > 0 ? double(W) / n : 0);
            // The bar spans the whole width W although a pane shows only W / n, so the box is
            // padded to give the travel one pane needs. With W 800, two panes, X 1000 and G 50 the
            // box is 1472 and the travel 672, the same as content of 1072 in a pane of 400. The
            // box is never less than W, which leaves no travel for short lines.
            hController_->setLayout(ec->maxLineLength(), std::max<double>(box, W), W);
            hbinding_->sync();
        }
        if (vbinding_)
            vbinding_->sync();
    }

    // Raises `bar` over the panes only when a pane lies above it. Raising
    // repaints the bar, and raising both bars each time put the first under
    // the second again: both were repainted on every keystroke, which runs
    // layoutParts.
    void keepAbovePanes(QScrollBar* bar)
    {
        // Qt keeps child widgets in stacking order, the topmost last, so a higher index in
        // children() means lying above.
        const QObjectList& stack = children();
        const qsizetype at = stack.indexOf(bar);
        if (std::any_of(views_.begin(), views_.end(), [&](ControllerView* v) { return stack.indexOf(v) > at; }))
            bar->raise();
    }

    const std::vector<ControllerView*>& views() const { return views_; }
    // The row of panes, without the strips of the shared scroll bars: the
    // size the controllers divide into equal pane columns, as drawn.
    QSizeF panesSize() const
    {
        return QSizeF(width() - (vbar_ ? ControllerView::verticalBarSpace : 0),
                      height() - (hbar_ ? ControllerView::horizontalBarSpace : 0));
    }
    QScrollBar* vbar() const { return vbar_; }
    QScrollBar* hbar() const { return hbar_; }

protected:
    void resizeEvent(QResizeEvent*) override { layoutParts(); }
    // The strips of the shared bars and any space below the panes.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The theme can be dereferenced without a test, because setInputs() puts the fallback in
        // place of a null one.
        p.fillRect(rect(), editor_->inputs_.theme->isDark() ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white));
    }
    // Positions are passed on in this widget's coordinates, the same ones panesSize() is measured
    // in.
    void mousePressEvent(QMouseEvent* e) override { editor_->panStart(e); }
    void mouseMoveEvent(QMouseEvent* e) override { editor_->panUpdate(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { editor_->panEnd(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // Click counting is the controller's: a double click is one more press.
        editor_->panStart(e);
    }

private:
    Editor* editor_;
    std::vector<ControllerView*> views_;
    // Null while vertical scrolling is not shared. layoutParts() and panesSize() use that as the
    // sign that no strip is reserved.
    QScrollBar* vbar_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    std::unique_ptr<ScrollBarBinding> vbinding_;
    std::unique_ptr<ScrollBarBinding> hbinding_;
    // The controller that bind() was called on and that is still owed an unbind(), or null.
    LinkedScrollController* hController_ = nullptr;
};

// ---- EditorInfoBar

EditorInfoBar::EditorInfoBar(Severity severity, QWidget* parent) : QWidget(parent), severity_(severity)
{
    auto* row = new QHBoxLayout(this);
    // The left margin of 40 keeps the labels clear of the severity disc, which paintEvent() draws
    // from x 12 to 28 and which is not part of the layout.
    row->setContentsMargins(40, 8, 12, 8);
    row->setSpacing(12);
    title_ = new QLabel(this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    message_ = new QLabel(this);
    info_ = new QLabel(this);
    info_->setPixmap(editorIconPixmap(EditorIcon::info, 16, QColor(0x60, 0x5E, 0x5C), devicePixelRatioF()));
    row->addWidget(title_);
    row->addWidget(message_);
    row->addWidget(info_);
    row->addStretch(1);
    // Starts hidden; updateInfoBars() shows it when a pane's file state calls for it.
    hide();
}

void EditorInfoBar::setTexts(const QString& title, const QString& message, const QString& tooltip, bool dark)
{
    title_->setText(title);
    message_->setText(message);
    info_->setToolTip(tooltip);
    // The empty style sheet marks the first call. Comparing dark_ alone would skip the colours for
    // good if the first theme happened to match its initial value.
    if (dark_ == dark && !title_->styleSheet().isEmpty())
        return;
    dark_ = dark;
    const QString ink = dark ? QStringLiteral("#FFFFFF") : QStringLiteral("#1B1A19");
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(ink));
    message_->setStyleSheet(QStringLiteral("color: %1;").arg(ink));
    update();
}

QString EditorInfoBar::title() const { return title_->text(); }
QString EditorInfoBar::message() const { return message_->text(); }
QString EditorInfoBar::tooltip() const { return info_->toolTip(); }

// Paints the background and the mark by hand, from severity_ and from the dark_ flag that
// setTexts() stored.
void EditorInfoBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const bool warning = severity_ == Severity::warning;
    const QColor fill = warning ? (dark_ ? QColor(0x43, 0x35, 0x19) : QColor(0xFF, 0xF4, 0xCE))
                                : (dark_ ? QColor(0x2B, 0x2B, 0x2B) : QColor(0xF4, 0xF4, 0xF4));
    p.fillRect(rect(), fill);
    // Severity mark: a disc with "i" or "!".
    const QRectF disc(12, height() / 2.0 - 8, 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(warning ? QColor(0x9D, 0x5D, 0x00) : QColor(0x00, 0x5F, 0xB8));
    p.drawEllipse(disc);
    // The round cap matters: it turns drawPoint() below into a round dot 1.8 px wide, used for
    // both signs.
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    const double cx = disc.center().x();
    if (warning) {
        p.drawLine(QPointF(cx, disc.top() + 4), QPointF(cx, disc.top() + 9));
        p.drawPoint(QPointF(cx, disc.top() + 12));
    } else {
        p.drawPoint(QPointF(cx, disc.top() + 4.5));
        p.drawLine(QPointF(cx, disc.top() + 7.5), QPointF(cx, disc.top() + 12));
    }
}

// ---- Editor

Editor::Editor(Inputs inputs, QWidget* parent) : QWidget(parent)
{
    // The fonts are registered first, because setInputs() at the end of the constructor already
    // builds the text measurer from the theme's code style.
    registerEditorFonts();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    notWritableBar_ = new EditorInfoBar(EditorInfoBar::Severity::information, this);
    readOnlyBar_ = new EditorInfoBar(EditorInfoBar::Severity::warning, this);
    area_ = new PanesArea(this);
    column->addWidget(notWritableBar_);
    column->addWidget(readOnlyBar_);
    // The stretch of 1 gives the panes all the height that the bars above leave free.
    column->addWidget(area_, 1);
    // Focus can move between children, for instance into a find field, without the editor
    // receiving a focus event of its own. The application-wide signal covers these moves, and
    // moves between unrelated widgets are filtered out.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const auto mine = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
        if (mine(old) || mine(now))
            rebuild();
    });
    // Comes last, because it ends in rebuild(), which needs the two bars and the area.
    setInputs(std::move(inputs));
}

Editor::~Editor()
{
    // Deleting children can move the focus. The connection is cut first so that this does not
    // start a rebuild in a half-destroyed editor; Qt would cut it by itself only later, in the
    // QObject destructor.
    disconnect(focusWatch_);
    unsubscribe();
    if (focusBound_)
        focusBound_->removeFocusRequestListener(focusListener_);
    // The menu layer holds a plain pointer to menuController_. Left to Qt it would be deleted with
    // the other children, after the members of this class are gone.
    delete menuLayer_.data();
    // The panes unbind from their controllers before those may go.
    delete area_;
    area_ = nullptr;
}

// The single way in for new settings; the constructor and setTheme() use it too. It redoes only
// what changed: the measurer, the focus listener and the controller subscription are each kept
// when their source is the same.
void Editor::setInputs(Inputs inputs)
{
    if (!inputs.theme)
        inputs.theme = fallbackTheme();
    // Themes are compared by value, so an equal theme in a new object does not cost a new
    // measurer.
    const bool themeChanged = !inputs_.theme || !(*inputs.theme == *inputs_.theme);
    inputs_ = std::move(inputs);
    if (themeChanged || !measure_) {
        measure_ = std::make_unique<TextMeasurer>(inputs_.theme->codeStyle(), inputs_.theme->tabSize());
    }
    // Asked for after inputs_ is replaced, so that the node belongs to the new inputs. The
    // listener must leave the old node, or a focus request there would still pull the focus to
    // this editor.
    FocusNode* node = &focusNode();
    if (node != focusBound_) {
        if (focusBound_)
            focusBound_->removeFocusRequestListener(focusListener_);
        focusBound_ = node;
        focusListener_ = node->addFocusRequestListener([this] { setFocus(Qt::OtherFocusReason); });
    }
    if (inputs_.controller != subscribed_) {
        unsubscribe();
        subscribe();
    }
    rebuild();
}

// Goes through setInputs() with a copy of the current inputs, so a null theme gives the fallback
// here too.
void Editor::setTheme(std::shared_ptr<const EditorTheme> theme)
{
    Inputs in = inputs_;
    in.theme = std::move(theme);
    setInputs(std::move(in));
}

void Editor::subscribe()
{
    subscribed_ = inputs_.controller;
    if (subscribed_)
        listener_ = subscribed_->addListener([this] { rebuild(); });
}

void Editor::unsubscribe()
{
    // Uses subscribed_ and not inputs_.controller, which setInputs() has already replaced when it
    // calls this.
    if (subscribed_)
        subscribed_->removeListener(listener_);
    subscribed_ = nullptr;
}

const std::vector<ControllerView*>& Editor::panes() const { return area_->views(); }
QWidget* Editor::panesArea() const { return area_; }
QScrollBar* Editor::sharedVerticalBar() const { return area_->vbar(); }
QScrollBar* Editor::sharedHorizontalBar() const { return area_->hbar(); }

// Created on first use, so an editor whose menu was never asked for has none; updateContextMenu()
// tests for that. Its callback leads to rebuild(), and the menu widgets are created and removed
// there.
VeltraContextMenuController& Editor::contextMenuController()
{
    if (!menuController_)
        menuController_ = std::make_unique<VeltraContextMenuController>([this] { rebuild(); });
    return *menuController_;
}

bool Editor::controlHeld() const
{
    // The panes' keyboard state: Qt's where the application installed it,
    // a fake in tests.
    EditorController* ec = inputs_.controller;
    Controller* c = ec ? ec->activeController() : nullptr;
    return c ? c->keyboard().controlDown() : false;
}

// True also when a child such as a find field has the focus, unlike hasFocus(), which is about the
// editor widget alone.
bool Editor::hasEditorFocus() const
{
    const QWidget* f = QApplication::focusWidget();
    return f && (f == this || isAncestorOf(f));
}

// Brings everything on screen into line with the controllers. The steps below can move the focus
// or notify listeners, which would call this again; such a nested call is dropped, not queued. The
// flag is cleared only on the last line, so a return added in between would stop all later
// rebuilds. The context menu comes last because it reads the views that sync() has just updated.
void Editor::rebuild()
{
    if (rebuilding_ || !area_)
        return;
    rebuilding_ = true;
    // Control released while the view had no focus: zoom mode ends here,
    // without a rebuild of its own.
    if (zoomMode_ && !controlHeld())
        zoomMode_ = false;
    focusNode().setHasFocus(hasFocus());
    updateInfoBars();
    updateFindBar();
    area_->sync();
    // The panes make their bars as they bind their controllers.
    styleScrollBars(this, inputs_.theme->isDark());
    updateContextMenu();
    rebuilding_ = false;
}

// One pane in a state is enough to show its bar. The count given to the texts is the number of
// open panes, not of those affected: with one read-only file among three panes it is 3.
void Editor::updateInfoBars()
{
    EditorController* ec = inputs_.controller;
    const std::vector<Controller*> panes = ec ? ec->controllers() : std::vector<Controller*>{};
    bool notWritable = false;
    bool readOnly = false;
    for (Controller* c : panes) {
        const FileIOState s = c->fileService().fileIO().state;
        notWritable |= s == FileIOState::notWritable;
        readOnly |= s == FileIOState::readonly;
    }
    const auto& t = i18n::t();
    const bool dark = inputs_.theme->isDark();
    const auto n = static_cast<std::int64_t>(panes.size());
    if (notWritable)
        notWritableBar_->setTexts(t.info, t.cannotBeEdited(n), t.cannotBeEditedTooltip, dark);
    notWritableBar_->setVisible(notWritable);
    if (readOnly)
        readOnlyBar_->setTexts(t.warning, t.readOnly(n), t.readOnlyTooltip, dark);
    readOnlyBar_->setVisible(readOnly);
}

// Gathers the active pane's search state and the callbacks for the find bar, creates the bar if a
// search has just opened, and hands them over. It also repairs the focus on opening and on
// closing.
void Editor::updateFindBar()
{
    EditorController* ec = inputs_.controller;
    Controller* c = ec ? ec->activeController() : nullptr;
    FindWidget::Inputs in;
    in.brightness = inputs_.theme->brightness();
    if (c) {
        in.mode = c->searchMode();
        const FindController& fc = c->findController();
        if (const auto& d = fc.data())
            in.state.current = FindQuery{d->text, d->replacement, d->caseSensitive, d->word, d->regex};
        in.state.resultCount = fc.resultCount();
        in.state.activeIndex = fc.currentIndex();
        in.state.loopReached = fc.loopReached();
        in.state.denySearchLoop = c->params().denySearchLoop;
        in.findFocusNode = &c->findFocusNode();
        in.replaceFocusNode = &c->replaceFocusNode();
        // The bar outlives any one pane: every callback finds the active
        // pane when it runs.
        const QPointer<Editor> self(this);
        // Null when the editor is gone, has no controller or has no active pane; the callbacks
        // below then do nothing.
        const auto active = [self]() -> Controller* {
            return self && self->inputs_.controller ? self->inputs_.controller->activeController() : nullptr;
        };
        in.find = [active](const FindQuery& q) {
            if (Controller* k = active())
                k->doFind(FindData{q.text, q.replacement, q.caseSensitive, q.wholeWord, q.regex}, true);
        };
        in.next = [active](bool requestFocus, bool animate, bool center) {
            if (Controller* k = active())
                k->onFindNext(requestFocus, animate, center);
        };
        in.previous = [active](bool requestFocus, bool animate, bool center) {
            if (Controller* k = active())
                k->onFindPrevious(requestFocus, animate, center);
        };
        in.replace = [active](const QString& replacement) {
            if (Controller* k = active())
                k->onReplace(replacement);
        };
        in.replaceAll = [active, self](const QString& replacement) {
            // self needs no test of its own here, since active() returns null once the editor is
            // gone.
            if (Controller* k = active())
                k->onReplaceAll(self->focusNode(), replacement);
        };
        in.close = [active] {
            if (Controller* k = active())
                k->cancel(true);
        };
        in.history = [] { return FindHistory::instance().history(); };
        in.deleteHistoryEntry = [](const QString& text) { FindHistory::instance().deleteEntry(text); };
    }
    // Closing the bar hides the field that has the focus, and Qt hands the
    // focus to no one in particular: the keys would go nowhere until a click.
    // The editor takes it back, as it gave it to the bar.
    // The bar and its fields are made when a search first opens: most
    // editors never search, and the bar is some 170 KB of widgets.
    FocusNode* asked = nullptr;
    if (!find_) {
        if (in.mode == SearchMode::none)
            return;
        find_ = new FindWidget(this);
        // Inserting at the index of the panes puts the bar directly above them: they move from 2
        // to 3, below the two info bars.
        static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->indexOf(area_), find_);
        // The pane asked for a field's focus as it opened the search, before
        // there was a field to take it.
        asked = in.mode == SearchMode::replace && in.state.resultCount > 0 ? in.replaceFocusNode : in.findFocusNode;
    }
    const QWidget* focused = QApplication::focusWidget();
    // Has to be noted before setInputs(), which may hide the bar; afterwards it can no longer be
    // seen that the focus was in it.
    const bool barHadFocus = find_->isVisible() && focused && (focused == find_ || find_->isAncestorOf(focused));
    find_->setInputs(std::move(in));
    // The request is repeated only now, after the bar has received its focus nodes through
    // setInputs().
    if (asked)
        asked->requestFocus();
    if (barHadFocus && find_->isHidden())
        setFocus(Qt::OtherFocusReason);
}

bool Editor::event(QEvent* e)
{
    // Tab and Backtab are editing keys here, not focus moves.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // QWidget::event() would use these keys to move the focus before keyPressEvent() saw them.
        // The hasFocus() test leaves them their usual meaning when they come up from a child, so
        // Tab can still move between the find fields.
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && hasFocus()) {
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::event(e);
}

// A first press of Control turns zoom mode on, and the key still goes on to the pane. A key that
// the pane does not use is ignored, which lets Qt offer it to the parent widget.
void Editor::keyPressEvent(QKeyEvent* e)
{
    if (keyInputFromQt(*e).key == Key::controlLeft && !e->isAutoRepeat() && !zoomMode_) {
        zoomMode_ = true;
        rebuild();
    }
    if (!deliverKey(e, true))
        e->ignore();
}

void Editor::keyReleaseEvent(QKeyEvent* e)
{
    // If the event still reports Control as held, zoom mode stays on. A release that never arrives
    // here is made up for in rebuild(), which asks the keyboard state.
    if (e->key() == Qt::Key_Control && !e->isAutoRepeat() && zoomMode_ &&
        !e->modifiers().testFlag(Qt::ControlModifier)) {
        zoomMode_ = false;
        rebuild();
    }
    if (!deliverKey(e, false))
        e->ignore();
}

void Editor::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    rebuild();
}

void Editor::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    rebuild();
}

// Returns true when the turn was used for zooming. The size of the turn does not count: a y of
// -120 and one of -15 both give one step of -1.
bool Editor::handleWheel(QWheelEvent* e)
{
    if (!zoomMode_ || !inputs_.onZoom)
        return false;
    // Qt's positive angle is a turn away from the user: +1; towards: -1;
    // a horizontal-only turn counts as away.
    inputs_.onZoom(e->angleDelta().y() < 0 ? -1 : 1);
    return true;
}

// ---- keys

bool Editor::deliverKey(QKeyEvent* e, bool press)
{
    EditorController* ec = inputs_.controller;
    Controller* c = ec ? ec->activeController() : nullptr;
    if (!c)
        return false;
    // The key is recorded before releases are dropped below; otherwise the keyboard state would go
    // on showing a released key as held.
    const KeyInput key = inputs_.keyboard ? inputs_.keyboard->record(*e) : keyInputFromQt(*e);
    // Releases matter to the pane only for the left Alt key (the end of an
    // Alt code); the keyboard state already knows the key is up.
    if (!press && key.key != Key::altLeft)
        return false;
    // A find-bar field holds the focus when the editor itself does not.
    const bool findBarFocused = !hasFocus();
    return c->keyEvent(key, findBarFocused);
}

// ---- pointer

EditorController::NumberPaneWidth Editor::numberPaneWidthFn() const
{
    // The theme is captured by its shared pointer, so the function does not depend on the editor
    // or on a later change of theme.
    return [theme = inputs_.theme](const Controller& c) { return _numberPaneWidth(*theme, c); };
}

// Only the left button starts a drag. A right press is accepted without further effect, as
// panEnd() handles that button on release.
void Editor::panStart(QMouseEvent* e)
{
    EditorController* ec = inputs_.controller;
    if (!ec)
        return;
    if (e->button() == Qt::LeftButton) {
        ec->panStartMulti(focusNode(), e->position(), area_->panesSize(), numberPaneWidthFn(), *measure_,
                          lineHeight());
        panning_ = true;
    }
    e->accept();
}

void Editor::panUpdate(QMouseEvent* e)
{
    EditorController* ec = inputs_.controller;
    // panning_ is set by a left press in panStart(), so moves whose press did not start here are
    // ignored.
    if (!ec || !panning_ || !(e->buttons() & Qt::LeftButton))
        return;
    ec->panUpdateMulti(e->position(), area_->panesSize(), numberPaneWidthFn(), *measure_, lineHeight());
    e->accept();
}

void Editor::panEnd(QMouseEvent* e)
{
    EditorController* ec = inputs_.controller;
    if (!ec)
        return;
    if (e->button() == Qt::LeftButton && panning_) {
        panning_ = false;
        ec->panEndMulti(e->position(), area_->panesSize(), numberPaneWidthFn(), *measure_, lineHeight());
    } else if (e->button() == Qt::RightButton) {
        // A right click: first a press with the secondary flag (the cursor
        // moves there unless the point lies in the selection), then the
        // menu at the release point.
        ec->panStartMulti(focusNode(), e->position(), area_->panesSize(), numberPaneWidthFn(), *measure_,
                          lineHeight(), true);
        auto& menu = contextMenuController();
        // Two coordinate systems meet here: the menu is placed in editor coordinates, while
        // menuPoint_ stays in those of the panes area, from where updateContextMenu() maps it into
        // the active pane.
        menu.setPosition(area_->mapTo(this, e->position().toPoint()));
        menuPoint_ = e->position();
        menu.show();
    }
    e->accept();
}

// ---- context menu

namespace {

// Makes the callback of an entry: run `op` on the active pane, then hide.
using RunOp = std::function<std::function<void()>(std::function<void(Controller&)>)>;

// The caller's entries as flyout tiles, groups at any depth (their children
// are converted when their sub-menu opens).
QList<QWidget*> convertEntries(const std::vector<ContextMenuEntry>& items, const RunOp& run, const Position& at,
                               const MenuPalette& palette)
{
    QList<QWidget*> out;
    for (const ContextMenuEntry& e : items) {
        // An entry that is neither an item nor a group is skipped.
        if (const auto* item = dynamic_cast<const ContextMenuItem*>(e.get())) {
            std::function<void()> pressed;
            if (item->onPressed) {
                // Copied so that the callback does not depend on the entry still existing when the
                // tile is pressed. Without onPressed, the tile receives an empty function.
                auto cb = item->onPressed;
                pressed = run([cb, at](Controller& k) { cb(at, k); });
            }
            out << new VeltraMenuFlyoutItem(item->icon, item->trailing, item->label, pressed, palette);
        } else if (const auto* group = dynamic_cast<const ContextMenuGroup*>(e.get())) {
            // Copied too, because the conversion runs later, when the sub-menu opens, and the
            // vector passed to this call may be gone by then. The same run and position are handed
            // down, so nested entries act like those at the top.
            auto children = group->children;
            out << new VeltraMenuFlyoutGroup(
                group->title, [children, run, at, palette] { return convertEntries(children, run, at, palette); },
                group->enabled, palette);
        }
    }
    return out;
}

} // namespace

// Makes the menu layer follow the menu controller: removes it when the menu is closed or no pane
// is active, keeps it when nothing it shows has changed, and otherwise builds a new one.
void Editor::updateContextMenu()
{
    EditorController* ec = inputs_.controller;
    Controller* c = ec ? ec->activeController() : nullptr;
    if (!menuController_ || !menuController_->visible() || !c) {
        menuSignature_.reset();
        if (menuLayer_) {
            menuLayer_->hide();
            // Deleted later and not at once, because the call can come from a click inside the
            // menu: its entries finish with menu->hide(), and the clicked widget is still running
            // its handler.
            menuLayer_->deleteLater();
            menuLayer_ = nullptr;
        }
        return;
    }
    // Holds the state that the entries are built from. rebuild() runs on every controller
    // notification, and without this comparison each one would replace the open menu, along with
    // any sub-menu opened from it.
    const MenuSignature signature{menuController_->position(), c->selection().hasSelection(), c->canUndo(),
                                  c->canRedo()};
    if (menuLayer_ && menuSignature_ == signature)
        return;
    menuSignature_ = signature;
    if (menuLayer_) {
        menuLayer_->hide();
        menuLayer_->deleteLater();
    }
    // The document position under the right click, in the active pane.
    const int n = static_cast<int>(area_->views().size());
    // std::clamp needs an upper bound not below the lower one, so with no views the range becomes
    // 0 to 0 instead of 0 to -1.
    const int active = std::clamp(ec->activeIdx(), 0, std::max(0, n - 1));
    QPointF inPane = menuPoint_;
    if (n > 0)
        inPane = area_->views()[active]->mapFrom(area_, menuPoint_.toPoint());
    // Set before the content is built, because buildContextMenuContent() passes it to the caller's
    // entries.
    menuPosition_ = c->screenToPos(inPane, *measure_, lineHeight(), _numberPaneWidth(*inputs_.theme, *c));
    menuLayer_ = new ContextMenuWidget(menuController_.get(), buildContextMenuContent(), 200, this);
}

// Builds the command bar, a divider, undo, redo and the caller's entries. It may be called only
// with an active controller and an existing menuController_; updateContextMenu() has checked both.
QWidget* Editor::buildContextMenuContent()
{
    EditorController* ec = inputs_.controller;
    Controller* c = ec->activeController();
    const MenuPalette palette{inputs_.theme->isDark()};
    VeltraContextMenuController* menu = menuController_.get();
    QPointer<Editor> self(this);
    // Every entry runs its operation and then hides the menu; the entry's
    // widgets may be gone by then, so nothing of them is used afterwards.
    const RunOp run = [self, menu](std::function<void(Controller&)> op) -> std::function<void()> {
        return [self, menu, op] {
            // menu is a plain pointer to an object the editor owns, so when the editor is gone
            // this must return before reaching menu->hide().
            if (!self || !self->inputs_.controller)
                return;
            if (Controller* active = self->inputs_.controller->activeController())
                op(*active);
            menu->hide();
        };
    };
    QList<QWidget*> entries;

    // Command bar.
    auto* bar = new QWidget();
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(5, 5, 5, 5);
    row->setSpacing(2);
    const bool selection = c->selection().hasSelection();
    struct Button {
        EditorIcon icon;
        QString tip;
        std::function<void()> action;
        bool enabled;
    };
    const auto& texts = i18n::t();
    std::vector<Button> buttons = {
        {EditorIcon::copy, texts.menu.copy, run([](Controller& k) { k.copy(); }), selection},
        {EditorIcon::cut, texts.menu.cut, run([](Controller& k) { k.cut(); }), selection},
        {EditorIcon::paste, texts.menu.paste, run([](Controller& k) { k.paste(); }), true},
        {EditorIcon::deleteIcon, texts.menu.delete_, run([](Controller& k) { k.deleteSelection(); }),
         selection},
        {EditorIcon::selectAll, texts.menu.selectAll, run([](Controller& k) { k.selectAll(true); }), true},
    };
    std::vector<CommandBarItem> extra = inputs_.contextMenu ? inputs_.contextMenu->commandBarItems
                                                            : std::vector<CommandBarItem>{};
    constexpr int buttonSize = 32;
    // Counts how many buttons fit, each taking 32 px plus 2 px spacing: 190 / 34 gives 5.
    const int fit = (200 - 10) / (buttonSize + 2);
    const int total = static_cast<int>(buttons.size() + extra.size());
    // When not all fit, one place is given up for the overflow button. The five built-in buttons
    // alone are all shown; with one extra the total is 6, so 4 are shown, and select all and the
    // extra go to the overflow.
    const int shown = total > fit ? fit - 1 : total;
    // Buttons past the bar's width go to its overflow menu, built afresh
    // each time the overflow opens.
    struct Overflow {
        QIcon icon;
        QString tip;
        std::function<void()> action;
        bool enabled;
    };
    // Shared because the overflow's callback reads the list after this function has returned.
    auto overflow = std::make_shared<std::vector<Overflow>>();
    int index = 0;
    const auto addButton = [&](const QIcon& icon, const QString& tip, std::function<void()> action, bool enabled) {
        // The index counts every button added, shown or not, so the order of the calls decides
        // which ones overflow: the built-in ones come first, then the caller's.
        if (index++ < shown) {
            auto* b = new QToolButton(bar);
            b->setAutoRaise(true);
            b->setIcon(icon);
            b->setIconSize(QSize(16, 16));
            b->setFixedSize(buttonSize, buttonSize);
            b->setToolTip(tip);
            b->setEnabled(enabled);
            // A click on the bar must not take the keyboard focus away from the editor.
            b->setFocusPolicy(Qt::NoFocus);
            b->setObjectName(tip);
            QObject::connect(b, &QToolButton::clicked, b, [action] { action(); });
            row->addWidget(b);
        } else {
            overflow->push_back(Overflow{icon, tip, std::move(action), enabled});
        }
    };
    const QColor ink = palette.primaryText();
    for (const Button& b : buttons)
        addButton(editorIcon(b.icon, 16, ink), b.tip, b.action, b.enabled);
    for (const CommandBarItem& item : extra) {
        auto action = item.onPressed;
        // A caller's button is not given a controller, so it does not go through run and has to
        // hide the menu itself. It is enabled only if it also has a callback.
        addButton(item.icon, item.tooltip, [action, menu] {
            if (action)
                action();
            menu->hide();
        }, item.enabled && static_cast<bool>(item.onPressed));
    }
    if (!overflow->empty()) {
        auto* more = new VeltraMenuFlyoutGroup(QString(), [overflow, palette] {
            QList<QWidget*> out;
            for (const Overflow& o : *overflow)
                out << new VeltraMenuFlyoutItem(o.icon, std::nullopt, o.tip,
                                                o.enabled ? o.action : std::function<void()>{}, palette);
            return out;
        }, true, palette, bar);
        more->setObjectName(QStringLiteral("overflow"));
        more->setFixedWidth(buttonSize + 8);
        row->addWidget(more);
    }
    row->addStretch(1);
    entries << bar;

    auto* divider = new QWidget();
    divider->setFixedHeight(1);
    divider->setStyleSheet(palette.dark ? QStringLiteral("background: rgba(255,255,255,30);")
                                        : QStringLiteral("background: rgba(0,0,0,25);"));
    entries << divider;

    const auto& t = i18n::t();
    entries << new VeltraMenuFlyoutItem(std::nullopt, std::nullopt, t.menu.undo,
                                        c->canUndo() ? run([](Controller& k) { k.undo(); }) : std::function<void()>{},
                                        palette);
    entries << new VeltraMenuFlyoutItem(std::nullopt, std::nullopt, t.menu.redo,
                                        c->canRedo() ? run([](Controller& k) { k.redo(); }) : std::function<void()>{},
                                        palette);
    if (inputs_.contextMenu)
        entries << convertEntries(inputs_.contextMenu->items, run, menuPosition_, palette);
    auto* flyout = new VeltraMenuFlyout(menu->groupId(), entries, palette, 200);
    return flyout;
}

} // namespace code_editor
