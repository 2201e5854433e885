#pragma once

#include "code_editor/highlight/colour_helpers.h"
#include "code_editor/highlight/highlighter.h"

#include <optional>

namespace code_editor {

struct HeidenhainColors {
    HighlightData invalid;
    HighlightData programName;
    HighlightData blockNumber;
    HighlightData comment;
    HighlightData quoteComment;
    HighlightData keyword;
    HighlightData address;
    HighlightData programFrame;
    HighlightData number;
    HighlightData option;
    HighlightData string;
    HighlightData qParameter;
    HighlightData qsParameter;

    static HeidenhainColors light();
    static HeidenhainColors dark();
};

// The Heidenhain conversational dialect. Like G-code, every word character
// starts as an error and later rules recolour what they recognise. No header
// style and no custom pass.
class HeidenhainHighlighter : public Highlighter {
public:
    explicit HeidenhainHighlighter(bool dark);

    const RuleTable& regexType() const override;
    const HeidenhainColors& colors() const { return colors_; }

private:
    HeidenhainColors colors_;
    mutable std::optional<RuleTable> _regex;
};

} // namespace code_editor
