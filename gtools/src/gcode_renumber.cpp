#include "gtools/gcode_renumber.h"
#include "gtools/renumber_patterns.h"

#include "line_output.h"

#include <algorithm>
#include <string>


namespace gtools {

using code_editor::Controller;
using code_editor::FileLine;

namespace {

using namespace renumber_patterns;

const QString kDynamicMessage = QStringLiteral("Dynamic references are not supported yet");
const QString kUnknownTypeMessage = QStringLiteral("Unknown RenumberFormatType");

// Blank as trimming sees it (any Unicode white space).
bool _isBlank(QStringView t)
{
    for (const QChar c : t)
        if (!c.isSpace())
            return false;
    return true;
}

// t without its leading block number and the whitespace after it.
QStringView _withoutNumber(QStringView t)
{
    const qsizetype end = blockNumberEnd(t);
    return end > 0 ? t.mid(end) : t;
}

// A block number of any size, counted in decimal digits: the numbering may
// run past the 64-bit range (a large start or increment), and block numbers
// are not bounded. Kept as a sign and the digits, most significant first.
class DecimalCounter {
public:
    explicit DecimalCounter(std::int64_t value) { *this = fromInt(value); }

    void add(std::int64_t step)
    {
        const DecimalCounter other = fromInt(step);
        if (other.digits_ == "0")
            return;
        if (negative_ == other.negative_) {
            digits_ = addMagnitudes(digits_, other.digits_);
        } else if (compareMagnitudes(digits_, other.digits_) >= 0) {
            digits_ = subtractMagnitudes(digits_, other.digits_);
        } else {
            digits_ = subtractMagnitudes(other.digits_, digits_);
            negative_ = other.negative_;
        }
        if (digits_ == "0")
            negative_ = false;
    }

    QString toString() const { return (negative_ ? QStringLiteral("-") : QString()) + QString::fromLatin1(digits_); }
    // out += toString(), without a string of its own.
    void appendTo(QString& out) const
    {
        if (negative_)
            out += u'-';
        out += QLatin1String(digits_.data(), qsizetype(digits_.size()));
    }

private:
    DecimalCounter() = default;

    static DecimalCounter fromInt(std::int64_t value)
    {
        DecimalCounter c;
        c.negative_ = value < 0;
        // The magnitude as unsigned, so that the most negative value has one.
        std::uint64_t m = c.negative_ ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
        c.digits_ = std::to_string(m);
        return c;
    }

    static int compareMagnitudes(const std::string& a, const std::string& b)
    {
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        return a.compare(b);
    }

    static std::string addMagnitudes(const std::string& a, const std::string& b)
    {
        std::string out;
        int carry = 0;
        for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
            int d = carry;
            if (i < a.size())
                d += a[a.size() - 1 - i] - '0';
            if (i < b.size())
                d += b[b.size() - 1 - i] - '0';
            out.push_back(char('0' + d % 10));
            carry = d / 10;
        }
        return {out.rbegin(), out.rend()};
    }

    // a - b for a >= b.
    static std::string subtractMagnitudes(const std::string& a, const std::string& b)
    {
        std::string out;
        int borrow = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            int d = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
            borrow = d < 0;
            out.push_back(char('0' + (d + 10) % 10));
        }
        while (out.size() > 1 && out.back() == '0')
            out.pop_back();
        return {out.rbegin(), out.rend()};
    }

    bool negative_ = false;
    std::string digits_ = "0";
};

}  // namespace

const std::vector<RenumberFormatType>& RenumberFormatTypes::values()
{
    static const std::vector<RenumberFormatType> all = {RenumberFormatType::anc};
    return all;
}

QString toString(RenumberFormatType type)
{
    return type == RenumberFormatType::anc ? QStringLiteral("ANC (Ex. N10)") : QStringLiteral("UNKNOWN");
}

QString ProgramRefs::toString() const
{
    QStringList entries;
    for (const auto& [k, v] : refs)
        entries << QString::number(k) + QStringLiteral(": ") + QString::number(v);
    return QStringLiteral("ProgramRefs(prgStart: ") + QString::number(prgStart) + QStringLiteral(", refs: {") +
           entries.join(QStringLiteral(", ")) + QStringLiteral("})");
}

std::optional<ProgramRefsResult> GCodeRenumber::_refs(const std::vector<FileLine>& lines, RenumberFormatType type,
                                                      QString* error)
{
    ProgramRefsResult r;
    std::optional<ProgramRefs> current;
    lines::Reader read;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QStringView t = read(lines[i]);
        if (t == u"START") {
            r.programs.clear();
            r.startIndex = int(i);
        } else if (isProgramHeader(t)) {
            if (current)
                r.programs.push_back(*current);
            current = ProgramRefs{std::int64_t(i), {}};
        } else {
            if (type != RenumberFormatType::anc) {
                if (error)
                    *error = kUnknownTypeMessage;
                return std::nullopt;
            }
            if (hasDynamicRef(t)) {
                if (error)
                    *error = kDynamicMessage;
                return std::nullopt;
            }
        }
    }
    // A program opened before the START line is kept here as the algorithm
    // has it; it can only ever name a line before START, which renumbering
    // never reaches.
    if (current)
        r.programs.push_back(*current);
    return r;
}

RenumberResult GCodeRenumber::renumberLines(const std::vector<FileLine>& lines, const RenumberCfg& cfg)
{
    RenumberResult result;
    const auto refs = _refs(lines, cfg.formatType, &result.error);
    if (!refs)
        return result;

    std::vector<bool> header(lines.size(), false);
    for (const auto& p : refs->programs)
        header[size_t(p.prgStart)] = true;

    std::vector<FileLine> out;
    out.reserve(lines.size());
    lines::Reader read;
    // A number and its space per line on top of the text.
    lines::Writer write(lines::totalLength(lines) + 8 * qsizetype(lines.size()));
    QString numbered;
    DecimalCounter n(cfg.startNumber);
    for (size_t e = 0; e < lines.size(); ++e) {
        const QStringView t = read(lines[e]);
        if (int(e) <= refs->startIndex || _isBlank(t) || isProgramSep(t)) {
            // Copied as it is, filler flag included (a compare pane's
            // alignment rests on it).
            out.push_back(lines[e]);
            continue;
        }
        if (header[e] && cfg.individualPrgNumbers)
            n = DecimalCounter(cfg.startNumber);
        const QStringView rest = _withoutNumber(t);
        const bool number =
            !header[e] && !_isBlank(rest) && (cfg.numberCommentLine || !isCommentLine(rest));
        if (!number) {
            out.push_back(write.line(lines[e], rest, rest.size() == t.size()));
            continue;
        }
        numbered.clear();
        numbered += u'N';
        n.appendTo(numbered);
        numbered += u' ';
        numbered += rest;
        out.push_back(write.line(lines[e], numbered, numbered == t));
        n.add(cfg.increment);
    }
    result.lines = std::move(out);
    return result;
}

RenumberResult GCodeRenumber::removeLines(const std::vector<FileLine>& lines, const RemoveNumberCfg& cfg)
{
    RenumberResult result;
    const auto refs = _refs(lines, cfg.formatType, &result.error);
    if (!refs)
        return result;
    std::vector<FileLine> out;
    out.reserve(lines.size());
    lines::Reader read;
    lines::Writer write(lines::totalLength(lines));
    for (size_t e = 0; e < lines.size(); ++e) {
        const QStringView t = read(lines[e]);
        const qsizetype numberEnd = int(e) < refs->startIndex ? 0 : blockNumberEnd(t);
        // A line without a number to take off is copied as it is, filler
        // flag included.
        out.push_back(numberEnd > 0 ? write.rebuilt(lines[e], t.mid(numberEnd)) : lines[e]);
    }
    result.lines = std::move(out);
    return result;
}

namespace {

std::vector<FileLine> _allLines(const Controller& pane)
{
    std::vector<FileLine> out;
    const auto view = pane.document().getAllLines();
    out.reserve(size_t(view.size()));
    view.forEach([&](int, const FileLine& l) { out.push_back(l); });
    return out;
}

std::optional<QString> _apply(Controller& pane, RenumberResult r)
{
    if (!r.ok())
        return r.error;
    pane.document().setAllFileLines(*r.lines, true);
    return std::nullopt;
}

}  // namespace

std::optional<QString> GCodeRenumber::renumber(Controller& pane, const RenumberCfg& cfg)
{
    return _apply(pane, renumberLines(_allLines(pane), cfg));
}

std::optional<QString> GCodeRenumber::remove(Controller& pane, const RemoveNumberCfg& cfg)
{
    return _apply(pane, removeLines(_allLines(pane), cfg));
}

}  // namespace gtools
