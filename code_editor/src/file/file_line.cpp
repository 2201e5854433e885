#include "code_editor/file/file_line.h"

#include "code_editor/file/text_chunk.h"

#include <stdexcept>

namespace code_editor {

static_assert(sizeof(QString) == sizeof(QByteArray));

FileLine::Extra::Extra(const Extra& other)
    : error(other.error)
    , decorations(other.decorations)
    , highlight(other.highlight)
    , hasError(other.hasError)
    , hasHighlight(other.hasHighlight)
{
}

FileLine::FileLine(QString content, std::optional<QString> error, std::optional<Argb> highlight,
                   QList<LineDecoration> decorations)
{
    text_.wide = std::move(content);
    if (error || highlight || !decorations.isEmpty()) {
        Extra* e = new Extra();
        e->hasError = error.has_value();
        e->error = std::move(error).value_or(QString());
        e->hasHighlight = highlight.has_value();
        e->highlight = highlight.value_or(0);
        e->decorations = std::move(decorations);
        setExtraPtr(e);
    }
}

void FileLine::release(Extra* e)
{
    // Release so that this line's last reads of the record happen before
    // whichever line frees or writes it; the thread that frees acquires.
    if (e && e->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete e;
}

FileLine FileLine::fromLatin1(QByteArray latin1)
{
    FileLine line;
    if (latin1.isEmpty())
        return line;
    line.text_.wide.~QString();
    new (&line.text_.narrow) QByteArray(std::move(latin1));
    line.bits_ |= narrowFlag;
    return line;
}

void FileLine::clearText()
{
    if (isNarrow()) {
        text_.narrow.~QByteArray();
        new (&text_.wide) QString();
        bits_ &= ~narrowFlag;
    } else {
        text_.wide = QString();
    }
}

void FileLine::copyTextFrom(const FileLine& other)
{
    if (other.isNarrow()) {
        text_.wide.~QString();
        new (&text_.narrow) QByteArray(other.text_.narrow);
        bits_ |= narrowFlag;
    } else {
        text_.wide = other.text_.wide;
    }
}

void FileLine::moveTextFrom(FileLine& other) noexcept
{
    if (other.isNarrow()) {
        text_.wide.~QString();
        new (&text_.narrow) QByteArray(std::move(other.text_.narrow));
        bits_ |= narrowFlag;
        other.clearText();
    } else {
        text_.wide = std::move(other.text_.wide);
    }
}

void FileLine::widen() const
{
    QString wide = QString::fromLatin1(text_.narrow);
    text_.narrow.~QByteArray();
    new (&text_.wide) QString(std::move(wide));
    bits_ &= ~narrowFlag;
}

const QString& FileLine::text(QString& scratch) const
{
    if (!isNarrow())
        return text_.wide;
    const qsizetype n = text_.narrow.size();
    scratch.resize(n);
    char16_t* out = reinterpret_cast<char16_t*>(scratch.data());
    const auto* in = reinterpret_cast<const unsigned char*>(text_.narrow.constData());
    for (qsizetype i = 0; i < n; ++i)
        out[i] = in[i];
    return scratch;
}

void FileLine::appendTo(QString& out) const
{
    if (isNarrow())
        out += QLatin1String(text_.narrow.constData(), text_.narrow.size());
    else
        out += text_.wide;
}

bool FileLine::contentEquals(QLatin1String s) const
{
    if (isNarrow())
        return QLatin1String(text_.narrow.constData(), text_.narrow.size()) == s;
    return text_.wide == s;
}

FileLine::FileLine(const FileLine& other)
    : bits_(other.bits_ & ~narrowFlag)
{
    copyTextFrom(other);
    retain(extraPtr());
}

FileLine FileLine::plainCopy() const
{
    FileLine copy;
    copy.bits_ = bits_ & (flagMask & ~narrowFlag);
    copy.copyTextFrom(*this);
    return copy;
}

bool FileLine::shareTextOf(const FileLine& other)
{
    if (length() != other.length())
        return false;
    if (length() == 0 || sharesStorage(*this, other))
        return true;
    bool equal = false;
    if (other.isNarrow())
        equal = contentEquals(QLatin1String(other.text_.narrow.constData(), other.text_.narrow.size()));
    else if (isNarrow())
        equal = other.contentEquals(QLatin1String(text_.narrow.constData(), text_.narrow.size()));
    else
        equal = text_.wide == other.text_.wide;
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
    if (mine->hasError != theirs->hasError || mine->hasHighlight != theirs->hasHighlight
        || (mine->hasError && mine->error != theirs->error)
        || (mine->hasHighlight && mine->highlight != theirs->highlight) || mine->decorations != theirs->decorations)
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
        bits_ = other.bits_ & (flagMask & ~narrowFlag);
        copyTextFrom(other);
        setExtraPtr(shared);
    }
    return *this;
}

FileLine::FileLine(FileLine&& other) noexcept
    : bits_(other.bits_ & ~narrowFlag)
{
    moveTextFrom(other);
    other.bits_ = 0;
}

FileLine& FileLine::operator=(FileLine&& other) noexcept
{
    if (this != &other) {
        release(extraPtr());
        clearText();
        bits_ = other.bits_ & ~narrowFlag;
        moveTextFrom(other);
        other.bits_ = 0;
    }
    return *this;
}

FileLine::~FileLine()
{
    release(extraPtr());
    if (isNarrow())
        text_.narrow.~QByteArray();
    else
        text_.wide.~QString();
}

FileLine FileLine::nullLine()
{
    FileLine line;
    line.setNullFlag(true);
    return line;
}

void FileLine::setContent(const QString& text)
{
    clearText();
    if (text.isEmpty())
        return;
    text_.wide = text;
    setNullFlag(false);
}

void FileLine::setContent(QString&& text)
{
    clearText();
    if (text.isEmpty())
        return;
    text_.wide = std::move(text);
    setNullFlag(false);
}

QString FileLine::substring(int start, std::optional<int> end) const
{
    const int len = length();
    const int e = end.value_or(len);
    if (start < 0 || start > e || e > len)
        throw std::out_of_range("substring range out of bounds");
    if (isNarrow())
        return QString::fromLatin1(text_.narrow.constData() + start, e - start);
    return text_.wide.mid(start, e - start);
}

// Each setter returns early when the value is already the line's, so that
// clearing or re-setting a mark does not cost a shared line its sharing.

std::optional<QString> FileLine::error() const
{
    const Extra* e = extraPtr();
    return e && e->hasError ? std::optional<QString>(e->error) : std::nullopt;
}

void FileLine::setError(std::optional<QString> error)
{
    if (this->error() == error)
        return;
    Extra& e = extra();
    e.hasError = error.has_value();
    e.error = std::move(error).value_or(QString());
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
    return e ? e->decorations : QList<LineDecoration>{};
}

void FileLine::setDecorations(QList<LineDecoration> decorations)
{
    const Extra* e = extraPtr();
    if (e ? e->decorations == decorations : decorations.isEmpty())
        return;
    extra().decorations = std::move(decorations);
    dropExtraIfEmpty();
}

FileLine::Extra& FileLine::extra()
{
    Extra* e = extraPtr();
    if (!e) {
        e = new Extra();
        setExtraPtr(e);
    } else if (e->ref.load(std::memory_order_acquire) != 1) {
        // Only holders raise the count, so a count of one cannot grow under
        // us: then the record is ours alone and written in place. Above one
        // the others only read it (or leave it), so copying it here races
        // with nothing.
        Extra* own = new Extra(*e);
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
    const bool sameText = a.isNarrow() && b.isNarrow() ? a.text_.narrow == b.text_.narrow
        : a.isNarrow()                                 ? b.text_.wide == QLatin1String(a.text_.narrow)
        : b.isNarrow()                                 ? a.text_.wide == QLatin1String(b.text_.narrow)
                                                       : a.text_.wide == b.text_.wide;
    return sameText && a.error() == b.error();
}

bool sharesMarks(const FileLine& a, const FileLine& b)
{
    return a.extraPtr() && a.extraPtr() == b.extraPtr();
}

bool sharesStorage(const FileLine& a, const FileLine& b)
{
    if (a.isNarrow() != b.isNarrow())
        return false;
    // d_ptr() has no const overload; reading it changes nothing.
    const void* da = a.isNarrow() ? static_cast<const void*>(const_cast<QByteArray&>(a.text_.narrow).data_ptr().d_ptr())
                                  : const_cast<QString&>(a.text_.wide).data_ptr().d_ptr();
    const void* db = b.isNarrow() ? static_cast<const void*>(const_cast<QByteArray&>(b.text_.narrow).data_ptr().d_ptr())
                                  : const_cast<QString&>(b.text_.wide).data_ptr().d_ptr();
    return da && da == db;
}

std::size_t qHash(const FileLine& line, std::size_t seed) noexcept
{
    const auto e = line.error();
    QString scratch;
    return qHashMulti(seed, line.isNullLine(), QStringView(line.text(scratch)), e.has_value(), e.value_or(QString()));
}

static_assert(sizeof(FileLine) == sizeof(QString) + sizeof(void*));
static_assert(sizeof(FileLine) == 32, "a 2 M-line document's budget counts 32 bytes a line");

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
