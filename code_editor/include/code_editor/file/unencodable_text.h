#pragma once

#include "code_editor/file/editor_error.h"
#include "code_editor/file/file_encoding.h"

#include <optional>

namespace code_editor {

class TextManager;

// A save refused before anything was written: the document holds a character
// its encoding cannot hold. FileWriter::saveDocument (and so every document
// save) throws it instead of switching to UTF-8 on its own, which would
// re-encode every other non-ASCII character of the file. The caller asks the
// user whether to save as UTF-8 (changeEncoding, then save again) or to keep
// editing. UTF-8 itself never refuses: a lone surrogate half goes out
// replaced.
class UnencodableTextError : public EditorError {
public:
    UnencodableTextError(int line, const QString& encodingLabel)
        : EditorError(QStringLiteral("Line %1 holds a character that the encoding %2 cannot hold")
                          .arg(line + 1)
                          .arg(encodingLabel))
        , line_(line)
    {
    }
    // 0-based index of the first line holding such a character.
    int line() const { return line_; }

private:
    int line_;
};

// The first line (0-based) of `document` holding a character `encoding`
// cannot hold; none when the whole text can be written in it.
std::optional<int> firstUnencodableLine(const TextManager& document, FileEncoding encoding);

} // namespace code_editor
