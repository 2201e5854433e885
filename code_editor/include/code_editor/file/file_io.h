#pragma once

#include "code_editor/file/eol.h"
#include "code_editor/file/file_encoding.h"

#include <QString>

#include <optional>

namespace code_editor {

// writable: edit and save; readonly: edit, warn, Save asks for a new path;
// notWritable: no editing command, undo or redo (received programs).
enum class FileIOState { writable, readonly, notWritable };

QString toString(FileIOState state);

enum class FileChanged { unchanged, changed, notExistAnymore };

// How a document is read and written; replaced as a whole.
struct FileIO {
    FileEncoding encoding = FileEncoding::system;
    bool favUtf8 = false;
    FileIOState state = FileIOState::writable;
    EOL eol = EOL::crlf;
    // The file starts with the UTF-8 byte-order mark. The mark belongs to the
    // file, not to its first line: it is not part of the text, and a save in
    // UTF-8 writes it first whatever the first line has become.
    bool utf8Mark = false;

    FileIO copyWith(std::optional<FileEncoding> encoding = std::nullopt, std::optional<EOL> eol = std::nullopt,
                    std::optional<FileIOState> state = std::nullopt) const
    {
        FileIO f = *this;
        if (encoding)
            f.encoding = *encoding;
        if (eol)
            f.eol = *eol;
        if (state)
            f.state = *state;
        return f;
    }

    QString toString() const;

    friend bool operator==(const FileIO& a, const FileIO& b)
    {
        return a.encoding == b.encoding && a.favUtf8 == b.favUtf8 && a.state == b.state && a.eol == b.eol
            && a.utf8Mark == b.utf8Mark;
    }
};

} // namespace code_editor
