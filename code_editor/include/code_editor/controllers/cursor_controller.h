#pragma once

#include "code_editor/controllers/position.h"
#include "code_editor/file/text_manager.h"

#include <QStringView>

namespace code_editor {

// The 18 word separators used by word moves, word deletion and word selection.
bool isWordSeparator(QChar c);

// A pane's cursor over a document. Every move clamps into the document as
// it is at the moment of the call (another pane may have shortened it).
// The document must outlive the cursor. UI thread only.
class CursorController {
public:
    explicit CursorController(const TextReader* document) : document_(document) {}

    const Position& position() const { return position_; }
    int line() const { return position_.line(); }
    int column() const { return position_.column(); }

    void moveToCoords(int line, int column);
    void move(const Position& p) { moveToCoords(p.line(), p.column()); }
    void moveRight(int len = 1);
    void moveLeft(int len = 1);
    void moveUp();
    void moveDown();
    void moveWordRight(const LineReader& line);
    void moveWordLeft(const LineReader& line);
    void moveStartLine();
    void moveEndLine();
    void moveStartDoc();
    void moveEndDoc();

    int _normalizeLine(int line) const;
    int _normalizeCol(int line, int column) const;

private:
    void vertical(int delta);

    const TextReader* document_;
    Position position_;
};

// A pane's selection: an anchor and an extent, in document order through
// start() and end(). Positions made here carry no expected column.
class SelectionController {
public:
    void set(int line, int column);
    void update(int line, int column);
    void setPos(const Position& p) { set(p.line(), p.column()); }
    void updatePos(const Position& p) { update(p.line(), p.column()); }
    void setOnLine(int line, int firstColumn, int lastColumn);
    void clear();

    std::optional<Position> start() const;
    std::optional<Position> end() const;
    const std::optional<Position>& anchor() const { return anchor_; }
    const std::optional<Position>& extent() const { return extent_; }
    bool hasSelection() const;
    int lineSelectionStart(int line) const;
    int lineSelectionEnd(int line) const;
    bool lineHasSelection(int line) const;
    bool isLineFullySelected(int line) const;
    bool isPositionInSelection(const Position& p) const;
    QString toString() const;

private:
    std::optional<Position> anchor_;
    std::optional<Position> extent_;
};

} // namespace code_editor
