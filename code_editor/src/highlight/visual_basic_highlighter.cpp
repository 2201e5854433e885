/*
 * Highlights Visual Basic with four regex rules: keywords, compiler directives, strings and
 * comments. The keyword table feeds keywords(), which feeds one large alternation, so a new entry
 * there reaches both the public list and the pattern. Patterns are compiled once per process on
 * first use, while each highlighter builds its own rule table to bind them to its theme's colours.
 * No rule covers the whole line, so unmatched characters keep the default style given to parse.
 */
#include "code_editor/highlight/visual_basic_highlighter.h"

#include "code_editor/highlight/ecma_regex.h"

namespace code_editor {

namespace {

// Order matters where one entry is another plus a dollar sign: "Chr$" must precede "Chr", because
// the alternation takes the first entry that fits and "Chr" also fits before a dollar sign, which
// would then stay unpainted. Other shared prefixes sort themselves out: on "Asc" the entry "As"
// fails the check for a following non-word character and the search moves on. Entries go into the
// pattern with only the dollar sign escaped, so any other regex metacharacter would act as one.
const char* const kKeywordEntries[] = {
    "Abs",
    "Access",
    "AddressOf",
    "Alias",
    "And",
    "Any",
    "AppActivate",
    "Append",
    "AppleScriptTask",
    "Array",
    "As",
    "Asc",
    "Atn",
    "Attribute",
    "Base",
    "Beep",
    "Binary",
    "Boolean",
    "ByRef",
    "Byte",
    "ByVal",
    "Call",
    "CallByName",
    "Case",
    "CBool",
    "CByte",
    "CCur",
    "CDate",
    "CDbl",
    "CDec",
    "CDecl",
    "ChDir",
    "ChDrive",
    "Choose",
    "Chr$",
    "Chr",
    "ChrB$",
    "ChrB",
    "ChrW$",
    "ChrW",
    "CInt",
    "Clear",
    "CLng",
    "CLngLng",
    "CLngPtr",
    "Close",
    "Collection",
    "Command$",
    "Command",
    "Compare",
    "Const",
    "Cos",
    "CreateObject",
    "CSng",
    "CStr",
    "CurDir$",
    "CurDir",
    "Currency",
    "CVar",
    "CVErr",
    "Database",
    "Date$",
    "Date",
    "DateAdd",
    "DateDiff",
    "DatePart",
    "DateSerial",
    "DateValue",
    "Day",
    "DDB",
    "Debug",
    "Decimal",
    "Declare",
    "DefBool",
    "DefByte",
    "DefCur",
    "DefDate",
    "DefDbl",
    "DefDec",
    "DefInt",
    "DefLng",
    "DefLngLng",
    "DefLngPtr",
    "DefObj",
    "DefSng",
    "DefStr",
    "DefVar",
    "DeleteSetting",
    "Dim",
    "Dir",
    "Do",
    "DoEvents",
    "Double",
    "Each",
    "Else",
    "ElseIf",
    "Empty",
    "End",
    "Enum",
    "Environ$",
    "Environ",
    "EOF",
    "Eqv",
    "Erase",
    "Err",
    "ErrObject",
    "Error$",
    "Error",
    "Event",
    "Exit",
    "Exp",
    "Explicit",
    "False",
    "FileAttr",
    "FileCopy",
    "FileDateTime",
    "FileLen",
    "Filter",
    "Fix",
    "For",
    "Format$",
    "Format",
    "FormatCurrency",
    "FormatDateTime",
    "FormatNumber",
    "FormatPercent",
    "FreeFile",
    "Friend",
    "Function",
    "FV",
    "Get",
    "GetAllSettings",
    "GetAttr",
    "GetObject",
    "GetSetting",
    "Global",
    "GoSub",
    "GoTo",
    "GrantAccessToMultipleFiles",
    "Hex$",
    "Hex",
    "Hour",
    "If",
    "IIf",
    "IMEStatus",
    "Imp",
    "Implements",
    "Input$",
    "Input",
    "InputB$",
    "InputB",
    "InputBox",
    "InStr",
    "InStrRev",
    "Int",
    "Integer",
    "IPmt",
    "IRR",
    "Is",
    "IsArray",
    "IsDate",
    "IsEmpty",
    "IsError",
    "IsMissing",
    "IsNull",
    "IsNumeric",
    "IsObject",
    "Join",
    "Kill",
    "LBound",
    "LCase$",
    "LCase",
    "Left$",
    "Left",
    "LeftB$",
    "LeftB",
    "Len",
    "LenB",
    "Let",
    "Lib",
    "Like",
    "Line",
    "Load",
    "Loc",
    "Local",
    "Lock",
    "LOF",
    "Log",
    "Long",
    "LongLong",
    "LongPtr",
    "Loop",
    "LSet",
    "LTrim$",
    "LTrim",
    "MacID",
    "MacScript",
    "Me",
    "Mid$",
    "Mid",
    "MidB$",
    "MidB",
    "Minute",
    "MIRR",
    "MkDir",
    "Mod",
    "Module",
    "Month",
    "MonthName",
    "MsgBox",
    "Name",
    "New",
    "Next",
    "Not",
    "Nothing",
    "Now",
    "NPer",
    "NPV",
    "Null",
    "Object",
    "ObjPtr",
    "Oct$",
    "Oct",
    "On",
    "Open",
    "Option",
    "Optional",
    "Or",
    "Output",
    "ParamArray",
    "Partition",
    "Pmt",
    "PPmt",
    "Preserve",
    "Print",
    "Private",
    "Property",
    "PSet",
    "PtrSafe",
    "Public",
    "Put",
    "PV",
    "QBColor",
    "Raise",
    "RaiseEvent",
    "Random",
    "Randomize",
    "Rate",
    "Read",
    "ReDim",
    "Rem",
    "Replace",
    "Reset",
    "Resume",
    "Return",
    "RGB",
    "Right$",
    "Right",
    "RightB$",
    "RightB",
    "RmDir",
    "Rnd",
    "Round",
    "Rset",
    "RTrim$",
    "RTrim",
    "SaveSetting",
    "Scale",
    "Second",
    "Seek",
    "Select",
    "SendKeys",
    "Set",
    "SetAttr",
    "Sgn",
    "Shared",
    "Shell",
    "Sin",
    "Single",
    "SLN",
    "Space$",
    "Space",
    "Spc",
    "Split",
    "Sqr",
    "Static",
    "Step",
    "Stop",
    "Str$",
    "Str",
    "StrComp",
    "StrConv",
    "String$",
    "String",
    "StrPtr",
    "StrReverse",
    "Sub",
    "Switch",
    "SYD",
    "Tab",
    "Tan",
    "Text",
    "Then",
    "Time",
    "Timer",
    "TimeSerial",
    "TimeValue",
    "To",
    "Trim$",
    "Trim",
    "True",
    "Type",
    "TypeName",
    "TypeOf",
    "UBound",
    "UCase$",
    "UCase",
    "Unload",
    "Unlock",
    "Until",
    "UserForm",
    "Val",
    "Variant",
    "VarPtr",
    "VarType",
    "vb_creatable",
    "vb_exposed",
    "vb_globalnamespace",
    "vb_name",
    "vb_predeclaredid",
    "VBA",
    "Weekday",
    "WeekdayName",
    "Wend",
    "While",
    "Width",
    "With",
    "WithEvents",
    "Write",
    "Xor",
    "Year",
};

// These are joined into ccRegex unescaped and in this order, so they must stay free of regex
// metacharacters.
const QStringList& compileConditions()
{
    static const QStringList list = {
        QStringLiteral("#Const"), QStringLiteral("#Else"),   QStringLiteral("#ElseIf"), QStringLiteral("#Else If"),
        QStringLiteral("#If"),    QStringLiteral("#End If"), QStringLiteral("#EndIf"),
    };
    return list;
}

// The alternation of all keywords; a dollar sign is escaped so that it
// matches itself.
const QString& keywordAlternation()
{
    // Building inside a function-local static defers the work to the first call, so it does not
    // depend on the initialisation order of globals in other source files.
    static const QString alternation = [] {
        QStringList escaped;
        for (const QString& k : VisualBasicHighlighter::keywords()) {
            // Works on a copy because replace changes the string in place and keywords() returns
            // the shared list. "Chr$" becomes Chr\$ in the pattern.
            escaped.append(QString(k).replace(u'$', QStringLiteral("\\$")));
        }
        return escaped.join(u'|');
    }();
    return alternation;
}

// Built once per process, shared by every Visual Basic highlighter.
const QRegularExpression& kwRegex()
{
    // Explicit lookarounds stand in for \b because some keywords end in a dollar sign: in
    // "Chr$(65)" there is no word boundary between the dollar sign and the parenthesis, so \b
    // would reject the match. They also consume nothing, so in "End Sub" the single space serves
    // as the end of one keyword and the start of the next. The underscore counts as a word
    // character, so "End_1" is left alone.
    static const QRegularExpression re = ecma::compile(
        QStringLiteral("(?<=^|[^A-Za-z0-9_])(") + keywordAlternation() + QStringLiteral(")(?=$|[^A-Za-z0-9_])"),
        true);
    return re;
}

const QRegularExpression& ccRegex()
{
    // The ^ branch is needed because # is not a word character: at the start of a line there is no
    // word boundary before it. On "#ElseIf" the shorter "#Else" is tried first, fails the boundary
    // check before the I, and the longer entry matches.
    static const QRegularExpression re = ecma::compile(
        QStringLiteral("(?:\\b|^)(") + compileConditions().join(u'|') + QStringLiteral(")(?:\\b|$)"), true);
    return re;
}

} // namespace

const QStringList& VisualBasicHighlighter::keywords()
{
    // One list for the whole process, filled on the first call; callers get a reference to it. The
    // entries are read as Latin-1, so keep the table within that range.
    static const QStringList list = [] {
        QStringList l;
        for (const char* k : kKeywordEntries) {
            l.append(QString::fromLatin1(k));
        }
        return l;
    }();
    return list;
}

VisualBasicColors VisualBasicColors::light()
{
    // The values are matched to the colour members by position, so reordering those members means
    // reordering both themes.
    return {fixedStyle(0xFF005494), fixedStyle(0xFF004A83), fixedStyle(0xFF107C10), fixedStyle(0xFF00977D)};
}

VisualBasicColors VisualBasicColors::dark()
{
    return {fixedStyle(0xFF60ABE4), fixedStyle(0xFF268CDA), fixedStyle(0xFF6AAD6A), fixedStyle(0xFF26BDA4)};
}

VisualBasicHighlighter::VisualBasicHighlighter(bool dark)
    : colors_(dark ? VisualBasicColors::dark() : VisualBasicColors::light())
{
}

QRegularExpression VisualBasicHighlighter::_r(const QString& pattern)
{
    // The false flag keeps these patterns case-sensitive, unlike the keyword and directive
    // patterns, which must accept "end sub" as well as "End Sub".
    return ecma::compile(pattern, false);
}

const RuleTable& VisualBasicHighlighter::regexType() const
{
    // The table is built on the first call and kept for the life of the highlighter. It holds this
    // object's colours, so it cannot be shared between the themes as the patterns are.
    if (!_regex) {
        // A doubled quote inside a literal needs no special case: "a""b" matches as two adjacent
        // strings, columns 0 to 2 and 3 to 5, and all six characters are painted. A literal
        // without a closing quote does not match.
        static const QRegularExpression stringRegex = _r(QStringLiteral(R"("(?:[^"\\]|\\.)*")"));
        static const QRegularExpression commentRegex = _r(QStringLiteral(R"(('.*))"));
        // Later rules paint over earlier ones. In "#If" the keyword rule first paints "If", then
        // the directive rule repaints all three characters. Strings come next so that keywords
        // between quotes lose their colour, and comments last so that keywords and strings after
        // the apostrophe do too.
        _regex = RuleTable{
            {kwRegex(), rules::constant({colors_.keyword}), {}},
            {ccRegex(), rules::constant({colors_.directive}), {}},
            {stringRegex, rules::constant({colors_.string}), {}},
            {commentRegex, rules::constant({colors_.comment}), {}},
        };
    }
    return *_regex;
}

} // namespace code_editor
