#pragma once

#include "code_editor/highlight/colour_helpers.h"
#include "code_editor/highlight/highlighter.h"

#include <optional>

namespace code_editor {

struct SiemensColors {
    HighlightData headerLine;
    HighlightData cycle;
    HighlightData blockNumber;
    HighlightData comment;
    HighlightData quoteComment;
    HighlightData gCode;
    HighlightData mCode;
    HighlightData punctuation;
    HighlightData text;
    HighlightData string;
    LetterStyles letters;

    static SiemensColors light();
    static SiemensColors dark();
};

// The Siemens dialect. Flags nothing as an error: the whole line starts in
// the plain-text colour and later rules recolour what they recognise.
class SiemensHighlighter : public Highlighter {
public:
    explicit SiemensHighlighter(bool dark);

    const RuleTable& regexType() const override;
    std::optional<HighlightData> headerHighlight() const override;
    const SiemensColors& colors() const { return colors_; }

private:
    SiemensColors colors_;
    mutable std::optional<RuleTable> _regex;
};

} // namespace code_editor
