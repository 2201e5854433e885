// The simulation takes whatever the editor holds: real programs, a binary
// file opened by mistake, a line of a megabyte, numbers past the range of a
// float. Each must end in a picture or in an error on one of its lines,
// never in a crash or a hang.

#include "veltra_edit/features/simulation/background_run.h"
#include "veltra_edit/features/simulation/drawing.h"
#include "veltra_edit/features/simulation/tovel2_controller.h"

#include "gcode/exceptions.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <random>

using namespace veltra_edit::simulation;

namespace {

// One program to run; `name` only labels the trace of a failed check, while `text` is what gets
// parsed and interpreted, once per machine type.
struct Input {
    QString name;
    QString text;
};

// The fixed seed gives the same bytes on every run, so a failure can be repeated. Latin-1 maps
// each byte to exactly one character, so the text keeps its `size`, with NULs and line breaks
// wherever they fall.
QString randomBytes(unsigned seed, int size) {
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (char &b : bytes) b = char(random() & 0xFF);
    return QString::fromLatin1(bytes);
}

// Random words of the grammar: letters the interpreter knows with numbers of
// every shape, so that the run gets past the first line more often than
// with plain bytes.
QString randomWords(unsigned seed, int lines) {
    static const char *const words[] = {"G0", "G1", "G2", "G3", "G17", "G41", "G42", "G40", "G90", "G91",
                                        "M3", "M6", "T1", "X", "Y", "Z", "I", "J", "R", "F", "S"};
    static const char *const numbers[] = {"0", "-0", "1", "-1.5", "1e5", "0.0000001", ".", "-", "1..2", "99999999999"};
    std::mt19937 random(seed);
    QString text;
    for (int l = 0; l < lines; ++l) {
        // 0 to 5 words a line, so blank lines turn up among the others.
        const int n = int(random() % 6);
        for (int w = 0; w < n; ++w) {
            const QString word = QString::fromLatin1(words[random() % std::size(words)]);
            text += word;
            // Only a bare letter gets a number: "X" may become "X-1.5", while "G17" or "T1"
            // already carries its own.
            if (word.size() == 1) text += QString::fromLatin1(numbers[random() % std::size(numbers)]);
            text += QLatin1Char(' ');
        }
        text += QLatin1Char('\n');
    }
    return text;
}

std::vector<Input> inputs() {
    std::vector<Input> all;
    // A missing directory gives no files and no error here; the size check at the start of the
    // test catches it.
    QDirIterator files(QStringLiteral(VELTRA_TEST_DATA_DIR "/../../../../gcode/tests/data"), {QStringLiteral("*.nc")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) all.push_back({file.fileName(), QString::fromUtf8(file.readAll())});
    }
    for (unsigned seed : {1u, 2u, 3u}) {
        all.push_back({QStringLiteral("random bytes %1").arg(seed), randomBytes(seed, 16 * 1024)});
        all.push_back({QStringLiteral("random words %1").arg(seed), randomWords(seed, 2000)});
    }
    const QString megabyte(1 << 20, QLatin1Char('9'));
    all.push_back({QStringLiteral("a megabyte of digits in one number"), QStringLiteral("G1 X") + megabyte + " F100\n"});
    // The repeated piece is 14 characters long, so 74898 copies make 1048572 characters, just
    // under 1 << 20.
    all.push_back({QStringLiteral("a megabyte of words on one line"),
                   QStringLiteral("G1 X1 Y2 F100 ").repeated((1 << 20) / 14) + QLatin1Char('\n')});
    all.push_back({QStringLiteral("a megabyte line without a word"), QString(1 << 20, QLatin1Char(' ')) + "\nG1 X1 F1\n"});
    // Sixty nines are about 1e60: past a float's largest value of about 3.4e38, yet still finite
    // as a double.
    const QString huge(60, QLatin1Char('9'));
    all.push_back({QStringLiteral("coordinates beyond a float"),
                   QStringLiteral("G0 X0 Y0\nG1 X") + huge + " Y1 F100\nG1 X-" + huge + "\nG1 Y" + huge + "\n"});
    all.push_back({QStringLiteral("a radius beyond a float"), QStringLiteral("G0 X0 Y0\nG2 X1 Y0 R") + huge + " F100\n"});
    // Start and end coincide with a zero radius, a radius is far below the 5 needed to span a
    // chord of 10, a centre lies on the start point, and a radius is negative.
    all.push_back({QStringLiteral("degenerate arcs"),
                   QStringLiteral("G0 X0 Y0\nG2 X0 Y0 R0 F100\nG2 X10 Y0 R0.0000001\nG3 X0 Y0 I0 J0\n"
                                  "G2 X1 Y1 I0.00000001 J0\nG3 X-1 Y0 R-1\n")});
    // A \x escape takes in every hex digit after it, so the space after \x01 and the backslash
    // after \x7f matter: they end the escapes.
    all.push_back({QStringLiteral("control characters"), QStringLiteral("G1 X1\x01 Y2\nG1\tX3\r\nG1 X4\x7f\n") +
                                                             QString(3, QChar(0)) + "\n"});
    return all;
}

// Paints in two layers, the rendered path first and the live part over it, both from the same
// settings and size.
QImage drawn(const RunResult &result) {
    DrawSettings s;
    s.path = result.path;
    s.filters = defaultFilters();
    s.box = QRectF(QPointF(result.boundaryBox.left, result.boundaryBox.bottom),
                   QPointF(result.boundaryBox.right, result.boundaryBox.top));
    s.activeRange = {0, 5};
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it needs filling before anything is blended onto
    // it.
    image.fill(Qt::white);
    QPainter painter(&image);
    const QImage path = Drawing::renderPath(s, image.size());
    painter.drawImage(0, 0, path);
    Drawing::paintLive(painter, s, image.size());
    return image;
}

}  // namespace

TEST(HostileInput, EveryInputEndsInAPictureOrAnErrorOnOneOfItsLines) {
    const std::vector<Input> all = inputs();
    // `inputs()` makes 13 entries itself, so passing 20 takes at least 8 files from the corpus.
    ASSERT_GT(all.size(), 20u) << "the corpus of the interpreter's tests is missing";
    for (const Input &input : all) {
        for (MachineType type : {MachineType::milling, MachineType::turning}) {
            SCOPED_TRACE(input.name.toStdString() + (type == MachineType::milling ? " (milling)" : " (turning)"));
            const ::gcode::Program program = ::gcode::Program::fromText(input.text);
            // A new machine for each run, so no state left by one input reaches the next.
            auto vm = makeMachine(type, {}, {});
            const RunOutcome outcome = interpret(*vm, program, type == MachineType::milling ? Plane::xy : Plane::zx);
            EXPECT_FALSE(outcome.cancelled);
            // Exactly one of the two must be set. The check is fatal because the code below
            // dereferences whichever it finds; it ends the whole test, not just this input.
            ASSERT_NE(bool(outcome.result), bool(outcome.failure));
            if (outcome.failure) {
                EXPECT_FALSE(outcome.failure->message.isEmpty());
                // The line is optional, but if given it is a zero-based index: with 3 lines, 2
                // passes and 3 fails.
                if (outcome.failure->line) {
                    EXPECT_GE(*outcome.failure->line, 0);
                    EXPECT_LT(*outcome.failure->line, program.lines.size());
                }
                continue;
            }
            const RunResult &result = *outcome.result;
            // Blank and unreadable lines count too: a successful run has one instruction per
            // program line.
            EXPECT_EQ(result.instructions.size(), program.lines.size());
            EXPECT_FALSE(drawn(result).isNull());
            (void)result.path->hitTest(QPointF(0, 0), 1.0);
            // What the view shows of a line under the cursor; a geometry
            // error of the line is its explanation's own message.
            int explained = 0;
            // Stops after 200 instructions to bound the time spent on long inputs. Only an
            // InstructionException is accepted from `explain()`; another exception type would
            // leave the loop and fail the test.
            for (const ::gcode::Instruction *instruction : result.instructions.instructions()) {
                if (++explained > 200) break;
                try {
                    (void)instruction->explain();
                } catch (const ::gcode::InstructionException &) {
                }
            }
        }
    }
}
