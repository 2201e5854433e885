#include "veltra_edit/features/simulation/document_program.h"

#include "gcode/exceptions.h"
#include "veltra_edit/features/simulation/parallel.h"

#include <memory>
#include <vector>

namespace veltra_edit::simulation {

QString lineText(const code_editor::FileLine &line) {
    if (!line.isNarrow()) return line.content();  // no widening: the string is shared
    QString text;
    line.appendTo(text);
    return text;
}

::gcode::Program programOf(const code_editor::LineStore &lines, std::stop_token stop) {
    ::gcode::Program program;
    const int n = lines.size();
    program.lines.resize(n);
    if (n == 0) return program;
    // Below this many lines the threads cost more than they save.
    constexpr int partedLines = 65536;
    const int parts = n < partedLines ? 1 : parallelParts();
    // A store's lookups keep a hint of their own: each part reads its own
    // frozen copy (a pointer per block), so that no two threads share one.
    std::vector<std::shared_ptr<const code_editor::LineStore>> views;
    for (int k = 1; k < parts; ++k) views.push_back(lines.snapshot());
    // Taken once: the list is not shared, and each part writes its own range.
    QString *const out = program.lines.data();
    const int share = (n + parts - 1) / parts;
    runParts(parts, [&](int k) {
        const code_editor::LineStore &view = k == 0 ? lines : *views[size_t(k - 1)];
        const int begin = std::min(n, share * k), end = std::min(n, begin + share);
        view.forEach(begin, end, [&](int i, const code_editor::FileLine &line) {
            if ((i & 4095) == 0 && stop.stop_requested()) throw ::gcode::RunCancelled();
            out[i] = lineText(line);
        });
    });
    return program;
}

}  // namespace veltra_edit::simulation
