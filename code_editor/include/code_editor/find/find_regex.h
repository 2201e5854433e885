#pragma once

#include <QString>
#include <QStringView>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace code_editor {

// A user's regular expression compiled with PCRE2 (16-bit, so it runs on
// the document's UTF-16 text without conversion), with bounded matching:
//
// - each match attempt may take at most matchLimit backtracking steps and
//   heapLimitKiB of memory (a catastrophic pattern such as (a+)+b fails at
//   the first position where it explodes instead of running for hours);
// - a caller scanning many texts checks the deadline between them.
//
// A pattern that exceeds a budget is reported as FindError::tooComplex and
// the search then has no matches; an invalid pattern is
// FindError::invalidPattern. Neither throws or freezes the editor.
//
// Unicode mode on (lone surrogates in the text are tolerated), "^" and "$"
// at the ends of the searched text, "." not matching a line feed.
// Not thread-safe: one instance per thread (it keeps its match data).
class FindRegex {
public:
    static constexpr std::uint32_t matchLimit = 1'000'000;
    static constexpr std::uint32_t heapLimitKiB = 64 * 1024;

    struct Error {
        enum Kind { invalidPattern, tooComplex };
        Kind kind;
        QString message;
        friend bool operator==(const Error&, const Error&) = default;
    };

    FindRegex(const QString& pattern, bool caseSensitive);
    ~FindRegex();
    FindRegex(const FindRegex&) = delete;
    FindRegex& operator=(const FindRegex&) = delete;

    bool isValid() const { return code_ != nullptr; }
    // The compile error; after a scan, a budget error.
    const std::optional<Error>& error() const { return error_; }

    // Calls `match(start, end)` for every non-overlapping match in `text`,
    // left to right (an empty match moves on by one character). Answers
    // false, with error() set, when a budget was exceeded; the matches
    // reported up to then stay reported.
    bool forEachMatch(QStringView text, const std::function<void(int start, int end)>& match);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    void* code_ = nullptr;
    std::optional<Error> error_;
};

} // namespace code_editor
