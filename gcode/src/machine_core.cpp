#include "gcode/machine_core.h"

namespace gcode {

namespace {

// The motions every machine knows.
constexpr GCodeEntry _motionCodes[] = {
    {u"0", MachineCode::g0}, {u"00", MachineCode::g0}, {u"1", MachineCode::g1}, {u"01", MachineCode::g1},
    {u"2", MachineCode::g2}, {u"02", MachineCode::g2}, {u"3", MachineCode::g3}, {u"03", MachineCode::g3},
};

bool _isMotion(MachineCode code) { return code <= MachineCode::g3; }

}  // namespace

void MachineContext::updatePosition(std::optional<double> x, std::optional<double> y, std::optional<double> z) {
    position = positionMode == PositionMode::incremental ? withIncremental(position, x, y, z)
                                                         : withAbsolute(position, x, y, z);
}

MachineCore::MachineCore(std::shared_ptr<const MachineParam> param, const MachineDialect &dialect)
    : _param(std::move(param)), _dialect(dialect) {
    _gTable.fill(MachineCode::unknown);
    for (const std::span<const GCodeEntry> list : {std::span<const GCodeEntry>(_motionCodes), dialect.gCodes}) {
        for (const GCodeEntry &entry : list) {
            _gTable[static_cast<size_t>(codeNumber(QStringView(entry.number)) + 1)] = entry.code;
        }
    }
    reset();
}

void MachineCore::reset() {
    _context = MachineContext();
    _position = Vec3();
    _lastModal = nullptr;
}

Vec3 MachineCore::_compensatedEnd(const LineInfo &, const SnapshotCore &core, const ModalSnapshot &,
                                  const NextPoint &) const {
    return core.end;
}

const Tool *MachineCore::_searchTool(const QString &) const { return nullptr; }

Instruction *MachineCore::_execute(LineInfo info, LookAhead &lookAhead, InstructionArena *arena) {
    const std::vector<WordView> &words = lookAhead.words(info);
    if (words.empty()) {
        return InstructionArena::make<NoneInstruction>(arena, std::move(info));
    }
    // Asked on every machine, also where nothing compensates, so that the
    // following lines' syntax errors raise at the same line everywhere.
    const NextPoint next = lookAhead.next(info.line);
    const MachineParam &param = *_param;

    _codes.clear();
    InstructionParam params;
    std::optional<double> x, y, z;
    bool hasM6 = false;
    int actions = 0;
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
                code = MachineCode::skip;
            }
            if (_isMotion(code)) {
                ++actions;
            }
            _codes.push_back(code);
            break;
        }
        case u'M':
            if (const int m = codeNumber(n); _dialect.toolChange && (m == 6 || m == 106)) {
                _codes.push_back(MachineCode::m6);
                hasM6 = true;
            } else if (param.ignoreUnknownMCode) {
                _codes.push_back(MachineCode::skip);
            } else {
                throw InstructionException(info, QStringLiteral("Unknown M code M") + n.toString());
            }
            break;
        case u'X': x = _dialect.diameterX ? parseNumber(n, info) / 2 : parseNumber(n, info); break;
        case u'Y': y = parseNumber(n, info); break;
        case u'Z': z = parseNumber(n, info); break;
        case u'C':
        case u'F': _context.feed = parseNumber(n, info); break;
        case u'S': _context.spindleSpeed = parseNumber(n, info); break;
        case u'I': params.i = parseNumber(n, info); break;
        case u'J': params.j = parseNumber(n, info); break;
        case u'K': params.k = parseNumber(n, info); break;
        case u'R': params.r = parseNumber(n, info); break;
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
    if (_dialect.toolChange && !hasM6 && params.t) {
        _codes.push_back(MachineCode::m6);
    }
    if (actions > 1) {
        throw InstructionException(info, QStringLiteral("Too many actions"));
    }

    // Each code takes its parameters and acts in line order, so a skipped
    // code written before an arc takes the arc's R.
    std::optional<MotionKind> action;
    ArcParams arc;
    for (const MachineCode code : _codes) {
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
        case MachineCode::g40: _context.correctorMode = CorrectorMode::none; break;
        case MachineCode::g41: _context.correctorMode = CorrectorMode::left; break;
        case MachineCode::g42: _context.correctorMode = CorrectorMode::right; break;
        case MachineCode::g90: _context.positionMode = PositionMode::absolute; break;
        case MachineCode::g91: _context.positionMode = PositionMode::incremental; break;
        case MachineCode::feedPerMinute: _context.feedPerRevolution = false; break;
        case MachineCode::feedPerRevolution: _context.feedPerRevolution = true; break;
        case MachineCode::m6: {
            const std::optional<QString> t = params.consumeT();
            if (!t) {
                throw InvalidParameterException(info, QStringLiteral("no T parameter found"));
            }
            _context.tool = _searchTool(QString(QLatin1Char('T') + *t));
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
    _context.updatePosition(x, y, z);

    std::optional<MotionKind> motion;
    if (action) {
        _context.lastMotion = action;
        motion = action;
    } else if (_context.lastMotion) {
        motion = _context.lastMotion;
        // A repeated arc takes this line's I, J, R like a written one.
        if (*motion == MotionKind::clockwiseArc || *motion == MotionKind::counterclockwiseArc) {
            arc = _takeArc(*motion, params, info);
        }
    }
    const QStringList left = params.notConsumed();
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

    ModalSnapshot modal;
    modal.feed = _context.feed;
    modal.spindleSpeed = _context.spindleSpeed;
    modal.rapidFeed = param.feedRate.value;
    modal.correctorMode = _context.correctorMode;
    modal.tool = _context.tool;
    modal.feedPerRevolution = _context.feedPerRevolution;
    if (_lastModal) {
        modal.hasPrevious = true;
        modal.previousFeed = _lastModal->feed;
        modal.previousSpindleSpeed = _lastModal->spindleSpeed;
        modal.previousCorrectorMode = _lastModal->correctorMode;
    }
    SnapshotCore core;
    core.start = _position;
    core.end = _context.position;
    const Vec3 toolEnd =
        modal.correctorMode == CorrectorMode::none ? core.end : _compensatedEnd(info, core, modal, next);
    core.modal = _intern(modal, arena);

    _position = toolEnd;
    _lastModal = core.modal;
    return _makeMotion(*motion, std::move(info), core, toolEnd, arc, arena);
}

}  // namespace gcode
