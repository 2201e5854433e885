/*
 * Compiles a PCRE2 pattern over UTF-16 text and runs searches whose effort is capped, so a costly
 * pattern ends in an exception instead of a long hang. The constructor compiles first and then
 * sets up the working memory, which is sized from the compiled pattern. Copies share that compiled
 * pattern through a shared pointer but get working memory of their own. A search reports offsets
 * in UTF-16 units, and failures other than "no match" are thrown as RegexError.
 */
#include "gtools/bounded_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <string>

namespace gtools {

namespace {

QString _errorText(int code)
{
    PCRE2_UCHAR16 buffer[256];
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    // A negative result means no full message was delivered (unknown code or too small a buffer);
    // otherwise n counts the units without the terminator.
    if (n < 0)
        return QStringLiteral("regular expression error %1").arg(code);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), n);
}

}  // namespace

struct BoundedRegex::Code {
    pcre2_code* code = nullptr;
    int captures = 0;
    ~Code() { pcre2_code_free(code); }
};

struct BoundedRegex::Scratch {
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    ~Scratch()
    {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
    }
};

namespace {

// Compiles or throws; JIT when the platform has it (it honours the match
// limit too), the interpreter otherwise.
pcre2_code* _compile(const QString& pattern, bool caseInsensitive)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    const uint32_t options = caseInsensitive ? PCRE2_CASELESS : 0;
    // The length is passed explicitly, so a NUL inside the pattern does not cut it short.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                                     options, &error, &offset, nullptr);
    if (!code)
        throw RegexError(QStringLiteral("Invalid regular expression \"%1\": %2 at offset %3")
                             .arg(pattern, _errorText(error))
                             .arg(qulonglong(offset))
                             .toStdString());
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return code;
}

}  // namespace

BoundedRegex::BoundedRegex(const QString& pattern, bool caseInsensitive, unsigned budget)
    : _pattern(pattern), _budget(budget)
{
    // The owner exists before the compile, so the handle is released if a later step of the
    // constructor throws.
    auto code = std::make_shared<Code>();
    code->code = _compile(pattern, caseInsensitive);
    uint32_t captures = 0;
    pcre2_pattern_info(code->code, PCRE2_INFO_CAPTURECOUNT, &captures);
    code->captures = int(captures);
    _code = std::move(code);
    _initScratch();
}

BoundedRegex::BoundedRegex(const BoundedRegex& other)
    : _pattern(other._pattern), _code(other._code), _budget(other._budget)
{
    _initScratch();
}

// Needs _code to be set. The Scratch is stored before its parts are checked, so if one allocation
// fails, the other is still freed during unwinding.
void BoundedRegex::_initScratch()
{
    _scratch = std::make_unique<Scratch>();
    _scratch->data = pcre2_match_data_create_from_pattern(_code->code, nullptr);
    _scratch->context = pcre2_match_context_create(nullptr);
    if (!_scratch->data || !_scratch->context)
        throw std::bad_alloc();
    pcre2_set_match_limit(_scratch->context, _budget);
    // The interpreter's backtracking depth and memory (64 MiB) are bounded
    // too, so deep nesting cannot exhaust them either.
    pcre2_set_depth_limit(_scratch->context, _budget);
    // The unit is KiB: 64 * 1024 KiB is 64 MiB.
    pcre2_set_heap_limit(_scratch->context, 64 * 1024);
}

BoundedRegex& BoundedRegex::operator=(const BoundedRegex& other)
{
    if (this != &other) {
        // Copying first means a throw leaves this object unchanged; the second step is the move
        // assignment, so it does not recurse.
        BoundedRegex copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Defaulted here, where Scratch is complete and can be deleted. A moved-from object has no
// compiled pattern: assign to it before matching with it or copying it.
BoundedRegex::BoundedRegex(BoundedRegex&&) noexcept = default;
BoundedRegex& BoundedRegex::operator=(BoundedRegex&&) noexcept = default;
BoundedRegex::~BoundedRegex() = default;

std::optional<QString> BoundedRegex::validate(const QString& pattern, bool caseInsensitive)
{
    try {
        BoundedRegex probe(pattern, caseInsensitive);
        return std::nullopt;
    } catch (const RegexError& e) {
        return QString::fromStdString(e.what());
    }
}

int BoundedRegex::captureCount() const { return _code->captures; }

// Although const, a search writes to _scratch, so threads must not share one object; give each its
// own copy.
std::optional<RegexMatch> BoundedRegex::match(QStringView text) const
{
    // An empty view may carry a null pointer, which the engine refuses.
    static const char16_t empty[1] = {0};
    const auto* subject = text.isEmpty() ? reinterpret_cast<PCRE2_SPTR16>(empty)
                                         : reinterpret_cast<PCRE2_SPTR16>(text.utf16());
    const int rc = pcre2_match(_code->code, subject, PCRE2_SIZE(text.size()), 0, 0, _scratch->data, _scratch->context);
    if (rc == PCRE2_ERROR_NOMATCH)
        return std::nullopt;
    // Hitting a limit leaves the answer unknown, so it must not be reported as "no match".
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
        rc == PCRE2_ERROR_JIT_STACKLIMIT)
        throw RegexError(QStringLiteral("The regular expression \"%1\" is too complex: its search was stopped")
                             .arg(_pattern)
                             .toStdString());
    if (rc < 0)
        throw RegexError(QStringLiteral("Regular expression \"%1\": %2").arg(_pattern, _errorText(rc)).toStdString());

    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(_scratch->data);
    RegexMatch m;
    m.whole = {qsizetype(ov[0]), qsizetype(ov[1])};
    m.groups.resize(size_t(_code->captures));
    // With "(a)|(b)", the text "a" gives rc 2, so group 2 is not read; "b" gives rc 3 and group 1
    // is PCRE2_UNSET. Both skipped groups keep their default entry, so group g stays at index g -
    // 1.
    for (int g = 1; g <= _code->captures; ++g) {
        // Groups past the highest one that matched are left unset by the
        // engine; rc counts up to that one.
        if (g < rc && ov[2 * g] != PCRE2_UNSET)
            m.groups[size_t(g - 1)] = {qsizetype(ov[2 * g]), qsizetype(ov[2 * g + 1])};
    }
    return m;
}

}  // namespace gtools
