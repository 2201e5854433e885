/*
 * Compiles a search pattern with PCRE2 and reports its matches in a piece of UTF-16 text. The
 * constructor leaves either a compiled code with its match context, or an error and no code.
 * forEachMatch() reuses the same match data on each call, so one object can serve only one scan at
 * a time.
 */
#include "code_editor/find/find_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace code_editor {

namespace {

QString pcreMessage(int code)
{
    PCRE2_UCHAR16 buffer[256];
    const int n = pcre2_get_error_message(code, buffer, 256);
    if (n < 0)
        return QStringLiteral("error %1").arg(code);
    return QString(reinterpret_cast<const QChar*>(buffer), n);
}

} // namespace

// Owns the objects used while matching; the compiled code itself is held in code_ and freed
// separately.
struct FindRegex::Impl {
    pcre2_match_context* context = nullptr;
    pcre2_match_data* data = nullptr;
    pcre2_jit_stack* jitStack = nullptr;

    ~Impl()
    {
        if (data)
            pcre2_match_data_free(data);
        if (context)
            pcre2_match_context_free(context);
        if (jitStack)
            pcre2_jit_stack_free(jitStack);
    }
};

FindRegex::FindRegex(const QString& pattern, bool caseSensitive)
    : impl_(std::make_unique<Impl>())
{
    // With PCRE2_MATCH_INVALID_UTF a line holding a lone surrogate can still be searched instead
    // of ending in an error.
    std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (!caseSensitive)
        options |= PCRE2_CASELESS;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), pattern.size(), options,
                                     &errorCode, &errorOffset, nullptr);
    if (!code) {
        error_ = Error{Error::invalidPattern,
                       pcreMessage(errorCode) + QStringLiteral(" at offset %1").arg(static_cast<qint64>(errorOffset))};
        return;
    }
    code_ = code;
    // JIT when the platform has it; the interpreter otherwise. Both honour
    // the match and heap limits.
    if (pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0) {
        impl_->jitStack = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);
    }
    impl_->context = pcre2_match_context_create(nullptr);
    // These limits turn runaway backtracking into a negative result code, which forEachMatch()
    // reports as tooComplex.
    pcre2_set_match_limit(impl_->context, matchLimit);
    pcre2_set_heap_limit(impl_->context, heapLimitKiB);
    if (impl_->jitStack)
        pcre2_jit_stack_assign(impl_->context, nullptr, impl_->jitStack);
    impl_->data = pcre2_match_data_create_from_pattern(code, nullptr);
}

FindRegex::~FindRegex()
{
    impl_.reset();
    // code_ is untyped, hence the cast; a failed compile never assigns it.
    if (code_)
        pcre2_code_free(static_cast<pcre2_code*>(code_));
}

// Returns false on a match error, but calls already made to match are not taken back. For `a*` on
// "baa" it reports 0 to 0, then 1 to 3, then 3 to 3, and stops at offset 4; the last one is found
// because offset may equal length.
bool FindRegex::forEachMatch(QStringView text, const std::function<void(int start, int end)>& match)
{
    if (!code_)
        return false;
    auto* code = static_cast<pcre2_code*>(code_);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.utf16());
    const PCRE2_SIZE length = static_cast<PCRE2_SIZE>(text.size());
    PCRE2_SIZE offset = 0;
    while (offset <= length) {
        const int rc = pcre2_match(code, subject, length, offset, 0, impl_->data, impl_->context);
        if (rc == PCRE2_ERROR_NOMATCH)
            return true;
        if (rc < 0) {
            error_ = Error{Error::tooComplex, pcreMessage(rc)};
            return false;
        }
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(impl_->data);
        const PCRE2_SIZE start = ov[0];
        const PCRE2_SIZE end = ov[1];
        if (end < start) // \K in a look-ahead can report this; it is not a range
            return true;
        match(static_cast<int>(start), static_cast<int>(end));
        if (end > start) {
            offset = end;
        } else {
            // An empty match: move on by one character (a surrogate pair is one).
            offset = end + 1;
            if (end + 1 < length && QChar::isHighSurrogate(text[end].unicode())
                && QChar::isLowSurrogate(text[end + 1].unicode()))
                offset = end + 2;
        }
    }
    return true;
}

} // namespace code_editor
