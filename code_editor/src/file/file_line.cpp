#include "code_editor/src/file/file_line.h"

#include "code_editor/src/file/text_chunk.h"

#include <stdexcept>

namespace code_editor {

static_assert(alignof(std::max_align_t) >= 8, "FileLine packs flags into pointer bits");

FileLine::FileLine(QString content, std::optional<QString> error, std::optional<Argb> highlight,
                   QList<LineDecoration> decorations)
    : content_(std::move(content))
{
    if (error || highlight || !decorations.isEmpty())
        setExtraPtr(new Extra{std::move(error), highlight, std::move(decorations)});
}

FileLine::FileLine(const FileLine& other)
    : content_(other.content_)
    , bits_(other.bits_ & flagMask)
{
    if (const Extra* e = other.extraPtr())
        setExtraPtr(new Extra(*e));
}

FileLine& FileLine::operator=(const FileLine& other)
{
    if (this != &other) {
        Extra* copy = other.extraPtr() ? new Extra(*other.extraPtr()) : nullptr;
        delete extraPtr();
        content_ = other.content_;
        bits_ = other.bits_ & flagMask;
        setExtraPtr(copy);
    }
    return *this;
}

FileLine::FileLine(FileLine&& other) noexcept
    : content_(std::move(other.content_))
    , bits_(other.bits_)
{
    other.bits_ = 0;
}

FileLine& FileLine::operator=(FileLine&& other) noexcept
{
    if (this != &other) {
        delete extraPtr();
        content_ = std::move(other.content_);
        bits_ = other.bits_;
        other.bits_ = 0;
    }
    return *this;
}

FileLine::~FileLine()
{
    delete extraPtr();
}

FileLine FileLine::nullLine()
{
    FileLine line;
    line.setNullFlag(true);
    return line;
}

void FileLine::setContent(const QString& text)
{
    if (text.isEmpty()) {
        content_.clear();
        return;
    }
    content_ = text;
    setNullFlag(false);
}

void FileLine::setContent(QString&& text)
{
    if (text.isEmpty()) {
        content_.clear();
        return;
    }
    content_ = std::move(text);
    setNullFlag(false);
}

QString FileLine::substring(int start, std::optional<int> end) const
{
    const int len = length();
    const int e = end.value_or(len);
    if (start < 0 || start > e || e > len)
        throw std::out_of_range("substring range out of bounds");
    return content_.mid(start, e - start);
}

std::optional<QString> FileLine::error() const
{
    const Extra* e = extraPtr();
    return e ? e->error : std::nullopt;
}

void FileLine::setError(std::optional<QString> error)
{
    if (!error && !extraPtr())
        return;
    extra().error = std::move(error);
    dropExtraIfEmpty();
}

std::optional<Argb> FileLine::highlight() const
{
    const Extra* e = extraPtr();
    return e ? e->highlight : std::nullopt;
}

void FileLine::setHighlight(std::optional<Argb> highlight)
{
    if (!highlight && !extraPtr())
        return;
    extra().highlight = highlight;
    dropExtraIfEmpty();
}

QList<LineDecoration> FileLine::decorations() const
{
    const Extra* e = extraPtr();
    return e ? e->decorations : QList<LineDecoration>{};
}

void FileLine::setDecorations(QList<LineDecoration> decorations)
{
    if (decorations.isEmpty() && !extraPtr())
        return;
    extra().decorations = std::move(decorations);
    dropExtraIfEmpty();
}

FileLine::Extra& FileLine::extra()
{
    if (!extraPtr())
        setExtraPtr(new Extra());
    return *extraPtr();
}

void FileLine::dropExtraIfEmpty()
{
    if (Extra* e = extraPtr(); e && e->empty()) {
        delete e;
        setExtraPtr(nullptr);
    }
}

FileLine operator+(const FileLine& left, const FileLine& right)
{
    if (right.isNullLine())
        return FileLine::nullLine();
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
    return FileLine(concat(left.content(), right.content()), std::move(error), highlight, std::move(decorations));
}

FileLine FileLine::copyWith(QString content, std::optional<QList<LineDecoration>> decorations) const
{
    return FileLine(std::move(content), error(), highlight(),
                    decorations ? std::move(*decorations) : this->decorations());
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
    QString s = isNullLine() ? QStringLiteral("Line{@Empty") : QStringLiteral("Line{") + content_;
    if (const auto e = error())
        s += QStringLiteral(", error: ") + *e;
    s += QLatin1Char('}');
    return s;
}

bool operator==(const FileLine& a, const FileLine& b)
{
    return a.isNullLine() == b.isNullLine() && a.content() == b.content() && a.error() == b.error();
}

std::size_t qHash(const FileLine& line, std::size_t seed) noexcept
{
    const auto e = line.error();
    return qHashMulti(seed, line.isNullLine(), line.content(), e.has_value(), e.value_or(QString()));
}

static_assert(sizeof(FileLine) == sizeof(QString) + sizeof(void*));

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
        out += lines[i].content();
    }
    return out;
}

} // namespace code_editor
