#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace code_editor {

// The symbols the editor library draws. The application's icon font lives
// in the UI kit, which builds on this library, so the editor paints its few
// symbols itself; each stands for the toolkit glyph named beside it.
enum class EditorIcon {
    copy,         // U+E8C8
    cut,          // U+E8C6
    paste,        // U+E77F
    deleteIcon,   // U+E74D
    selectAll,    // U+E8B3
    chevronRight, // U+E970
    chevronDown,  // U+E70D
    arrowUp,      // U+E74A
    arrowDown,    // U+E74B
    close,        // U+E8BB
    info,         // U+E946 / U+E55A
    more,         // the command bar's overflow
};

// The symbol in `color`, `size` logical pixels square, crisp at the screen's
// device pixel ratio.
QPixmap editorIconPixmap(EditorIcon icon, int size, const QColor& color, qreal devicePixelRatio = 1);
QIcon editorIcon(EditorIcon icon, int size, const QColor& color);

} // namespace code_editor
