/*
 * Splits the bytes of an NC file into consecutive spans in one pass over its lines. Each header
 * closes the span before it and opens a new one, and the end of the file closes the last, so a
 * size is settled only once the next start is known.
 */
#include "standin/server/programs.h"

#include <cctype>
#include <string_view>

namespace standin {

namespace {

std::string_view _trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool _isHeader(std::string_view line) {
    if (line.size() >= 2 && (line[0] == 'O' || line[0] == ':') && std::isdigit(static_cast<unsigned char>(line[1]))) {
        return true;
    }
    return line.substr(0, 9) == "BEGIN PGM";
}

// The text runs to the next ")" or, without one, to the end of the line, so "O1000 (FACE)" gives
// "FACE". A semicolon counts only when there is no opening parenthesis.
std::string _description(std::string_view header) {
    if (const auto open = header.find('('); open != std::string_view::npos) {
        const auto close = header.find(')', open);
        return std::string(_trim(header.substr(open + 1, close == std::string_view::npos ? close : close - open - 1)));
    }
    if (const auto semicolon = header.find(';'); semicolon != std::string_view::npos) {
        return std::string(_trim(header.substr(semicolon + 1)));
    }
    return {};
}

} // namespace

std::vector<ProgramSpan> splitPrograms(const std::string &bytes) {
    std::vector<ProgramSpan> programs;
    std::string firstLine;
    int line = 0;
    for (std::size_t pos = 0; pos < bytes.size(); ++line) {
        const auto end = bytes.find('\n', pos);
        const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
        const auto text = _trim(std::string_view(bytes).substr(pos, next - pos - (end == std::string::npos ? 0 : 1)));
        if (firstLine.empty() && !text.empty()) firstLine = std::string(text);
        if (_isHeader(text)) {
            // Lines before the first header belong to the first program.
            const std::size_t start = programs.empty() ? 0 : pos;
            if (!programs.empty()) programs.back().size = pos - programs.back().offset;
            // The size 0 is a placeholder. For the lines %, O1, M30, O2, M30, each ended by one
            // line feed, the first span ends up with offset 0 and size 9, the second with offset 9
            // and size 7.
            programs.push_back(ProgramSpan{std::string(text), _description(text), line, start, 0});
        }
        pos = next;
    }
    if (programs.empty() && !bytes.empty()) {
        programs.push_back(ProgramSpan{firstLine, _description(firstLine), 0, 0, 0});
    }
    if (!programs.empty()) programs.back().size = bytes.size() - programs.back().offset;
    return programs;
}

} // namespace standin
