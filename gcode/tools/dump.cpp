/*
 * Reads a program text into one decoded block, takes the run's settings from comment lines within
 * it, executes it on a lathe or a mill and lists the result. Control goes from ProgramFile::read
 * through RunSetup::fromProgram to dumpProgram, which calls createMachine and walks the finished
 * map once. Two kinds of failure stay apart: an error of the execution is returned before a line
 * is written, while an error met when computing a single value is turned into text by _field and
 * the listing goes on.
 */
#include "gcode/tools/dump.h"

#include "gcode/exceptions.h"
#include "gcode/text_forms.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace gcode::tools {

namespace {

QString _errorText(const std::exception &e) {
    if (const auto *vm = dynamic_cast<const VmException *>(&e)) {
        return vm->toString();
    }
    return QString::fromUtf8(e.what());
}

// The value's text, or "!" + the error it raised; the first error of a
// listing is kept in `first` (when given).
QString _field(const std::function<QString()> &compute, QString *first = nullptr) {
    try {
        return compute();
    } catch (const std::exception &e) {
        if (first && first->isEmpty()) {
            const auto *line = dynamic_cast<const InstructionException *>(&e);
            *first = (line ? QStringLiteral("line %1: ").arg(line->info().line + 1) : QString()) + _errorText(e);
        }
        return QStringLiteral("!") + _errorText(e);
    }
}

// The list of a million lines is tens of megabytes of fresh memory from the
// allocator: let huge pages back the part of it that covers whole huge
// pages, as they back the text (a hint; nothing changes without them).
void _preferHugePages(const void *data, size_t bytes) {
#ifdef __linux__
    constexpr std::uintptr_t huge = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // The start is rounded up and the end down, so only whole huge pages are advised: 6 MiB
    // starting at 3 MiB gives the range 4 to 8 MiB. A small block can give last below first, and
    // the test below keeps that difference from wrapping.
    const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
    const std::uintptr_t last = (begin + bytes) & ~(huge - 1);
    if (last > first) {
        (void)madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

QString _typeName(InstructionType type) {
    // Cuts by length without looking at the text, so it relies on toString putting this prefix
    // before the name.
    return toString(type).mid(QStringLiteral("InstructionType.").size());
}

}  // namespace

std::optional<ProgramFile> ProgramFile::read(const QString &path, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = file.errorString();
        }
        return std::nullopt;
    }
    // UTF-8 never decodes to more UTF-16 units than it has bytes; a file that
    // grows while it is read moves the text to a larger block.
    std::optional<ProgramFile> result(std::in_place);
    ProgramFile &out = *result;
    // The extra unit keeps the capacity above zero for an empty file or one that reports no size,
    // so that doubling it later has an effect.
    size_t capacity = static_cast<size_t>(std::max<qint64>(file.size(), 0)) + 1;
    auto *text = static_cast<QChar *>(out._text.allocate(capacity * sizeof(QChar), alignof(QChar)));
    size_t length = 0;

    // Chunks are decoded up to their last line end; the rest of the chunk is
    // moved to the front of the buffer and completed by the next read. A line
    // end is ASCII, so no character is cut, and decoding line by line equals
    // decoding the whole text, except that fromUtf8 drops a byte order mark
    // only at the very start of the text: later chunks keep theirs.
    constexpr size_t chunk = 1 << 20;
    std::vector<char> buffer(chunk);
    size_t filled = 0;
    bool firstChunk = true;
    auto decode = [&](const char *bytes, size_t n) {
        // Returning here leaves firstChunk set: a read that held no line end must not use up the
        // special treatment of a leading byte order mark.
        if (n == 0) {
            return;
        }
        // One unit per byte is reserved before decoding, because appendToBuffer does no bounds
        // check. The old text is copied before the move assignment gives up its block. Replacing
        // the block is possible only because no line views it yet; the views are made after the
        // read loop.
        if (length + n > capacity) {
            const size_t grown = std::max(capacity * 2, length + n);
            InstructionArena bigger;
            auto *moved = static_cast<QChar *>(bigger.allocate(grown * sizeof(QChar), alignof(QChar)));
            std::memcpy(moved, text, length * sizeof(QChar));
            out._text = std::move(bigger);
            text = moved;
            capacity = grown;
        }
        // A new decoder for each chunk carries nothing over, which works because each chunk but
        // the last ends at a line end.
        QStringDecoder decoder(QStringDecoder::Utf8, firstChunk ? QStringDecoder::Flag::Stateless
                                                                : QStringDecoder::Flag::Stateless |
                                                                      QStringDecoder::Flag::ConvertInitialBom);
        QChar *end = decoder.appendToBuffer(text + length, QByteArrayView(bytes, static_cast<qsizetype>(n)));
        length = static_cast<size_t>(end - text);
        firstChunk = false;
    };
    for (;;) {
        // Without the growth the next read would ask for zero bytes, and its result of 0 would
        // pass for the end of the file.
        if (filled == buffer.size()) {
            buffer.resize(buffer.size() * 2);  // one line longer than the buffer
        }
        const qint64 got = file.read(buffer.data() + filled, static_cast<qint64>(buffer.size() - filled));
        if (got < 0) {
            if (error) {
                *error = file.errorString();
            }
            return std::nullopt;
        }
        const size_t end = filled + static_cast<size_t>(got);
        // What is left here is a last line without a line end, or nothing.
        if (got == 0) {
            decode(buffer.data(), end);
            break;
        }
        size_t complete = end;
        // With "G0\nG1" in the buffer, complete stops at 3: three bytes are decoded and "G1" waits
        // at the front. With no line end it reaches 0 and everything waits. Stopping between '\r'
        // and '\n' does no harm, as lines are split later on the joined text.
        while (complete > 0 && buffer[complete - 1] != '\n' && buffer[complete - 1] != '\r') {
            --complete;
        }
        decode(buffer.data(), complete);
        filled = end - complete;
        std::memmove(buffer.data(), buffer.data() + complete, filled);
    }

    // The lines as views, split as Program::fromText splits.
    const char16_t *units = reinterpret_cast<const char16_t *>(text);
    // An upper bound: "\r\n" counts twice, and the one added below is for a last line without an
    // end.
    qsizetype count = 0;
    for (size_t i = 0; i < length; ++i) {
        count += units[i] == u'\n' || units[i] == u'\r';
    }
    out._program.lines.reserve(count + 1);
    // The hint comes after reserve, so the block is final, and before the appends first write to
    // it.
    _preferHugePages(out._program.lines.constData(),
                     static_cast<size_t>(out._program.lines.capacity()) * sizeof(QString));
    size_t start = 0;
    // "G0\r\nG1\n" gives [0, 2), skips the '\n' at 3, then gives [4, 6) and leaves start at 7, the
    // length. Empty lines are kept, so an index in the list still matches the line's number in the
    // file.
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = units[i];
        if (c == u'\n' || c == u'\r') {
            out._program.lines.append(QString::fromRawData(text + start, static_cast<qsizetype>(i - start)));
            if (c == u'\r' && i + 1 < length && units[i + 1] == u'\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // A final line end does not open another line.
    if (start < length) {
        out._program.lines.append(QString::fromRawData(text + start, static_cast<qsizetype>(length - start)));
    }
    return result;
}

RunSetup RunSetup::fromProgram(const Program &program) {
    RunSetup setup;
    // Settings may stand anywhere in the program. For machine and expect the last line wins;
    // options and tools add up over several lines.
    for (const QString &raw : program.lines) {
        // Setup lines are rare: look at the first non-blank character before
        // copying anything.
        qsizetype first = 0;
        while (first < raw.size() && raw.at(first).isSpace()) {
            ++first;
        }
        if (first >= raw.size() || raw.at(first) != u'\'') {
            continue;
        }
        const QString line = raw.trimmed();
        const QString body = line.mid(1).trimmed();
        const qsizetype colon = body.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            continue;
        }
        const QString key = body.left(colon).trimmed();
        const QString value = body.mid(colon + 1).trimmed();
        if (key == u"machine") {
            setup.turning = value == u"turning";
        } else if (key == u"options") {
            // Flags go to both parameter sets, since a machine line may still follow. They can be
            // switched on here but not off, and unknown words are passed over.
            for (const QString &option : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const bool g = option == u"ignoreUnknownGCode";
                const bool m = option == u"ignoreUnknownMCode";
                const bool p = option == u"ignoreParamNotConsumed";
                setup.milling.ignoreUnknownGCode |= g;
                setup.milling.ignoreUnknownMCode |= m;
                setup.milling.ignoreParamNotConsumed |= p;
                setup.turningParam.ignoreUnknownGCode |= g;
                setup.turningParam.ignoreUnknownMCode |= m;
                setup.turningParam.ignoreParamNotConsumed |= p;
            }
        } else if (key == u"tool") {
            const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (parts.size() >= 2) {
                setup.milling.tools.push_back(Tool{parts[0], parts[1].toDouble(), 0, 0});
            }
        } else if (key == u"expect") {
            setup.expectedError = value;
        }
    }
    return setup;
}

std::unique_ptr<VM> RunSetup::createMachine() const {
    if (turning) {
        return std::make_unique<TurningMachine>(turningParam);
    }
    return std::make_unique<MillingMachine>(milling);
}

std::optional<QString> dumpProgram(const Program &program, const RunSetup &setup, bool withExplanations,
                                   const std::function<void(const QString &line)> &write, QString *firstValueError) {
    QString *first = firstValueError;
    const std::unique_ptr<VM> machine = setup.createMachine();
    ProgramMap map;
    // The whole program is executed before the first write, which is what lets a failed run leave
    // no partial listing.
    try {
        map = machine->executeProgramMap(program);
    } catch (const InstructionException &e) {
        return QStringLiteral("line %1: ").arg(e.info().line + 1) + e.toString();
    } catch (const std::exception &e) {
        return _errorText(e);
    }
    for (const auto &instruction : map.instructions()) {
        QString line = QStringLiteral("L%1 %2 %3").arg(instruction->info().line + 1)
                           .arg(instruction->className(), _typeName(instruction->type()));
        if (const PositionalInstruction *motion = instruction->asPositional()) {
            line += QStringLiteral(" from=") + str(motion->from());
            // The fields are computed from left to right, so when both the radius and the length
            // fail, both show "!" but `first` holds the radius's error.
            line += QStringLiteral(" to=") + _field([&] { return str(motion->to()); }, first);
            if (const ArcInstruction *arc = instruction->asArc()) {
                line += QStringLiteral(" center=") + _field([&] {
                    const Vec2 c = arc->center();
                    return QLatin1Char('(') + formatNumber(c.x) + QStringLiteral(", ") + formatNumber(c.y) +
                           QLatin1Char(')');
                }, first);
                line += QStringLiteral(" radius=") + _field([&] { return formatNumber(arc->radius()); }, first);
            }
            line += QStringLiteral(" length=") + _field([&] { return formatFixed3(motion->distance()); }, first);
            line += QStringLiteral(" duration=") + _field([&] { return formatDuration(motion->duration()); }, first);
            // Both machines' contexts are read through this common base. Only the mill's has its
            // tool read, so a lathe move prints tool=null, and a motion of neither kind gets no
            // modal part.
            const SnapshotCore *core = nullptr;
            QString tool = QStringLiteral("null");
            if (const auto *m = dynamic_cast<const MillingInstruction *>(instruction)) {
                core = &m->context();
                if (m->context().modal->tool) {
                    tool = m->context().modal->tool->name;
                }
            } else if (const auto *t = dynamic_cast<const TurningInstruction *>(instruction)) {
                core = &t->context();
            }
            if (core) {
                line += QStringLiteral(" feed=") + formatNumber(core->modal->feed) + QStringLiteral(" speed=") +
                        formatNumber(core->modal->spindleSpeed) + QStringLiteral(" corrector=") +
                        toString(core->modal->correctorMode).mid(QStringLiteral("CorrectorMode.").size()) +
                        QStringLiteral(" tool=") + tool;
            }
        }
        write(line);
        if (withExplanations && instruction->type() != InstructionType::none) {
            QStringList explanation;
            // A failing explanation becomes a single "!" line and, unlike a failing field, is not
            // recorded in `first`.
            try {
                explanation = instruction->explain();
            } catch (const std::exception &e) {
                explanation = QStringList{QStringLiteral("!") + _errorText(e)};
            }
            for (const QString &text : explanation) {
                write(QStringLiteral("    | ") + text);
            }
        }
    }
    // The box is computed last, so its error is reported only if no earlier field failed.
    write(QStringLiteral("box ") + _field([&] { return VM::boundaryBox(map).toString(); }, first));
    // No error here means only that the run succeeded; failed values show solely in the text and
    // in firstValueError.
    return std::nullopt;
}

DumpResult dumpProgram(const Program &program, const RunSetup &setup, bool withExplanations) {
    DumpResult result;
    // Passes no place for a value error, so callers of this form find such errors only as "!"
    // fields in the text.
    result.error = dumpProgram(program, setup, withExplanations, [&result](const QString &line) {
        result.text += line;
        result.text += QLatin1Char('\n');
    });
    if (result.error) {
        result.text.clear();
    }
    return result;
}

}  // namespace gcode::tools
