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
// What is repainted: at every notification (an edit of the document, a
// scroll, new inputs) the pane works out how each visible row and gutter
// cell would look now, and compares that with how it last asked for them
// to be painted. Only the rows and cells that differ are repainted, or the
// whole pane when something every row depends on changed (scroll offsets,
// size, gutter width, theme, focus). A keystroke then repaints its row, not
// the sixty rows of the view. Painting the whole view made a key some
// thirty times dearer (about 1.9 ms against 0.06 ms, key to paint, in
// bench_editor_view), nearly all of it Qt laying out and filling rows that
// had not changed. The looks are built by the same code the paint reads
// them through, so what is compared is what is painted.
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
    // What every row of the pane depends on; when any of it changes, the
    // whole pane is repainted. The pointers are of objects the pane holds
    // or is bound to, and a change of them also forgets what was shown.
    struct FrameLook {
        const Controller* controller = nullptr;
        const EditorTheme* theme = nullptr;
        const Highlighter* highlighter = nullptr;
        const FindController* find = nullptr;
        QSize size;
        double gutter = 0;
        QRectF area;
        double vOffset = 0;
        double gOffset = 0;
        double hOffset = 0;
        int rowCount = 0;
        double contentWidth = 0;
        bool focused = false;
        bool primary = false;
        friend bool operator==(const FrameLook&, const FrameLook&) = default;
    };
    // What one text row shows besides the frame: each input its painting
    // reads. A separator row between sections has line -1.
    struct RowLook {
        int line = -1;
        int hiddenLines = 0;
        QString content;
        QList<LineDecoration> decorations;
        std::optional<QString> error;
        std::optional<Argb> highlight;
        bool nullLine = false;
        bool header = false;
        bool cursorLine = false;
        int caretColumn = -1;
        std::optional<SelectionWidget::Shape> selection;
        std::vector<std::pair<int, int>> matches;
        friend bool operator==(const RowLook&, const RowLook&) = default;
    };
    // What one gutter cell shows; line -1 for a separator row.
    struct NumberLook {
        int line = -1;
        std::optional<int> number;
        bool error = false;
        std::optional<Argb> highlight;
        bool nullLine = false;
        friend bool operator==(const NumberLook&, const NumberLook&) = default;
    };
    // The per-paint values the row looks are made from.
    struct RowContext {
        int cursorLine = 0;
        int startLine = -1;
        double contentWidth = 0;
        bool hasSelection = false;
    };
    // The looks last sent to be painted, for the visible rows from
    // firstRow and gutter cells from firstNumberRow.
    struct Shown {
        FrameLook frame;
        int firstRow = 0;
        std::vector<RowLook> rows;
        int firstNumberRow = 0;
        std::vector<NumberLook> numbers;
    };
    FrameLook frameLook() const;
    RowContext rowContext(Controller& c) const;
    RowLook rowLook(Controller& c, int row, const RowContext& k) const;
    NumberLook numberLook(Controller& c, int row) const;
    double contentWidth(Controller& c) const;
    // Rows [first, last] that lie in [top, bottom] of the pane at `offset`.
    std::pair<int, int> rowRange(double offset, double top, double bottom, int rowCount) const;
    // Repaints what looks different from what was last sent to be painted
    // (see the class comment); what every notification calls.
    void refresh();
    void paintRect(QPainter& p, const QRect& dirty);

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
    std::optional<Shown> shown_;
    // The gutter's width for a count of digits and an error mark: measuring
    // the digits laid a text out on every call, several times a paint.
    struct GutterWidth {
        int digits = -1;
        bool error = false;
        double width = 0;
    };
    mutable GutterWidth gutterWidth_;
};

} // namespace code_editor
