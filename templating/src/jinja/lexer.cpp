/*
 * Cuts a template source into a flat list of tokens: literal text becomes Data, and each print or
 * statement tag becomes a begin token, its expression tokens and an end token. tokenize builds one
 * Lexer, whose constructor normalises the source, and run moves _pos through it, alternating
 * between text and tags. Comments leave no token and raw blocks come out as plain Data, so the
 * parser sees neither. Whitespace control is settled by trimming text before a tag and moving _pos
 * past whitespace after it. Failures throw TemplateError with a position in the normalised source.
 */
#include "templating/jinja/lexer.h"

#include "templating/jinja/error.h"

namespace templating::jinja {

namespace {

bool isSpaceOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool isNameStart(QChar c) { return c == QLatin1Char('_') || (c.unicode() < 128 && c.isLetter()); }
bool isNamePart(QChar c) { return isNameStart(c) || (c.unicode() < 128 && c.isDigit()); }
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

class Lexer {
public:
    Lexer(QString src, const LexerOptions &opt) : _s(std::move(src)), _opt(opt) {
        // The pair has to go first: turning each lone \r into \n beforehand would make \r\n count
        // as two line breaks. After this the rest of the lexer can look for \n alone.
        _s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        _s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (!_opt.keepTrailingNewline && _s.endsWith(QLatin1Char('\n'))) _s.chop(1);
    }

    std::vector<Token> run() {
        bool lineStarting = true;
        while (_pos < _s.size()) {
            qsizetype next = findTagStart(_pos);
            if (next < 0) {
                emitData(_s.mid(_pos), _pos);
                _pos = _s.size();
                break;
            }
            QString text = _s.mid(_pos, next - _pos);
            QChar kind = _s[next + 1];
            QChar sign = next + 2 < _s.size() ? _s[next + 2] : QChar();
            if (sign == QLatin1Char('-')) {
                text = rstripAll(text);
            } else if (sign != QLatin1Char('+') && _opt.lstripBlocks && kind != QLatin1Char('{')) {
                // lastIndexOf gives -1 when there is no line break, so lpos is then 0 and the
                // whole text is examined. With "a\n  " before the tag, lpos is 2 and the two
                // blanks go, leaving "a\n". With " " between two tags on one line, lpos is 0 and
                // lineStarting is false, so the blank stays.
                qsizetype lpos = text.lastIndexOf(QLatin1Char('\n')) + 1;
                if (lpos > 0 || lineStarting) {
                    bool onlyBlank = true;
                    for (qsizetype i = lpos; i < text.size(); ++i)
                        if (!isSpaceOrTab(text[i])) { onlyBlank = false; break; }
                    if (onlyBlank) text.truncate(lpos);
                }
            }
            emitData(text, _pos);
            _pos = next;
            if (kind == QLatin1Char('#')) {
                lexComment();
            } else if (kind == QLatin1Char('%') && isRawBegin()) {
                lexRaw();
            } else {
                lexTag(kind == QLatin1Char('{'));
            }
            // Looks at the character just before _pos, so a line break that trimBlocks has just
            // eaten also counts as starting a line.
            lineStarting = _pos > 0 && _s[_pos - 1] == QLatin1Char('\n');
        }
        _tokens.push_back(Token{TokenType::End, {}, _line(_s.size()), _column(_s.size())});
        // _tokens is a member, so without the explicit move it would be copied. The move leaves it
        // spent, which makes run a single-use call on each Lexer.
        return std::move(_tokens);
    }

private:
    QString _s;
    LexerOptions _opt;
    qsizetype _pos = 0;
    std::vector<Token> _tokens;
    // Cached line starts so that positions cost a binary search.
    std::vector<qsizetype> _lineStarts;

    void buildLines() {
        if (!_lineStarts.empty()) return;
        _lineStarts.push_back(0);
        for (qsizetype i = 0; i < _s.size(); ++i)
            if (_s[i] == QLatin1Char('\n')) _lineStarts.push_back(i + 1);
    }
    int _line(qsizetype at) {
        buildLines();
        auto it = std::upper_bound(_lineStarts.begin(), _lineStarts.end(), at);
        return int(it - _lineStarts.begin());
    }
    int _column(qsizetype at) {
        int l = _line(at);
        return int(at - _lineStarts[l - 1]) + 1;
    }
    [[noreturn]] void fail(const QString &msg, qsizetype at) { throw TemplateError(msg, _line(at), _column(at)); }

    static QString rstripAll(const QString &t) {
        qsizetype n = t.size();
        while (n > 0 && t[n - 1].isSpace()) --n;
        return t.left(n);
    }

    qsizetype findTagStart(qsizetype from) const {
        for (qsizetype i = from; i + 1 < _s.size(); ++i) {
            if (_s[i] == QLatin1Char('{')) {
                QChar c = _s[i + 1];
                if (c == QLatin1Char('{') || c == QLatin1Char('%') || c == QLatin1Char('#')) return i;
            }
        }
        return -1;
    }

    void emitData(const QString &text, qsizetype at) {
        if (!text.isEmpty()) _tokens.push_back(Token{TokenType::Data, text, _line(at), _column(at)});
    }

    void skipWhitespace() {
        while (_pos < _s.size() && _s[_pos].isSpace()) ++_pos;
    }

    // After a statement or comment end: "-" eats all whitespace, "+" nothing,
    // otherwise trim_blocks eats one line break.
    void afterBlockEnd(QChar mark) {
        if (mark == QLatin1Char('-')) {
            skipWhitespace();
        } else if (mark != QLatin1Char('+') && _opt.trimBlocks && _pos < _s.size() && _s[_pos] == QLatin1Char('\n')) {
            ++_pos;
        }
    }

    void lexComment() {
        qsizetype start = _pos;
        // Starting two characters in keeps the opening "#" from pairing with a following brace, so
        // "{#}" does not close itself.
        qsizetype end = _s.indexOf(QLatin1String("#}"), _pos + 2);
        if (end < 0) fail(QStringLiteral("missing end of comment tag"), start);
        QChar mark = end > _pos + 2 ? _s[end - 1] : QChar();
        _pos = end + 2;
        afterBlockEnd(mark);
    }

    // Looks ahead without moving _pos. Apart from whitespace, the tag end has to follow the name
    // directly, so "{% rawdata %}" is refused and goes to lexTag.
    bool isRawBegin() const {
        qsizetype p = _pos + 2;
        if (p < _s.size() && (_s[p] == QLatin1Char('-') || _s[p] == QLatin1Char('+'))) ++p;
        while (p < _s.size() && _s[p].isSpace()) ++p;
        if (_s.mid(p, 3) != QLatin1String("raw")) return false;
        p += 3;
        while (p < _s.size() && _s[p].isSpace()) ++p;
        return _s.mid(p, 2) == QLatin1String("%}") || _s.mid(p, 3) == QLatin1String("-%}");
    }

    // Turns the text up to the first endraw tag into one Data token. It relies on isRawBegin
    // having just succeeded: that proves "raw" and a tag end are present, so the opening tag is
    // indexed without bounds checks.
    void lexRaw() {
        qsizetype start = _pos;
        qsizetype p = _s.indexOf(QLatin1String("raw"), _pos) + 3;
        while (_s[p].isSpace()) ++p;
        if (_s[p] == QLatin1Char('-')) {
            _pos = p + 3;
            skipWhitespace();
        } else {
            // trim_blocks holds for this tag as for every other statement tag.
            _pos = p + 2;
            afterBlockEnd(QChar());
        }
        // Find {%[-+]? endraw ... %}
        qsizetype search = _pos;
        while (true) {
            qsizetype tag = _s.indexOf(QLatin1String("{%"), search);
            if (tag < 0) fail(QStringLiteral("Missing end of raw directive"), start);
            qsizetype q = tag + 2;
            QChar sign;
            if (q < _s.size() && (_s[q] == QLatin1Char('-') || _s[q] == QLatin1Char('+'))) sign = _s[q++];
            while (q < _s.size() && _s[q].isSpace()) ++q;
            if (_s.mid(q, 6) != QLatin1String("endraw")) {
                // Some other tag inside the raw text: the search resumes just past its "{%", and
                // because _pos has not moved, the tag stays part of the text.
                search = tag + 2;
                continue;
            }
            q += 6;
            while (q < _s.size() && _s[q].isSpace()) ++q;
            QChar mark;
            if (_s.mid(q, 3) == QLatin1String("-%}") || _s.mid(q, 3) == QLatin1String("+%}")) {
                mark = _s[q];
                q += 3;
            } else if (_s.mid(q, 2) == QLatin1String("%}")) {
                q += 2;
            } else {
                search = tag + 2;
                continue;
            }
            QString text = _s.mid(_pos, tag - _pos);
            if (sign == QLatin1Char('-')) {
                text = rstripAll(text);
            } else if (sign != QLatin1Char('+') && _opt.lstripBlocks) {
                qsizetype lpos = text.lastIndexOf(QLatin1Char('\n')) + 1;
                bool onlyBlank = true;
                for (qsizetype i = lpos; i < text.size(); ++i)
                    if (!isSpaceOrTab(text[i])) { onlyBlank = false; break; }
                // The start of a line is read from the character before _pos, which exists because
                // the raw tag precedes it. With trimBlocks and lstripBlocks on, "{% raw %}\n  {%
                // endraw %}" loses its line break first, so the two blanks begin a line and are
                // cut, and no Data token is emitted.
                if (onlyBlank && (lpos > 0 || _s[_pos - 1] == QLatin1Char('\n'))) text.truncate(lpos);
            }
            emitData(text, _pos);
            _pos = q;
            afterBlockEnd(mark);
            return;
        }
    }

    void lexTag(bool variable) {
        qsizetype start = _pos;
        _tokens.push_back(Token{variable ? TokenType::VariableBegin : TokenType::BlockBegin, {}, _line(start), _column(start)});
        _pos += 2;
        // The sign was already acted on by run, so it is skipped here; left in place it would be
        // lexed as an operator.
        if (_pos < _s.size() && (_s[_pos] == QLatin1Char('-') || _s[_pos] == QLatin1Char('+'))) ++_pos;
        const QLatin1String close = variable ? QLatin1String("}}") : QLatin1String("%}");
        // Counts open brackets of the three kinds together. The tag end is looked for at depth 0,
        // so in "{{ {'a': {}} }}" the first "}}" is met at depth 2 and closes the two dicts, and
        // the second ends the tag. Whether the kinds match is left to the parser.
        int depth = 0;
        while (true) {
            while (_pos < _s.size() && _s[_pos].isSpace()) ++_pos;
            if (_pos >= _s.size())
                fail(variable ? QStringLiteral("unexpected end of template, expected 'end of print statement'")
                              : QStringLiteral("unexpected end of template, expected 'end of statement block'"),
                     start);
            if (depth == 0) {
                QChar mark;
                qsizetype p = _pos;
                if ((_s[p] == QLatin1Char('-') || _s[p] == QLatin1Char('+')) && _s.mid(p + 1, 2) == close) {
                    mark = _s[p];
                    ++p;
                }
                if (_s.mid(p, 2) == close) {
                    _tokens.push_back(Token{variable ? TokenType::VariableEnd : TokenType::BlockEnd, {}, _line(p), _column(p)});
                    _pos = p + 2;
                    if (variable) {
                        // Print tags do not go through afterBlockEnd, so trimBlocks leaves the
                        // line break after "}}" alone.
                        if (mark == QLatin1Char('-')) skipWhitespace();
                    } else {
                        afterBlockEnd(mark);
                    }
                    return;
                }
            }
            lexExpressionToken(depth);
        }
    }

    void lexExpressionToken(int &depth) {
        qsizetype at = _pos;
        QChar c = _s[_pos];
        if (isNameStart(c)) {
            qsizetype e = _pos;
            while (e < _s.size() && isNamePart(_s[e])) ++e;
            _tokens.push_back(Token{TokenType::Name, _s.mid(_pos, e - _pos), _line(at), _column(at)});
            _pos = e;
            return;
        }
        if (isDigit(c)) {
            lexNumber();
            return;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            lexString();
            return;
        }
        // The first match wins, so the two-character operators have to come before their
        // one-character prefixes; otherwise "**" would be read as two "*".
        static const char *const ops[] = {"//", "**", "==", "!=", ">=", "<=", "+", "-", "*", "/", "%", "~", "<", ">",
                                          "(", ")", "[", "]", "{", "}", ",", ".", ":", "|", "=", ";"};
        for (const char *op : ops) {
            QLatin1String o(op);
            if (_s.mid(_pos, o.size()) == o) {
                if (o == QLatin1String("(") || o == QLatin1String("[") || o == QLatin1String("{")) ++depth;
                if (o == QLatin1String(")") || o == QLatin1String("]") || o == QLatin1String("}")) {
                    if (depth == 0) fail(QStringLiteral("unexpected '%1'").arg(o), at);
                    --depth;
                }
                _tokens.push_back(Token{TokenType::Operator, QString(o), _line(at), _column(at)});
                _pos += o.size();
                return;
            }
        }
        fail(QStringLiteral("unexpected char '%1'").arg(c), at);
    }

    void lexNumber() {
        qsizetype at = _pos;
        // Returns the offset after the run of digits, or -1 when `p` is not on a digit. An
        // underscore is accepted between digits, so "1_000" is read whole while "1__0" stops after
        // the 1.
        auto digits = [&](qsizetype p) {
            // \d+(_\d+)*
            if (p >= _s.size() || !isDigit(_s[p])) return qsizetype(-1);
            while (p < _s.size()) {
                if (isDigit(_s[p])) ++p;
                else if (_s[p] == QLatin1Char('_') && p + 1 < _s.size() && isDigit(_s[p + 1])) ++p;
                else break;
            }
            return p;
        };
        qsizetype p = digits(_pos);
        bool isFloat = false;
        if (p < _s.size() && _s[p] == QLatin1Char('.')) {
            // A dot or an exponent is taken when digits follow it; otherwise p stays put and the
            // rest is left for the next token. "1.x" gives the integer 1, then "." and a name,
            // while "1_000.5e3" gives the float text "1000.5e3".
            qsizetype f = digits(p + 1);
            if (f > 0) {
                p = f;
                isFloat = true;
            }
        }
        if (p < _s.size() && (_s[p] == QLatin1Char('e') || _s[p] == QLatin1Char('E'))) {
            qsizetype q = p + 1;
            if (q < _s.size() && (_s[q] == QLatin1Char('+') || _s[q] == QLatin1Char('-'))) ++q;
            qsizetype e = digits(q);
            if (e > 0) {
                p = e;
                isFloat = true;
            }
        }
        QString text = _s.mid(_pos, p - _pos);
        text.remove(QLatin1Char('_'));
        _tokens.push_back(Token{isFloat ? TokenType::Float : TokenType::Integer, text, _line(at), _column(at)});
        _pos = p;
    }

    void lexString() {
        qsizetype at = _pos;
        QChar quote = _s[_pos++];
        QString out;
        while (true) {
            if (_pos >= _s.size()) fail(QStringLiteral("unexpected end of string"), at);
            QChar c = _s[_pos++];
            if (c == quote) break;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (_pos >= _s.size()) fail(QStringLiteral("unexpected end of string"), at);
            QChar e = _s[_pos++];
            switch (e.toLatin1()) {
            case 'n': out += QLatin1Char('\n'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case '\\': out += QLatin1Char('\\'); break;
            case '\'': out += QLatin1Char('\''); break;
            case '"': out += QLatin1Char('"'); break;
            case '0': out += QChar(0); break;
            case 'a': out += QChar(7); break;
            case 'b': out += QChar(8); break;
            case 'f': out += QChar(12); break;
            case 'v': out += QChar(11); break;
            case '\n': break;
            case 'x':
            case 'u':
            case 'U': {
                int n = e == QLatin1Char('x') ? 2 : e == QLatin1Char('u') ? 4 : 8;
                bool ok = false;
                // mid returns fewer characters near the end of the source, so the size is tested
                // as well as the conversion. "\x41" is 0x41 = 65, the letter A. The error points
                // at _pos - 2, which is the backslash.
                uint code = _s.mid(_pos, n).toUInt(&ok, 16);
                if (!ok || _s.mid(_pos, n).size() != n) fail(QStringLiteral("invalid escape in string"), _pos - 2);
                _pos += n;
                char32_t cp = code;
                out += QString::fromUcs4(&cp, 1);
                break;
            }
            default:
                // Unknown escapes stay as written, as in Python.
                out += QLatin1Char('\\');
                out += e;
            }
        }
        _tokens.push_back(Token{TokenType::String, out, _line(at), _column(at)});
    }
};

}  // namespace

std::vector<Token> tokenize(const QString &source, const LexerOptions &options) {
    return Lexer(source, options).run();
}

}  // namespace templating::jinja
