#pragma once

// The listing of a run used by the gcode_run tool and the golden tests: one
// line per instruction with its geometry, timing and modal state, optionally
// its explanation, then the bounding box.
//
// A program may carry its own run setup in comment lines starting with "'"
// (lines the interpreter ignores):
//   ' machine: turning            (default milling)
//   ' options: ignoreUnknownGCode ignoreUnknownMCode ignoreParamNotConsumed
//   ' tool: T1 10                 (name and diameter; repeatable)
//   ' expect: <error text>        (negative corpus: the run must fail so)

#include "gcode/milling_machine.h"
#include "gcode/program.h"
#include "gcode/turning_machine.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace gcode::tools {

struct RunSetup {
    bool turning = false;
    MillingParam milling;
    TurningParam turningParam;
    std::optional<QString> expectedError;

    static RunSetup fromProgram(const Program &program);
    std::unique_ptr<VM> createMachine() const;
};

struct DumpResult {
    QString text;                  // the listing (empty when the run failed)
    std::optional<QString> error;  // the run's error text form, "line N: ..." prefixed
};

// A program read from a UTF-8 file: the same lines as
// Program::fromText(QString::fromUtf8(whole file)), but every line is a view
// into one decoded text owned here, so that a file of a million lines costs
// one block of memory instead of a million allocations. The lines, and every
// instruction, listing or error made from them, must not outlive the
// ProgramFile (moving it keeps them valid).
class ProgramFile {
public:
    const Program &program() const { return _program; }

    // Null with `error` set when the file cannot be read.
    static std::optional<ProgramFile> read(const QString &path, QString *error);

private:
    InstructionArena _text;  // the decoded text; a bump arena with huge-page blocks
    Program _program;        // views into _text; declared after it, so destroyed before it
};

// Runs the program and lists it. Errors of single values (a centre, a
// duration) are shown in place; an error of the run itself ends the listing.
DumpResult dumpProgram(const Program &program, const RunSetup &setup, bool withExplanations);

// The same listing handed to `write` one text line at a time (without its
// line end) as it is made, so that a long program's listing with its
// explanations never has to fit in memory: an instruction's explanation is
// built when its line is written and dropped after. Nothing is written when
// the run fails; its error text is returned instead. When a value of the
// listing failed (a centre off its circle, a zero feed, the box), the
// listing is written whole and `firstValueError` gets the first such error
// as "line N: <text form>".
std::optional<QString> dumpProgram(const Program &program, const RunSetup &setup, bool withExplanations,
                                   const std::function<void(const QString &line)> &write,
                                   QString *firstValueError = nullptr);

}  // namespace gcode::tools
