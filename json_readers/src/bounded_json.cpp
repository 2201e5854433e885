/*
 * Scans the raw text for its nesting depth before the JSON parser sees it, so that too deep a text
 * is refused before a value is built from it. The refusal uses the parser's own exception type, so
 * one catch covers both kinds of failure. The byte-array form only lends its data as a view to the
 * text form.
 */
#include "json_readers/bounded_json.h"

#include <string>

namespace json_readers {

std::optional<std::size_t> jsonDepthExceededAt(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character, a quote included, ends nothing
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // The depth is raised first: with maxDepth 3, "[[[[" reaches 4 at index 3, which is
            // returned.
            if (++depth > maxDepth)
                return i;
            break;
        case ']':
        case '}':
            // Unbalanced closers are the parser's to report.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

nlohmann::ordered_json parseBoundedJson(std::string_view text)
{
    if (const std::optional<std::size_t> at = jsonDepthExceededAt(text)) {
        // The scan's index counts from 0 and the reported byte from 1, hence the added one.
        throw nlohmann::ordered_json::parse_error::create(
            101, *at + 1, "syntax error: nesting deeper than " + std::to_string(maxJsonDepth) + " levels", nullptr);
    }
    return nlohmann::ordered_json::parse(text.begin(), text.end());
}

nlohmann::ordered_json parseBoundedJson(const QByteArray& bytes)
{
    return parseBoundedJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace json_readers
