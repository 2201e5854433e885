/*
 * Orders entries the way people read numbered names, and writes byte counts as short texts.
 * naturalSort puts folders first and compares lower-cased last path segments with naturalCompare,
 * which looks for the first difference and, when it falls on digits in both names, compares the
 * whole numbers around it. Size formatting stands apart and depends on the default locale.
 */
#include "explorer/natural_sort.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace explorer {

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

int units(QChar x, QChar y) { return x.unicode() < y.unicode() ? -1 : (x.unicode() > y.unicode() ? 1 : 0); }

// The run of digits around position i of s.
QStringView digitRun(const QString &s, qsizetype i)
{
    qsizetype start = i;
    while (start > 0 && isDigit(s[start - 1]))
        --start;
    qsizetype end = i;
    while (end < s.size() && isDigit(s[end]))
        ++end;
    return QStringView(s).mid(start, end - start);
}

// Works on text, so no length of digits can overflow: once leading zeros are gone, the longer run
// is the larger number, and equal lengths compare digit by digit.
int compareNumbers(QStringView a, QStringView b)
{
    qsizetype za = 0, zb = 0;
    while (za < a.size() && a[za] == QLatin1Char('0'))
        ++za;
    while (zb < b.size() && b[zb] == QLatin1Char('0'))
        ++zb;
    const QStringView sa = a.mid(za), sb = b.mid(zb);
    if (sa.size() != sb.size())
        return sa.size() < sb.size() ? -1 : 1;
    for (qsizetype i = 0; i < sa.size(); ++i)
        if (sa[i] != sb[i])
            return units(sa[i], sb[i]);
    // Equal value: the run with more leading zeros comes after.
    return za == zb ? 0 : (za < zb ? -1 : 1);
}

}  // namespace

int naturalCompare(const QString &a, const QString &b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size() || i == b.size())
        return a.size() == b.size() ? 0 : (i == a.size() ? -1 : 1);
    const QChar x = a[i], y = b[i];
    const bool previousIsDigit = i > 0 && isDigit(a[i - 1]);
    // The runs reach back before i: 105 and 17 first differ at 0 against 7, but only the whole
    // numbers show that 105 is larger.
    if (isDigit(x) && isDigit(y))
        return compareNumbers(digitRun(a, i), digitRun(b, i));
    if (isDigit(x) && previousIsDigit)
        return 1;  // a's number goes on where b's ends
    // So a1b comes before a12, although the digit 2 has a lower code than b.
    if (isDigit(y) && previousIsDigit)
        return -1;
    return units(x, y);
}

void SortFileItem::naturalSort(std::vector<EntityPtr> &entries)
{
    auto key = [](const EntityPtr &e) {
        QString p = e->path();
        while (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\')))
            p.chop(1);
        const qsizetype cut = std::max(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\')));
        return p.mid(cut + 1).toLower();
    };
    std::vector<std::pair<QString, EntityPtr>> keyed;
    keyed.reserve(entries.size());
    for (auto &e : entries)
        keyed.emplace_back(key(e), std::move(e));
    // Names that differ only in case have equal keys and keep their incoming order, hence the
    // stable sort.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &l, const auto &r) {
        if (l.second->isDirectory() != r.second->isDirectory())
            return l.second->isDirectory();
        return naturalCompare(l.first, r.first) < 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        entries[i] = std::move(keyed[i].second);
}

QString SizeFormat::readableFileSize(qint64 size)
{
    if (size < 1)
        return QStringLiteral("0");
    static const char *const unitNames[] = {"Kio", "Kio", "Mio", "Gio", "Tio"};
    // floor(log1024(size)) in integers: the floating-point logarithm lands
    // just below whole powers (1 MiB would show as 1024 Kio).
    int k = 0;
    // 1048576 is divided twice, so k is 2 and the text is 1 Mio; 512 leaves k at 0, which is
    // raised to 1 below and gives half a Kio.
    for (qint64 rest = size; rest >= 1024 && k < 4; rest /= 1024)
        ++k;
    k = std::max(k, 1);  // past Tio the number simply grows
    const double value = static_cast<double>(size) / std::pow(1024.0, k);
    const QLocale locale;
    QString text = locale.toString(value, 'f', 1);
    const QString zero = locale.decimalPoint() + locale.zeroDigit();
    if (text.endsWith(zero))
        text.chop(zero.size());
    text.remove(locale.groupSeparator());
    return text + QLatin1Char(' ') + QLatin1String(unitNames[k]);
}

}  // namespace explorer
