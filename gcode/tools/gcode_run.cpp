// gcode_run [--turning] [--explain] [--count] [--no-ignore-unknown-g]
//           [--no-ignore-unknown-m] [--no-ignore-params] FILE
// Interprets a program and prints one line per instruction and the bounding
// box (--count: only the number of lines and the box, for timing the
// interpreter without the listing). Unknown G and M codes (M30 among them)
// and words no instruction consumes are skipped unless a --no-ignore-…
// flag asks for the interpreter's error. Exit code 1 when the file cannot
// be read, the run fails, a value of the listing cannot be computed (a
// centre off its circle, a move without feed; the listing is written
// whole and the first such error goes to standard error) or the listing
// cannot be written; 2 for a bad argument.

#include "gcode/tools/dump.h"

#include "gcode/exceptions.h"

#include "cli/tool_cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <array>
#include <cstdio>

namespace {

// One of the interpreter's relaxations: skipped by default, an error with
// --no-NAME. --NAME is the old way of asking for the skip, kept for scripts.
struct Relaxation {
    const char *name;
    const char *what;
    bool gcode::MillingParam::*milling;
    bool gcode::TurningParam::*turning;
};

constexpr std::array<Relaxation, 3> _relaxations{{
    {"ignore-unknown-g", "unknown G codes", &gcode::MillingParam::ignoreUnknownGCode,
     &gcode::TurningParam::ignoreUnknownGCode},
    {"ignore-unknown-m", "unknown M codes (M30 among them)", &gcode::MillingParam::ignoreUnknownMCode,
     &gcode::TurningParam::ignoreUnknownMCode},
    {"ignore-params", "words no instruction consumes", &gcode::MillingParam::ignoreParamNotConsumed,
     &gcode::TurningParam::ignoreParamNotConsumed},
}};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Interprets a program and prints one line per instruction and the bounding box.\n"
        "Unknown G and M codes (M30 among them) and words no instruction consumes are skipped;\n"
        "each --no-ignore-... option makes them an error of the run."));
    const QCommandLineOption turning(QStringLiteral("turning"), QStringLiteral("Run on the lathe."));
    const QCommandLineOption milling(QStringLiteral("milling"), QStringLiteral("Run on the mill (the default)."));
    const QCommandLineOption explain(QStringLiteral("explain"), QStringLiteral("Add each instruction's explanation."));
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("Print only the number of lines and the box (for timing)."));
    parser.addOptions({turning, milling, explain, count});
    std::vector<std::pair<QCommandLineOption, QCommandLineOption>> relaxationOptions;
    for (const Relaxation &r : _relaxations) {
        const QString name = QString::fromLatin1(r.name);
        QCommandLineOption keep(name, QStringLiteral("Skip %1 (the default).").arg(QLatin1String(r.what)));
        QCommandLineOption strict(QStringLiteral("no-") + name,
                                  QStringLiteral("Fail on %1.").arg(QLatin1String(r.what)));
        parser.addOption(keep);
        parser.addOption(strict);
        relaxationOptions.emplace_back(keep, strict);
    }
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The program to run."));
    if (const auto rc = cli::parse(parser, app.arguments(), {1, 1})) return *rc;
    for (const auto &[keep, strict] : relaxationOptions) {
        if (parser.isSet(keep) && parser.isSet(strict)) {
            return cli::usageError(parser, QStringLiteral("--%1 and --%2 contradict each other")
                                               .arg(keep.names().front(), strict.names().front()));
        }
    }

    const QString path = parser.positionalArguments().front();
    QString error;
    // Lives until the end of main: the program's lines are views into it.
    const std::optional<gcode::tools::ProgramFile> file = gcode::tools::ProgramFile::read(path, &error);
    if (!file) return cli::failure(QStringLiteral("cannot read %1: %2").arg(path, error));
    const gcode::Program &program = file->program();
    gcode::tools::RunSetup setup = gcode::tools::RunSetup::fromProgram(program);
    // --turning and --milling: the last one given counts; neither overrides
    // a program that says it is for the lathe.
    bool turningAsked = false;
    for (const QString &name : parser.optionNames()) {
        if (turning.names().contains(name)) turningAsked = true;
        else if (milling.names().contains(name)) turningAsked = false;
    }
    setup.turning = setup.turning || turningAsked;
    // The command line decides over the program's own "' options:" line: a
    // --no-… flag is asked for on purpose.
    for (std::size_t i = 0; i < _relaxations.size(); ++i) {
        const bool skip = !parser.isSet(relaxationOptions[i].second);
        setup.milling.*_relaxations[i].milling = skip;
        setup.turningParam.*_relaxations[i].turning = skip;
    }
    if (parser.isSet(count)) {
        try {
            const std::unique_ptr<gcode::VM> machine = setup.createMachine();
            const gcode::ProgramMap map = machine->executeProgramMap(program);
            std::printf("lines %d\nbox %s\n", map.size(), qPrintable(gcode::VM::boundaryBox(map).toString()));
        } catch (const gcode::InstructionException &e) {
            return cli::failure(QStringLiteral("line %1: %2").arg(e.info().line + 1).arg(e.toString()));
        } catch (const std::exception &e) {
            return cli::failure(QString::fromUtf8(e.what()));
        }
    } else {
        // Each line goes out as it is made: the listing of a long program
        // with its explanations is far larger than the program and its run.
        QString valueError;
        const std::optional<QString> failure = gcode::tools::dumpProgram(
            program, setup, parser.isSet(explain),
            [](const QString &line) {
                const QByteArray bytes = line.toUtf8();
                std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
                std::fputc('\n', stdout);
            },
            &valueError);
        if (failure) return cli::failure(*failure);
        if (!valueError.isEmpty()) {
            if (!cli::outputComplete()) return cli::failure(QStringLiteral("cannot write the listing"));
            return cli::failure(valueError);
        }
    }
    if (!cli::outputComplete()) return cli::failure(QStringLiteral("cannot write the listing"));
    return 0;
}
