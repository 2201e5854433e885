#include "gtools/gcode_formatter.h"

#include "line_output.h"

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

FormattedLines GCodeFormatter::machineLines(const std::vector<FileLine>& lines, const MachineFormatCfg& cfg)
{
    FormattedLines r;
    r.lines.reserve(lines.size());
    lines::Reader read;
    lines::Writer write(lines::totalLength(lines));
    QVarLengthArray<QChar, 256> scratch;
    const auto rule = [&cfg](QStringView t, QChar* out) { return lineRules::machine(t, cfg, out); };
    for (size_t i = 0; i < lines.size(); ++i) {
        bool unchanged = false;
        const QStringView out = _rewrite(read(lines[i]), scratch, rule, unchanged);
        if (cfg.removeEmptyLine && lineRules::isBlank(out))
            r.removed.push_back(int(i));
        else
            r.lines.push_back(write.line(lines[i], out, unchanged));
    }
    return r;
}

std::vector<FileLine> GCodeFormatter::humanLines(const std::vector<FileLine>& lines, const HumanFormatCfg& cfg,
                                                 const std::vector<FileLine>* original)
{
    if (original && original->size() != lines.size())
        original = nullptr;
    std::vector<FileLine> out;
    out.reserve(lines.size());
    lines::Reader read, readOriginal;
    lines::Writer write(lines::totalLength(lines) + qsizetype(lines.size()));
    QVarLengthArray<QChar, 512> buffer;
    for (size_t i = 0; i < lines.size(); ++i) {
        const FileLine& l = lines[i];
        const QStringView t = read(l);
        const QStringView spaced = _humanText(t, cfg, buffer);
        if (original && spaced.size() != t.size() && !(*original)[i].isNullLine() &&
            (*original)[i].length() == spaced.size() && readOriginal((*original)[i]) == spaced)
            out.push_back(lines::Writer::kept((*original)[i]));
        else
            out.push_back(write.line(l, spaced, spaced == t));
    }
    return out;
}

FormattedLines GCodeFormatter::removeCommentLines(const std::vector<FileLine>& lines,
                                                  const RemoveCommentFormatCfg& cfg)
{
    FormattedLines r;
    r.lines.reserve(lines.size());
    lines::Reader read;
    lines::Writer write(lines::totalLength(lines));
    QVarLengthArray<QChar, 256> scratch;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QStringView t = read(lines[i]);
        if (cfg.keepDescription && lineRules::isProgramHeader(t)) {
            r.lines.push_back(lines::Writer::kept(lines[i]));
            continue;
        }
        bool unchanged = false;
        const QStringView out = _rewrite(t, scratch, lineRules::removeComment, unchanged);
        if (t.isEmpty() || !lineRules::isBlank(out))
            r.lines.push_back(write.line(lines[i], out, unchanged));
        else
            r.removed.push_back(int(i));
    }
    return r;
}

FormattedLines GCodeFormatter::removeEditorCommentLines(const std::vector<FileLine>& lines)
{
    FormattedLines r;
    r.lines.reserve(lines.size());
    lines::Reader read;
    lines::Writer write(lines::totalLength(lines));
    for (size_t i = 0; i < lines.size(); ++i) {
        const QStringView t = read(lines[i]);
        const qsizetype cut = lineRules::editorCommentStart(t);
        if (cut < 0) {
            r.lines.push_back(lines::Writer::kept(lines[i]));
        } else {
            const QStringView before = t.first(cut);
            if (cut == 0 || lineRules::isBlank(before))
                r.removed.push_back(int(i));
            else
                r.lines.push_back(write.rebuilt(lines[i], before));
        }
    }
    return r;
}

int GCodeFormatter::lastStartLine(const std::vector<FileLine>& lines)
{
    lines::Reader read;
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (read(lines[size_t(i)]).trimmed() == u"START")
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

std::vector<FileLine> GCodeFormatter::removeStartOnLines(const std::vector<FileLine>& lines)
{
    std::vector<FileLine> copy = lines;
    const int k = lastStartLine(copy);
    if (k >= 0)
        copy.erase(copy.begin(), copy.begin() + k + 1);
    return copy;
}

}  // namespace gtools
