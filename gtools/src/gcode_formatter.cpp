#include "gtools/gcode_formatter.h"

#include "line_output.h"
#include "slices.h"

#include <QVarLengthArray>

#include <algorithm>

namespace gtools {

using code_editor::Controller;
using code_editor::FileLine;

namespace {

bool _isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool _isLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Runs a line rule over t into `scratch` and answers the result; the rules
// only ever drop characters, so a result as long as t is t itself, and the
// source line is kept then (most lines of a program hold no comment, and a
// formatted one stays as it is).
template <typename Rule>
QStringView _rewrite(QStringView t, QVarLengthArray<QChar, 256>& scratch, Rule&& rule, bool& unchanged)
{
    if (scratch.size() < t.size())
        scratch.resize(t.size());
    const qsizetype n = rule(t, scratch.data()) - scratch.data();
    unchanged = n == t.size();
    return unchanged ? t : QStringView(scratch.data(), n);
}

// inComment for every index of one line in one pass: index i is inside when
// an opener stands at or before it and a closer of the same kind at or after
// it. Testing each index with inComment would rescan the line every time.
class _CommentMap {
public:
    explicit _CommentMap(QStringView t)
    {
        const qsizetype n = t.size();
        // Most blocks open no comment: then nothing is inside, and the map
        // is not built.
        _none = std::none_of(t.begin(), t.end(), [](QChar c) { return _opener(c) != 0; });
        if (_none)
            return;
        _inside.resize(n);
        // Closers at or after k, built from the right into _inside's storage.
        unsigned closers = 0;
        for (qsizetype k = n - 1; k >= 0; --k) {
            closers |= _closer(t[k]);
            _inside[k] = static_cast<unsigned char>(closers);
        }
        unsigned openers = 0;
        for (qsizetype k = 0; k < n; ++k) {
            openers |= _opener(t[k]);
            _inside[k] = (openers & _inside[k]) != 0;
        }
    }
    bool operator[](qsizetype i) const { return !_none && _inside[i] != 0; }

private:
    static unsigned _opener(QChar c)
    {
        switch (c.unicode()) {
        case u'(': return 1;
        case u'{': return 2;
        case u'[': return 4;
        case u'<': return 8;
        default: return 0;
        }
    }
    static unsigned _closer(QChar c)
    {
        switch (c.unicode()) {
        case u')': return 1;
        case u'}': return 2;
        case u']': return 4;
        case u'>': return 8;
        default: return 0;
        }
    }
    // NC lines are short: no allocation for lines up to 256 characters.
    QVarLengthArray<unsigned char, 256> _inside;
    bool _none = false;
};

// Readable spacing of one line into `buffer` (reused), answered as a view.
QStringView _humanText(QStringView t, const HumanFormatCfg& cfg, QVarLengthArray<QChar, 512>& buffer)
{
    // At most two characters written per source character.
    if (buffer.size() < 2 * t.size())
        buffer.resize(2 * t.size());
    QChar* const start = buffer.data();
    QChar* o = start;
    auto put = [&o](QChar c) { *o++ = c; };
    const qsizetype n = t.size();
    auto isMark = [](QChar c) { return _isLetter(c) || c == u'#' || c == u'('; };
    const _CommentMap inside(t);
    for (qsizetype j = 0; j < n; ++j) {
        const QChar cur = t[j];
        if (j == 0) {
            put(cur);
            continue;
        }
        const QChar prev = t[j - 1];
        if ((cur == u'\'' || cur == u'(' || cur == u'<' || cur == u';') && prev != u' ') {
            put(u' ');
            put(cur);
            continue;
        }
        if (inside[j]) {
            put(cur);
            continue;
        }
        if (cur != u' ' && prev != u' ' && isMark(cur) && !isMark(prev))
            put(u' ');
        if (cfg.addLeadingZero && cur == u'.' && j + 1 < n && _isDigit(t[j + 1]) && !_isDigit(prev))
            put(u'0');
        if (cfg.removeTrailingDot && cur == u'.' && (j + 1 == n || !_isDigit(t[j + 1])))
            continue;
        put(cur);
    }
    return QStringView(start, o - start);
}

// Puts the cursor on the same line, at most at the line's end.
void _keepCursorLine(Controller& pane)
{
    const auto pos = pane.cursor().position();
    if (pos.line() < pane.lineCount() && pos.column() > pane.document().lineLength(pos.line()))
        pane.moveTo(pos.line(), pane.document().lineLength(pos.line()));
}

int _removedAbove(const std::vector<int>& removed, int line)
{
    return int(std::lower_bound(removed.begin(), removed.end(), line) - removed.begin());
}

}  // namespace

namespace lineRules {

bool isBlank(QStringView t) { return t.trimmed().isEmpty(); }

// A line holds no line break, so the multi-line mode of the pattern
// changes nothing.
bool isProgramHeader(QStringView t)
{
    qsizetype k = 0;
    while (k < t.size() && t[k] == u' ')
        ++k;
    return k + 1 < t.size() && (t[k] == u':' || t[k] == u'O') && _isDigit(t[k + 1]);
}

QChar* machine(QStringView t, const MachineFormatCfg& cfg, QChar* out)
{
    int depth = 0;
    const qsizetype n = t.size();
    // A space is "before a comment" when its run of spaces ends at a "(" or
    // at the line's end. Found once per run: asking at every space rescanned
    // the rest of its run each time.
    qsizetype runEnd = 0;
    bool runBeforeComment = false;
    for (qsizetype j = 0; j < n; ++j) {
        const QChar c = t[j];
        // Letters and the digits 1-9, most of a program, are kept by every
        // rule; the characters the rules look at ("(", ")", ".", " ", "0")
        // all lie below.
        if (c.unicode() > u'0') {
            *out++ = c;
            continue;
        }
        if (cfg.preserveSpaceInComment) {
            if (c == u'(')
                ++depth;
            else if (c == u')')
                --depth;
        }
        if (depth > 0) {
            *out++ = c;
            continue;
        }
        if (cfg.preserveSpaceBeforeComment) {
            bool before = c == u'(';
            if (c == u' ') {
                if (j >= runEnd) {
                    runEnd = j;
                    while (runEnd < n && t[runEnd] == u' ')
                        ++runEnd;
                    runBeforeComment = runEnd == n || t[runEnd] == u'(';
                }
                before = runBeforeComment;
            }
            if (before) {
                *out++ = c;
                continue;
            }
        }
        if (cfg.removeLeadingZero && c == u'0' && (j == 0 || !_isDigit(t[j - 1])) && j + 2 < n &&
            t[j + 1] == u'.' && _isDigit(t[j + 2]))
            continue;
        if (cfg.removeTrailingDot && c == u'.' && (j + 1 == n || !_isDigit(t[j + 1])))
            continue;
        if (c != u' ')
            *out++ = c;
    }
    return out;
}

QChar* removeComment(QStringView t, QChar* out)
{
    bool comment = false;
    for (const QChar c : t) {
        // Letters, the one thing most lines are made of, open and close nothing.
        if (c.unicode() > u'>') {
            if (!comment)
                *out++ = c;
            continue;
        }
        if (c == u'\'' || c == u'(' || c == u'<' || c == u';')
            comment = true;
        if (!comment)
            *out++ = c;
        if (c == u')' || c == u'>')
            comment = false;
    }
    return out;
}

qsizetype editorCommentStart(QStringView t)
{
    if (!t.contains(u'\''))
        return -1;
    bool comment = false;
    for (qsizetype j = 0; j < t.size(); ++j) {
        const QChar c = t[j];
        if (c == u'(' || c == u'<' || c == u';')
            comment = true;
        if (c == u')' || c == u'>')
            comment = false;
        if (!comment && c == u'\'')
            return j;
    }
    return -1;
}

}  // namespace lineRules

bool inComment(QStringView text, qsizetype i)
{
    bool round = false, curly = false, square = false, angle = false;
    for (qsizetype k = std::min(i, text.size() - 1); k >= 0; --k) {
        switch (text[k].unicode()) {
        case u'(': round = true; break;
        case u'{': curly = true; break;
        case u'[': square = true; break;
        case u'<': angle = true; break;
        default: break;
        }
    }
    if (!round && !curly && !square && !angle)
        return false;
    for (qsizetype k = std::max<qsizetype>(i, 0); k < text.size(); ++k) {
        const QChar c = text[k];
        if ((c == u')' && round) || (c == u'}' && curly) || (c == u']' && square) || (c == u'>' && angle))
            return true;
    }
    return false;
}

std::vector<FileLine> allLines(const Controller& pane)
{
    std::vector<FileLine> out;
    const auto view = pane.document().getAllLines();
    out.reserve(size_t(view.size()));
    view.forEach([&](int, const FileLine& l) { out.push_back(l); });
    return out;
}

namespace {

// One slice's lines and the indexes (in the whole range) of those it left out.
struct _Piece {
    slices::Blocks lines;
    std::vector<int> removed;
};

LineBlocks _blocksOf(std::vector<_Piece>& pieces)
{
    return slices::concat(pieces, [](_Piece& p) -> slices::Blocks& { return p.lines; });
}

FormattedLines _joined(std::vector<_Piece> pieces, const Slicing& how)
{
    FormattedLines r;
    for (const _Piece& p : pieces)
        r.removed.insert(r.removed.end(), p.removed.begin(), p.removed.end());
    if (how.inBlocks)
        r.blocks = _blocksOf(pieces);
    else
        r.lines = slices::flatten(_blocksOf(pieces));
    return r;
}

// A rewrite that keeps, rewrites or drops each line by itself. makeRule
// gives each slice its rule, with a state of its own (reader, scratch):
// rule(line, out) appends what stays of the line to out (a slices::Blocks),
// or answers false when the line goes. The writer of a slice is sized for its text plus extraPerLine
// units a line.
template <typename MakeRule>
FormattedLines _eachLine(LineRange lines, const Slicing& how, qsizetype extraPerLine, MakeRule&& makeRule)
{
    auto pieces = slices::run<_Piece>(lines.size(), how, [&](int, int from, int to, slices::Reader& reader) {
        const LineRange part = reader(lines, 0).part(from, to);
        _Piece out;
        lines::Writer write(lines::totalLength(part) + extraPerLine * part.size());
        auto rule = makeRule(write);
        part.forEach([&](int i, const FileLine& l) {
            if (!rule(l, out.lines))
                out.removed.push_back(from + i);
        });
        return out;
    });
    return _joined(std::move(pieces), how);
}

}  // namespace

FormattedLines GCodeFormatter::machineLines(LineRange lines, const MachineFormatCfg& cfg, const Slicing& how)
{
    return _eachLine(lines, how, 0, [&cfg](lines::Writer& write) {
        return [&cfg, &write, read = lines::Reader(), scratch = QVarLengthArray<QChar, 256>()](
                   const FileLine& l, slices::Blocks& out) mutable {
            const auto rule = [&cfg](QStringView t, QChar* o) { return lineRules::machine(t, cfg, o); };
            bool unchanged = false;
            const QStringView text = _rewrite(read(l), scratch, rule, unchanged);
            if (cfg.removeEmptyLine && lineRules::isBlank(text))
                return false;
            out.push_back(write.line(l, text, unchanged));
            return true;
        };
    });
}

std::vector<FileLine> GCodeFormatter::humanLines(LineRange lines, const HumanFormatCfg& cfg,
                                                 std::optional<LineRange> original, const Slicing& how)
{
    return slices::flatten(humanBlocks(lines, cfg, original, how));
}

LineBlocks GCodeFormatter::humanBlocks(LineRange lines, const HumanFormatCfg& cfg, std::optional<LineRange> original,
                                       const Slicing& how)
{
    if (original && original->size() != lines.size())
        original.reset();
    auto pieces = slices::run<_Piece>(lines.size(), how, [&](int, int from, int to, slices::Reader& reader) {
        const LineRange part = reader(lines, 0).part(from, to);
        std::optional<LineRange> before;
        if (original)
            before = reader(*original, 1).part(from, to);
        _Piece out;
        lines::Reader read, readOriginal;
        lines::Writer write(lines::totalLength(part) + qsizetype(part.size()));
        QVarLengthArray<QChar, 512> buffer;
        part.forEach([&](int i, const FileLine& l) {
            const QStringView t = read(l);
            const QStringView spaced = _humanText(t, cfg, buffer);
            if (before && spaced.size() != t.size()) {
                const FileLine& o = (*before)[i];
                if (!o.isNullLine() && o.length() == spaced.size() && readOriginal(o) == spaced) {
                    out.lines.push_back(lines::Writer::kept(o));
                    return;
                }
            }
            out.lines.push_back(write.line(l, spaced, spaced == t));
        });
        return out;
    });
    return _blocksOf(pieces);
}

std::vector<FileLine> GCodeFormatter::humanLines(LineRange lines, const HumanFormatCfg& cfg,
                                                 const std::vector<FileLine>* original)
{
    return original ? humanLines(lines, cfg, LineRange(*original)) : humanLines(lines, cfg);
}

FormattedLines GCodeFormatter::removeCommentLines(LineRange lines, const RemoveCommentFormatCfg& cfg,
                                                  const Slicing& how)
{
    return _eachLine(lines, how, 0, [&cfg](lines::Writer& write) {
        return [&cfg, &write, read = lines::Reader(), scratch = QVarLengthArray<QChar, 256>()](
                   const FileLine& l, slices::Blocks& out) mutable {
            const QStringView t = read(l);
            if (cfg.keepDescription && lineRules::isProgramHeader(t)) {
                out.push_back(lines::Writer::kept(l));
                return true;
            }
            bool unchanged = false;
            const QStringView text = _rewrite(t, scratch, lineRules::removeComment, unchanged);
            if (!t.isEmpty() && lineRules::isBlank(text))
                return false;
            out.push_back(write.line(l, text, unchanged));
            return true;
        };
    });
}

FormattedLines GCodeFormatter::removeEditorCommentLines(LineRange lines, const Slicing& how)
{
    return _eachLine(lines, how, 0, [](lines::Writer& write) {
        return [&write, read = lines::Reader()](const FileLine& l, slices::Blocks& out) mutable {
            const QStringView t = read(l);
            const qsizetype cut = lineRules::editorCommentStart(t);
            if (cut < 0) {
                out.push_back(lines::Writer::kept(l));
                return true;
            }
            const QStringView before = t.first(cut);
            if (cut == 0 || lineRules::isBlank(before))
                return false;
            out.push_back(write.rebuilt(l, before));
            return true;
        };
    });
}

int GCodeFormatter::lastStartLine(LineRange lines)
{
    lines::Reader read;
    for (int i = lines.size() - 1; i >= 0; --i)
        if (read(lines[i]).trimmed() == u"START")
            return i;
    return -1;
}

void GCodeFormatter::machine(Controller& pane, const MachineFormatCfg& cfg)
{
    FormattedLines r = machineLines(allLines(pane), cfg);
    pane.document().setAllFileLines(r.lines, true);
    const auto pos = pane.cursor().position();
    // When empty lines were dropped below the cursor's index, the cursor
    // goes to the end of the last line (left open by the rules).
    if (pos.line() >= pane.lineCount())
        pane.moveToEndLine(pane.lineCount() - 1);
    else
        _keepCursorLine(pane);
}

void GCodeFormatter::human(Controller& pane, const HumanFormatCfg& cfg)
{
    machine(pane, MachineFormatCfg{true, true, false, false, false});
    pane.document().setAllFileLines(humanLines(allLines(pane), cfg), true);
    _keepCursorLine(pane);
}

void GCodeFormatter::removeComment(Controller& pane, const RemoveCommentFormatCfg& cfg)
{
    const auto pos = pane.cursor().position();
    FormattedLines r = removeCommentLines(allLines(pane), cfg);
    pane.document().setAllFileLines(r.lines, true);
    const int removedAbove = _removedAbove(r.removed, pos.line());
    const int target = pos.line() - removedAbove;
    if (target >= 0 && target < pane.lineCount()) {
        if (removedAbove > 0 || pos.column() > pane.document().lineLength(target))
            pane.moveToEndLine(target);
    } else {
        pane.moveToEndLine(pane.lineCount() - 1);
    }
}

void GCodeFormatter::removeEditorComment(Controller& pane)
{
    const auto pos = pane.cursor().position();
    FormattedLines r = removeEditorCommentLines(allLines(pane));
    pane.document().setAllFileLines(r.lines, true);
    const int target = pos.line() - _removedAbove(r.removed, pos.line());
    if (target >= 0 && target < pane.lineCount()) {
        if (pos.column() > pane.document().lineLength(target))
            pane.moveToEndLine(target);
        else
            pane.moveTo(target, pos.column());
    } else {
        pane.moveToEndLine(pane.lineCount() - 1);
    }
}

void GCodeFormatter::removeStart(Controller& pane)
{
    const int k = lastStartLine(allLines(pane));
    if (k < 0)
        return;
    const auto pos = pane.cursor().position();
    pane.document().removeLines(0, k + 1);
    const int target = std::max(0, pos.line() - (k + 1));
    if (pos.column() < pane.document().lineLength(target))
        pane.moveTo(target, pos.column());
    else
        pane.moveToEndLine(target);
}

std::vector<FileLine> GCodeFormatter::removeStartOnLines(LineRange lines)
{
    const int k = lastStartLine(lines);
    std::vector<FileLine> kept;
    kept.reserve(std::size_t(lines.size() - (k + 1)));
    lines.part(k + 1, lines.size()).forEach([&kept](int, const FileLine& l) { kept.push_back(l); });
    return kept;
}

}  // namespace gtools
