#include "gcode/turning_machine.h"

namespace gcode {

TurningMachine::TurningMachine(TurningParam param) : _param(std::make_shared<const TurningParam>(std::move(param))) {
    reset();
}

void TurningMachine::reset() {
    _context = TurningContext();
    _context.param = _param.get();
    _position = Vec3();
    _last.reset();
}

Instruction *TurningMachine::_execute(LineInfo info, LookAhead &lookAhead, InstructionArena *arena) {
    const std::vector<WordView> &words = lookAhead.words(info);
    if (words.empty()) {
        return InstructionArena::make<NoneInstruction>(arena, std::move(info));
    }
    // The point itself is not used, but the following lines are checked
    // exactly as in milling, so their syntax errors raise here too.
    (void)lookAhead.next(info.line);
    const TurningParam &param = *_param;

    _codes.clear();
    InstructionParam params;
    std::optional<double> x, y, z;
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
            case 0: case 100: code = _Code::tg0; break;
            case 1: case 101: code = _Code::tg1; break;
            case 2: case 102: code = _Code::tg2; break;
            case 3: case 103: code = _Code::tg3; break;
            default:
                if (!param.ignoreUnknownGCode) {
                    throw InstructionException(info, QStringLiteral("Unknown G code G") + n.toString());
                }
                code = _Code::skip;
            }
            if (*code != _Code::skip) {
                ++actions;
            }
            _codes.push_back(*code);
            break;
        }
        case u'M':
            if (!param.ignoreUnknownMCode) {
                throw InstructionException(info, QStringLiteral("Unknown M code M") + n.toString());
            }
            _codes.push_back(_Code::skip);
            break;
        case u'X': x = parseNumber(n, info) / 2; break;  // programmed as a diameter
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
    if (actions > 1) {
        throw InstructionException(info, QStringLiteral("Too many actions"));
    }

    std::optional<TurningMotion> action;
    ArcParams arc;
    for (const _Code code : _codes) {
        switch (code) {
        case _Code::tg0: action = TurningMotion::tg0; break;
        case _Code::tg1: action = TurningMotion::tg1; break;
        case _Code::tg2:
            action = TurningMotion::tg2;
            arc = takeArcParams(params, info, QString());
            break;
        case _Code::tg3:
            action = TurningMotion::tg3;
            arc = takeArcParams(params, info, QString());
            break;
        case _Code::skip: params.consumeAll(); break;
        }
    }
    _context.updatePosition(x, y, z);

    std::optional<TurningMotion> motion;
    if (action) {
        _context.lastMotion = action;
        motion = action;
    } else if (_context.lastMotion) {
        motion = _context.lastMotion;
        if (*motion == TurningMotion::tg2 || *motion == TurningMotion::tg3) {
            arc = takeArcParams(params, info, QString());
        }
    }
    const QStringList left = params.notConsumed();
    if (!left.isEmpty() && !param.ignoreParamNotConsumed) {
        throw InstructionException(info, QStringLiteral("Param ") + left.join(QStringLiteral(", ")) +
                                             QStringLiteral(" not consumed"));
    }
    if (!motion) {
        return InstructionArena::make<NoneInstruction>(arena, std::move(info));
    }

    ModalSnapshot modal;
    modal.feed = _context.feed;
    modal.spindleSpeed = _context.spindleSpeed;
    modal.rapidFeed = param.feedRate.value;
    if (_last) {
        modal.hasPrevious = true;
        modal.previousFeed = _last->modal->feed;
        modal.previousSpindleSpeed = _last->modal->spindleSpeed;
    }
    turning::ExtractedContext snapshot;
    snapshot.start = _position;
    snapshot.end = _context.position;
    snapshot.modal = _intern(modal, arena);
    _position = snapshot.end;
    _last = snapshot;
    switch (*motion) {
    case TurningMotion::tg0: return InstructionArena::make<TG0Instruction>(arena, std::move(info), std::move(snapshot));
    case TurningMotion::tg1: return InstructionArena::make<TG1Instruction>(arena, std::move(info), std::move(snapshot));
    case TurningMotion::tg2:
        return InstructionArena::make<TG2Instruction>(arena, std::move(info), std::move(snapshot), arc);
    case TurningMotion::tg3:
        return InstructionArena::make<TG3Instruction>(arena, std::move(info), std::move(snapshot), arc);
    }
    return InstructionArena::make<NoneInstruction>(arena, std::move(info));
}

}  // namespace gcode
