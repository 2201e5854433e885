#include "gcode/milling_machine.h"

#include <cmath>
#include <numbers>

namespace gcode {

QString Tool::toString() const {
    return QStringLiteral("Tool{name: ") + name + QStringLiteral(", diameter: ") + formatNumber(diameter) +
           QStringLiteral(", angle: ") + formatNumber(angle) + QStringLiteral(", height: ") + formatNumber(height) +
           QLatin1Char('}');
}

const Tool *MillingParam::searchTool(QStringView name) const {
    for (const Tool &tool : tools) {
        if (tool.name == name) {
            return &tool;
        }
    }
    return nullptr;
}

namespace milling {

Vec3 compensatedPosition(const Vec3 &start, const Vec3 &end, const std::optional<Vec3> &next, CorrectorMode mode,
                         double toolDiameter) {
    const double r = toolDiameter / 2;
    const double k = mode == CorrectorMode::left ? 1.0 : -1.0;
    const Vec3 d = end - start;
    const double theta = std::atan2(d.y, d.x);
    const Vec2 o(-std::sin(theta) * r * k, std::cos(theta) * r * k);
    double thetaNext = 0;
    if (next) {
        const Vec3 dn = *next - end;
        thetaNext = std::atan2(dn.y, dn.x);
    }
    double alpha = theta - thetaNext;
    if (alpha != 0 && std::fabs(alpha) > std::numbers::pi) {
        alpha = alpha > 0 ? alpha - 2 * std::numbers::pi : alpha + 2 * std::numbers::pi;
    }
    const double t = std::tan(alpha / 2);
    return {double(end.x) + o.x + std::cos(theta) * t * r * k, double(end.y) + o.y + std::sin(theta) * t * r * k,
            end.z};
}

}  // namespace milling

void MillingContext::updatePosition(std::optional<double> x, std::optional<double> y, std::optional<double> z) {
    position = positionMode == PositionMode::incremental ? withIncremental(position, x, y, z)
                                                         : withAbsolute(position, x, y, z);
}

namespace {

const QString _toolRequired = QStringLiteral("Tool is not defined and is required to calculate the corrector");

}  // namespace

double MillingInstruction::_adjustRadius(double r) const {
    const ModalSnapshot &m = *_context.modal;
    if (m.correctorMode == CorrectorMode::none) {
        return r;
    }
    if (!m.tool) {
        throw InstructionException(info(), _toolRequired);
    }
    return m.correctorMode == CorrectorMode::left ? r + m.tool->diameter / 2 : r - m.tool->diameter / 2;
}

MillingMachine::MillingMachine(MillingParam param) : _param(std::make_shared<const MillingParam>(std::move(param))) {
    reset();
}

void MillingMachine::reset() {
    _context = MillingContext();
    _context.param = _param.get();
    _position = Vec3();
    _last.reset();
}

Instruction *MillingMachine::_execute(LineInfo info, LookAhead &lookAhead, InstructionArena *arena) {
    const std::vector<WordView> &words = lookAhead.words(info);
    if (words.empty()) {
        return InstructionArena::make<NoneInstruction>(arena, std::move(info));
    }
    const NextPoint next = lookAhead.next(info.line);
    const MillingParam &param = *_param;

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
            std::optional<_Code> code;
            switch (codeNumber(n)) {
            case 0: case 100: code = _Code::g0; break;
            case 1: case 101: code = _Code::g1; break;
            case 2: case 102: code = _Code::g2; break;
            case 3: case 103: code = _Code::g3; break;
            case 117: code = _Code::g17; break;
            case 140: code = _Code::g40; break;
            case 141: code = _Code::g41; break;
            case 142: code = _Code::g42; break;
            case 149: code = _Code::g49; break;
            case 154: code = _Code::g54; break;
            case 180: code = _Code::g80; break;
            case 190: code = _Code::g90; break;
            case 191: code = _Code::g91; break;
            default:
                if (!param.ignoreUnknownGCode) {
                    throw InstructionException(info, QStringLiteral("Unknown G code G") + n.toString());
                }
                code = _Code::skip;
            }
            if (*code <= _Code::g3) {
                ++actions;
            }
            _codes.push_back(*code);
            break;
        }
        case u'M':
            if (const int m = codeNumber(n); m == 6 || m == 106) {
                _codes.push_back(_Code::m6);
                hasM6 = true;
            } else if (param.ignoreUnknownMCode) {
                _codes.push_back(_Code::skip);
            } else {
                throw InstructionException(info, QStringLiteral("Unknown M code M") + n.toString());
            }
            break;
        case u'X': x = parseNumber(n, info); break;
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
    if (!hasM6 && params.t) {
        _codes.push_back(_Code::m6);
    }
    if (actions > 1) {
        throw InstructionException(info, QStringLiteral("Too many actions"));
    }

    // Each code takes its parameters and acts in line order, so a skipped
    // code written before an arc takes the arc's R.
    std::optional<MillingMotion> action;
    ArcParams arc;
    for (const _Code code : _codes) {
        switch (code) {
        case _Code::g0: action = MillingMotion::g0; break;
        case _Code::g1: action = MillingMotion::g1; break;
        case _Code::g2:
            action = MillingMotion::g2;
            arc = takeArcParams(params, info, QStringLiteral("A parameter R, I or J is required"));
            break;
        case _Code::g3:
            action = MillingMotion::g3;
            arc = takeArcParams(params, info, QString());
            break;
        case _Code::g40: _context.correctorMode = CorrectorMode::none; break;
        case _Code::g41: _context.correctorMode = CorrectorMode::left; break;
        case _Code::g42: _context.correctorMode = CorrectorMode::right; break;
        case _Code::g90: _context.positionMode = PositionMode::absolute; break;
        case _Code::g91: _context.positionMode = PositionMode::incremental; break;
        case _Code::m6: {
            const std::optional<QString> t = params.consumeT();
            if (!t) {
                throw InvalidParameterException(info, QStringLiteral("no T parameter found"));
            }
            _context.tool = param.searchTool(QString(QLatin1Char('T') + *t));
            break;
        }
        case _Code::skip: params.consumeAll(); break;
        case _Code::g17:
        case _Code::g49:
        case _Code::g54:
        case _Code::g80: break;  // accepted and ignored
        }
    }
    _context.updatePosition(x, y, z);

    std::optional<MillingMotion> motion;
    if (action) {
        _context.lastMotion = action;
        motion = action;
    } else if (_context.lastMotion) {
        motion = _context.lastMotion;
        // A repeated arc takes this line's I, J, R like a written one.
        if (*motion == MillingMotion::g2) {
            arc = takeArcParams(params, info, QStringLiteral("A parameter R, I or J is required"));
        } else if (*motion == MillingMotion::g3) {
            arc = takeArcParams(params, info, QString());
        }
    }
    const QStringList left = params.notConsumed();
    if (!left.isEmpty() && !param.ignoreParamNotConsumed) {
        throw InvalidParameterException(info, QStringLiteral("Param ") + left.join(QStringLiteral(", ")) +
                                                  QStringLiteral(" not consumed"));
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
    if (_last) {
        modal.hasPrevious = true;
        modal.previousFeed = _last->modal->feed;
        modal.previousSpindleSpeed = _last->modal->spindleSpeed;
        modal.previousCorrectorMode = _last->modal->correctorMode;
    }
    milling::ExtractedContext snapshot;
    snapshot.start = _position;
    snapshot.end = _context.position;
    if (modal.correctorMode == CorrectorMode::none) {
        snapshot.position = snapshot.end;
    } else if (!modal.tool) {
        // The plain error of the compensation, given the line it belongs to.
        throw InstructionException(info, QStringLiteral("Exception: ") + _toolRequired);
    } else {
        std::optional<Vec3> ahead;
        if (next.found()) {
            ahead = Vec3(next.x.value_or(_context.position.x), next.y.value_or(_context.position.y),
                         _context.position.z);
        }
        snapshot.position = milling::compensatedPosition(snapshot.start, snapshot.end, ahead, modal.correctorMode,
                                                         modal.tool->diameter);
    }
    snapshot.modal = _intern(modal, arena);

    _position = snapshot.position;
    _last = snapshot;
    switch (*motion) {
    case MillingMotion::g0: return InstructionArena::make<G0Instruction>(arena, std::move(info), std::move(snapshot));
    case MillingMotion::g1: return InstructionArena::make<G1Instruction>(arena, std::move(info), std::move(snapshot));
    case MillingMotion::g2:
        return InstructionArena::make<G2Instruction>(arena, std::move(info), std::move(snapshot), arc);
    case MillingMotion::g3:
        return InstructionArena::make<G3Instruction>(arena, std::move(info), std::move(snapshot), arc);
    }
    return InstructionArena::make<NoneInstruction>(arena, std::move(info));
}

}  // namespace gcode
