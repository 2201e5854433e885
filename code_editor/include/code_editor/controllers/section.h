#pragma once

namespace code_editor {

// A range of lines [start, end) of a compressed display. A pane with sections
// shows end - start rows per section, in list order, with one separator row
// between consecutive sections.
struct Section {
    int start = 0;
    int end = 0;

    constexpr Section() = default;
    constexpr Section(int start_, int end_) : start(start_), end(end_) {}

    friend constexpr bool operator==(const Section&, const Section&) = default;
};

} // namespace code_editor
