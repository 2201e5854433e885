// Reference tests: every data/<dialect>-<name>.txt is highlighted line by
// line and compared with data/<dialect>-<name>.txt.ref (light colours) and
// .dark.ref (dark colours). On a mismatch the actual output is written beside
// the reference as .new (ignored by git) for review; copy it over the
// reference once it is right. The same input with CRLF line ends must give
// the same output.

#include "code_editor/src/highlight/highlight_dump.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

using namespace code_editor;

namespace {

QString dataDir()
{
    return QStringLiteral(VELTRA_TEST_DATA_DIR "/highlight/data");
}

std::vector<std::string> inputs()
{
    std::vector<std::string> names;
    for (const QString& name : QDir(dataDir()).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        names.push_back(name.toStdString());
    }
    return names;
}

QString readUtf8(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? QString::fromUtf8(file.readAll()) : QString();
}

class HighlightReference : public ::testing::TestWithParam<std::string> {};

TEST_P(HighlightReference, MatchesReferenceForLfAndCrlf)
{
    const QString name = QString::fromStdString(GetParam());
    const QString dialect = name.section(u'-', 0, 0);
    bool ok = false;
    const QString lf = readUtf8(dataDir() + u'/' + name, &ok);
    ASSERT_TRUE(ok) << GetParam();
    ASSERT_FALSE(lf.contains(u'\r')) << "inputs are kept with LF line ends";
    QString crlf = lf;
    crlf.replace(u'\n', QStringLiteral("\r\n"));

    for (const bool dark : {false, true}) {
        const auto highlighter = makeHighlighter(dialect, dark);
        ASSERT_NE(highlighter, nullptr) << "unknown dialect prefix in " << GetParam();
        const QString actual = dumpHighlighting(*highlighter, lf, dark);
        EXPECT_EQ(dumpHighlighting(*highlighter, crlf, dark).toStdString(), actual.toStdString())
            << "CRLF input differs";

        const QString refPath = dataDir() + u'/' + name + (dark ? QStringLiteral(".dark.ref") : QStringLiteral(".ref"));
        bool haveRef = false;
        const QString expected = readUtf8(refPath, &haveRef);
        if (!haveRef || expected != actual) {
            QFile out(refPath + QStringLiteral(".new"));
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                out.write(actual.toUtf8());
            }
            ADD_FAILURE() << (haveRef ? "output differs from " : "no reference ") << refPath.toStdString()
                          << "; actual output written to " << out.fileName().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, HighlightReference, ::testing::ValuesIn(inputs()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string id;
                             for (const char c : info.param.substr(0, info.param.size() - 4)) {
                                 id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return id;
                         });

} // namespace
