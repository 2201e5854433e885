#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace standin {

// One program of an NC file, as the stand-in server splits queue files into
// the children of their element.
struct ProgramSpan {
    std::string header;       // the header line, without its line end
    std::string description;  // the comment of the header line, if any
    int startLine = 0;        // 0-based line of its header in the file
    std::size_t offset = 0;   // byte range of the program in the file
    std::size_t size = 0;
};

// Cuts a file into its programs. A program starts at an ISO program number
// ("O" or ":" and a digit) or a Heidenhain "BEGIN PGM" line; what comes
// before the first header (the leading "%") belongs to the first program.
// A file without any header is one program. The spans cover the whole file,
// in order, without gaps; an empty file has no program.
std::vector<ProgramSpan> splitPrograms(const std::string &bytes);

} // namespace standin
