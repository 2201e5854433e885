/*
 * Highlights CNC program lines such as "TOOL CALL" and "CYCL DEF" from one static rule table. Each
 * entry pairs an expression with the palette members for its capture groups; the expressions are
 * compiled once and shared, and regexType() binds them to the object's own colours on its first
 * call. Entry i of the definitions, of the compiled list and of the finished table belong
 * together. Two entries are also singled out by index: the catch-all word rule, and the rule whose
 * look-behind is carried out by cycleDefBefore().
 */
#include "code_editor/highlight/heidenhain_highlighter.h"

#include "code_editor/highlight/ecma_regex.h"

#include <vector>

namespace code_editor {

namespace {

using C = HeidenhainColors;

// The styles are pointers to palette members rather than colours, so the same definitions serve
// the light and the dark palette.
struct RuleDef {
    const char* pattern;
    std::vector<HighlightData C::*> styles;
};

// The rule table in its order: the expression and the style of each capture
// group (a rule without groups styles its whole match; groups beyond the list
// stay unstyled). Every expression is case-insensitive.
const std::vector<RuleDef>& ruleDefs()
{
    // Styles are assigned by group number, so each alternative needs its own entry, in the order
    // of the opening parentheses. In rule 11, "X+12,5" fills groups 1 and 2 (address, number),
    // while "XQ5" fills groups 1 and 3 (address, qParameter). Rules overlap, for example 41 to 46
    // on "TOOL CALL", so their order should be kept; 42 to 46 each match at most once per TOOL
    // CALL. The `re` delimiter is needed because rule 10 contains `)"`, which would end a plain
    // raw string.
    static const std::vector<RuleDef> defs = {
        {R"re((\w))re", {&C::invalid}}, // 1
        {R"re((START)\b)re", {&C::programFrame}}, // 2
        {R"re((#\d+))re", {&C::option}}, // 3
        {R"re(^(\d+))re", {&C::blockNumber}}, // 4
        {R"re(^/ (.*)$)re", {&C::comment}}, // 5
        {R"re(\b(BLK FORM) (0.1) ([XYZ]))re", {&C::keyword, &C::number, &C::option}}, // 6
        {R"re(\b(BLK FORM) (0.2))re", {&C::keyword, &C::number}}, // 7
        {R"re(\b(BLK FORM CYLINDER) ([XYZ])(?: (R|D)(\d+))(?: (L)(\d+))(?: (DIST)([\+-]\d+))?(?: (DI)(\d+))?)re", {&C::keyword, &C::option, &C::address, &C::number, &C::address, &C::number, &C::address, &C::number, &C::address, &C::number}}, // 8
        {R"re(\b(BLK FORM ROTATION) ([XYZ]) (DIM_)([DR]) (?:(\".*\")|(\d+)))re", {&C::keyword, &C::option, &C::address, &C::option, &C::option, &C::number}}, // 9
        {R"re("(.*)")re", {&C::string}}, // 10
        {R"re(\b(I?[XYZ])(?:([+-]?\d+(?:[.,]\d*)?)|([+-]?Q[LR]?\d+))(?=\s|$))re", {&C::address, &C::number, &C::qParameter}}, // 11
        {R"re(\b(I?[ABC])(?:([\+-]\d+(?:\.\d+)?)|([\+-]Q[LR]?\d+))\b)re", {&C::address, &C::number, &C::qParameter}}, // 12
        {R"re(\b(SP[ABC])([+-]?\d+(?:\.\d*)?)(?=\s|$))re", {&C::address, &C::number}}, // 13
        {R"re(\b(I?P[AR])(?:([\+-]?\d+(?:\.\d+)?)|([\+-]Q[LR]?\d+))\b)re", {&C::address, &C::number, &C::qParameter}}, // 14
        {R"re(\b(CC[XY])(?:([\+-]\d+(?:\.\d+)?)|([\+-]Q[LR]?\d+))\b)re", {&C::address, &C::number, &C::qParameter}}, // 15
        {R"re(\b([-]?Q[LR]?[0-9]+)\b(?!=))re", {&C::qParameter}}, // 16
        {R"re(\b(QS[0-9]+)\b(?!=))re", {&C::qsParameter}}, // 17
        {R"re(\b(F)(?:(MAX)|(\d+(?:\.\d+)?)|(Q[LR]?\d+)|( AUTO))\b)re", {&C::address, &C::option, &C::number, &C::qParameter, &C::option}}, // 18
        {R"re(\b(FZ)(\d+(?:\.\d+)?)\b)re", {&C::address, &C::number}}, // 19
        {R"re(\b(S)(?:(\d+)|(Q[LR]\d+))\b)re", {&C::address, &C::number, &C::option}}, // 20
        {R"re((S)\( (VC) = (\d+) \))re", {&C::address, &C::keyword, &C::number}}, // 21
        {R"re(\b(M)(\d+)\b)re", {&C::address, &C::number}}, // 22
        {R"re(\b(R)(R|L)\b)re", {&C::address, &C::option}}, // 23
        {R"re(\b(R)(\d+(?:\.\d+)?)\b)re", {&C::address, &C::number}}, // 24
        {R"re(\b(D)(\d+(?:\.\d+)?)\b)re", {&C::address, &C::number}}, // 25
        {R"re(\b(DR)([\+-]\d+(?:\.\d+)?)\b)re", {&C::address, &C::number}}, // 26
        {R"re(\b(DL)([\+-]\d+(?:\.\d+)?)\b)re", {&C::address, &C::number}}, // 27
        {R"re(\b(DR)(\+|-))re", {&C::address, &C::option}}, // 28
        {R"re(\b(NUM)(\d+))re", {&C::address, &C::number}}, // 29
        {R"re(\b(START)([\+-]\d+(?:\.\d+)?))re", {&C::address, &C::number}}, // 30
        {R"re(\b(AN)([\+-]\d+(?:\.\d+)?))re", {&C::address, &C::number}}, // 31
        {R"re(\b(DIST)(\d+(?:\.\d)?))re", {&C::address, &C::number}}, // 32
        {R"re(\b(MB)(?:(\d+)|\s(MAX)))re", {&C::address, &C::number, &C::option}}, // 33
        {R"re(\b(LP?|C[PRC]?|CTP?)\b)re", {&C::keyword}}, // 34
        {R"re(\b(RND|CHF) (\d+(?:\.\d)?)\b)re", {&C::keyword, &C::number}}, // 35
        {R"re(\b(RND) (R)(\d+(?:\.\d)?)\b)re", {&C::keyword, &C::address, &C::number}}, // 36
        {R"re(\b(FL|FLT|FCT|FC)\b)re", {&C::keyword}}, // 37
        {R"re(\b(FSELECT)(\d))re", {&C::keyword, &C::number}}, // 38
        {R"re(\b(LBL )(?:(\".*\")|(\d+)))re", {&C::keyword, &C::option, &C::number}}, // 39
        {R"re(\b(CALL LBL )(?:(\".*\")|(\d+)|(Q[LR]?\d+)|(QS\d+))(?:\s(REP)(?:(\d+)|(Q[LR]?\d+)))?)re", {&C::keyword, &C::option, &C::number, &C::qParameter, &C::qsParameter, &C::address, &C::number, &C::qParameter}}, // 40
        {R"re(\b(TOOL CALL))re", {&C::keyword}}, // 41
        {R"re(\b(TOOL CALL).*?\b(DL|DR)\b)re", {&C::keyword, &C::option}}, // 42
        {R"re(\b(TOOL CALL).*?\b(X|Y|Z)\b)re", {&C::keyword, &C::option}}, // 43
        {R"re(\b(TOOL CALL).*?\b([+-]?[0-9]{1,})\b)re", {&C::keyword, &C::number}}, // 44
        {R"re(\b(TOOL CALL).*?\b(S=)\b)re", {&C::keyword, &C::option}}, // 45
        {R"re(\b(TOOL CALL).*?\b(F=)\b)re", {&C::keyword, &C::option}}, // 46
        {R"re(\b(TOOL DEF) (\d+))re", {&C::keyword, &C::number}}, // 47
        {R"re(\b(TOOL DEF) (\d+) (L)([\+|-]\d+(?:\.\d+)?) (R)([\+|-]\d+(?:\.\d+)?))re", {&C::keyword, &C::number, &C::address, &C::number, &C::address, &C::number}}, // 48
        {R"re(\b(CYCL DEF)\s+([+-]?\d+(?:\.\d+)?)\b)re", {&C::keyword, &C::number}}, // 49
        // `(?<=CYCL\s+DEF[^E\n]*?)` in front: an E address somewhere after
        // CYCL DEF with no E (of either case) and no line feed in between; the
        // look-behind is the guard cycleDefBefore.
        {R"re(\b([E])(?:([+-]?\d+(?:[.,]\d*)?)|([+-]?Q[LR]?\d+))(?=\s|$))re", {&C::address, &C::number, &C::qParameter}}, // 50
        {R"re((?:^|\s)((?:DATUM|SHIFT|INIT|PT|DE|REF|POINT|ZERO|PERC|PROF|UNIV|PERCAGE|UNIVERSEL|TOLERANCE|TUNING|ALESAGE A ALESOIR|NOUV|TARAUDAGE|RR|RIG|NULLPUNKT|HSC-SETUP)\.?)(?=\s|$))re", {&C::option}}, // 51
        {R"re((?:^|\s)((?:BEZUGSPUNKT|SETZEN)\.?)(?=\s|$))re", {&C::option}}, // 52
        {R"re(\b((?:TA|T|ACCURACY|SMOOTH|HSC-?MODE):?)\s*([+-]?\d+(?:[.,]\d+)?)\b)re", {&C::option, &C::number}}, // 53
        {R"re(\b(TCH PROBE) (\d+) ((?:[\d\w\s]*)(?: ~)))re", {&C::keyword, &C::number, &C::comment}}, // 54
        {R"re(\s?([+-]?QS?\d+)\s*?(=)\s*([+-]?\d+(?:[.,]\d+)?)\s*)re", {&C::qParameter, &C::address, &C::number}}, // 55
        {R"re(\s?([+-]?QS?\d+)\s*?(=)\s*([+-]?[q]\d+(?:[.,]\d+)?)\s*)re", {&C::qParameter, &C::address, &C::qParameter}}, // 56
        {R"re(\b(CYCL CALL)(?: (POS|PAT))?)re", {&C::keyword}}, // 57
        {R"re(\b(CALL PGM) (.*))re", {&C::keyword, &C::option}}, // 58
        {R"re(\b(FUNCTION) (.*)$)re", {&C::keyword, &C::option}}, // 59
        {R"re(SEQ\-?\+? TABLE ROT)re", {&C::option}}, // 60
        {R"re(TURN)re", {&C::option}}, // 61
        {R"re(\b(STOP))re", {&C::keyword}}, // 62
        {R"re(\b(PLANE|FUNCTION) (RESET|SPATIAL|PROJECTED|EULER|VECTOR|POINTS|RELATIV|AXIAL)( (?:STAY|TCPM))?)re", {&C::keyword, &C::option, &C::option}}, // 63
        {R"re(\b(FN) (\d+)(:)\s*(IF|ERROR|F-PRINT|SYSREAD|PLC|WAIT FOR|EXPORT|TABOPEN|TABWRITE|TABREAD)?)re", {&C::keyword, &C::number, &C::address, &C::address}}, // 64
        {R"re(\b(ID)(\d+) (NR)(\d+) (IDX)(?:(\d+)|(Q\d+)))re", {&C::keyword, &C::number, &C::keyword, &C::number, &C::keyword, &C::number, &C::qParameter}}, // 65
        {R"re(\b(SRC_|SEA_|LEN))re", {&C::keyword}}, // 66
        {R"re(\b(DECLARE STRING|STRCOMP|SUBSTR|STRLEN|INSTR))re", {&C::keyword}}, // 67
        {R"re(\b(DIV|EQU|COS|SIN|TAN|LT|GT|GOTO))re", {&C::keyword}}, // 68
        {R"re(\b(FUNCTION) ((?:MODE (?:MILL|TURN))|(?:TURNDATA SPIN)))re", {&C::keyword, &C::address}}, // 69
        {R"re(\b(SEL PATTERN) (\".*\"))re", {&C::keyword, &C::option}}, // 70
        {R"re(\b(PATTERN DEF))re", {&C::option}}, // 71
        {R"re(\s+(POS|CIRC)(\d))re", {&C::address, &C::number}}, // 72
        {R"re(\s(~)\s?$)re", {&C::comment}}, // 73
        {R"re(\s(~)\s*(.*)$)re", {&C::comment, &C::comment}}, // 74
        {R"re(('.*)$)re", {&C::quoteComment}}, // 75
        {R"re(\s?(;.*)$)re", {&C::comment}}, // 76
        {R"re((\*\s+- .*)$)re", {&C::comment}}, // 77
        {R"re(\b(BEGIN|END)\s+(PGM)\s+(.*?)\s+(MM|INCH)\b)re", {&C::programFrame, &C::option, &C::programName, &C::option}}, // 78
    };
    return defs;
}

// Has to stay the index of the catch-all, the one rule to which regexType() attaches
// rules::isWordCharacter.
constexpr std::size_t kWordRule = 0;      // `(\w)`
// Indexes count from 0 but the numbers beside the rules count from 1, so this is rule 50.
// Inserting a rule before it means raising this value, or the guard would be attached to a
// different expression.
constexpr std::size_t kCycleDefRule = 49; // the CYCL DEF look-behind

// word must be written in upper case, since only the text is folded: "d" is 100, and 100 - 32
// gives 68, which is "D". Positions outside the text, negative ones included, give false, so
// callers may pass a start they have not checked.
bool equalsIgnoringAsciiCase(QStringView text, qsizetype at, const char* word)
{
    for (qsizetype i = 0; word[i]; ++i) {
        if (at + i < 0 || at + i >= text.size()) {
            return false;
        }
        const char16_t c = text[at + i].unicode();
        const char16_t w = static_cast<char16_t>(word[i]);
        if (c != w && !(c >= u'a' && c <= u'z' && c - 32 == w)) {
            return false;
        }
    }
    return true;
}

// The look-behind `(?<=CYCL\s+DEF[^E\n]*?)` at `start`: scanning back from
// the start, the first E, e or line feed must be the E of a "DEF" that
// follows white space and "CYCL". Every candidate begins with an E, so the
// backward scans of one line never overlap.
MatchGuard cycleDefBefore(QStringView line)
{
    // In "CYCL DEF 7 E5" the candidate starts at 11 and the scan stops at q = 6, the E of DEF. The
    // white space at 4 is passed, k ends at 3, and "CYCL" is found at 0. In "CYCL DEF 7 E5 E6" the
    // second candidate meets the E of "E5" first and is refused. The lambda holds only a view, so
    // the line's text must outlive the guard.
    return [line](qsizetype start) {
        qsizetype q = start - 1;
        while (q >= 0) {
            const char16_t c = line[q].unicode();
            if (c == u'E' || c == u'e' || c == u'\n') {
                break;
            }
            --q;
        }
        // When the scan runs off the front of the line q is -1, and q = 0 leaves no room for the
        // D; both are refused here. The F at q + 1 cannot be the candidate itself, because that
        // begins with an E.
        if (q < 1 || line[q] == u'\n' || !equalsIgnoringAsciiCase(line, q - 1, "DEF")) {
            return false;
        }
        qsizetype k = q - 2;
        const qsizetype spaceEnd = k;
        while (k >= 0 && ecma::isWhiteSpace(line[k])) {
            --k;
        }
        // The first condition demands at least one white space character, as `\s+` does, so
        // "CYCLDEF" is refused. k now stands where the L should be, three places after the start
        // of "CYCL".
        return k < spaceEnd && equalsIgnoringAsciiCase(line, k - 3, "CYCL");
    };
}

// Compiled once per process, shared by every Heidenhain highlighter.
const std::vector<QRegularExpression>& compiledRules()
{
    static const std::vector<QRegularExpression> rules = [] {
        std::vector<QRegularExpression> compiled;
        for (const RuleDef& rule : ruleDefs()) {
            // Appending in the order of ruleDefs() matters, because regexType() pairs the two
            // lists by index.
            compiled.push_back(ecma::compile(QString::fromLatin1(rule.pattern), true));
        }
        return compiled;
    }();
    return rules;
}

} // namespace

// Both palettes set every member that ruleDefs() points to. A rule that uses a new member needs a
// colour in each of them, since regexType() copies the value without checking it.
HeidenhainColors HeidenhainColors::light()
{
    HeidenhainColors c;
    c.invalid = fixedStyle(0xFFEC404F, 0x1EE81123, true, true);
    c.programName = fixedStyle(0xFF252423);
    c.blockNumber = fixedStyle(0xFF8A8886);
    c.comment = fixedStyle(0xFF009688);
    c.quoteComment = fixedStyle(0xFF00B294);
    c.keyword = fixedStyle(0xFF0078D4);
    c.address = fixedStyle(0xFFD1540A);
    c.programFrame = fixedStyle(0xFFF7630C);
    c.number = fixedStyle(0xFFEC404F);
    c.option = fixedStyle(0xFFF7630C);
    c.string = fixedStyle(0xFF278927);
    c.qParameter = fixedStyle(0xFF438C93);
    c.qsParameter = fixedStyle(0xFF438C93);
    return c;
}

// As in light(), option and programFrame have equal colours, and so do qParameter and qsParameter.
// They remain separate members, so one can be changed without affecting the other's rules.
HeidenhainColors HeidenhainColors::dark()
{
    HeidenhainColors c;
    c.invalid = fixedStyle(0xFFEC404F, 0x64E81123, true, true);
    c.programName = fixedStyle(0x96FFFFFF);
    c.blockNumber = fixedStyle(0x64FFFFFF);
    c.comment = fixedStyle(0xFF009688);
    c.quoteComment = fixedStyle(0xFF60CFBC);
    c.keyword = fixedStyle(0xFF60ABE4);
    c.address = fixedStyle(0xFFF87A30);
    c.programFrame = fixedStyle(0xFFFA9E68);
    c.number = fixedStyle(0xFFF06B76);
    c.option = fixedStyle(0xFFFA9E68);
    c.string = fixedStyle(0xFF6AAD6A);
    c.qParameter = fixedStyle(0xFF54A1A8);
    c.qsParameter = fixedStyle(0xFF54A1A8);
    return c;
}

HeidenhainHighlighter::HeidenhainHighlighter(bool dark)
    : colors_(dark ? HeidenhainColors::dark() : HeidenhainColors::light())
{
}

// Builds the table on the first call and returns the stored one afterwards, so the colours in it
// are those colors_ held at that first call. The table is filled locally and stored only once it
// is complete.
const RuleTable& HeidenhainHighlighter::regexType() const
{
    if (_regex) {
        return *_regex;
    }
    const auto& defs = ruleDefs();
    const auto& compiled = compiledRules();
    RuleTable t;
    t.reserve(defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i) {
        StyleList styles;
        for (HighlightData C::*member : defs[i].styles) {
            // Applies the member pointer to this object's palette; this is where a shared
            // definition turns into a light or dark style.
            styles.emplace_back(colors_.*member);
        }
        // Apart from the two indexed rules, entries get an empty guard factory and a null
        // character test. Both branches spell out MatchGuardFactory because the conditional
        // operator needs one common type, which a function name alone would not provide.
        t.push_back({compiled[i], rules::constant(std::move(styles)),
                     i == kCycleDefRule ? MatchGuardFactory(cycleDefBefore) : MatchGuardFactory{},
                     i == kWordRule ? rules::isWordCharacter : nullptr});
    }
    _regex = std::move(t);
    return *_regex;
}

} // namespace code_editor
