#pragma once

#include "code_editor/file/line_decoration.h"

#include <QList>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace code_editor {

// One line of a document, without its line end.
//
// Memory: a loaded 64 MiB program has ~2 M lines, and NC lines are short
// (20-40 characters), so a line is its content plus 20 bytes: where its
// characters are, and one pointer for error, highlight and decorations
// (rare: compare, sync), which live in a side record allocated only when
// one of them is set.
//
// The side record is shared copy-on-write: a copy of a line shares it, and a
// setter of error, highlight or decorations first gives the line its own
// when another holds it too. A comparison marks ~15 % of a file's lines with
// one of a handful of mark sets, so a caller that marks many lines alike
// copies one marked prototype and sets each copy's content (setContent keeps
// the record): those lines then hold one record between them. The count is
// atomic because lines are copied and destroyed on worker threads; a shared
// record is never written, so lines on two threads may read or leave it at
// once.
//
// A line whose characters are all below U+0100 may be held narrow, one byte
// per character (Latin-1), typically a slice of the file's own bytes: an NC
// program is nearly always ASCII, so its text then costs its size once rather
// than twice. The storage form is invisible to callers except for cost:
// content() widens a narrow line in place on first use and returns the
// line's own string, shared, whose characters stay where they are as long as
// the line is not written (a view on them stays valid that long); length(),
// text(), appendTo() and comparisons never widen, and are what whole-document
// walks use. Because content() may change the storage, one line is never read
// through content() on two threads at once (the UI thread owns documents).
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

    // A narrow line holding `latin1` (shared, not copied; no terminator
    // needed): each byte is the character of the same code.
    static FileLine fromLatin1(QByteArray latin1);

    QString content() const;
    // The content without widening: `scratch` filled with it (a narrow
    // line's characters widened into its capacity, reused from call to
    // call) or sharing a wide line's string.
    const QString& text(QString& scratch) const;
    // out += content(), without widening.
    void appendTo(QString& out) const;
    // Whether the content equals `s`, without widening.
    bool contentEquals(QLatin1String s) const;
    void setContent(const QString& text);
    void setContent(QString&& text);
    int length() const { return static_cast<int>(size_); }
    // Storage form (tests, memory accounting): one byte per character.
    bool isNarrow() const { return (bitsLow_ & narrowFlag) != 0; }
    // Characters [start, end) of the content (to its end when end is absent).
    // Throws std::out_of_range when 0 <= start <= end <= length fails.
    QString substring(int start, std::optional<int> end = std::nullopt) const;

    bool isNullLine() const { return (bitsLow_ & nullFlag) != 0; }
    // Neither error nor highlight nor decorations (a filler may be plain).
    bool isPlain() const { return extraPtr() == nullptr; }

    std::optional<QString> error() const;
    bool hasError() const { return extraPtr() && extraPtr()->error; }
    void setError(std::optional<QString> error);

    std::optional<Argb> highlight() const;
    void setHighlight(std::optional<Argb> highlight);

    // A copy; the list is only ever replaced as a whole.
    QList<LineDecoration> decorations() const;
    bool hasDecorations() const { return extraPtr() && extraPtr()->count > 0; }
    void setDecorations(QList<LineDecoration> decorations);

    // left + right: a null line when right is one; otherwise the contents
    // joined, error and highlight taken right first, the right line's
    // decorations followed by those of the left not already present (columns
    // are not shifted).
    friend FileLine operator+(const FileLine& left, const FileLine& right);

    // A copy without error, highlight or decorations: the text (shared, in
    // the form it is held), the null flag and the own line end.
    FileLine plainCopy() const;

    // Takes `other`'s text in the form it is held, shared and not copied,
    // when it equals this line's: a line built from pieces of text (a
    // changed line of a comparison) then holds no text of its own. Marks,
    // flags and line end stay. False, nothing changed, when the texts
    // differ. Neither line is widened.
    bool shareTextOf(const FileLine& other);

    // Takes `other`'s side record, shared, when its marks (error,
    // highlight, decorations) equal this line's: lines marked alike, built
    // apart, then hold one record between them. False, nothing changed,
    // when the marks differ or neither line has any. Text and flags stay.
    bool shareMarksOf(const FileLine& other);

    // A new ordinary line with this line's error and highlight.
    FileLine copyWith(QString content, std::optional<QList<LineDecoration>> decorations = std::nullopt) const;

    // Makes this line a copy of `other` in place.
    void update(const FileLine& other);

    // "Line{...}" / "Line{@Empty}", with ", error: ..." before the brace.
    QString toString() const;

    // Null flag, content and error; highlight and decorations take no part.
    friend bool operator==(const FileLine& a, const FileLine& b);
    // Whether both texts are held in the same form in one shared allocation
    // (tests and assertions); neither is widened.
    friend bool sharesStorage(const FileLine& a, const FileLine& b);
    // Whether both lines hold one side record (tests and assertions); two
    // plain lines share none.
    friend bool sharesMarks(const FileLine& a, const FileLine& b);

    // The line end this line had in its file when it differs from the
    // document's (mixed line ends); kept so an unchanged file saves
    // byte-identical. Not part of equality; new lines carry `document`.
    enum class OwnLineEnd : unsigned { document = 0, lf = 1, cr = 2, crlf = 3 };
    OwnLineEnd ownLineEnd() const { return static_cast<OwnLineEnd>((bitsLow_ >> 1) & 3u); }
    void setOwnLineEnd(OwnLineEnd end) { bitsLow_ = (bitsLow_ & ~std::uint32_t(6)) | (std::uint32_t(end) << 1); }

private:
    // 16-aligned so that the low four bits of its pointer are free for flags.
    // The decorations follow the record in the same allocation: a changed
    // line of a comparison has a few of them, mostly in columns of its own,
    // and a list of their own cost a second allocation, its header and its
    // spare room. An error (never set on a comparison's lines) is a string
    // of its own behind a pointer.
    struct alignas(16) Extra {
        // Lines holding this record; above one it is read-only.
        std::atomic<int> ref{1};
        Argb highlight = 0;
        std::uint32_t count = 0;
        bool hasHighlight = false;
        QString* error = nullptr;

        // A fresh record (count one) with room for `count` decorations, set
        // by the caller, and `from`'s error and highlight when given.
        static Extra* make(std::uint32_t count, const Extra* from = nullptr);
        static void destroy(Extra* e);
        LineDecoration* decorations() { return reinterpret_cast<LineDecoration*>(this + 1); }
        const LineDecoration* decorations() const { return reinterpret_cast<const LineDecoration*>(this + 1); }
        bool sameMarks(const Extra& other) const;
        bool empty() const { return !error && !hasHighlight && count == 0; }
    };
    static_assert(alignof(Extra) >= 16, "flags live in the side record pointer's low bits");
    static_assert(sizeof(Extra) == 32, "a side record is 32 bytes and its decorations");
    // bits() packs the side record's pointer (aligned to 16) with the
    // null-line flag (bit 0), the own line end (bits 1-2) and the narrow flag
    // (bit 3: the characters are bytes rather than UTF-16 units).
    static constexpr std::uintptr_t nullFlag = 1;
    static constexpr std::uintptr_t narrowFlag = 8;
    static constexpr std::uintptr_t flagMask = 15;
    Extra* extraPtr() const { return reinterpret_cast<Extra*>(bits() & ~flagMask); }
    void setExtraPtr(Extra* e) { setBits((bits() & flagMask) | reinterpret_cast<std::uintptr_t>(e)); }
    void setNullFlag(bool on) { bitsLow_ = on ? (bitsLow_ | std::uint32_t(nullFlag)) : (bitsLow_ & ~std::uint32_t(nullFlag)); }
    static void retain(Extra* e)
    {
        if (e)
            e->ref.fetch_add(1, std::memory_order_relaxed);
    }
    static void release(Extra* e);
    // This line's own record (created, or copied from a shared one), for a
    // setter of error or highlight to write.
    Extra& extra();
    void dropExtraIfEmpty();
    void widen() const;
    // Ends the text and leaves the line empty (and wide).
    void clearText();
    // Takes `other`'s text, shared; the line's text must be empty.
    void copyTextFrom(const FileLine& other);
    void moveTextFrom(FileLine& other) noexcept;
    // Takes over the characters of a Qt string, shared, and leaves it
    // empty; the line's text must be empty.
    void adoptNarrow(QByteArray&& bytes);
    void adoptWide(QString&& text);
    // Lets the characters go: one count of the owner, if owned.
    void releaseText() noexcept;
    const void* chars() const { return offset_ ? static_cast<const char*>(owner()) + offset_ : owner(); }
    QLatin1String narrowView() const { return QLatin1String(static_cast<const char*>(chars()), qsizetype(size_)); }
    QStringView wideView() const { return QStringView(static_cast<const char16_t*>(chars()), qsizetype(size_)); }

    // A line is 20 bytes, 4-aligned: a 64 MiB program has some 2 M lines
    // of 20-40 characters, so every byte of the line object is some 3 % of
    // the file. The characters' owner and the bits are pointers of 48 bits
    // (what user space addresses on x86-64 and AArch64), each kept as 32 low
    // bits and 16 high ones.
    //
    // owner(): the Qt array holding the characters (a QByteArray's data for
    // a narrow line, a QString's for a wide one), held by one count, and
    // `offset_` the characters' distance in bytes from its header, which is
    // never 0 for an owned array. An offset of 0 means characters this line
    // does not own (static text, raw data), and owner() then points at
    // them. Mutable: content() widens in place.
    void* owner() const { return reinterpret_cast<void*>(joined(ownerLow_, ownerHigh_)); }
    void setOwner(void* p) const { split(reinterpret_cast<std::uintptr_t>(p), ownerLow_, ownerHigh_); }
    std::uintptr_t bits() const { return joined(bitsLow_, bitsHigh_); }
    void setBits(std::uintptr_t v) const { split(v, bitsLow_, bitsHigh_); }
    static std::uintptr_t joined(std::uint32_t low, std::uint16_t high)
    {
        return (std::uintptr_t(high) << 32) | low;
    }
    static void split(std::uintptr_t v, std::uint32_t& low, std::uint16_t& high)
    {
        low = std::uint32_t(v);
        high = std::uint16_t(v >> 32);
        if ((v >> 48) != 0)
            pointerOutOfRange();
    }
    [[noreturn]] static void pointerOutOfRange();

    mutable std::uint32_t offset_ = 0;
    mutable std::uint32_t size_ = 0;
    mutable std::uint32_t ownerLow_ = 0;
    mutable std::uint32_t bitsLow_ = 0;
    mutable std::uint16_t ownerHigh_ = 0;
    mutable std::uint16_t bitsHigh_ = 0;
};

// The read-only face of a line that the text manager hands out. FileLine is
// its only implementation, so it is the same type seen through const.
using LineReader = FileLine;

std::size_t qHash(const FileLine& line, std::size_t seed = 0) noexcept;

// The contents of `lines` joined by "\n", null lines as empty ones (the
// text a list of lines stands for when it is set into a document).
QString joinContents(const std::vector<FileLine>& lines);

} // namespace code_editor
