#pragma once

#include <QStringView>

namespace code_editor {

// Whether `column` lies between the two halves of a surrogate pair (one
// character, such as an emoji): no caret, deletion or click may stop there,
// since a lone half is no character and is written as "?".
inline bool splitsSurrogatePair(QStringView text, qsizetype column)
{
    return column > 0 && column < text.size() && text[column].isLowSurrogate() && text[column - 1].isHighSurrogate();
}

} // namespace code_editor
