/*
 * Adds or strips leading block numbers in a list of text lines, and applies the result to an
 * editor pane. Both operations first scan the input for the START line, the program headers and
 * unsupported references, then build a complete new list. Only a finished list is written back to
 * the pane; a refused scan or a number overflow comes back as an error text instead. The
 * line-based functions need no pane and keep no state between calls.
 */
#include "veltra_edit/features/renumber/gcode_renumber.h"
#include "veltra_edit/features/renumber/renumber_patterns.h"


namespace veltra::gtools {

using code_editor::Controller;
using code_editor::FileLine;

namespace {

using namespace renumber_patterns;

const QString kDynamicMessage = QStringLiteral("Dynamic references are not supported yet");
const QString kUnknownTypeMessage = QStringLiteral("Unknown RenumberFormatType");
const QString kOverflowMessage = QStringLiteral("Block numbers exceed the 64-bit range");

// A null line reads as empty text, so the callers need no null check of their own.
QString _text(const FileLine& l) { return l.isNullLine() ? QString() : l.content(); }

// Blank as trimming sees it (any Unicode white space).
bool _isBlank(QStringView t)
{
    // Empty text never enters the loop and so counts as blank.
    for (const QChar c : t)
        if (!c.isSpace())
            return false;
    return true;
}

// t without its leading block number and the whitespace after it.
QString _withoutNumber(const QString& t)
{
    const qsizetype end = blockNumberEnd(t);
    return end > 0 ? t.mid(end) : t;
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

// A single pass that both collects headers and vets the text. One unsupported line refuses the
// whole input, even when it stands before START, where renumbering would not touch it.
std::optional<ProgramRefsResult> GCodeRenumber::_refs(const std::vector<FileLine>& lines, RenumberFormatType type,
                                                      QString* error)
{
    ProgramRefsResult r;
    std::optional<ProgramRefs> current;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString t = _text(lines[i]);
        // The match is exact. Each further START drops the programs collected so far, so the last
        // one decides where numbering begins.
        if (t == u"START") {
            r.programs.clear();
            r.startIndex = int(i);
        } else if (isProgramHeader(t)) {
            // A program is stored only when the next header or the end of the input closes it.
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

    // Flags by line index, so the main loop can recognise a header without searching the programs.
    std::vector<bool> header(lines.size(), false);
    for (const auto& p : refs->programs)
        header[size_t(p.prgStart)] = true;

    std::vector<FileLine> out;
    out.reserve(lines.size());
    std::int64_t n = cfg.startNumber;
    bool exhausted = false;  // n + increment left the 64-bit range
    for (size_t e = 0; e < lines.size(); ++e) {
        const QString t = _text(lines[e]);
        // Everything up to and including START keeps its text, as do blank lines and program
        // separators; none of them uses up a number.
        if (int(e) <= refs->startIndex || _isBlank(t) || isProgramSep(t)) {
            out.push_back(lines[e].copyWith(t));
            continue;
        }
        // The restart must come before the overflow check below, since a new program also clears
        // an exhausted counter.
        if (header[e] && cfg.individualPrgNumbers) {
            n = cfg.startNumber;
            exhausted = false;
        }
        const QString rest = _withoutNumber(t);
        // Headers, bare block numbers and, unless configured otherwise, comments lose their old
        // number and get no new one. With start 10 and increment 10, "G0 X1", "N7", "N7 G1" become
        // "N10 G0 X1", an empty line and "N20 G1".
        const bool numbered =
            !header[e] && !_isBlank(rest) && (cfg.numberCommentLine || !isCommentLine(rest));
        if (!numbered) {
            out.push_back(lines[e].copyWith(rest));
            continue;
        }
        // Overflow is an error only once another line needs a number: starting at
        // 9223372036854775807 with increment 1, one numbered line still succeeds and a second one
        // fails.
        if (exhausted) {
            result.error = kOverflowMessage;
            return result;
        }
        out.push_back(lines[e].copyWith(QStringLiteral("N") + QString::number(n) + QStringLiteral(" ") + rest));
        exhausted = __builtin_add_overflow(n, cfg.increment, &n);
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
    for (size_t e = 0; e < lines.size(); ++e) {
        const QString t = _text(lines[e]);
        // Lines before START keep their numbers; after it, headers and comments are stripped too.
        out.push_back(lines[e].copyWith(int(e) < refs->startIndex || t.isEmpty() ? t : _withoutNumber(t)));
    }
    result.lines = std::move(out);
    return result;
}

namespace {

std::vector<FileLine> _allLines(const Controller& pane)
{
    // Copies the lines out first, so the new list is built apart from the document it will
    // replace.
    std::vector<FileLine> out;
    const auto view = pane.document().getAllLines();
    out.reserve(size_t(view.size()));
    view.forEach([&](int, const FileLine& l) { out.push_back(l); });
    return out;
}

std::optional<QString> _apply(Controller& pane, RenumberResult r)
{
    // Returns before the document is touched; an empty optional means success.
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

}  // namespace veltra::gtools
