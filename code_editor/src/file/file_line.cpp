#include "code_editor/file/file_line.h"

#include "code_editor/file/text_chunk.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace code_editor {

FileLine::Extra* FileLine::Extra::make(std::uint32_t count, const Extra* from)
{
    if (count > (std::numeric_limits<std::uint32_t>::max() - sizeof(Extra)) / sizeof(LineDecoration))
        throw std::length_error("too many decorations on one line");
    void* at = ::operator new(sizeof(Extra) + count * sizeof(LineDecoration), std::align_val_t(alignof(Extra)));
    Extra* e = new (at) Extra();
    e->count = count;
    if (from) {
        e->highlight = from->highlight;
        e->hasHighlight = from->hasHighlight;
        if (from->error)
            e->error = new QString(*from->error);
    }
    return e;
}

void FileLine::Extra::destroy(Extra* e)
{
    delete e->error;
    e->~Extra();
    ::operator delete(static_cast<void*>(e), std::align_val_t(alignof(Extra)));
}

bool FileLine::Extra::sameMarks(const Extra& other) const
{
    return hasHighlight == other.hasHighlight && (!hasHighlight || highlight == other.highlight)
        && (error ? other.error && *error == *other.error : !other.error) && count == other.count
        && std::equal(decorations(), decorations() + count, other.decorations());
}

FileLine::FileLine(QString content, std::optional<QString> error, std::optional<Argb> highlight,
                   QList<LineDecoration> decorations)
{
    adoptWide(std::move(content));
    if (error || highlight || !decorations.isEmpty()) {
        Extra* e = Extra::make(std::uint32_t(decorations.size()));
        if (error)
            e->error = new QString(std::move(*error));
        e->hasHighlight = highlight.has_value();
        e->highlight = highlight.value_or(0);
        std::copy(decorations.cbegin(), decorations.cend(), e->decorations());
        setExtraPtr(e);
    }
}

void FileLine::release(Extra* e)
{
    // Release so that this line's last reads of the record happen before
    // whichever line frees or writes it; the thread that frees acquires.
    if (e && e->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
        Extra::destroy(e);
}

namespace {

// Where an array's characters stand from its header, in bytes, when a line
// can keep that in its 32 bits: 0 for characters no header owns.
template <class T>
std::uint32_t offsetIn(const QArrayDataPointer<T>& p)
{
    if (!p.d)
        return 0;
    const std::ptrdiff_t offset = reinterpret_cast<const char*>(p.ptr) - reinterpret_cast<const char*>(p.d);
    return offset > 0 && offset <= std::ptrdiff_t(UINT32_MAX) ? std::uint32_t(offset) : 0;
}

// Takes the characters out of `s` (a QString or QByteArray) into a line's
// fields without touching their count, and returns their owner; a slice too
// far into a huge array to be kept as an offset is copied first.
template <class String>
void* takeChars(String& s, std::uint32_t& offset, std::uint32_t& size)
{
    if (s.size() > std::numeric_limits<int>::max())
        throw std::length_error("a line holds at most 2^31 - 1 characters");
    auto& p = s.data_ptr();
    if (p.d && offsetIn(p) == 0)
        s = String(s.constData(), s.size());
    void* owner = p.d ? static_cast<void*>(p.d) : static_cast<void*>(p.ptr);
    offset = offsetIn(p);
    size = std::uint32_t(p.size);
    p.d = nullptr;
    p.ptr = nullptr;
    p.size = 0;
    return owner;
}

// The array the fields stand for, as a Qt array pointer that takes over one
// count of it: the caller adds that count first, or lets the pointer give
// back the line's own.
template <class T>
QArrayDataPointer<T> arrayOf(void* owner, std::uint32_t offset, std::uint32_t size)
{
    if (!offset)
        return QArrayDataPointer<T>(nullptr, static_cast<T*>(owner), size);
    auto* d = static_cast<QTypedArrayData<T>*>(owner);
    return QArrayDataPointer<T>(d, reinterpret_cast<T*>(static_cast<char*>(owner) + offset), size);
}

} // namespace

void FileLine::adoptNarrow(QByteArray&& bytes)
{
    if (bytes.isEmpty())
        return;
    setOwner(takeChars(bytes, offset_, size_));
    bitsLow_ |= narrowFlag;
}

void FileLine::adoptWide(QString&& text)
{
    if (text.isEmpty())
        return;
    setOwner(takeChars(text, offset_, size_));
}

void FileLine::releaseText() noexcept
{
    // The count is given back through the Qt string itself, which frees the
    // array when it was the last holder.
    if (!offset_)
        return;
    if (isNarrow()) {
        [[maybe_unused]] const QByteArray last(arrayOf<char>(owner(), offset_, size_));
    } else {
        [[maybe_unused]] const QString last(arrayOf<char16_t>(owner(), offset_, size_));
    }
}

FileLine FileLine::fromLatin1(QByteArray latin1)
{
    FileLine line;
    line.adoptNarrow(std::move(latin1));
    return line;
}

void FileLine::clearText()
{
    releaseText();
    setOwner(nullptr);
    offset_ = 0;
    size_ = 0;
    bitsLow_ &= ~std::uint32_t(narrowFlag);
}

void FileLine::copyTextFrom(const FileLine& other)
{
    ownerLow_ = other.ownerLow_;
    ownerHigh_ = other.ownerHigh_;
    offset_ = other.offset_;
    size_ = other.size_;
    if (offset_)
        static_cast<QArrayData*>(owner())->ref();
    if (other.isNarrow())
        bitsLow_ |= narrowFlag;
}

void FileLine::moveTextFrom(FileLine& other) noexcept
{
    ownerLow_ = std::exchange(other.ownerLow_, 0);
    ownerHigh_ = std::exchange(other.ownerHigh_, 0);
    offset_ = std::exchange(other.offset_, 0);
    size_ = std::exchange(other.size_, 0);
    if (other.isNarrow())
        bitsLow_ |= narrowFlag;
    other.bitsLow_ &= ~std::uint32_t(narrowFlag);
}

void FileLine::widen() const
{
    QString wide = QString::fromLatin1(narrowView());
    FileLine& self = const_cast<FileLine&>(*this);
    self.clearText();
    self.adoptWide(std::move(wide));
}

QString FileLine::content() const
{
    if (isNarrow())
        widen();
    QArrayDataPointer<char16_t> p = arrayOf<char16_t>(owner(), offset_, size_);
    if (offset_)
        static_cast<QArrayData*>(owner())->ref();
    return QString(std::move(p));
}

const QString& FileLine::text(QString& scratch) const
{
    if (!isNarrow()) {
        QArrayDataPointer<char16_t> p = arrayOf<char16_t>(owner(), offset_, size_);
        if (offset_)
            static_cast<QArrayData*>(owner())->ref();
        scratch = QString(std::move(p));
        return scratch;
    }
    const qsizetype n = size_;
    scratch.resize(n);
    char16_t* out = reinterpret_cast<char16_t*>(scratch.data());
    const auto* in = static_cast<const unsigned char*>(chars());
    for (qsizetype i = 0; i < n; ++i)
        out[i] = in[i];
    return scratch;
}

void FileLine::appendTo(QString& out) const
{
    if (isNarrow())
        out += narrowView();
    else
        out += wideView();
}

bool FileLine::contentEquals(QLatin1String s) const
{
    if (isNarrow())
        return narrowView() == s;
    return wideView() == s;
}

FileLine::FileLine(const FileLine& other)
    : bitsLow_(other.bitsLow_ & ~std::uint32_t(narrowFlag))
    , bitsHigh_(other.bitsHigh_)
{
    copyTextFrom(other);
    retain(extraPtr());
}

FileLine FileLine::plainCopy() const
{
    FileLine copy;
    copy.bitsLow_ = bitsLow_ & std::uint32_t(flagMask & ~narrowFlag);
    copy.copyTextFrom(*this);
    return copy;
}

bool FileLine::shareTextOf(const FileLine& other)
{
    if (length() != other.length())
        return false;
    if (length() == 0 || (sharesStorage(*this, other) && chars() == other.chars()))
        return true;
    bool equal = false;
    if (other.isNarrow())
        equal = contentEquals(other.narrowView());
    else if (isNarrow())
        equal = other.contentEquals(narrowView());
    else
        equal = wideView() == other.wideView();
    if (!equal)
        return false;
    clearText();
    copyTextFrom(other);
    return true;
}

bool FileLine::shareMarksOf(const FileLine& other)
{
    Extra* mine = extraPtr();
    Extra* theirs = other.extraPtr();
    if (!mine || !theirs)
        return false;
    if (mine == theirs)
        return true;
    if (!mine->sameMarks(*theirs))
        return false;
    retain(theirs);
    release(mine);
    setExtraPtr(theirs);
    return true;
}

FileLine& FileLine::operator=(const FileLine& other)
{
    if (this != &other) {
        // Taken before the own one is let go: both may be the same record.
        Extra* shared = other.extraPtr();
        retain(shared);
        release(extraPtr());
        clearText();
        bitsLow_ = other.bitsLow_ & std::uint32_t(flagMask & ~narrowFlag);
        bitsHigh_ = 0;
        copyTextFrom(other);
        setExtraPtr(shared);
    }
    return *this;
}

FileLine::FileLine(FileLine&& other) noexcept
    : bitsLow_(other.bitsLow_ & ~std::uint32_t(narrowFlag))
    , bitsHigh_(other.bitsHigh_)
{
    moveTextFrom(other);
    other.bitsLow_ = 0;
    other.bitsHigh_ = 0;
}

FileLine& FileLine::operator=(FileLine&& other) noexcept
{
    if (this != &other) {
        release(extraPtr());
        clearText();
        bitsLow_ = other.bitsLow_ & ~std::uint32_t(narrowFlag);
        bitsHigh_ = other.bitsHigh_;
        moveTextFrom(other);
        other.bitsLow_ = 0;
        other.bitsHigh_ = 0;
    }
    return *this;
}

FileLine::~FileLine()
{
    release(extraPtr());
    releaseText();
}

FileLine FileLine::nullLine()
{
    FileLine line;
    line.setNullFlag(true);
    return line;
}

void FileLine::setContent(const QString& text)
{
    setContent(QString(text));
}

void FileLine::setContent(QString&& text)
{
    clearText();
    if (text.isEmpty())
        return;
    adoptWide(std::move(text));
    setNullFlag(false);
}

QString FileLine::substring(int start, std::optional<int> end) const
{
    const int len = length();
    const int e = end.value_or(len);
    if (start < 0 || start > e || e > len)
        throw std::out_of_range("substring range out of bounds");
    if (isNarrow())
        return QString::fromLatin1(narrowView().mid(start, e - start));
    return wideView().mid(start, e - start).toString();
}

// Each setter returns early when the value is already the line's, so that
// clearing or re-setting a mark does not cost a shared line its sharing.

std::optional<QString> FileLine::error() const
{
    const Extra* e = extraPtr();
    return e && e->error ? std::optional<QString>(*e->error) : std::nullopt;
}

void FileLine::setError(std::optional<QString> error)
{
    if (this->error() == error)
        return;
    Extra& e = extra();
    delete std::exchange(e.error, nullptr);
    if (error)
        e.error = new QString(std::move(*error));
    dropExtraIfEmpty();
}

std::optional<Argb> FileLine::highlight() const
{
    const Extra* e = extraPtr();
    return e && e->hasHighlight ? std::optional<Argb>(e->highlight) : std::nullopt;
}

void FileLine::setHighlight(std::optional<Argb> highlight)
{
    if (this->highlight() == highlight)
        return;
    Extra& e = extra();
    e.hasHighlight = highlight.has_value();
    e.highlight = highlight.value_or(0);
    dropExtraIfEmpty();
}

QList<LineDecoration> FileLine::decorations() const
{
    const Extra* e = extraPtr();
    return e ? QList<LineDecoration>(e->decorations(), e->decorations() + e->count) : QList<LineDecoration>{};
}

void FileLine::setDecorations(QList<LineDecoration> decorations)
{
    Extra* e = extraPtr();
    if (e ? std::equal(e->decorations(), e->decorations() + e->count, decorations.cbegin(), decorations.cend())
          : decorations.isEmpty())
        return;
    // The decorations live in the record: another list is another record.
    Extra* own = Extra::make(std::uint32_t(decorations.size()), e);
    std::copy(decorations.cbegin(), decorations.cend(), own->decorations());
    release(e);
    setExtraPtr(own);
    dropExtraIfEmpty();
}

FileLine::Extra& FileLine::extra()
{
    Extra* e = extraPtr();
    if (!e) {
        e = Extra::make(0);
        setExtraPtr(e);
    } else if (e->ref.load(std::memory_order_acquire) != 1) {
        // Only holders raise the count, so a count of one cannot grow under
        // us: then the record is ours alone and written in place. Above one
        // the others only read it (or leave it), so copying it here races
        // with nothing.
        Extra* own = Extra::make(e->count, e);
        std::copy(e->decorations(), e->decorations() + e->count, own->decorations());
        release(e);
        setExtraPtr(own);
        e = own;
    }
    return *e;
}

void FileLine::dropExtraIfEmpty()
{
    if (Extra* e = extraPtr(); e && e->empty()) {
        release(e);
        setExtraPtr(nullptr);
    }
}

FileLine operator+(const FileLine& left, const FileLine& right)
{
    if (right.isNullLine())
        return FileLine::nullLine();
    QString a;
    QString b;
    if (!left.extraPtr() || left.extraPtr() == right.extraPtr()) {
        // The joined marks are the right line's own: share its record.
        FileLine joined(concat(left.text(a), right.text(b)));
        joined.setExtraPtr(right.extraPtr());
        FileLine::retain(right.extraPtr());
        return joined;
    }
    QList<LineDecoration> decorations = right.decorations();
    const QList<LineDecoration> leftDecorations = left.decorations();
    for (const LineDecoration& d : leftDecorations) {
        if (!decorations.contains(d))
            decorations.append(d);
    }
    std::optional<QString> error = right.error();
    if (!error)
        error = left.error();
    std::optional<Argb> highlight = right.highlight();
    if (!highlight)
        highlight = left.highlight();
    return FileLine(concat(left.text(a), right.text(b)), std::move(error), highlight, std::move(decorations));
}

FileLine FileLine::copyWith(QString content, std::optional<QList<LineDecoration>> decorations) const
{
    if (decorations && *decorations != this->decorations())
        return FileLine(std::move(content), error(), highlight(), std::move(*decorations));
    // The same marks: the new line shares this line's record.
    FileLine line(std::move(content));
    line.setExtraPtr(extraPtr());
    retain(extraPtr());
    return line;
}

void FileLine::update(const FileLine& other)
{
    if (this == &other)
        return;
    // The own line end belongs to this line's place in its file, not to the
    // copied annotations.
    const OwnLineEnd end = ownLineEnd();
    *this = other;
    setOwnLineEnd(end);
}

QString FileLine::toString() const
{
    QString s = isNullLine() ? QStringLiteral("Line{@Empty") : QStringLiteral("Line{");
    if (!isNullLine())
        appendTo(s);
    if (const auto e = error())
        s += QStringLiteral(", error: ") + *e;
    s += QLatin1Char('}');
    return s;
}

bool operator==(const FileLine& a, const FileLine& b)
{
    if (a.isNullLine() != b.isNullLine() || a.length() != b.length())
        return false;
    const bool sameText = a.isNarrow() && b.isNarrow() ? a.narrowView() == b.narrowView()
        : a.isNarrow()                                 ? b.wideView() == a.narrowView()
        : b.isNarrow()                                 ? a.wideView() == b.narrowView()
                                                       : a.wideView() == b.wideView();
    return sameText && a.error() == b.error();
}

bool sharesMarks(const FileLine& a, const FileLine& b)
{
    return a.extraPtr() && a.extraPtr() == b.extraPtr();
}

bool sharesStorage(const FileLine& a, const FileLine& b)
{
    return a.isNarrow() == b.isNarrow() && a.offset_ && b.offset_ && a.owner() == b.owner();
}

std::size_t qHash(const FileLine& line, std::size_t seed) noexcept
{
    const auto e = line.error();
    QString scratch;
    return qHashMulti(seed, line.isNullLine(), QStringView(line.text(scratch)), e.has_value(), e.value_or(QString()));
}

static_assert(sizeof(FileLine) == 20, "a 2 M-line document's budget counts 20 bytes a line");

void FileLine::pointerOutOfRange()
{
    // Linux gives user space addresses of 47 bits (x86-64) or 48 (AArch64)
    // unless a program asks mmap for more: a wider one would be a line
    // pointing into memory it does not own.
    std::fputs("FileLine: a pointer wider than 48 bits\n", stderr);
    std::abort();
}

QString joinContents(const std::vector<FileLine>& lines)
{
    qsizetype total = 0;
    for (const FileLine& l : lines)
        total += l.length() + 1;
    QString out;
    reserveAdvised(out, total);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += u'\n';
        lines[i].appendTo(out);
    }
    return out;
}

} // namespace code_editor
