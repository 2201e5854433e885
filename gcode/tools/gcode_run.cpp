// gcode_run [--turning] [--explain] [--count] [--ignore-unknown-g]
//           [--ignore-unknown-m] [--ignore-params] FILE
// Interprets a program and prints one line per instruction and the bounding
// box (--count: only the number of lines and the box, for timing the
// interpreter without the listing); exit code 2 when the run fails (the
// error goes to standard error), 74 when the listing cannot be written.

#include "gcode/tools/dump.h"

#include "gcode/exceptions.h"

#include <cstdio>

int main(int argc, char **argv) {
    bool turning = false;
    bool explain = false;
    bool count = false;
    bool ignoreG = false;
    bool ignoreM = false;
    bool ignoreP = false;
    const char *path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--turning") turning = true;
        else if (arg == "--milling") turning = false;
        else if (arg == "--explain") explain = true;
        else if (arg == "--count") count = true;
        else if (arg == "--ignore-unknown-g") ignoreG = true;
        else if (arg == "--ignore-unknown-m") ignoreM = true;
        else if (arg == "--ignore-params") ignoreP = true;
        else if (!arg.startsWith("--") && !path) path = argv[i];
        else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 64;
        }
    }
    if (!path) {
        std::fprintf(stderr, "usage: gcode_run [--turning] [--explain] [--count] [--ignore-unknown-g] "
                             "[--ignore-unknown-m] [--ignore-params] FILE\n");
        return 64;
    }
    QString error;
    // Lives until the end of main: the program's lines are views into it.
    const std::optional<gcode::tools::ProgramFile> file =
        gcode::tools::ProgramFile::read(QString::fromLocal8Bit(path), &error);
    if (!file) {
        std::fprintf(stderr, "cannot read %s: %s\n", path, qPrintable(error));
        return 66;
    }
    const gcode::Program &program = file->program();
    gcode::tools::RunSetup setup = gcode::tools::RunSetup::fromProgram(program);
    setup.turning = setup.turning || turning;
    for (auto *p : {&setup.milling.ignoreUnknownGCode, &setup.turningParam.ignoreUnknownGCode}) *p = *p || ignoreG;
    for (auto *p : {&setup.milling.ignoreUnknownMCode, &setup.turningParam.ignoreUnknownMCode}) *p = *p || ignoreM;
    for (auto *p : {&setup.milling.ignoreParamNotConsumed, &setup.turningParam.ignoreParamNotConsumed}) *p = *p || ignoreP;
    if (count) {
        try {
            const std::unique_ptr<gcode::VM> machine = setup.createMachine();
            const gcode::ProgramMap map = machine->executeProgramMap(program);
            std::printf("lines %d\nbox %s\n", map.size(), qPrintable(gcode::VM::boundaryBox(map).toString()));
            return 0;
        } catch (const gcode::InstructionException &e) {
            std::fprintf(stderr, "line %d: %s\n", e.info().line + 1, qPrintable(e.toString()));
            return 2;
        }
    }
    // Each line goes out as it is made: the listing of a long program with
    // its explanations is far larger than the program and its run.
    const std::optional<QString> failure =
        gcode::tools::dumpProgram(program, setup, explain, [](const QString &line) {
            const QByteArray bytes = line.toUtf8();
            std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
            std::fputc('\n', stdout);
        });
    if (failure) {
        std::fprintf(stderr, "%s\n", qPrintable(*failure));
        return 2;
    }
    // A full disk or a closed pipe must not pass for a complete listing.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "cannot write the listing\n");
        return 74;
    }
    return 0;
}
