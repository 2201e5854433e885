/*
 * Turns each program line into one instruction while carrying the modal state from line to line.
 * _execute takes the line's words, _readWords sorts them into codes and values, _applyLine lets
 * these act on the context, and _toolEnd and _makeMotion turn a resulting motion into an
 * instruction. _nextMotion runs the same two middle steps on a copy of the context to look ahead.
 * The context holds the programmed position and _position the tool's, and the two may differ when
 * _toolEnd is overridden. reset() has to come before each run.
 */
#include "gcode/machine_core.h"

namespace gcode {

namespace {

// The motions every machine knows.
constexpr GCodeEntry _motionCodes[] = {
    {u"0", MachineCode::g0}, {u"00", MachineCode::g0}, {u"1", MachineCode::g1}, {u"01", MachineCode::g1},
    {u"2", MachineCode::g2}, {u"02", MachineCode::g2}, {u"3", MachineCode::g3}, {u"03", MachineCode::g3},
};

// Relies on g0 to g3 being the lowest MachineCode values; the casts to MotionKind in _applyLine
// likewise need both enumerations to number them alike.
bool _isMotion(MachineCode code) { return code <= MachineCode::g3; }

}  // namespace

// A missing axis is kept in both modes. From X10, a value of 5 leads to 15 in incremental mode and
// to 5 in absolute mode.
void MachineContext::updatePosition(std::optional<double> x, std::optional<double> y, std::optional<double> z) {
    position = positionMode == PositionMode::incremental ? withIncremental(position, x, y, z)
                                                         : withAbsolute(position, x, y, z);
}

MachineCore::MachineCore(std::shared_ptr<const MachineParam> param, const MachineDialect &dialect,
                         std::unique_ptr<MachineContext> context)
    : _param(std::move(param)), _dialect(dialect), _context(std::move(context)) {
    _gTable.fill(MachineCode::unknown);
    // The dialect's list comes second, so its entry replaces a shared motion with the same number.
    // The index is shifted by one, which gives a codeNumber of -1 slot 0.
    for (const std::span<const GCodeEntry> list : {std::span<const GCodeEntry>(_motionCodes), dialect.gCodes}) {
        for (const GCodeEntry &entry : list) {
            _gTable[static_cast<size_t>(codeNumber(QStringView(entry.number)) + 1)] = entry.code;
        }
    }
    // Within a constructor this runs MachineCore's own reset, not an override in a derived class.
    reset();
}

void MachineCore::reset() {
    // The machine's kind of state keeps its type; its values start afresh.
    *_context = MachineContext();
    // Has to follow the assignment above, which would overwrite it.
    _context->feedPerRevolution = _dialect.feedPerRevolutionAtStart;
    _position = Vec3();
    // The old snapshot lies in the arena of the previous run and may be gone with it.
    _lastModal = nullptr;
}

// Without an override the tool goes to the programmed end, and the caller's offset pointer stays
// null.
Vec3 MachineCore::_toolEnd(const LineInfo &, const PlannedMotion &, const SnapshotCore &core, const ModalSnapshot &,
                           LookAhead &, InstructionArena *, const PathOffset **) {
    return core.end;
}

const Tool *MachineCore::_searchTool(const QString &) const { return nullptr; }

// Only collects: the context is untouched, so an error here leaves the modal state as it was.
// Codes keep their order on the line, while a repeated address keeps its last value, so X1 X2
// gives 2.
void MachineCore::_readWords(const std::vector<WordView> &words, const LineInfo &info, _LineWords &line,
                             std::vector<MachineCode> &codes) const {
    const MachineParam &param = *_param;
    InstructionParam &params = line.params;
    for (const WordView &w : words) {
        const QStringView n = w.number;
        if (w.letter.size() != 1) {
            throw InstructionException(info, QStringLiteral("Unknown code: ") + w.letter.toString());
        }
        switch (w.letter[0].unicode()) {
        case u'G': {
            MachineCode code = _gTable[static_cast<size_t>(codeNumber(n) + 1)];
            if (code == MachineCode::unknown) {
                if (!param.ignoreUnknownGCode) {
                    throw InstructionException(info, QStringLiteral("Unknown G code G") + n.toString());
                }
                // An ignored code still goes on the list, because in _applyLine it uses up the
                // parameters meant for it.
                code = MachineCode::skip;
            }
            if (_isMotion(code)) {
                ++line.actions;
            }
            codes.push_back(code);
            break;
        }
        case u'M':
            // Where the dialect has no tool change, M6 is treated like any other unknown M code.
            if (const int m = codeNumber(n); _dialect.toolChange && (m == 6 || m == 106)) {
                codes.push_back(MachineCode::m6);
                line.hasM6 = true;
            } else if (param.ignoreUnknownMCode) {
                codes.push_back(MachineCode::skip);
            } else {
                throw InstructionException(info, QStringLiteral("Unknown M code M") + n.toString());
            }
            break;
        // With diameter programming X40 is stored as the radius 20, so everything after this point
        // works in radii.
        case u'X': line.x = _dialect.diameterX ? parseNumber(n, info) / 2 : parseNumber(n, info); break;
        case u'Y': line.y = parseNumber(n, info); break;
        case u'Z': line.z = parseNumber(n, info); break;
        // C and F share one slot; the later of the two on a line sets the feed.
        case u'C':
        case u'F': line.f = parseNumber(n, info); break;
        case u'S': line.s = parseNumber(n, info); break;
        case u'I': params.i = parseNumber(n, info); line.arcWords = true; break;
        case u'J': params.j = parseNumber(n, info); line.arcWords = true; break;
        case u'K': params.k = parseNumber(n, info); line.arcWords = true; break;
        case u'R': params.r = parseNumber(n, info); line.arcWords = true; break;
        case u'H': params.h = parseNumber(n, info); break;
        case u'D': params.d = parseNumber(n, info); break;
        case u'Q': params.q = parseNumber(n, info); break;
        case u'P': params.p = parseNumber(n, info); break;
        case u'T': params.t = n.toString(); break;
        case u'N': break;
        default: throw InstructionException(info, QStringLiteral("Unknown code: ") + w.letter.toString());
        }
    }
    // A T word alone changes the tool.
    if (_dialect.toolChange && !line.hasM6 && params.t) {
        // Appended at the end, so the tool changes after the line's other codes have acted.
        codes.push_back(MachineCode::m6);
    }
    // Counts written codes, not distinct ones: G1 G1 is refused just like G0 G1.
    if (line.actions > 1) {
        throw InstructionException(info, QStringLiteral("Too many actions"));
    }
}

// Returns the motion the line performs, or nothing when it only changes modes. Modal changes go to
// the context passed in, which lets _nextMotion try lines out on a copy.
std::optional<MotionKind> MachineCore::_applyLine(const std::vector<MachineCode> &codes, _LineWords &line,
                                                  MachineContext &context, const LineInfo &info,
                                                  ArcParams &arc) const {
    InstructionParam &params = line.params;
    // Each code takes its parameters and acts in line order, so a skipped
    // code written before an arc takes the arc's R.
    std::optional<MotionKind> action;
    bool limitLine = false;
    for (const MachineCode code : codes) {
        switch (code) {
        case MachineCode::g0:
        case MachineCode::g1:
            action = static_cast<MotionKind>(code);
            break;
        case MachineCode::g2:
        case MachineCode::g3:
            action = static_cast<MotionKind>(code);
            arc = _takeArc(*action, params, info);
            break;
        case MachineCode::g40: context.correctorMode = CorrectorMode::none; break;
        case MachineCode::g41:
        case MachineCode::g42:
            context.correctorMode = code == MachineCode::g41 ? CorrectorMode::left : CorrectorMode::right;
            // D names the offset register; the tool list gives the diameter.
            (void)params.consumeD();
            break;
        case MachineCode::g90: context.positionMode = PositionMode::absolute; break;
        case MachineCode::g91: context.positionMode = PositionMode::incremental; break;
        case MachineCode::feedPerMinute: context.feedPerRevolution = false; break;
        case MachineCode::feedPerRevolution: context.feedPerRevolution = true; break;
        case MachineCode::spindleLimit: limitLine = true; break;
        case MachineCode::surfaceSpeedOn: context.constantSurfaceSpeed = true; break;
        case MachineCode::surfaceSpeedOff: context.constantSurfaceSpeed = false; break;
        case MachineCode::m6: {
            const std::optional<QString> t = params.consumeT();
            if (!t) {
                throw InvalidParameterException(info, QStringLiteral("no T parameter found"));
            }
            context.tool = _searchTool(QString(QLatin1Char('T') + *t));
            break;
        }
        case MachineCode::skip: params.consumeAll(); break;
        case MachineCode::g17:
        case MachineCode::g49:
        case MachineCode::g54:
        case MachineCode::g80:
        case MachineCode::unknown: break;  // accepted and ignored; unknown never gets here
        }
    }
    if (line.f) {
        context.feed = *line.f;
    }
    // Decided after the loop, so S2000 G50 sets the limit just as G50 S2000 does.
    if (line.s) {
        // On a G50 line S is the spindle's highest speed, not its speed.
        (limitLine ? context.spindleLimit : context.spindleSpeed) = *line.s;
    }
    // Comes after all codes, so G90 or G91 governs the line's coordinates wherever it is written
    // on it.
    context.updatePosition(line.x, line.y, line.z);

    // A written motion counts even without coordinates, and becomes the one that later lines
    // repeat.
    if (action) {
        context.lastMotion = action;
        return action;
    }
    if (!context.lastMotion) {
        return std::nullopt;
    }
    const MotionKind repeated = *context.lastMotion;
    const bool isArc = repeated == MotionKind::clockwiseArc || repeated == MotionKind::counterclockwiseArc;
    if (!(line.x || line.y || line.z || (isArc && line.arcWords))) {
        return std::nullopt;
    }
    // A repeated arc takes this line's I, J, R like a written one.
    if (isArc) {
        arc = _takeArc(repeated, params, info);
    }
    return repeated;
}

// Finds the next arc or move in X or Y after the given line. It starts from the current context,
// so that line must already have been applied.
std::optional<PlannedMotion> MachineCore::_nextMotion(int line, LookAhead &lookAhead) {
    // Far enough for the few mode lines CAM output puts between moves, near
    // enough that every line of a long program costs little.
    constexpr int reach = 64;
    const Program &program = lookAhead.program();
    const int n = static_cast<int>(program.lines.size());
    MachineContext ahead = *_context;
    for (int j = line + 1; j < n && j <= line + reach; ++j) {
        try {
            const QString &code = program.lines.at(j);
            // A separate parser and code list, so the words and codes _execute holds for its own
            // line stay intact.
            const std::vector<WordView> &words = _aheadParser.parse(j, code);
            if (words.empty()) {
                continue;
            }
            const LineInfo info{j, code};
            _LineWords words2;
            _aheadCodes.clear();
            _readWords(words, info, words2, _aheadCodes);
            const Vec3 start = ahead.position;
            ArcParams arc;
            const std::optional<MotionKind> motion = _applyLine(_aheadCodes, words2, ahead, info, arc);
            if (!motion) {
                continue;
            }
            const bool isArc = *motion == MotionKind::clockwiseArc || *motion == MotionKind::counterclockwiseArc;
            // A move in Z alone has no direction in XY: it is applied to the copy and the search
            // goes on. An arc counts even if it ends where it starts, as a full circle does.
            if (isArc || start.x != ahead.position.x || start.y != ahead.position.y) {
                return PlannedMotion{*motion, start, ahead.position, arc, ahead.correctorMode};
            }
        } catch (const std::exception &) {
            // Ends the search without raising; _execute puts the same line through the same steps
            // when its turn comes.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// An exception can leave the context already changed by the failed line, so the machine needs a
// reset before it runs again.
Instruction *MachineCore::_execute(LineInfo info, LookAhead &lookAhead, InstructionArena *arena) {
    const std::vector<WordView> &words = lookAhead.words(info);
    if (words.empty()) {
        return InstructionArena::make<NoneInstruction>(arena, std::move(info));
    }
    // Asked on every machine, also where nothing compensates, so that the
    // following lines' syntax errors raise at the same line everywhere.
    (void)lookAhead.next(info.line);
    const MachineParam &param = *_param;

    _codes.clear();
    _LineWords line;
    _readWords(words, info, line, _codes);
    // Taken before _applyLine moves the context's position.
    const Vec3 programmedStart = _context->position;
    ArcParams arc;
    const std::optional<MotionKind> motion = _applyLine(_codes, line, *_context, info, arc);
    // Asked only now, when every code has taken its share. An R on a G1 line is left over, for
    // instance, and checked even where the line makes no motion.
    const QStringList left = line.params.notConsumed();
    if (!left.isEmpty() && !param.ignoreParamNotConsumed) {
        QString message = QStringLiteral("Param ") + left.join(QStringLiteral(", ")) + QStringLiteral(" not consumed");
        if (_dialect.unusedParamIsInvalid) {
            throw InvalidParameterException(info, std::move(message));
        }
        throw InstructionException(info, std::move(message));
    }
    if (!motion) {
        return InstructionArena::make<NoneInstruction>(arena, std::move(info));
    }

    const MachineContext &context = *_context;
    ModalSnapshot modal;
    modal.feed = context.feed;
    modal.spindleSpeed = context.spindleSpeed;
    modal.rapidFeed = param.feedRate.value;
    modal.correctorMode = context.correctorMode;
    modal.tool = context.tool;
    modal.feedPerRevolution = context.feedPerRevolution;
    modal.constantSurfaceSpeed = context.constantSurfaceSpeed;
    modal.spindleLimit = context.spindleLimit;
    // The previous values are those of the last motion, not the last line: after a move at F100, a
    // line with only F200 and a move at F300, previousFeed is 100.
    if (_lastModal) {
        modal.hasPrevious = true;
        modal.previousFeed = _lastModal->feed;
        modal.previousSpindleSpeed = _lastModal->spindleSpeed;
        modal.previousCorrectorMode = _lastModal->correctorMode;
    }
    SnapshotCore core;
    // Starts where the tool really stopped, while the end is still the programmed point;
    // programmedStart above is the programmed counterpart.
    core.start = _position;
    core.end = context.position;
    const PathOffset *offset = nullptr;
    const Vec3 toolEnd = _toolEnd(info, PlannedMotion{*motion, programmedStart, core.end, arc, modal.correctorMode},
                                  core, modal, lookAhead, arena, &offset);
    // Motions with equal modal values share one snapshot in the arena, which also keeps _lastModal
    // valid for the rest of the run.
    core.modal = _intern(modal, arena);

    _position = toolEnd;
    _lastModal = core.modal;
    // The line info is given away only here, since the steps above still need it.
    return _makeMotion(*motion, std::move(info), core, toolEnd, arc, offset, arena);
}

}  // namespace gcode
