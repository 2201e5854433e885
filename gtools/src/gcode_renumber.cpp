#include "gtools/gcode_renumber.h"
#include "gtools/renumber_patterns.h"

#include "line_output.h"
#include "slices.h"

#include <algorithm>
#include <charconv>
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

// A line around its block number: the block-skip mark before it, which
// must stay the first thing on the line for the control to skip the whole
// block, and the rest after the number and the whitespace after it. A line
// without a number is all mark and rest.
struct _Parts {
    QStringView skip;
    QStringView rest;
    bool hadNumber = false;
};

_Parts _parts(QStringView t)
{
    const qsizetype skip = blockSkipEnd(t);
    const QStringView body = t.mid(skip);
    const qsizetype end = blockNumberEnd(body);
    return {t.first(skip), end > 0 ? body.mid(end) : body, end > 0};
}

// A block number of any size, counted in decimal digits: the numbering may
// run past the 64-bit range (a large start or increment), and block numbers
// are not bounded. Held as a 64-bit value while it fits (nearly always:
// adding to it then allocates nothing), else as a sign and the digits, most
// significant first.
class DecimalCounter {
public:
    explicit DecimalCounter(std::int64_t value) : small_(value) {}

    void add(std::int64_t step)
    {
        std::int64_t sum = 0;
        if (!big_ && !__builtin_add_overflow(small_, step, &sum)) {
            small_ = sum;
            return;
        }
        addBig(step < 0, magnitude(step));
    }

    // add(step), `times` times over.
    void advance(std::int64_t step, std::int64_t times)
    {
        std::int64_t total = 0;
        if (!big_ && !__builtin_mul_overflow(step, times, &total) && !__builtin_add_overflow(small_, total, &total)) {
            small_ = total;
            return;
        }
        if (times > 0)
            addBig(step < 0, multiplyMagnitude(magnitude(step), std::uint64_t(times)));
    }

    QString toString() const
    {
        QString out;
        appendTo(out);
        return out;
    }
    // out += toString(), without a string of its own.
    void appendTo(QString& out) const
    {
        if (!big_) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, small_).ptr;
            out += QLatin1String(digits, end - digits);
            return;
        }
        if (negative_)
            out += u'-';
        out += QLatin1String(digits_.data(), qsizetype(digits_.size()));
    }

private:
    // The magnitude as unsigned, so that the most negative value has one.
    static std::string magnitude(std::int64_t value)
    {
        return std::to_string(value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value));
    }

    void addBig(bool negative, const std::string& digits)
    {
        if (!big_) {
            negative_ = small_ < 0;
            digits_ = magnitude(small_);
            big_ = true;
        }
        if (digits == "0")
            return;
        if (negative_ == negative) {
            digits_ = addMagnitudes(digits_, digits);
        } else if (compareMagnitudes(digits_, digits) >= 0) {
            digits_ = subtractMagnitudes(digits_, digits);
        } else {
            digits_ = subtractMagnitudes(digits, digits_);
            negative_ = negative;
        }
        if (digits_ == "0")
            negative_ = false;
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

    // a * m for m below 2^32 (a count of lines), so that a digit times m
    // plus the carry fits 64 bits.
    static std::string multiplyMagnitude(const std::string& a, std::uint64_t m)
    {
        if (m == 0 || a == "0")
            return "0";
        std::string out;
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::uint64_t d = std::uint64_t(a[a.size() - 1 - i] - '0') * m + carry;
            out.push_back(char('0' + d % 10));
            carry = d / 10;
        }
        for (; carry; carry /= 10)
            out.push_back(char('0' + carry % 10));
        return {out.rbegin(), out.rend()};
    }

    bool big_ = false;
    std::int64_t small_ = 0;
    bool negative_ = false;
    std::string digits_;
};

// What renumbering does with a line, found in the first pass. The START
// line decides which lines are left alone (those up to it), and it is
// known only at the end of that pass, so a kind ignores it.
enum class _Kind : unsigned char {
    copied,    // blank or a program separator: as it is
    header,    // a program header: its number taken off, the count may start again
    unnumbered,  // its number taken off, no new one (a comment line not numbered)
    numbered,
};

// The first pass over one slice: the START lines, the program headers and
// whether a line refuses the rewrite, all by index in the whole range; and,
// for renumbering, each line's kind.
struct _Scan {
    int lastStart = -1;
    std::vector<int> headers;
    bool refused = false;
    std::vector<_Kind> kinds;
};

struct _Scanned {
    std::vector<_Scan> pieces;
    ProgramRefsResult refs;
};

std::optional<_Scanned> _scan(LineRange lines, RenumberFormatType type, QString* error, const Slicing& how,
                              const RenumberCfg* numbering)
{
    _Scanned out;
    out.pieces = slices::run<_Scan>(lines.size(), how, [&](int, int from, int to, slices::Reader& reader) {
        _Scan scan;
        if (numbering)
            scan.kinds.reserve(std::size_t(to - from));
        lines::Reader read;
        reader(lines, 0).part(from, to).forEach([&](int i, const FileLine& l) {
            const QStringView t = read(l);
            const bool header = isProgramHeader(t);
            if (t == u"START") {
                scan.lastStart = from + i;
            } else if (header) {
                scan.headers.push_back(from + i);
            } else if (type != RenumberFormatType::anc || hasDynamicRef(t)) {
                scan.refused = true;
            }
            if (!numbering)
                return;
            if (_isBlank(t) || isProgramSep(t)) {
                scan.kinds.push_back(_Kind::copied);
            } else if (header) {
                scan.kinds.push_back(_Kind::header);
            } else {
                // A line that holds only its number keeps a number: emptied,
                // the block would vanish from the numbering.
                const bool number = numbering->numberCommentLine || !isCommentLine(_parts(t).rest);
                scan.kinds.push_back(number ? _Kind::numbered : _Kind::unnumbered);
            }
        });
        return scan;
    });
    if (how.stopped())
        return std::nullopt;
    int start = -1;
    for (const _Scan& s : out.pieces) {
        if (s.refused) {
            if (error)
                *error = type != RenumberFormatType::anc ? kUnknownTypeMessage : kDynamicMessage;
            return std::nullopt;
        }
        start = std::max(start, s.lastStart);
    }
    // A START line drops the programs before it, all but the one open at
    // it: that one is kept as the algorithm has it, though it can only ever
    // name a line before START, which renumbering never reaches.
    ProgramRefsResult& r = out.refs;
    r.startIndex = std::max(start, 0);
    std::optional<int> openAtStart;
    for (const _Scan& s : out.pieces)
        for (const int h : s.headers) {
            if (h < start)
                openAtStart = h;
            else
                r.programs.push_back(ProgramRefs{h, {}});
        }
    if (openAtStart)
        r.programs.insert(r.programs.begin(), ProgramRefs{*openAtStart, {}});
    return out;
}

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

namespace {

RenumberResult _answer(RenumberResult result, std::vector<slices::Blocks>& written, const Slicing& how)
{
    LineBlocks blocks = slices::concat(written, [](slices::Blocks& b) -> slices::Blocks& { return b; });
    if (how.inBlocks) {
        result.lines.emplace();
        result.blocks = std::move(blocks);
    } else {
        result.lines = slices::flatten(std::move(blocks));
    }
    return result;
}

}  // namespace

std::optional<ProgramRefsResult> GCodeRenumber::_refs(LineRange lines, RenumberFormatType type, QString* error,
                                                      const Slicing& how)
{
    std::optional<_Scanned> scanned = _scan(lines, type, error, how, nullptr);
    if (!scanned)
        return std::nullopt;
    return std::move(scanned->refs);
}

RenumberResult GCodeRenumber::renumberLines(LineRange lines, const RenumberCfg& cfg, const Slicing& how)
{
    RenumberResult result;
    std::optional<_Scanned> scanned = _scan(lines, cfg.formatType, &result.error, how, &cfg);
    if (!scanned)
        return result;
    const int startIndex = scanned->refs.startIndex;
    const std::vector<_Scan>& pieces = scanned->pieces;

    // The numbering is one count through the document: the blocks each
    // slice numbers before it, since the last program that starts it again.
    const int count = int(pieces.size());
    std::vector<std::int64_t> numberedBefore(std::size_t(count), 0);
    std::int64_t since = 0;
    for (int k = 0; k < count; ++k) {
        numberedBefore[std::size_t(k)] = since;
        const int from = slices::pieceStart(lines.size(), count, k);
        const std::vector<_Kind>& kinds = pieces[std::size_t(k)].kinds;
        for (int i = std::max(0, startIndex + 1 - from); i < int(kinds.size()); ++i) {
            if (kinds[std::size_t(i)] == _Kind::header && cfg.individualPrgNumbers)
                since = 0;
            else if (kinds[std::size_t(i)] == _Kind::numbered)
                ++since;
        }
    }

    auto written = slices::run<slices::Blocks>(lines.size(), how, [&](int k, int from, int to,
                                                                      slices::Reader& reader) {
        const LineRange part = reader(lines, 0).part(from, to);
        const std::vector<_Kind>& kinds = pieces[std::size_t(k)].kinds;
        slices::Blocks out;
        lines::Reader read;
        // A number and its space per line on top of the text.
        lines::Writer write(lines::totalLength(part) + 8 * qsizetype(part.size()));
        QString numbered;
        DecimalCounter n(cfg.startNumber);
        n.advance(cfg.increment, numberedBefore[std::size_t(k)]);
        part.forEach([&](int i, const FileLine& l) {
            const _Kind kind = kinds[std::size_t(i)];
            if (from + i <= startIndex || kind == _Kind::copied) {
                // Copied as it is, filler flag included (a compare pane's
                // alignment rests on it).
                out.push_back(l);
                return;
            }
            if (kind == _Kind::header && cfg.individualPrgNumbers)
                n = DecimalCounter(cfg.startNumber);
            const QStringView t = read(l);
            const _Parts parts = _parts(t);
            if (kind != _Kind::numbered) {
                if (!parts.hadNumber) {
                    out.push_back(write.kept(l));
                    return;
                }
                numbered.resize(0);
                numbered += parts.skip;
                numbered += parts.rest;
                out.push_back(write.rebuilt(l, numbered));
                return;
            }
            // Emptied, not cleared: clear() would give the buffer back, and
            // every line then paid for a new one as it grew.
            numbered.resize(0);
            numbered += parts.skip;
            numbered += u'N';
            n.appendTo(numbered);
            // A line that held only its number gets no trailing space.
            if (!parts.rest.isEmpty()) {
                numbered += u' ';
                numbered += parts.rest;
            }
            out.push_back(write.line(l, numbered, numbered == t));
            n.add(cfg.increment);
        });
        return out;
    });
    if (how.stopped())
        return result;
    scanned.reset();
    return _answer(std::move(result), written, how);
}

RenumberResult GCodeRenumber::removeLines(LineRange lines, const RemoveNumberCfg& cfg, const Slicing& how)
{
    RenumberResult result;
    const std::optional<_Scanned> scanned = _scan(lines, cfg.formatType, &result.error, how, nullptr);
    if (!scanned)
        return result;
    const int startIndex = scanned->refs.startIndex;
    auto written = slices::run<slices::Blocks>(lines.size(), how, [&](int, int from, int to,
                                                                      slices::Reader& reader) {
        const LineRange part = reader(lines, 0).part(from, to);
        slices::Blocks out;
        lines::Reader read;
        lines::Writer write(lines::totalLength(part));
        QString joined;
        part.forEach([&](int i, const FileLine& l) {
            const QStringView t = read(l);
            const _Parts parts = from + i < startIndex ? _Parts{} : _parts(t);
            // A line without a number to take off is copied as it is, filler
            // flag included. A block-skip line keeps its mark.
            if (!parts.hadNumber) {
                out.push_back(l);
                return;
            }
            if (parts.skip.isEmpty()) {
                out.push_back(write.rebuilt(l, parts.rest));
                return;
            }
            joined.resize(0);
            joined += parts.skip;
            joined += parts.rest;
            out.push_back(write.rebuilt(l, joined));
        });
        return out;
    });
    if (how.stopped())
        return result;
    return _answer(std::move(result), written, how);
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
