/*
 * Turns a file's encoding, line end and state into readable text.
 */
#include "code_editor/file/file_io.h"

namespace code_editor {

QString toString(FileIOState state)
{
    switch (state) {
    case FileIOState::writable: return QStringLiteral("writable");
    case FileIOState::readonly: return QStringLiteral("readonly");
    case FileIOState::notWritable: return QStringLiteral("notWritable");
    }
    // A state matching no case gives a null string.
    return QString();
}

QString FileIO::toString() const
{
    // The namespace qualifier is needed: inside the member, its own name hides the free function.
    return QStringLiteral("FileIO{encoding: ") + encoding.label() + QStringLiteral(", eol: ") + eol.label()
        + QStringLiteral(", state: ") + code_editor::toString(state) + QLatin1Char('}');
}

} // namespace code_editor
