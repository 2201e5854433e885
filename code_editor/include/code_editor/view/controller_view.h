#pragma once

#include "code_editor/controllers/controller.h"
#include "code_editor/highlight/highlighter.h"
#include "code_editor/theme/editor_theme.h"
#include "code_editor/view/line_painting.h"
#include "code_editor/view/text_measure.h"

#include <QHash>
#include <QScrollBar>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWheelEvent;

namespace code_editor {

class ScrollBarBinding;

// Width of a pane's line-number gutter: 0 without line numbers, else the
// digits of the line count in "0"s of the number style plus 10, plus 15 more
// when the document has an error line.
double _numberPaneWidth(const EditorTheme& theme, const Controller& controller);
// The same from the parts, for callers that know them.
double _numberPaneWidth(const EditorTheme& theme, int lineCount, bool hasError);

// One pane of the editor view: the line-number gutter and the text rows of
// one Controller, painted straight into this widget for the visible rows
// only (a fixed row height maps a scroll offset to a row by division).
//
// The view keeps no document state. It reads the Controller at every paint
// and binds the Controller's scroll controllers: the text and gutter
// controllers (one linked group, so they always agree) and the horizontal
// one. Highlighted rows are cached per document line and dropped when that
// line's text, decorations or error change, or when the theme or the
// highlighter change.
//
// Mouse presses and drags are not handled here: they go up to the panes
// area, which hands them to the EditorController as one area.
//
// The Controller must outlive the pane, or be replaced first with
// setController(). UI thread only.
class ControllerView : public QWidget {
    Q_OBJECT
public:
    // Reserved right of the text for an own vertical bar, and below for an
    // own horizontal bar.
    static constexpr int verticalBarSpace = 15;
    static constexpr int horizontalBarSpace = 13;
    static constexpr int barThickness = 10;

    struct Inputs {
        Controller* controller = nullptr;
        std::shared_ptr<const EditorTheme> theme;
        const Highlighter* highlighter = nullptr;
        bool active = false;
        // The editor (or a child, such as the find bar) holds the focus.
        bool focused = false;
        // The editor's own focus node holds the primary focus.
        bool primary = false;
        bool ownVerticalScrollbar = true;
        bool ownHorizontalScrollbar = true;
        // Longest line (characters) over every pane, for a shared
        // horizontal scroll; nothing uses the pane's own document.
        std::optional<int> sharedMaxLineLength;
        // Whether the pane's selection is being dragged (pointer arrow).
        bool dragging = false;
        // The pane's search results, whose matches are drawn (nothing: none).
        const FindController* find = nullptr;
        // Consulted first for every wheel turn; true consumes it (zoom).
        std::function<bool(QWheelEvent*)> wheelHook;
    };

    explicit ControllerView(QWidget* parent = nullptr);
    ~ControllerView() override;

    // Takes new inputs and repaints; a new controller rebinds the scroll
    // controllers, a new theme or highlighter drops the row cache.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }
    Controller* controller() const { return inputs_.controller; }

    const TextMeasurer& measure() const { return *measure_; }
    int lineHeight() const { return measure_->lineHeight(); }
    double gutterWidth() const;
    // The text area, in this widget's coordinates.
    QRectF textArea() const;
    // The caret's rectangle as last painted, nothing when not on screen.
    std::optional<QRect> caretRect() const { return caretRect_; }
    // Statistics of the last paint, for tests and benchmarks: rows painted
    // and rows freshly highlighted.
    int lastPaintedRows() const { return lastPaintedRows_; }
    int lastHighlightedRows() const { return lastHighlightedRows_; }
    int cachedRows() const { return static_cast<int>(cache_.size()); }
    QScrollBar* ownVerticalBar() const { return vbar_; }
    QScrollBar* ownHorizontalBar() const { return hbar_; }
    const CursorWidget* caret() const { return caret_.get(); }

    // Paints the whole pane into `p` (benchmarks render into an image).
    void paintAll(QPainter& p, const QRect& dirty);

    // Updates the scroll controllers' layout from the current size and
    // document (row count, content extents).
    void updateScrollLayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct CacheEntry {
        QString content;
        QList<LineDecoration> decorations;
        std::optional<QString> error;
        bool header = false;
        bool nullLine = false;
        // The highlighted stretch of a very long line; [0, 0) for a whole line.
        int windowFrom = 0;
        int windowTo = 0;
        DisplayLine spans;
    };
    // `visibleLeft` and `visibleRight` are the x range of the row that is on
    // screen, measured from column 0.
    const DisplayLine& spansFor(int line, const FileLine& fileLine, bool header, double visibleLeft,
                                double visibleRight);
    void bindController();
    void unbindController();
    void placeBars();
    void repaintCaret();

    Inputs inputs_;
    std::unique_ptr<TextMeasurer> measure_;
    std::unique_ptr<FontSet> fonts_;
    QFont numberFont_;
    QHash<int, CacheEntry> cache_;
    Controller* bound_ = nullptr;
    ListenerHandle vListener_ = 0;
    ListenerHandle hListener_ = 0;
    // Held so that the listener can be removed even when the controller has
    // let go of the document first.
    std::shared_ptr<FileService> document_;
    ListenerHandle textListener_ = 0;
    QScrollBar* vbar_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    std::unique_ptr<ScrollBarBinding> vbinding_;
    std::unique_ptr<ScrollBarBinding> hbinding_;
    std::unique_ptr<CursorWidget> caret_;
    int caretLine_ = -1;
    std::optional<QRect> caretRect_;
    int lastPaintedRows_ = 0;
    int lastHighlightedRows_ = 0;
};

} // namespace code_editor
