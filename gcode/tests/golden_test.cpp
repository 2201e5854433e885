// Reference listings: every data/*.nc is run and listed (with explanations)
// and compared with data/<name>.out. On a mismatch the new listing is written
// beside it as <name>.out.new for review, and the test fails. Files under
// data/errors/ state in an "' expect:" line the error their run must raise.

#include "qt_printers.h"

#include "gcode/tools/dump.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace gcode {
namespace {

// The macro has to expand to a string literal, because it is joined to "/data" at compile time.
const QString _dataDir = QStringLiteral(VELTRA_TEST_DATA_DIR "/data");

// A file that cannot be opened reads as empty text, so a missing reference shows up as a mismatch
// with any listing that is not empty.
QString _read(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// A failed run becomes the text "error ..." instead of a listing, so callers can compare successes
// and failures alike as plain strings.
QString _listing(const QString &text) {
    const Program program = Program::fromText(text);
    const tools::DumpResult result = tools::dumpProgram(program, tools::RunSetup::fromProgram(program), true);
    return result.error ? QStringLiteral("error ") + *result.error + u'\n' : result.text;
}

// Does not descend into subdirectories, so listing data/ leaves out the programs in data/errors/.
// Sorting by name keeps the order of failures stable.
QStringList _files(const QString &dir) {
    return QDir(dir).entryList({QStringLiteral("*.nc")}, QDir::Files, QDir::Name);
}

TEST(GoldenTest, ListingsMatchTheReferences) {
    const QStringList files = _files(_dataDir);
    // With no files the loop would check nothing and the test would pass.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        const QString text = _read(_dataDir + u'/' + name);
        const QString got = _listing(text);
        const QString refPath = _dataDir + u'/' + QString(name).replace(QStringLiteral(".nc"), QStringLiteral(".out"));
        const QString expected = _read(refPath);
        if (got != expected) {
            QFile out(refPath + QStringLiteral(".new"));
            if (out.open(QIODevice::WriteOnly)) {
                out.write(got.toUtf8());
            }
            // Does not end the test, so one run reports every listing that differs.
            ADD_FAILURE() << name.toStdString() << " differs from its reference; see " << refPath.toStdString()
                          << ".new";
        }
        // Separate from the comparison: a reference that itself holds an error text would match,
        // yet still fails here.
        EXPECT_FALSE(got.startsWith(QStringLiteral("error "))) << name.toStdString() << ": " << got.toStdString();
    }
}

TEST(GoldenTest, LineEndKindsGiveTheSameListing) {
    for (const QString &dir : {_dataDir, _dataDir + QStringLiteral("/errors")}) {
        for (const QString &name : _files(dir)) {
            QString lf = _read(dir + u'/' + name);
            // Must come first: on a file already using "\r\n", the replacement below would
            // otherwise give "\r\r\n".
            lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            const QString reference = _listing(lf);
            QString crlf = lf;
            crlf.replace(u'\n', QStringLiteral("\r\n"));
            QString cr = lf;
            cr.replace(u'\n', u'\r');
            EXPECT_EQ(_listing(crlf), reference) << name.toStdString();
            EXPECT_EQ(_listing(cr), reference) << name.toStdString();
        }
    }
}

TEST(GoldenTest, NegativeCorpusRaisesTheStatedErrors) {
    const QString dir = _dataDir + QStringLiteral("/errors");
    const QStringList files = _files(dir);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        const Program program = Program::fromText(_read(dir + u'/' + name));
        const tools::RunSetup setup = tools::RunSetup::fromProgram(program);
        // Ends the test at the first file without an expectation, since the optional is
        // dereferenced below.
        ASSERT_TRUE(setup.expectedError) << name.toStdString() << " states no expected error";
        const tools::DumpResult result = tools::dumpProgram(program, setup, false);
        // A run that succeeds compares as "<no error>" and so fails; otherwise the whole error
        // text must match.
        EXPECT_EQ(result.error.value_or(QStringLiteral("<no error>")), *setup.expectedError) << name.toStdString();
    }
}

}  // namespace
}  // namespace gcode
