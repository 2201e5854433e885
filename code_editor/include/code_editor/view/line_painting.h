#pragma once

#include "code_editor/controllers/cursor_controller.h"
#include "code_editor/file/file_line.h"
#include "code_editor/highlight/highlighter.h"
#include "code_editor/theme/editor_theme.h"
#include "code_editor/view/text_measure.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QRectF>
#include <QStaticText>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace code_editor {

// The painting pieces of one pane row. None of them is a widget: a pane paints
// only its visible rows with them straight into its own surface, so a document
// of two million lines costs what its sixty visible rows cost. Horizontal
// positions are TextMeasurer::xPos plus the 5-px margin every layer of a row
// shares (kRowMargin), minus the pane's horizontal scroll offset.

inline constexpr double kRowMargin = 5;

inline QColor argbColor(Argb argb) { return QColor::fromRgba(argb); }
// The colour with its alpha replaced (0..255).
Argb withAlpha(Argb argb, int alpha);
// The colour with its alpha replaced by opacity (0..1) of full.
Argb withOpacity(Argb argb, double opacity);

// One piece of a row after highlighting and tab expansion, placed at its
// pixel offset from the row's text origin.
struct DisplaySpan {
    QString text;
    TextStyle style;
    bool tabFiller = false;
    double x = 0;
    double width = 0;
    // The laid-out text, made on the first paint and kept with the cached
    // row: a repaint then draws glyphs without laying the text out again.
    // Rows painted once only (a page flown past) are not worth it: the text
    // is laid out for keeps from its second paint on.
    mutable std::shared_ptr<QStaticText> laidOut;
    mutable bool paintedOnce = false;
};

struct DisplayLine {
    std::vector<DisplaySpan> spans;
    double width = 0;
};

// The fonts of the styles a highlighter produces, made once per theme: a
// QFont per (weight, slant, underline) of the code style.
class FontSet {
public:
    explicit FontSet(const TextStyle& codeStyle);
    const QFont& font(const TextStyle& style) const;

private:
    TextStyle base_;
    mutable std::vector<std::pair<TextStyle, QFont>> fonts_;
};

// Text of a row (`LineWidget`).
class LineWidget {
public:
    // The highlighter's runs, the error suffix " |> error" in red, and tab
    // fillers, in order, each placed by the measurer.
    static DisplayLine buildSpans(const FileLine& line, const EditorTheme& theme, const Highlighter& highlighter,
                                  bool header, const TextMeasurer& measure);

    // A stretch [from, to) of a very long line: only it is highlighted and
    // laid out, its spans placed where they fall in the whole line.
    struct Window {
        int from = 0;
        int to = 0;
        // Visual column (tabs expanded) and x of `from` in the whole line.
        qsizetype startColumn = 0;
        double startX = 0;
    };
    static DisplayLine buildSpans(const FileLine& line, const EditorTheme& theme, const Highlighter& highlighter,
                                  bool header, const TextMeasurer& measure, const Window& window);

    struct Box {
        std::optional<Argb> background;
        std::optional<Argb> border; // 1 px, top and bottom
    };
    // The row's background and border, first rule that applies: error line,
    // highlight colour, cursor line, nothing.
    static Box box(const FileLine& line, bool cursorLine, bool focused);

    // Paints the row box over `row` (the text area's row, in pane
    // coordinates) and the spans that meet [clipLeft, clipRight]; `originX`
    // is where column 0 starts (row left + margin - horizontal offset).
    static void paint(QPainter& p, const QRectF& row, double originX, double clipLeft, double clipRight,
                      const DisplayLine& spans, const Box& box, const FontSet& fonts, const EditorTheme& theme,
                      const TextMeasurer& measure, bool cacheable);
};

// The arrow drawn over a tab filler.
class TabArrowPainter {
public:
    explicit TabArrowPainter(std::optional<QColor> color = std::nullopt) : color_(color) {}
    void paint(QPainter& p, const QRectF& box) const;

private:
    std::optional<QColor> color_;
};

// Selection layer of a row (`SelectionWidget`).
class SelectionWidget {
public:
    struct Shape {
        double left = 0;
        double width = 0;
        // Whether each corner is rounded (radius 5) or square.
        bool topLeft = false, topRight = false, bottomLeft = false, bottomRight = false;
        friend bool operator==(const Shape&, const Shape&) = default;
    };
    // Where the mark of `line` lies, relative to the row's left edge (the
    // margin included), or nothing when the selection does not touch it.
    // `rowWidth` is the width of the whole row (full-line selection).
    static std::optional<Shape> shape(int line, const QString& text, std::optional<int> prevLength,
                                      std::optional<int> nextLength, const SelectionController& selection,
                                      bool fullLineSelection, double rowWidth, const TextMeasurer& measure);
    static Argb color(Argb accent, bool focused, bool dark);
    static void paint(QPainter& p, const QRectF& rect, const Shape& shape, Argb color);
};

// Find-match layer of a row (`FindHighlightWidget`).
class FindHighlightWidget {
public:
    static constexpr double radius = 5;
    // 0x60AC3EBE light, 0x45AC3EBE dark, 30 less alpha when not focused.
    static Argb color(bool dark, bool focused);
    // Match boxes relative to the row's text origin (column 0): left =
    // xPos(prefix), width = xPos(match) + 1.
    static std::vector<std::pair<double, double>> boxes(const QString& text,
                                                        const std::vector<std::pair<int, int>>& matches,
                                                        const TextMeasurer& measure);
    static void paint(QPainter& p, const QRectF& box, Argb color);
};

// Gutter cell of a row (`LineNumberWidget`).
class LineNumberWidget {
public:
    // `number` is the number shown, nothing for a blank cell (a filler row
    // numbered by file lines); no line is a separator row.
    static void paint(QPainter& p, const QRectF& cell, std::optional<int> number, const FileLine* line,
                      const QFont& numberFont, const EditorTheme& theme);
    static Argb background(const FileLine& line, bool dark);
};

// The caret of the cursor row (`CursorWidget`): its blink state and timer.
// The pane keeps one per visible cursor row and drops it when the row leaves
// the view or the cursor changes line, so the blink restarts on every move to
// another line. Each flip asks the owner to repaint the caret's rectangle
// only (`repaint` gets nothing else to do).
class CursorWidget : public QObject {
    Q_OBJECT
public:
    static constexpr int blinkMs = 530;
    explicit CursorWidget(std::function<void()> repaint, QObject* parent = nullptr);

    bool visible() const { return visible_; }
    // Colour of the caret, or nothing when it is in its hidden blink phase.
    std::optional<Argb> color(bool focused, bool primary, bool dark) const;
    static void paint(QPainter& p, const QRectF& rect, Argb color);
    // 2 px wide, the full row height, at `left`.
    static QRectF rect(double left, const QRectF& row);

private:
    std::function<void()> repaint_;
    QTimer timer_;
    bool visible_ = true;
};

} // namespace code_editor
