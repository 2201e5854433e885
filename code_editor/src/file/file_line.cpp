#include "code_editor/src/file/file_line.h"

#include <stdexcept>

namespace code_editor {

FileLine::FileLine(QString content, std::optional<QString> error, std::optional<Argb> highlight,
                   QList<LineDecoration> decorations)
    : content_(std::move(content))
{
    if (error || highlight || !decorations.isEmpty())
        extra_ = std::make_unique<Extra>(Extra{std::move(error), highlight, std::move(decorations)});
}

FileLine::FileLine(const FileLine& other)
    : content_(other.content_)
    , extra_(other.extra_ ? std::make_unique<Extra>(*other.extra_) : nullptr)
    , isNullLine_(other.isNullLine_)
{
}

FileLine& FileLine::operator=(const FileLine& other)
{
    if (this != &other) {
        content_ = other.content_;
        extra_ = other.extra_ ? std::make_unique<Extra>(*other.extra_) : nullptr;
        isNullLine_ = other.isNullLine_;
    }
    return *this;
}

FileLine FileLine::nullLine()
{
    FileLine line;
    line.isNullLine_ = true;
    return line;
}

void FileLine::setContent(const QString& text)
{
    if (text.isEmpty()) {
        content_.clear();
        return;
    }
    content_ = text;
    isNullLine_ = false;
}

void FileLine::setContent(QString&& text)
{
    if (text.isEmpty()) {
        content_.clear();
        return;
    }
    content_ = std::move(text);
    isNullLine_ = false;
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
    return extra_ ? extra_->error : std::nullopt;
}

void FileLine::setError(std::optional<QString> error)
{
    if (!error && !extra_)
        return;
    extra().error = std::move(error);
    dropExtraIfEmpty();
}

std::optional<Argb> FileLine::highlight() const
{
    return extra_ ? extra_->highlight : std::nullopt;
}

void FileLine::setHighlight(std::optional<Argb> highlight)
{
    if (!highlight && !extra_)
        return;
    extra().highlight = highlight;
    dropExtraIfEmpty();
}

QList<LineDecoration> FileLine::decorations() const
{
    return extra_ ? extra_->decorations : QList<LineDecoration>{};
}

void FileLine::setDecorations(QList<LineDecoration> decorations)
{
    if (decorations.isEmpty() && !extra_)
        return;
    extra().decorations = std::move(decorations);
    dropExtraIfEmpty();
}

FileLine::Extra& FileLine::extra()
{
    if (!extra_)
        extra_ = std::make_unique<Extra>();
    return *extra_;
}

void FileLine::dropExtraIfEmpty()
{
    if (extra_ && extra_->empty())
        extra_.reset();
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
    return FileLine(left.content() + right.content(), std::move(error), highlight, std::move(decorations));
}

FileLine FileLine::copyWith(QString content, std::optional<QList<LineDecoration>> decorations) const
{
    return FileLine(std::move(content), error(), highlight(),
                    decorations ? std::move(*decorations) : this->decorations());
}

void FileLine::update(const FileLine& other)
{
    if (this != &other)
        *this = other;
}

QString FileLine::toString() const
{
    QString s = isNullLine_ ? QStringLiteral("Line{@Empty") : QStringLiteral("Line{") + content_;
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

} // namespace code_editor
