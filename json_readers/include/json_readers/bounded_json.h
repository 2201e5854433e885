#pragma once

// Reading JSON that comes from outside the program (the settings, macros and
// template files, exchange files). nlohmann parses any depth without
// recursion, but copying, comparing or writing the value back recurses once
// per level: 90 000 nested brackets (400 KB) overflow the stack. Every stored
// or received JSON text is therefore read through parseBoundedJson, which
// refuses a text nested deeper than maxJsonDepth before anything is built, so
// that everything done with the value later stays within the bound.

#include <nlohmann/json.hpp>

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <string_view>

namespace json_readers {

// Arrays and objects inside one another, the outermost counting as 1.
inline constexpr int maxJsonDepth = 512;

// The byte offset of the bracket that opens level maxJsonDepth + 1, or none
// when the text stays within the bound. Brackets inside strings do not count
// (escapes included); the text need not be valid JSON.
std::optional<std::size_t> jsonDepthExceededAt(std::string_view text, int maxDepth = maxJsonDepth);

// Json::parse of `text` after the depth check. A text nested too deeply fails
// like any other text that is not JSON: with nlohmann's parse_error (id 101),
// which every reader already treats as an unreadable file.
nlohmann::ordered_json parseBoundedJson(std::string_view text);
nlohmann::ordered_json parseBoundedJson(const QByteArray& bytes);

} // namespace json_readers
