#pragma once

// Readable failure messages for Qt strings in GoogleTest.

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) {
    *os << '{';
    for (const QString &s : l) {
        *os << "\n  \"" << s.toStdString() << '"';
    }
    *os << "\n}";
}
