#include "gcode/tools/dump.h"

#include "gcode/src/exceptions.h"
#include "gcode/src/text_forms.h"

#include <QFile>

#include <cstring>
#include <functional>
#include <vector>

namespace gcode::tools {

namespace {

QString _errorText(const std::exception &e) {
    if (const auto *vm = dynamic_cast<const VmException *>(&e)) {
        return vm->toString();
    }
    return QString::fromUtf8(e.what());
}

// The value's text, or "!" + the error it raised.
QString _field(const std::function<QString()> &compute) {
    try {
        return compute();
    } catch (const std::exception &e) {
        return QStringLiteral("!") + _errorText(e);
    }
}

QString _typeName(InstructionType type) {
    return toString(type).mid(QStringLiteral("InstructionType.").size());
}

}  // namespace

std::optional<Program> readProgramFile(const QString &path, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = file.errorString();
        }
        return std::nullopt;
    }
    Program program;
    const qint64 fileSize = file.size();
    if (fileSize > 0) {
        // About 30 bytes per line in CAM output; a good guess saves the list
        // from growing by copies.
        program.lines.reserve(static_cast<qsizetype>(std::min<qint64>(fileSize / 24 + 16, 1 << 26)));
    }
    // A chunk buffer reused for the whole file; a line cut by the chunk end
    // is moved to the front and completed by the next read.
    constexpr size_t chunk = 1 << 20;
    std::vector<char> buffer(chunk);
    size_t filled = 0;
    bool first = true;
    bool pendingCr = false;  // the previous chunk ended in CR: a LF right after belongs to it
    auto addLine = [&](const char *p, size_t n) {
        // fromUtf8 drops a byte order mark only at the start of its input:
        // one at the start of a later line is a character of the text.
        if (!first && n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
            program.lines.append(QChar(0xFEFF) + QString::fromUtf8(p + 3, static_cast<qsizetype>(n - 3)));
        } else {
            program.lines.append(QString::fromUtf8(p, static_cast<qsizetype>(n)));
        }
        first = false;
    };
    for (;;) {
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
        const bool atEnd = got == 0;
        const size_t end = filled + static_cast<size_t>(got);
        size_t start = 0;
        if (pendingCr && end > 0 && buffer[0] == '\n') {
            start = 1;
        }
        pendingCr = false;
        for (size_t i = start; i < end; ++i) {
            const char c = buffer[i];
            if (c != '\n' && c != '\r') {
                continue;
            }
            addLine(buffer.data() + start, i - start);
            if (c == '\r') {
                if (i + 1 < end) {
                    if (buffer[i + 1] == '\n') {
                        ++i;
                    }
                } else {
                    pendingCr = true;
                }
            }
            start = i + 1;
        }
        if (atEnd) {
            // A final line end does not open another line.
            if (start < end) {
                addLine(buffer.data() + start, end - start);
            }
            break;
        }
        filled = end - start;
        std::memmove(buffer.data(), buffer.data() + start, filled);
    }
    return program;
}

RunSetup RunSetup::fromProgram(const Program &program) {
    RunSetup setup;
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

DumpResult dumpProgram(const Program &program, const RunSetup &setup, bool withExplanations) {
    DumpResult result;
    const std::unique_ptr<VM> machine = setup.createMachine();
    ProgramMap map;
    try {
        map = machine->executeProgramMap(program);
    } catch (const InstructionException &e) {
        result.error = QStringLiteral("line %1: ").arg(e.info().line + 1) + e.toString();
        return result;
    } catch (const std::exception &e) {
        result.error = _errorText(e);
        return result;
    }
    QStringList out;
    for (const auto &instruction : map.instructions()) {
        QString line = QStringLiteral("L%1 %2 %3").arg(instruction->info().line + 1)
                           .arg(instruction->className(), _typeName(instruction->type()));
        if (const PositionalInstruction *motion = instruction->asPositional()) {
            line += QStringLiteral(" from=") + str(motion->from());
            line += QStringLiteral(" to=") + _field([&] { return str(motion->to()); });
            if (const ArcInstruction *arc = instruction->asArc()) {
                line += QStringLiteral(" center=") + _field([&] {
                    const Vec2 c = arc->center();
                    return QLatin1Char('(') + formatNumber(c.x) + QStringLiteral(", ") + formatNumber(c.y) +
                           QLatin1Char(')');
                });
                line += QStringLiteral(" radius=") + _field([&] { return formatNumber(arc->radius()); });
            }
            line += QStringLiteral(" length=") + _field([&] { return formatFixed3(motion->distance()); });
            line += QStringLiteral(" duration=") + _field([&] { return formatDuration(motion->duration()); });
            const SnapshotCore *core = nullptr;
            QString tool = QStringLiteral("null");
            if (const auto *m = dynamic_cast<const MillingInstruction *>(instruction)) {
                core = &m->context();
                if (m->context().tool) {
                    tool = m->context().tool->name;
                }
            } else if (const auto *t = dynamic_cast<const TurningInstruction *>(instruction)) {
                core = &t->context();
            }
            if (core) {
                line += QStringLiteral(" feed=") + formatNumber(core->feed) + QStringLiteral(" speed=") +
                        formatNumber(core->spindleSpeed) + QStringLiteral(" corrector=") +
                        toString(core->correctorMode).mid(QStringLiteral("CorrectorMode.").size()) +
                        QStringLiteral(" tool=") + tool;
            }
        }
        out << line;
        if (withExplanations && instruction->type() != InstructionType::none) {
            try {
                for (const QString &text : instruction->explain()) {
                    out << QStringLiteral("    | ") + text;
                }
            } catch (const std::exception &e) {
                out << QStringLiteral("    | !") + _errorText(e);
            }
        }
    }
    out << QStringLiteral("box ") + _field([&] { return VM::boundaryBox(map).toString(); });
    result.text = out.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return result;
}

}  // namespace gcode::tools
