#pragma once

// FileType: which syntax colouring an editor tab uses, and the extension
// association that picks it from a tab's title. Values are plain and
// copyable; `values()` gives the fixed order every user-facing list follows.

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace code_editor {
class Highlighter;
}

namespace veltra_edit {

class FileType {
public:
    enum class Kind { none, gcode, heidenhain, siemens, visualbasic, template_ };

    static const FileType none;
    static const FileType gcode;
    static const FileType heidenhain;
    static const FileType siemens;
    static const FileType visualbasic;
    static const FileType template_;

    static std::vector<FileType> values();
    // Exact, case-sensitive match of a name; none when nothing matches.
    static std::optional<FileType> fromName(const QString &name);

    constexpr Kind kind() const { return _kind; }
    QString name() const;
    // The text shown to the user; the first two follow the language.
    QString label() const;
    QString toString() const { return label(); }
    // A new highlighter of this kind; `dark` picks the colour set (ignored by
    // `none`, which colours nothing).
    std::unique_ptr<code_editor::Highlighter> createHighlighter(bool dark) const;

    friend constexpr bool operator==(FileType a, FileType b) { return a._kind == b._kind; }

private:
    constexpr explicit FileType(Kind k) : _kind(k) {}
    Kind _kind;
};

// Ordered: file type -> extensions (leading dot, lower case). Order matters,
// the first type listing an extension wins.
using ExtensionAssociation = std::vector<std::pair<FileType, std::vector<QString>>>;

ExtensionAssociation defaultAssociation();

// ".anc" for "PART.ANC"; none for "O1234" and ".profile" (a leading dot
// alone is no extension).
std::optional<QString> titleExtension(const QString &title);

// The file type of a new tab titled `title`.
FileType fileTypeForTitle(const QString &title, const ExtensionAssociation &association, FileType defaultType);

}  // namespace veltra_edit
