// Built-in filters, tests and globals of the engine, and the Environment.
// Behaviour follows the Python engine the templates are written for, for the
// subset offered here; deviations are noted where they are made.

#include "templating/jinja/environment.h"
#include "templating/jinja/budget.h"
#include "templating/jinja/error.h"
#include "templating/jinja/parser.h"
#include "templating/jinja/renderer.h"

#include <algorithm>
#include <cmath>

namespace templating::jinja {

// Lays a call's arguments out in the order of `names`, so a filter can read them as p[0], p[1] and
// so on. Defaults are matched by index from the front. A parameter with neither argument nor
// default gets a default-constructed Value and raises no error here, so a filter with required
// parameters has to check for them itself, as fReplace does.
std::vector<Value> bindArgs(const QString &what, const CallArgs &args, const std::vector<QString> &names,
                            const std::vector<Value> &defaults) {
    std::vector<Value> out(names.size());
    // Kept apart from the values, because a caller may pass a value that looks the same as an
    // unset slot.
    std::vector<bool> set(names.size(), false);
    // Has to come before the copy loop, which indexes `out` by the position of the argument.
    if (args.positional.size() > names.size())
        throw TemplateError(QStringLiteral("%1() takes at most %2 arguments (%3 given)")
                                .arg(what)
                                .arg(names.size())
                                .arg(args.positional.size()));
    for (size_t i = 0; i < args.positional.size(); ++i) {
        out[i] = args.positional[i];
        set[i] = true;
    }
    for (const auto &[k, v] : args.named) {
        auto it = std::find(names.begin(), names.end(), k);
        if (it == names.end()) throw TemplateError(QStringLiteral("%1() got an unexpected keyword argument '%2'").arg(what, k));
        size_t i = size_t(it - names.begin());
        // Catches a parameter given both ways: sort(true, reverse=false) fills slot 0 by position,
        // then finds it taken when the name arrives.
        if (set[i]) throw TemplateError(QStringLiteral("%1() got multiple values for argument '%2'").arg(what, k));
        out[i] = v;
        set[i] = true;
    }
    // An argument that was passed wins over its default, even when it is none or undefined.
    for (size_t i = 0; i < names.size(); ++i)
        if (!set[i] && i < defaults.size()) out[i] = defaults[i];
    return out;
}

namespace {

// Without `chars` white space is trimmed. Otherwise `chars` is a set of characters and not a
// prefix or suffix: stripping "xyabcx" with "yx" gives "abc".
QString pyStrip(const QString &s, const Value &chars) {
    if (chars.isUndefined() || chars.isNone()) return s.trimmed();
    QString cs = chars.toStr();
    // The kept part is the half-open range [b, e). The second loop stops at b, so a text made up
    // wholly of stripped characters ends as an empty range instead of crossing over.
    qsizetype b = 0, e = s.size();
    while (b < e && cs.contains(s[b])) ++b;
    while (e > b && cs.contains(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// The rest is lowered as well, so "hELLO World" becomes "Hello world".
QString capitalize(const QString &s) {
    if (s.isEmpty()) return s;
    return s.left(1).toUpper() + s.mid(1).toLower();
}

// Letters inside a word are lowered, so "fOO-bar (baz)" gives "Foo-Bar (Baz)". An apostrophe is no
// separator, which keeps "it's" as "It's".
QString title(const QString &s) {
    // Words begin after runs of "-", white space, "(", "{", "[" and "<".
    QString out;
    // True at the beginning so that the first word is capitalized without a separator before it.
    bool start = true;
    for (QChar c : s) {
        bool sep = c == QLatin1Char('-') || c.isSpace() || c == QLatin1Char('(') || c == QLatin1Char('{') ||
                   c == QLatin1Char('[') || c == QLatin1Char('<');
        if (sep) {
            out += c;
            start = true;
        } else {
            out += start ? c.toUpper() : c.toLower();
            start = false;
        }
    }
    return out;
}

// Follows a dotted path from `v`; with no attribute the value itself is the result. A part that
// parses as a number is an index, the others are attribute names: "0.name" takes item 0 and then
// its `name`. An attribute passed as the integer 1 also works, because it is turned into text
// first; fDictsort relies on that.
Value attributeOf(Renderer &r, const Value &v, const Value &attribute) {
    if (attribute.isUndefined() || attribute.isNone()) return v;
    Value cur = v;
    for (const QString &part : attribute.toStr().split(QLatin1Char('.'))) {
        bool isNum = false;
        qint64 n = part.toLongLong(&isNum);
        cur = isNum ? r.getItem(cur, Value(std::int64_t(n))) : r.getAttr(cur, part);
    }
    return cur;
}

// The key by which sort, unique, min, max and dictsort compare items. Case is folded for text keys
// alone; the items themselves are left as they were.
Value sortKey(Renderer &r, const Value &v, bool caseSensitive, const Value &attribute) {
    Value k = attributeOf(r, v, attribute);
    if (!caseSensitive && k.isString()) return Value(k.asString().toLower());
    return k;
}

// Computes each key once and sorts (key, item) pairs, so the attribute lookup and the lowering are
// not repeated for each comparison.
std::vector<Value> sortedValues(Renderer &r, std::vector<Value> items, bool reverse, bool caseSensitive, const Value &attribute) {
    std::vector<std::pair<Value, Value>> keyed;
    keyed.reserve(items.size());
    for (auto &v : items) keyed.emplace_back(sortKey(r, v, caseSensitive, attribute), v);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) {
        // Sits in the comparator because the sort is one library call with no loop of our own to
        // poll from.
        pollStop();
        int c = Renderer::compare(a.first, b.first);
        // Reversing turns the comparison round instead of the finished list, so items with equal
        // keys keep their input order in both directions. Equal keys must give false either way,
        // since stable_sort needs a strict ordering.
        return reverse ? c > 0 : c < 0;
    });
    std::vector<Value> out;
    out.reserve(keyed.size());
    for (auto &k : keyed) out.push_back(std::move(k.second));
    return out;
}

// The magnitude is taken in unsigned arithmetic, where the smallest 64-bit integer can be negated
// too. The sign goes in front of the digits in whatever base: -255 in base 16 with `upper` is
// "-FF".
QString formatInt(std::int64_t v, int base, bool upper) {
    QString s = QString::number(v < 0 ? -(unsigned long long)v : (unsigned long long)v, base);
    if (upper) s = s.toUpper();
    return v < 0 ? QLatin1Char('-') + s : s;
}

}  // namespace

// The `%` formatting of Python. Each conversion is read in a fixed order: optional (key), flags,
// width, precision, letter. Its text is built without a sign first, and the sign and the padding
// are added at the end.
QString Renderer::percentFormat(const QString &fmt, const Value &argsValue) {
    std::vector<Value> args;
    const DictData *mapping = nullptr;
    // A tuple supplies one argument per conversion, while a plain list counts as a single
    // argument. A mapping is kept for %(key) lookups and is also the one positional argument, so
    // "%s" prints it whole.
    if (argsValue.isList() && argsValue.asList().tuple) args = argsValue.asList().items;
    else if (argsValue.isDict()) mapping = &argsValue.asDict(), args.push_back(argsValue);
    else args.push_back(argsValue);
    size_t next = 0;
    bool usedMapping = false;
    QString out;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        QChar c = fmt[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        // Steps onto the character after the percent sign; a text that ends in a lone "%" fails
        // here.
        if (++i >= fmt.size()) throw TemplateError(QStringLiteral("incomplete format"));
        Value arg;
        bool haveArg = false;
        if (fmt[i] == QLatin1Char('(')) {
            // The key runs to the first closing parenthesis, so a key cannot contain one.
            qsizetype close = fmt.indexOf(QLatin1Char(')'), i);
            if (close < 0) throw TemplateError(QStringLiteral("incomplete format key"));
            if (!mapping) throw TemplateError(QStringLiteral("format requires a mapping"));
            const Value *v = mapping->find(fmt.mid(i + 1, close - i - 1));
            if (!v) throw TemplateError(QStringLiteral("'%1'").arg(fmt.mid(i + 1, close - i - 1)));
            arg = *v;
            haveArg = true;
            usedMapping = true;
            // Leaves `i` on the first character after the parenthesis, where flags, width or the
            // letter may follow.
            i = close + 1;
        }
        QString flags;
        while (i < fmt.size() && QStringLiteral("-+ #0").contains(fmt[i])) flags += fmt[i++];
        // -1 stands for not given, which must stay distinct from an explicit 0: "%.0f" prints no
        // decimals, "%f" prints six.
        int width = -1, precision = -1;
        // A leading zero was already taken as a flag, so "%05d" arrives here with the flag "0" and
        // the width 5.
        qsizetype ws = i;
        while (i < fmt.size() && fmt[i].isDigit()) ++i;
        if (i > ws) width = fmt.mid(ws, i - ws).toInt();
        if (i < fmt.size() && fmt[i] == QLatin1Char('.')) {
            qsizetype ps = ++i;
            while (i < fmt.size() && fmt[i].isDigit()) ++i;
            // A dot without digits gives precision 0, because toInt of an empty text is 0; "%.f"
            // therefore rounds to a whole number.
            precision = fmt.mid(ps, i - ps).toInt();
        }
        if (i >= fmt.size()) throw TemplateError(QStringLiteral("incomplete format"));
        QChar conv = fmt[i];
        // Handled before an argument is fetched, so "%%" uses none up.
        if (conv == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        // A conversion with a key already has its value; the others take the positional arguments
        // in turn.
        if (!haveArg) {
            if (next >= args.size()) throw TemplateError(QStringLiteral("not enough arguments for format string"));
            arg = args[next++];
        }
        QString body;
        bool numeric = false;
        bool negative = false;
        // A character outside Latin-1 converts to 0 here and ends in the default branch, where it
        // is reported.
        switch (conv.toLatin1()) {
        case 's': body = arg.toStr(); break;
        case 'r': body = arg.toRepr(); break;
        case 'd':
        case 'i':
        case 'x':
        case 'X':
        case 'o': {
            if (!arg.isNumber())
                throw TemplateError(QStringLiteral("%%%1 format: a real number is required, not %2").arg(conv).arg(arg.typeName()));
            // Floats are cut towards zero: 3.9 gives 3 and -3.9 gives -3. The sign is read after
            // the cut, so -0.5 prints as "0" and not "-0".
            std::int64_t v = arg.isFloat() ? std::int64_t(std::trunc(arg.asDouble())) : arg.asInt();
            negative = v < 0;
            int base = (conv == QLatin1Char('x') || conv == QLatin1Char('X')) ? 16 : conv == QLatin1Char('o') ? 8 : 10;
            // Digits without a sign, since zero padding has to go between the two.
            body = formatInt(v < 0 ? -v : v, base, conv == QLatin1Char('X'));
            numeric = true;
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            if (!arg.isNumber())
                throw TemplateError(QStringLiteral("must be real number, not %1").arg(arg.typeName()));
            double v = arg.asDouble();
            // Uses signbit because -0.0 < 0 is false, yet Python prints it with its minus. The
            // sign bit of a NaN carries no meaning and is dropped.
            negative = std::signbit(v) && !std::isnan(v);
            // Builds a format such as "%.*f", with the precision passed as an argument of its own.
            char format[8] = {'%', '.', '*', char(conv.toLatin1()), 0};
            // Large enough for the longest result: the biggest double has 309 digits before the
            // point, and with the point and the 100 decimals allowed below that makes 410
            // characters. Raising the cap on the precision means checking this size again.
            char buf[512];
            std::snprintf(buf, sizeof buf, format, precision < 0 ? 6 : std::min(precision, 100), std::fabs(v));
            body = QString::fromLatin1(buf);
            numeric = true;
            break;
        }
        default: throw TemplateError(QStringLiteral("unsupported format character '%1'").arg(conv));
        }
        // For text the precision is a maximum length: "%.3s" turns "abcdef" into "abc".
        if (conv == QLatin1Char('s') || conv == QLatin1Char('r')) {
            if (precision >= 0) body.truncate(precision);
        }
        // A minus comes first, then the "+" flag, then the space flag; %s and %r get no sign.
        QString sign;
        if (numeric) {
            if (negative) sign = QStringLiteral("-");
            else if (flags.contains(QLatin1Char('+'))) sign = QStringLiteral("+");
            else if (flags.contains(QLatin1Char(' '))) sign = QStringLiteral(" ");
        }
        qsizetype len = sign.size() + body.size();
        if (width > len) {
            // Checked before the padding exists, since a short format such as "%900000000d" asks
            // for a huge text. The whole output so far is counted, not this piece alone.
            requireText(std::int64_t(out.size()) + width);
            qsizetype pad = width - len;
            // The "-" flag wins over "0". Zeros go after the sign: "%05d" with -42 has length 3
            // and pad 2, giving "-0042", where "%5d" gives two spaces and "-42".
            if (flags.contains(QLatin1Char('-'))) body = sign + body + QString(pad, QLatin1Char(' '));
            else if (numeric && flags.contains(QLatin1Char('0'))) body = sign + QString(pad, QLatin1Char('0')) + body;
            else body = QString(pad, QLatin1Char(' ')) + sign + body;
        } else {
            body = sign + body;
        }
        // Covers the conversions that needed no padding, such as a long text put in by %s.
        requireText(std::int64_t(out.size()) + body.size());
        out += body;
    }
    // A leftover argument is an error, as in Python: "%d" with the tuple (1, 2) throws. A mapping
    // is exempt, because a format need not use all of its keys.
    if (!usedMapping && !mapping && next < args.size())
        throw TemplateError(QStringLiteral("not all arguments converted during string formatting"));
    return out;
}

namespace {

using F = FilterFn;

// Without `boolean` the fallback replaces undefined values alone, so none, 0 and the empty text
// pass through. With it they are replaced as well: none | default("x", true) gives "x".
Value fDefault(Renderer &, const Value &v, const CallArgs &a) {
    auto p = bindArgs(QStringLiteral("default"), a, {QStringLiteral("default_value"), QStringLiteral("boolean")},
                      {Value(QString()), Value(false)});
    if (v.isUndefined() || (p[1].truthy() && !v.truthy())) return p[0];
    return v;
}

Value fLength(Renderer &, const Value &v, const CallArgs &) {
    switch (v.kind()) {
    // A missing variable has length 0 instead of raising an error, so a template can test the
    // length without checking for it first.
    case Value::Kind::Undefined: return Value(0);
    // Counts UTF-16 code units, so a character outside the basic plane counts as two.
    case Value::Kind::String: return Value(std::int64_t(v.asString().size()));
    case Value::Kind::List: return Value(std::int64_t(v.asList().items.size()));
    case Value::Kind::Dict: return Value(std::int64_t(v.asDict().entries.size()));
    default: throw TemplateError(QStringLiteral("object of type '%1' has no len()").arg(v.typeName()));
    }
}

Value fFirst(Renderer &r, const Value &v, const CallArgs &) {
    auto items = r.iterate(v);
    // An empty sequence gives an undefined value rather than an error, which a following `default`
    // filter can replace.
    if (items.empty()) return Value::undefined(QStringLiteral("first"));
    return items.front();
}

Value fLast(Renderer &r, const Value &v, const CallArgs &) {
    auto items = r.iterate(v);
    if (items.empty()) return Value::undefined(QStringLiteral("last"));
    return items.back();
}

// With an attribute it joins that attribute of each item instead of the item itself.
Value fJoin(Renderer &r, const Value &v, const CallArgs &a) {
    auto p = bindArgs(QStringLiteral("join"), a, {QStringLiteral("d"), QStringLiteral("attribute")}, {Value(QString()), Value::none()});
    QString sep = p[0].toStr();
    QString out;
    // A flag and not a test for an empty `out`, because the first piece may itself be empty:
    // joining "" and "a" with "," must give ",a".
    bool first = true;
    for (const auto &item : r.iterate(v)) {
        r.checkStop();
        const QString piece = attributeOf(r, item, p[1]).toStr();
        // The size after this step, counting the separator just when one will be written. It is
        // checked before the append, so an oversized result stops before it is built.
        requireText(std::int64_t(out.size()) + (first ? 0 : sep.size()) + piece.size());
        if (!first) out += sep;
        first = false;
        out += piece;
    }
    return Value(out);
}

// A text stays a text; other values come back as a list of their iterated items.
Value fReverse(Renderer &r, const Value &v, const CallArgs &) {
    if (v.isString()) {
        QString s = v.asString();
        std::reverse(s.begin(), s.end());
        return Value(s);
    }
    auto items = r.iterate(v);
    std::reverse(items.begin(), items.end());
    return Value(std::move(items));
}

Value fSort(Renderer &r, const Value &v, const CallArgs &a) {
    // The order matters to calls by position: `reverse` comes first here, while fDictsort takes it
    // last.
    auto p = bindArgs(QStringLiteral("sort"), a, {QStringLiteral("reverse"), QStringLiteral("case_sensitive"), QStringLiteral("attribute")},
                      {Value(false), Value(false), Value::none()});
    return Value(sortedValues(r, r.iterate(v), p[0].truthy(), p[1].truthy(), p[2]));
}

// Keeps the first item for each key and the order of the input, so "a", "A", "b" gives "a", "b"
// unless `case_sensitive` is set. Seen keys are searched one by one with ==, so the cost grows
// with the square of the distinct keys.
Value fUnique(Renderer &r, const Value &v, const CallArgs &a) {
    auto p = bindArgs(QStringLiteral("unique"), a, {QStringLiteral("case_sensitive"), QStringLiteral("attribute")},
                      {Value(false), Value::none()});
    std::vector<Value> seen, out;
    for (const auto &item : r.iterate(v)) {
        r.checkStop();
        Value k = sortKey(r, item, p[0].truthy(), p[1]);
        if (std::find(seen.begin(), seen.end(), k) != seen.end()) continue;
        seen.push_back(k);
        out.push_back(item);
    }
    return Value(std::move(out));
}

// Serves both min and max. `name` appears in argument errors and labels the undefined value
// returned for an empty input.
Value minMax(Renderer &r, const Value &v, const CallArgs &a, bool wantMax, const QString &name) {
    auto p = bindArgs(name, a, {QStringLiteral("case_sensitive"), QStringLiteral("attribute")}, {Value(false), Value::none()});
    auto items = r.iterate(v);
    if (items.empty()) return Value::undefined(name);
    size_t best = 0;
    Value bestKey = sortKey(r, items[0], p[0].truthy(), p[1]);
    for (size_t i = 1; i < items.size(); ++i) {
        r.checkStop();
        Value k = sortKey(r, items[i], p[0].truthy(), p[1]);
        int c = Renderer::compare(k, bestKey);
        // Strict in both directions, so of several equal items the first is returned. The key is
        // used for comparing alone; the result is the original item.
        if (wantMax ? c > 0 : c < 0) {
            best = i;
            bestKey = k;
        }
    }
    return items[best];
}

// Folds the items with the same `+` that templates use, beginning at `start`, which is also the
// result for an empty input.
Value fSum(Renderer &r, const Value &v, const CallArgs &a) {
    auto p = bindArgs(QStringLiteral("sum"), a, {QStringLiteral("attribute"), QStringLiteral("start")}, {Value::none(), Value(0)});
    Value total = p[1];
    for (const auto &item : r.iterate(v)) {
        r.checkStop();
        total = Renderer::binaryOp(QStringLiteral("+"), total, attributeOf(r, item, p[0]), r.env().limits.maxOutputSize);
    }
    return total;
}

Value fAbs(Renderer &, const Value &v, const CallArgs &) {
    if (v.isFloat()) return Value(std::fabs(v.asDouble()));
    if (v.isNumber()) {
        // The smallest 64-bit integer has no positive counterpart, so the negation below would
        // overflow.
        if (v.asInt() == INT64_MIN) throw TemplateError(QStringLiteral("integer overflow"));
        return Value(v.asInt() < 0 ? -v.asInt() : v.asInt());
    }
    throw TemplateError(QStringLiteral("bad operand type for abs(): '%1'").arg(v.typeName()));
}

Value fCenter(Renderer &r, const Value &v, const CallArgs &a) {
    auto p = bindArgs(QStringLiteral("center"), a, {QStringLiteral("width")}, {Value(80)});
    QString s = v.toStr();
    if (!p[0].isInt()) throw TemplateError(QStringLiteral("center: width must be an integer"));
    std::int64_t width = p[0].asInt();
    // Bounds the width before it is used in arithmetic or for an allocation.
    if (width > r.env().limits.maxOutputSize) throw TemplateError(QStringLiteral("output too large"));
    std::int64_t marg = width - s.size();
    if (marg <= 0) return Value(s);
    // An odd space goes to the left when the width is odd and to the right otherwise, as Python's
    // str.center does. "ab" in width 5 has 3 spaces, 2 left and 1 right; "a" in width 4 also has
    // 3, but 1 left and 2 right.
    std::int64_t left = marg / 2 + (marg & width & 1);
    // The margin is positive here, so the result is exactly `width` long.
    requireText(width);
    return Value(QString(left, QLatin1Char(' ')) + s + QString(marg - left, QLatin1Char(' ')));
}

// Makes two passes over the text: the first counts the indented lines to learn the size, the
// second builds. Both must use the same rule for which lines are indented, or the size that was
// checked would not be the size that is built.
Value fIndent(Renderer &r, const Value &v, const CallArgs &a) {
    auto p = bindArgs(QStringLiteral("indent"), a, {QStringLiteral("width"), QStringLiteral("first"), QStringLiteral("blank")},
                      {Value(4), Value(false), Value(false)});
    QString indention;
    // A text width is used as the indentation itself, for instance "> " to quote lines.
    if (p[0].isString()) indention = p[0].asString();
    else if (p[0].isInt()) {
        // Checked before the run of spaces is built. A negative width passes and becomes an empty
        // indentation on the next line.
        requireText(p[0].asInt());
        indention = QString(qsizetype(std::max<std::int64_t>(0, p[0].asInt())), QLatin1Char(' '));
    } else throw TemplateError(QStringLiteral("indent: width must be an integer or a text"));
    const QString s = v.toStr();
    const bool first = p[1].truthy(), blank = p[2].truthy();
    // The lines are the text's pieces between line breaks, where a final
    // line break ends the last line instead of starting an empty one (as
    // the Python engine splits the text plus a line break). Counted first,
    // so that the result's size is known before anything is built: a
    // million short lines indented by a thousand would otherwise grow to
    // gigabytes before any cap saw them.
    const qsizetype end = s.endsWith(QLatin1Char('\n')) ? s.size() - 1 : s.size();
    // The first line has no break before it for the loop to find, so it is counted here. With
    // `first` it is indented even when empty.
    std::int64_t indented = first ? 1 : 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (s[i] != QLatin1Char('\n')) continue;
        // A line after a break is indented when it has text, or always with `blank`.
        if (blank || (i + 1 < end && s[i + 1] != QLatin1Char('\n'))) ++indented;
        if ((i & 0xffff) == 0xffff) r.checkStop();
    }
    // Both factors are sizes of texts the render holds (under 2^28 code
    // units below its memory cap), so their product fits.
    const std::int64_t total = std::int64_t(end) + indented * std::int64_t(indention.size());
    requireText(total);
    QString rv;
    rv.reserve(qsizetype(total));
    if (first) rv += indention;
    qsizetype start = 0;
    for (std::int64_t k = 0;; ++k) {
        qsizetype nl = s.indexOf(QLatin1Char('\n'), start);
        if (nl < 0 || nl > end) nl = end;
        // The first line, where start is 0, was dealt with before the loop. `nl > start` means the
        // line has text, the same condition as in the count above.
        if (start > 0 && (blank || nl > start)) rv += indention;
        rv += QStringView(s).mid(start, nl - start);
        if (nl >= end) break;
        rv += QLatin1Char('\n');
        start = nl + 1;
        if ((k & 0xfff) == 0xfff) r.checkStop();
    }
    return Value(rv);
}

Value fReplace(Renderer &, const Value &v, const CallArgs &a) {
    // `old` and `new` default to undefined so that a missing one can be told from an empty text,
    // which is a valid value for both.
    auto p = bindArgs(QStringLiteral("replace"), a, {QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("count")},
                      {Value::undefined(), Value::undefined(), Value::none()});
    if (p[0].isUndefined() || p[1].isUndefined()) throw TemplateError(QStringLiteral("replace() missing required arguments"));
    QString s = v.toStr(), oldS = p[0].toStr(), newS = p[1].toStr();
    // A negative count means no limit, whether it comes from here or from the template.
    std::int64_t count = p[2].isNone() ? -1 : p[2].asInt();
    QString out;
    qsizetype pos = 0;
    std::int64_t done = 0;
    // An empty `old` matches before each character and at the end: "ab" with "-" gives "-a-b-",
    // and a count of 2 gives "-a-b". The search loop below could not handle it, because its
    // position would never advance.
    if (oldS.isEmpty()) {
        for (qsizetype i = 0; i <= s.size(); ++i) {
            const bool insert = count < 0 || done < count;
            // Once the count is used up a step adds one character at most, so checking once in
            // 4096 steps is enough; a step that inserts `newS` is checked at once.
            if (insert || (i & 0xfff) == 0) requireText(std::int64_t(out.size()) + (insert ? newS.size() : 0) + 1);
            if (insert) {
                out += newS;
                ++done;
            }
            if (i < s.size()) out += s[i];
        }
        return Value(out);
    }
    while (count < 0 || done < count) {
        qsizetype f = s.indexOf(oldS, pos);
        if (f < 0) break;
        requireText(std::int64_t(out.size()) + (f - pos) + newS.size());
        out += QStringView(s).mid(pos, f - pos);
        out += newS;
        // Continues behind the match in the source text, so matches do not overlap and inserted
        // text is not searched again: replacing "aa" by "b" in "aaa" gives "ba".
        pos = f + oldS.size();
        ++done;
    }
    requireText(std::int64_t(out.size()) + (s.size() - pos));
    out += QStringView(s).mid(pos);
    return Value(out);
}

// Named arguments become a mapping for %(name)s, positional ones a tuple. percentFormat takes one
// or the other, hence the refusal to mix them.
Value fFormat(Renderer &, const Value &v, const CallArgs &a) {
    if (!a.positional.empty() && !a.named.empty())
        throw TemplateError(QStringLiteral("can't handle positional and keyword arguments at the same time"));
    if (!a.named.empty()) {
        std::vector<std::pair<Value, Value>> entries;
        for (const auto &[k, val] : a.named) entries.emplace_back(Value(k), val);
        return Value(Renderer::percentFormat(v.toStr(), Value::dict(std::move(entries))));
    }
    // The `true` marks the list as a tuple, so its elements are spread over the conversions. A
    // list passed as the single argument stays one argument.
    return Value(Renderer::percentFormat(v.toStr(), Value(a.positional, true)));
}

Value fItems(Renderer &, const Value &v, const CallArgs &) {
    // A missing mapping gives no pairs, so a loop over its items does nothing instead of failing.
    if (v.isUndefined()) return Value(std::vector<Value>{});
    if (!v.isDict()) throw TemplateError(QStringLiteral("Can only get item pairs from a mapping."));
    std::vector<Value> out;
    for (const auto &[k, val] : v.asDict().entries) out.push_back(Value(std::vector<Value>{k, val}, true));
    return Value(std::move(out));
}

// map(filter, args...) applies a filter to every item; map(attribute=name,
// default=value) reads an attribute (dotted, numbers as indices). A list
// where the Python engine gives a generator: printing it shows the items.
Value fMap(Renderer &r, const Value &v, const CallArgs &a) {
    std::function<Value(const Value &)> fn;
    auto attribute = std::find_if(a.named.begin(), a.named.end(), [](const auto &n) { return n.first == QLatin1String("attribute"); });
    // The attribute form applies when no filter is named by position. Otherwise a named
    // `attribute` belongs to the filter and is passed on: map("join", attribute="x") hands it to
    // join.
    if (a.positional.empty() && attribute != a.named.end()) {
        Value fallback = Value::none();
        for (const auto &[k, val] : a.named) {
            if (k == QLatin1String("default")) fallback = val;
            else if (k != QLatin1String("attribute")) throw TemplateError(QStringLiteral("Unexpected keyword argument '%1'").arg(k));
        }
        const Value name = attribute->second;
        fn = [&r, name, fallback](const Value &item) {
            Value out = attributeOf(r, item, name);
            // A fallback of none counts as not given, so a missing attribute then stays undefined.
            return (out.isUndefined() && !fallback.isNone()) ? fallback : out;
        };
    } else {
        if (a.positional.empty()) throw TemplateError(QStringLiteral("map requires a filter argument"));
        const QString name = a.positional[0].toStr();
        // Looked up once before the loop, so an unknown filter name is reported even when there
        // are no items.
        auto it = r.env().filters.constFind(name);
        if (it == r.env().filters.constEnd()) throw TemplateError(QStringLiteral("No filter named '%1'.").arg(name));
        // What follows the filter's name is handed to it: map("replace", "a", "b") calls replace
        // with "a" and "b" for each item.
        CallArgs rest{std::vector<Value>(a.positional.begin() + 1, a.positional.end()), a.named};
        const FilterFn filter = *it;
        fn = [&r, filter, rest](const Value &item) { return filter(r, item, rest); };
    }
    std::vector<Value> out;
    for (const auto &item : r.iterate(v)) {
        r.checkStop();
        out.push_back(fn(item));
    }
    return Value(std::move(out));
}

// select, reject, selectattr and rejectattr: the items (or their attribute)
// that pass a test, or are true without one.
Value selectOrReject(Renderer &r, const Value &v, const CallArgs &a, bool keepPassing, bool byAttribute) {
    // Index of the next unread positional argument. For selectattr("age", "gt", 18) the attribute
    // takes the first, the test name the second, and 18 is left for the test; select("gt", 18)
    // begins with the test name.
    size_t next = 0;
    Value attribute = Value::none();
    if (byAttribute) {
        if (a.positional.empty()) throw TemplateError(QStringLiteral("Missing parameter for attribute name"));
        attribute = a.positional[next++];
    }
    // Used when no test is named: an item passes when it is truthy.
    std::function<bool(const Value &)> test = [](const Value &x) { return x.truthy(); };
    if (next < a.positional.size()) {
        const QString name = a.positional[next++].toStr();
        auto it = r.env().tests.constFind(name);
        if (it == r.env().tests.constEnd()) throw TemplateError(QStringLiteral("No test named '%1'.").arg(name));
        CallArgs rest{std::vector<Value>(a.positional.begin() + std::ptrdiff_t(next), a.positional.end()), a.named};
        const TestFn fn = *it;
        test = [&r, fn, rest](const Value &x) { return fn(r, x, rest); };
    }
    std::vector<Value> out;
    for (const auto &item : r.iterate(v)) {
        r.checkStop();
        // Comparing with `keepPassing` lets one loop serve both select and reject. The whole item
        // is kept, even when its attribute was what was tested.
        if (test(byAttribute ? attributeOf(r, item, attribute) : item) == keepPassing) out.push_back(item);
    }
    return Value(std::move(out));
}

// dictsort: the (key, value) pairs of a mapping sorted by key or by value.
Value fDictsort(Renderer &r, const Value &v, const CallArgs &a) {
    auto p = bindArgs(QStringLiteral("dictsort"), a, {QStringLiteral("case_sensitive"), QStringLiteral("by"), QStringLiteral("reverse")},
                      {Value(false), Value(QStringLiteral("key")), Value(false)});
    const QString by = p[1].toStr();
    if (by != QLatin1String("key") && by != QLatin1String("value"))
        throw TemplateError(QStringLiteral("You can only sort by either \"key\" or \"value\""));
    // A namespace is stored as a dict but is not a mapping to templates, so it is turned away here
    // as in the `mapping` test.
    if (!v.isDict() || v.asDict().isNamespace) throw TemplateError(QStringLiteral("dictsort: a mapping is required, not %1").arg(v.typeName()));
    std::vector<Value> pairs;
    for (const auto &[k, val] : v.asDict().entries) pairs.push_back(Value(std::vector<Value>{k, val}, true));
    // The pairs are sorted through the `attribute` parameter: 0 picks the key of a pair and 1 its
    // value. Text is compared without regard to case by default, so the keys "b" and "A" come out
    // as "A", "b".
    return Value(sortedValues(r, std::move(pairs), p[2].truthy(), p[0].truthy(), Value(by == QLatin1String("key") ? 0 : 1)));
}

bool testNumberish(const Value &v) { return v.isNumber(); }

// Booleans pass as they do in Python, where they are integers. `what` names the calling test in
// the error.
std::int64_t requireInt(const Value &v, const char *what) {
    if (!v.isInt() && !v.isBool()) throw TemplateError(QStringLiteral("%1: an integer is required").arg(QLatin1String(what)));
    return v.asInt();
}

}  // namespace

// Fills the tables of filters, tests and globals by name. fMap and selectOrReject look names up in
// these same tables at render time, so an entry added here can also be used through `map`,
// `select` and their relatives.
Environment::Environment() {
    // Wraps a plain text function as a filter. The value is converted to text first, so numbers
    // are accepted too, and call arguments are ignored.
    auto textFilter = [](QString (*fn)(const QString &)) {
        return F([fn](Renderer &, const Value &v, const CallArgs &) { return Value(fn(v.toStr())); });
    };
    filters.insert(QStringLiteral("default"), fDefault);
    filters.insert(QStringLiteral("d"), fDefault);
    filters.insert(QStringLiteral("length"), fLength);
    filters.insert(QStringLiteral("count"), fLength);
    filters.insert(QStringLiteral("upper"), textFilter([](const QString &s) { return s.toUpper(); }));
    filters.insert(QStringLiteral("lower"), textFilter([](const QString &s) { return s.toLower(); }));
    filters.insert(QStringLiteral("capitalize"), textFilter(capitalize));
    filters.insert(QStringLiteral("title"), textFilter(title));
    filters.insert(QStringLiteral("trim"), [](Renderer &, const Value &v, const CallArgs &a) {
        auto p = bindArgs(QStringLiteral("trim"), a, {QStringLiteral("chars")}, {Value::none()});
        return Value(pyStrip(v.toStr(), p[0]));
    });
    filters.insert(QStringLiteral("replace"), fReplace);
    filters.insert(QStringLiteral("join"), fJoin);
    filters.insert(QStringLiteral("first"), fFirst);
    filters.insert(QStringLiteral("last"), fLast);
    filters.insert(QStringLiteral("list"), [](Renderer &r, const Value &v, const CallArgs &) { return Value(r.iterate(v)); });
    filters.insert(QStringLiteral("reverse"), fReverse);
    filters.insert(QStringLiteral("sort"), fSort);
    filters.insert(QStringLiteral("unique"), fUnique);
    filters.insert(QStringLiteral("min"), [](Renderer &r, const Value &v, const CallArgs &a) { return minMax(r, v, a, false, QStringLiteral("min")); });
    filters.insert(QStringLiteral("max"), [](Renderer &r, const Value &v, const CallArgs &a) { return minMax(r, v, a, true, QStringLiteral("max")); });
    filters.insert(QStringLiteral("sum"), fSum);
    filters.insert(QStringLiteral("abs"), fAbs);
    filters.insert(QStringLiteral("string"), [](Renderer &, const Value &v, const CallArgs &) { return Value(v.toStr()); });
    filters.insert(QStringLiteral("center"), fCenter);
    filters.insert(QStringLiteral("indent"), fIndent);
    filters.insert(QStringLiteral("format"), fFormat);
    filters.insert(QStringLiteral("items"), fItems);
    filters.insert(QStringLiteral("map"), fMap);
    // The two flags are keepPassing and byAttribute; the four filters are their four combinations.
    filters.insert(QStringLiteral("select"), [](Renderer &r, const Value &v, const CallArgs &a) { return selectOrReject(r, v, a, true, false); });
    filters.insert(QStringLiteral("reject"), [](Renderer &r, const Value &v, const CallArgs &a) { return selectOrReject(r, v, a, false, false); });
    filters.insert(QStringLiteral("selectattr"), [](Renderer &r, const Value &v, const CallArgs &a) { return selectOrReject(r, v, a, true, true); });
    filters.insert(QStringLiteral("rejectattr"), [](Renderer &r, const Value &v, const CallArgs &a) { return selectOrReject(r, v, a, false, true); });
    filters.insert(QStringLiteral("dictsort"), fDictsort);

    // For tests that compare with one operand, which must be passed by position: `x is gt(3)`
    // calls pred(x, 3).
    auto cmpTest = [](auto pred) {
        return TestFn([pred](Renderer &, const Value &v, const CallArgs &a) {
            if (a.positional.size() != 1) throw TemplateError(QStringLiteral("test takes exactly one argument"));
            return pred(v, a.positional[0]);
        });
    };
    auto simple = [](bool (*pred)(const Value &)) {
        return TestFn([pred](Renderer &, const Value &v, const CallArgs &) { return pred(v); });
    };
    tests.insert(QStringLiteral("defined"), simple([](const Value &v) { return !v.isUndefined(); }));
    tests.insert(QStringLiteral("undefined"), simple([](const Value &v) { return v.isUndefined(); }));
    tests.insert(QStringLiteral("none"), simple([](const Value &v) { return v.isNone(); }));
    tests.insert(QStringLiteral("number"), simple(testNumberish));
    tests.insert(QStringLiteral("integer"), simple([](const Value &v) { return v.isInt(); }));
    tests.insert(QStringLiteral("float"), simple([](const Value &v) { return v.isFloat(); }));
    tests.insert(QStringLiteral("string"), simple([](const Value &v) { return v.isString(); }));
    tests.insert(QStringLiteral("boolean"), simple([](const Value &v) { return v.isBool(); }));
    tests.insert(QStringLiteral("true"), simple([](const Value &v) { return v.isBool() && v.asBool(); }));
    tests.insert(QStringLiteral("false"), simple([](const Value &v) { return v.isBool() && !v.asBool(); }));
    // Namespaces are dicts inside, so they have to be excluded by their flag, here and in
    // `sequence`.
    tests.insert(QStringLiteral("mapping"), simple([](const Value &v) { return v.isDict() && !v.asDict().isNamespace; }));
    tests.insert(QStringLiteral("sequence"), simple([](const Value &v) { return v.isString() || v.isList() || (v.isDict() && !v.asDict().isNamespace); }));
    // Wider than `sequence`: it also accepts undefined values and namespaces.
    tests.insert(QStringLiteral("iterable"), simple([](const Value &v) { return v.isString() || v.isList() || v.isDict() || v.isUndefined(); }));
    tests.insert(QStringLiteral("callable"), simple([](const Value &v) { return v.isCallable(); }));
    tests.insert(QStringLiteral("lower"), simple([](const Value &v) { return v.toStr() == v.toStr().toLower(); }));
    tests.insert(QStringLiteral("upper"), simple([](const Value &v) { return v.toStr() == v.toStr().toUpper(); }));
    tests.insert(QStringLiteral("even"), simple([](const Value &v) { return requireInt(v, "even") % 2 == 0; }));
    // Compared with 0 and not 1, because the remainder of a negative odd number is -1 in C++.
    tests.insert(QStringLiteral("odd"), simple([](const Value &v) { return requireInt(v, "odd") % 2 != 0; }));
    tests.insert(QStringLiteral("divisibleby"), cmpTest([](const Value &v, const Value &n) {
        std::int64_t d = requireInt(n, "divisibleby");
        // The remainder by zero is undefined behaviour in C++, so it must be refused before the
        // line below.
        if (d == 0) throw TemplateError(QStringLiteral("integer division or modulo by zero"));
        return requireInt(v, "divisibleby") % d == 0;
    }));
    auto eq = cmpTest([](const Value &a, const Value &b) { return a == b; });
    auto ne = cmpTest([](const Value &a, const Value &b) { return !(a == b); });
    // The ordering tests use the same comparison as sort, min and max, but do not fold the case of
    // text as those do by default.
    auto lt = cmpTest([](const Value &a, const Value &b) { return Renderer::compare(a, b) < 0; });
    auto le = cmpTest([](const Value &a, const Value &b) { return Renderer::compare(a, b) <= 0; });
    auto gt = cmpTest([](const Value &a, const Value &b) { return Renderer::compare(a, b) > 0; });
    auto ge = cmpTest([](const Value &a, const Value &b) { return Renderer::compare(a, b) >= 0; });
    // Each test is entered under its aliases, operator signs included, so that a name such as ">"
    // can be passed to select.
    for (auto n : {"eq", "equalto", "=="}) tests.insert(QLatin1String(n), eq);
    for (auto n : {"ne", "!="}) tests.insert(QLatin1String(n), ne);
    for (auto n : {"lt", "lessthan", "<"}) tests.insert(QLatin1String(n), lt);
    for (auto n : {"le", "<="}) tests.insert(QLatin1String(n), le);
    for (auto n : {"gt", "greaterthan", ">"}) tests.insert(QLatin1String(n), gt);
    for (auto n : {"ge", ">="}) tests.insert(QLatin1String(n), ge);
    // Identity, not equality: two lists or mappings are the same when they share their data, so
    // equal lists built separately differ. Other values have no identity to compare and use ==,
    // after the check of the kind has told 1 from 1.0.
    tests.insert(QStringLiteral("sameas"), cmpTest([](const Value &a, const Value &b) {
        if (a.kind() != b.kind()) return false;
        if (a.isList()) return &a.asList() == &b.asList();
        if (a.isDict()) return &a.asDict() == &b.asDict();
        return a == b;
    }));
    // A text is searched for a substring, a list for an equal element, a mapping for a key. Other
    // containers give false instead of an error.
    tests.insert(QStringLiteral("in"), TestFn([](Renderer &, const Value &v, const CallArgs &a) {
        if (a.positional.size() != 1) throw TemplateError(QStringLiteral("test takes exactly one argument"));
        const Value &seq = a.positional[0];
        if (seq.isString()) return v.isString() && seq.asString().contains(v.asString());
        if (seq.isList()) return std::find(seq.asList().items.begin(), seq.asList().items.end(), v) != seq.asList().items.end();
        if (seq.isDict()) return seq.asDict().find(v) != nullptr;
        return false;
    }));

    globals.insert(QStringLiteral("range"), Value::function(QStringLiteral("range"), [](Renderer &r, const CallArgs &a) -> Value {
        if (!a.named.empty()) throw TemplateError(QStringLiteral("range() takes no keyword arguments"));
        if (a.positional.empty() || a.positional.size() > 3)
            throw TemplateError(QStringLiteral("range expected 1 to 3 arguments, got %1").arg(a.positional.size()));
        std::vector<std::int64_t> n;
        for (const auto &v : a.positional) {
            if (!v.isInt() && !v.isBool())
                throw TemplateError(QStringLiteral("'%1' object cannot be interpreted as an integer").arg(v.typeName()));
            n.push_back(v.asInt());
        }
        // A single argument is the end, with 0 as the start; with two or three the start comes
        // first.
        std::int64_t start = n.size() == 1 ? 0 : n[0];
        std::int64_t stop = n.size() == 1 ? n[0] : n[1];
        std::int64_t step = n.size() == 3 ? n[2] : 1;
        if (step == 0) throw TemplateError(QStringLiteral("range() arg 3 must not be zero"));
        // In unsigned arithmetic: the distance between two 64-bit ends and
        // the magnitude of the step both fit, where their signed forms (and
        // the negation of the smallest step) would overflow.
        const std::uint64_t magnitude = step > 0 ? std::uint64_t(step) : std::uint64_t(0) - std::uint64_t(step);
        // Stays 0 when the step leads away from `stop`, which gives an empty list. The comparisons
        // below also keep the subtraction of 1 from wrapping round.
        std::uint64_t count = 0;
        // The distance divided by the step, rounded up: range(0, 10, 3) has (10 - 0 - 1) / 3 + 1 =
        // 4 elements, 0, 3, 6 and 9.
        if (step > 0 && stop > start) count = (std::uint64_t(stop) - std::uint64_t(start) - 1) / magnitude + 1;
        // The same for a falling range: range(5, 0, -2) has (5 - 0 - 1) / 2 + 1 = 3 elements, 5, 3
        // and 1.
        if (step < 0 && start > stop) count = (std::uint64_t(start) - std::uint64_t(stop) - 1) / magnitude + 1;
        // Has to come before the reserve, since the list is built in full and not produced step by
        // step as in Python.
        if (count > std::uint64_t(r.env().limits.maxRangeLength))
            throw TemplateError(QStringLiteral("Range too big. The sandbox blocks ranges larger than MAX_RANGE (%1).")
                                    .arg(r.env().limits.maxRangeLength));
        std::vector<Value> items;
        items.reserve(size_t(count));
        // Every element lies between start and stop, so the wrapped sum is exact.
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint64_t offset = k * magnitude;
            items.emplace_back(std::int64_t(step > 0 ? std::uint64_t(start) + offset : std::uint64_t(start) - offset));
        }
        return Value(std::move(items));
    }));
    // Keyword names become text keys: dict(a=1) gives a mapping from "a" to 1.
    globals.insert(QStringLiteral("dict"), Value::function(QStringLiteral("dict"), [](Renderer &, const CallArgs &a) -> Value {
        std::vector<std::pair<Value, Value>> entries;
        for (const auto &[k, v] : a.named) entries.emplace_back(Value(k), v);
        return Value::dict(std::move(entries));
    }));
    globals.insert(QStringLiteral("namespace"), Value::function(QStringLiteral("namespace"), [](Renderer &r, const CallArgs &a) -> Value {
        auto d = std::make_shared<DictData>();
        // Sets this dict apart from a mapping; the `mapping` and `sequence` tests and dictsort
        // look at the flag.
        d->isNamespace = true;
        r.adoptNamespace(d);
        for (const auto &p : a.positional) {
            if (!p.isDict()) throw TemplateError(QStringLiteral("namespace() takes a mapping"));
            for (const auto &[k, v] : p.asDict().entries) d->insertOrAssign(k, v);
        }
        // Runs after the positional mappings so that keywords win: namespace({"a": 1}, a=2) holds
        // 2.
        for (const auto &[k, v] : a.named) d->insertOrAssign(Value(k), v);
        return Value(std::move(d));
    }));
}

// The result is shared and const, and render takes it by const reference, so one parsed template
// can be rendered repeatedly with different contexts.
std::shared_ptr<const TemplateAst> Environment::parse(const QString &source, const QString &name) const {
    return parseTemplate(source, name, lexerOptions);
}

// Ties one render together: the guard makes itself current for this thread, which is how
// requireText in the filters finds the limits without being handed them. When the call ends, by
// return or by exception, the guard that was current before is restored.
QString Environment::render(const TemplateAst &ast, const QHash<QString, Value> &context, const std::atomic<bool> *stop) const {
    // Before the renderer, so that the values it holds are released into
    // the budget when it ends.
    RenderGuard guard(stop, limits.maxMemory, limits.maxOutputSize);
    // A new renderer for each call, so its state does not carry over from one render to the next.
    Renderer r(*this, context, stop);
    return r.run(ast);
}

}  // namespace templating::jinja
