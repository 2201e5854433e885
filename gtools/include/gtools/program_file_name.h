#pragma once

// File names of the programs written by program splitting.

#include <QString>

#include <optional>

namespace gtools {

// The program number with the characters that no Windows file name may hold
// (< > : " / \ | ? * and U+0000..U+001F) replaced by "_", trimmed, followed by
// the extension of the source document's path with its dot (nothing when the
// document has no path or its name has no extension): ":12" from
// "C:/nc/PART.anc" gives "_12.anc".
QString programFileName(const QString& number, const std::optional<QString>& sourcePath);

// The extension of the last component of a path, with its dot; empty when
// there is none. Both "/" and "\" separate components.
QString pathExtension(const QString& path);

// folder joined with the program's file name.
QString programFilePath(const QString& folder, const QString& number, const std::optional<QString>& sourcePath);

}  // namespace gtools
