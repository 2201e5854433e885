/*
 * Builds a file name from a program number and the extension of the file it came from.
 */
#include "gtools/program_file_name.h"

#include <QDir>

namespace gtools {

QString pathExtension(const QString& path)
{
    // Both kinds of slash end a folder, so the dot in "a.b/prog" is not taken for an extension.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QStringView name = QStringView(path).sliced(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name that only starts with a dot (".nc") has no extension.
    if (dot <= 0)
        return {};
    return name.sliced(dot).toString();
}

QString programFileName(const QString& number, const std::optional<QString>& sourcePath)
{
    QString name = number;
    for (QChar& c : name) {
        switch (c.unicode()) {
        case u'<': case u'>': case u':': case u'"': case u'/': case u'\\': case u'|': case u'?': case u'*':
            c = u'_';
            break;
        default:
            if (c.unicode() < 0x20)
                c = u'_';
        }
    }
    // Trimming follows the replacement, so a leading tab has already become "_" and stays. "O12/3
    // " with the source "x/main.nc" gives "O12_3.nc".
    name = name.trimmed();
    if (sourcePath)
        name += pathExtension(*sourcePath);
    return name;
}

QString programFilePath(const QString& folder, const QString& number, const std::optional<QString>& sourcePath)
{
    return QDir(folder).filePath(programFileName(number, sourcePath));
}

}  // namespace gtools
