#pragma once

#include "code_editor/src/file/line_decoration.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace code_editor {

// One line of a document, without its line end.
//
// Memory: a loaded 64 MiB program has ~2 M lines, so a line is its content
// plus one pointer; error, highlight and decorations (rare: compare, sync)
// live in a side record allocated only when one of them is set.
//
// Invariant: a null line (an empty filler line that keeps two documents
// aligned) always has empty content. Writing non-empty content turns it into
// an ordinary line; writing empty content leaves the flag as it was.
class FileLine {
public:
    FileLine() = default;
    explicit FileLine(QString content, std::optional<QString> error = std::nullopt,
                      std::optional<Argb> highlight = std::nullopt,
                      QList<LineDecoration> decorations = {});
    FileLine(const FileLine& other);
    FileLine& operator=(const FileLine& other);
    FileLine(FileLine&& other) noexcept;
    FileLine& operator=(FileLine&& other) noexcept;
    ~FileLine();

    static FileLine nullLine();

    const QString& content() const { return content_; }
    void setContent(const QString& text);
    void setContent(QString&& text);
    int length() const { return static_cast<int>(content_.size()); }
    // Characters [start, end) of the content (to its end when end is absent).
    // Throws std::out_of_range when 0 <= start <= end <= length fails.
    QString substring(int start, std::optional<int> end = std::nullopt) const;

    bool isNullLine() const { return (bits_ & nullFlag) != 0; }

    std::optional<QString> error() const;
    bool hasError() const { return extraPtr() && extraPtr()->error.has_value(); }
    void setError(std::optional<QString> error);

    std::optional<Argb> highlight() const;
    void setHighlight(std::optional<Argb> highlight);

    // A copy (implicitly shared); the list is only ever replaced as a whole.
    QList<LineDecoration> decorations() const;
    void setDecorations(QList<LineDecoration> decorations);

    // left + right: a null line when right is one; otherwise the contents
    // joined, error and highlight taken right first, the right line's
    // decorations followed by those of the left not already present (columns
    // are not shifted).
    friend FileLine operator+(const FileLine& left, const FileLine& right);

    // A new ordinary line with this line's error and highlight.
    FileLine copyWith(QString content, std::optional<QList<LineDecoration>> decorations = std::nullopt) const;

    // Makes this line a copy of `other` in place.
    void update(const FileLine& other);

    // "Line{...}" / "Line{@Empty}", with ", error: ..." before the brace.
    QString toString() const;

    // Null flag, content and error; highlight and decorations take no part.
    friend bool operator==(const FileLine& a, const FileLine& b);

    // The line end this line had in its file when it differs from the
    // document's (mixed line ends); kept so an unchanged file saves
    // byte-identical. Not part of equality; new lines carry `document`.
    enum class OwnLineEnd : unsigned { document = 0, lf = 1, cr = 2, crlf = 3 };
    OwnLineEnd ownLineEnd() const { return static_cast<OwnLineEnd>((bits_ >> 1) & 3u); }
    void setOwnLineEnd(OwnLineEnd end) { bits_ = (bits_ & ~std::uintptr_t(6)) | (std::uintptr_t(end) << 1); }

private:
    struct Extra {
        std::optional<QString> error;
        std::optional<Argb> highlight;
        QList<LineDecoration> decorations;
        bool empty() const { return !error && !highlight && decorations.isEmpty(); }
    };
    // bits_ packs the side record's pointer (aligned to at least 8) with the
    // null-line flag (bit 0) and the own line end (bits 1-2): a line is then
    // 32 bytes, which keeps a 2 M-line document within its memory budget.
    static constexpr std::uintptr_t nullFlag = 1;
    static constexpr std::uintptr_t flagMask = 7;
    Extra* extraPtr() const { return reinterpret_cast<Extra*>(bits_ & ~flagMask); }
    void setExtraPtr(Extra* e) { bits_ = (bits_ & flagMask) | reinterpret_cast<std::uintptr_t>(e); }
    void setNullFlag(bool on) { bits_ = on ? (bits_ | nullFlag) : (bits_ & ~nullFlag); }
    Extra& extra();
    void dropExtraIfEmpty();

    QString content_;
    std::uintptr_t bits_ = 0;
};

// The read-only face of a line that the text manager hands out. FileLine is
// its only implementation, so it is the same type seen through const.
using LineReader = FileLine;

std::size_t qHash(const FileLine& line, std::size_t seed = 0) noexcept;

// The contents of `lines` joined by "\n", null lines as empty ones (the
// text a list of lines stands for when it is set into a document).
QString joinContents(const std::vector<FileLine>& lines);

} // namespace code_editor
