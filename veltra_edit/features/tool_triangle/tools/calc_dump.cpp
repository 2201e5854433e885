// calc_dump: prints the workshop calculators' results the way their screens
// show them, for checking the models from a shell.
//
//   calc_dump                                  one sample of each calculator
//   calc_dump thread STANDARD DESIGNATION [PITCH]
//   calc_dump triangle NAME=VALUE NAME=VALUE   two of A, B, C, alpha, beta
//   calc_dump triangle-points X1 Y1 X2 Y2 X3 Y3
//   calc_dump cutting D VC Z FZ
//   calc_dump tolerance INPUT                  e.g. 25H7
//
// Exit code 0 on success; 2 on a bad argument (the reason and the usage go
// to standard error, nothing to standard output); 1 when the calculator
// rejects well-formed values (its message alone, as its screen shows it) or
// the output cannot be written.
#include "veltra_edit/features/iso_tolerance/iso_tolerance_widget_model.h"
#include "veltra_edit/features/machining_calculator/machining_calculator_widget_model.h"
#include "veltra_edit/features/tool_threading/decimal_text.h"
#include "veltra_edit/features/tool_threading/threading_widget_model.h"
#include "veltra_edit/features/tool_triangle/triangle_widget_model.h"
#include "veltra_edit/i18n/strings.g.h"

#include "cli/tool_cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

namespace {

using veltra_edit::i18n::t;

// The one output stream of the program. It buffers, so main sets its encoding before the first
// write and flushes it before judging success.
QTextStream &_out()
{
    static QTextStream stream(stdout);
    return stream;
}

// The parser of this run, for the usage that follows a rejected input.
const QCommandLineParser *_parser = nullptr;

// Returns the exit code so that a command can reject its input in one statement. It dereferences
// _parser, so main must have set that first.
int _reject(const QString &reason)
{
    return cli::usageError(*_parser, reason);
}

// Selects standard, designation and pitch in that order, because the designations offered come
// from the table of the chosen standard. The report prints what the model holds, not the
// arguments, so a pitch left out shows as the one the model selected.
int _thread(const QStringList &args)
{
    if (args.size() < 2 || args.size() > 3) {
        return _reject(QStringLiteral("thread takes STANDARD DESIGNATION [PITCH]"));
    }
    veltra_edit::threading::ThreadingWidgetModel model;
    if (!model.setSelectedStandard(args[0])) {
        return _reject(QStringLiteral("unknown standard ") + args[0]);
    }
    if (!model.setSelectedNominalDiameter(args[1])) {
        return _reject(QStringLiteral("unknown designation %1 (offered: %2)")
                           .arg(args[1], model.selectedTable().designations().join(QStringLiteral(" | "))));
    }
    // The count is tested first, so args[2] is read only when it exists.
    if (args.size() == 3 && !model.setSelectedPitch(args[2])) {
        return _reject(QStringLiteral("pitch %1 not offered (offered: %2)")
                           .arg(args[2], model.pitchTexts().join(QStringLiteral(", "))));
    }
    _out() << t().features.threading.title << "\n"
           << t().features.threading.labels.standard << model.selectedStandard() << "\n"
           << t().features.threading.labels.nominalDiameter << model.selectedNominalDiameter() << "\n"
           << t().features.threading.labels.pitch << veltra_edit::threading::shortestDecimal(model.selectedPitch())
           << "\n";
    for (const auto &line : model.results()) {
        _out() << "  " << line.label << " " << veltra_edit::threading::shortestDecimal(line.value) << "\n";
    }
    return 0;
}

// Prints either form of the triangle. With points, the sides are the distances between the points
// and no angles are shown; otherwise the model's solved sides and angles are listed, with a star
// after each given one. For A=3 and C=5 that is 3.0 *, 4.0 and 5.0 *, then 53.13 and 36.87.
void _triangleReport(const veltra_edit::triangle::TriangleWidgetModel &model, bool points)
{
    using namespace veltra_edit::triangle;
    const NumberFormat f;
    _out() << t().features.triangle.title << " (" << (points ? t().features.triangle.position : t().features.triangle.sizeAngle)
           << ")\n";
    // Two arguments that name the same measure, such as A=3 A=4, leave only one given. The title
    // is then followed by the missing-data text alone.
    if (!points && model.dataMissing()) {
        _out() << "  " << t().features.triangle.dataMissing << "\n";
        return;
    }
    if (points) {
        // A is the distance from the first point to the second, B from the first to the third, and
        // C from the second to the third.
        const Triangle tri = model.triangle();
        _out() << "  " << t().features.triangle.side(QStringLiteral("A")) << ": " << f.format(tri.adj()) << "\n"
               << "  " << t().features.triangle.side(QStringLiteral("B")) << ": " << f.format(tri.opp()) << "\n"
               << "  " << t().features.triangle.side(QStringLiteral("C")) << ": " << f.format(tri.hyp()) << "\n";
    } else {
        const char *sides[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            _out() << "  " << t().features.triangle.side(QString::fromLatin1(sides[i])) << ": "
                   << f.format(model.sides()[static_cast<size_t>(i)]) << (model.sideChecked()[static_cast<size_t>(i)] ? " *" : "")
                   << "\n";
        }
        const char16_t *angles[] = {u"\u03B1", u"\u03B2"};
        for (int i = 0; i < 2; ++i) {
            _out() << "  " << t().features.triangle.angle(QString::fromUtf16(angles[i])) << ": "
                   << f.format(model.angles()[static_cast<size_t>(i)]) << (model.angleChecked()[static_cast<size_t>(i)] ? " *" : "")
                   << "\n";
        }
    }
}

int _triangle(const QStringList &args)
{
    veltra_edit::triangle::TriangleWidgetModel model;
    if (args.size() != 2) {
        return _reject(QStringLiteral("triangle takes two of A, B, C, alpha, beta as NAME=VALUE"));
    }
    // The position in this list selects the measure: 0 to 2 are the sides, 3 and 4 the angles. The
    // order must match the model's own indexes, with the angles shifted by 3.
    const QStringList names{"A", "B", "C", "alpha", "beta"};
    for (const QString &arg : args) {
        // Only exactly one "=" gives two parts, so "A=3=4" is refused, as is a bare "A". Names are
        // matched with their case, so "a=3" is refused too.
        const QStringList parts = arg.split(QLatin1Char('='));
        const auto value = parts.size() == 2 ? veltra_edit::machining::parseDecimal(parts[1]) : std::nullopt;
        const auto index = parts.isEmpty() ? -1 : names.indexOf(parts[0]);
        if (!value || index < 0) {
            return _reject(QStringLiteral("not NAME=VALUE with a name of A, B, C, alpha, beta: ") + arg);
        }
        if (index < 3) {
            // The value goes in before the measure is marked as given, so the model never solves
            // with the default in its place.
            model.updateSideValue(static_cast<int>(index), *value);
            model.updateSide(static_cast<int>(index), true);
        } else {
            // g++ 12 thinks the optional may be empty here; the check above returned when it was.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
            model.updateAngleValue(static_cast<int>(index - 3), *value);
#pragma GCC diagnostic pop
            model.updateAngle(static_cast<int>(index - 3), true);
        }
    }
    // Checked before the report starts, so a rejected triangle puts nothing on standard output.
    // B=10 with alpha=90, for example, is rejected because A would be 0.
    if (model.dataInvalid()) {
        return cli::failure(t().features.triangle.dataInvalid);
    }
    _triangleReport(model, false);
    return 0;
}

int _trianglePoints(const QStringList &args)
{
    if (args.size() != 6) {
        return _reject(QStringLiteral("triangle-points takes X1 Y1 X2 Y2 X3 Y3"));
    }
    veltra_edit::triangle::TriangleWidgetModel model;
    // A model starts as size / angle, so the type is switched before the coordinates go in. The
    // verdict from the start stays until an edit, and the updates below are such edits.
    model.setType(veltra_edit::triangle::TriangleWidgetType::position);
    for (int i = 0; i < 6; ++i) {
        const auto value = veltra_edit::machining::parseDecimal(args[i]);
        if (!value) {
            return _reject(QStringLiteral("not a number: ") + args[i]);
        }
        // Two arguments make one point: i = 3 is point 1, axis 1, which is Y2.
        model.updatePosition(i / 2, i % 2, *value);
    }
    // Read only after all six updates, since points may coincide while the coordinates are still
    // going in. Three distinct points on one line pass.
    if (model.dataInvalid()) {
        return cli::failure(t().features.triangle.dataInvalid);
    }
    _triangleReport(model, true);
    return 0;
}

// Hands the texts to the model unparsed, as its input boxes would hold them. They are set before
// init(), and the result labels are read after it. The report repeats the inputs as typed; only n
// and vf come from the model.
int _cutting(const QStringList &args)
{
    if (args.size() != 4) {
        return _reject(QStringLiteral("cutting takes D VC Z FZ"));
    }
    veltra_edit::machining::MachiningCalculatorWidgetModel model;
    model.diameterText().setText(args[0]);
    model.cuttingSpeedText().setText(args[1]);
    model.teethText().setText(args[2]);
    model.feedPerToothText().setText(args[3]);
    model.init();
    const auto &labels = t().features.machiningCalculator.labels;
    _out() << t().features.machiningCalculator.title << "\n"
           << "  " << labels.diameter << ": " << args[0] << "\n"
           << "  " << labels.vc << ": " << args[1] << "\n"
           << "  " << labels.teeth << ": " << args[2] << "\n"
           << "  " << labels.fz << ": " << args[3] << "\n"
           << t().features.machiningCalculator.subtitles.result << "\n"
           << "  " << labels.n << ": " << model.nLabel() << "\n"
           << "  " << labels.vf << ": " << model.vfLabel() << "\n";
    return 0;
}

int _tolerance(const QStringList &args)
{
    if (args.size() != 1) {
        return _reject(QStringLiteral("tolerance takes INPUT"));
    }
    using namespace veltra_edit::iso_tolerance;
    IsoToleranceWidgetModel model;
    model.controller().setText(args[0]);
    model.parseInput();
    // An absent type means the input gave no tolerance, and the model's message is then the whole
    // output. Past this check the type can be dereferenced below.
    if (!model.toleranceType()) {
        return cli::failure(model.message());
    }
    _out() << t().features.isoTolerance.title << ": " << args[0] << "\n";
    const ToleranceData &d = model.toleranceData();
    const auto &labels = t().features.isoTolerance.labels;
    _out() << "  " << (*model.toleranceType() == ToleranceType::bore ? t().features.isoTolerance.types.bore
                                                                      : t().features.isoTolerance.types.shaft)
           << "\n"
           << "  " << labels.upperLimit << d.upperLimit << " mm\n"
           << "  " << labels.lowerLimit << d.lowerLimit << " mm\n"
           << "  " << labels.maxDiameter << d.maxDiameter << " mm\n"
           << "  " << labels.minDiameter << d.minDiameter << " mm\n"
           << "  " << labels.toleranceCenter << d.toleranceCenter << " mm\n";
    return 0;
}

} // namespace

// Parses the command line, runs one command or the samples, then checks that the output was really
// written. The commands return exit codes, so this function alone decides how the run ends.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the workshop calculators' results the way their screens show them; without a command, one sample "
        "of each.\n"
        "  thread STANDARD DESIGNATION [PITCH]\n"
        "  triangle NAME=VALUE NAME=VALUE      two of A, B, C, alpha, beta\n"
        "  triangle-points X1 Y1 X2 Y2 X3 Y3\n"
        "  cutting D VC Z FZ\n"
        "  tolerance INPUT                     e.g. 25H7"));
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The calculator and its inputs."),
                                 QStringLiteral("[command [inputs...]]"));
    // After the command every word is an input: a coordinate may be negative.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // A code returned here means the run is already over, so no command is started.
    if (const auto rc = cli::parse(parser, app.arguments())) {
        return *rc;
    }
    // Points at a local of main, which is enough because the commands run only while main does.
    _parser = &parser;
    QStringList args = parser.positionalArguments();
    // The angle names and the infinity sign are outside ASCII.
    _out().setEncoding(QStringConverter::Utf8);
    int rc = 0;
    if (args.isEmpty()) {
        rc = _thread({"M", "10"});
        _out() << "\n";
        // Or-ing the codes lets every sample run and still keeps a failure of any of them: the
        // result is 0 only if all returned 0.
        rc |= _triangle({"A=3", "C=5"});
        _out() << "\n";
        rc |= _cutting({"10", "150", "4", "0.1"});
        _out() << "\n";
        rc |= _tolerance({"25H7"});
    } else {
        // Taking the command off the list leaves only its inputs, which is what the argument
        // counts in the commands refer to.
        const QString command = args.takeFirst();
        if (command == QLatin1String("thread")) {
            rc = _thread(args);
        } else if (command == QLatin1String("triangle")) {
            rc = _triangle(args);
        } else if (command == QLatin1String("triangle-points")) {
            rc = _trianglePoints(args);
        } else if (command == QLatin1String("cutting")) {
            rc = _cutting(args);
        } else if (command == QLatin1String("tolerance")) {
            rc = _tolerance(args);
        } else {
            rc = _reject(QStringLiteral("unknown command ") + command);
        }
    }
    // A write error, such as a full disk, may show only once the buffered text goes out, so the
    // flush must come before the status is read.
    _out().flush();
    // Only a run that succeeded so far is checked, so the code of an earlier rejection is not
    // replaced.
    if (rc == 0 && (_out().status() != QTextStream::Ok || !cli::outputComplete())) {
        return cli::failure(QStringLiteral("cannot write the results"));
    }
    return rc;
}
