/*
 * Copies text positions together with the optional expected column, which a copy fills from the
 * column when none is stored.
 */
#include "code_editor/controllers/position.h"

namespace code_editor {

Position Position::clone() const
{
    Position p(line_, column_);
    p.expectedColumn_ = expectedColumn_.value_or(column_);
    return p;
}

Position Position::copyWith(std::optional<int> line, std::optional<int> column,
                            std::optional<int> expectedColumn, bool resetExpectedColumn) const
{
    Position p(line.value_or(line_), column.value_or(column_));
    if (!resetExpectedColumn) {
        if (expectedColumn)
            p.expectedColumn_ = expectedColumn;
        else
            p.expectedColumn_ = expectedColumn_.value_or(column_);
    }
    return p;
}

QString Position::toString() const
{
    return QStringLiteral("Position{line: %1, column: %2}").arg(line_).arg(column_);
}

} // namespace code_editor
