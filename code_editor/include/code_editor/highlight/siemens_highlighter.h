#pragma once

#include "code_editor/highlight/address_highlighter.h"

namespace code_editor {

struct SiemensColors : AddressColors {
    HighlightData cycle;
    HighlightData punctuation;
    HighlightData text;
    HighlightData string;

    static SiemensColors light();
    static SiemensColors dark();
};

// The Siemens dialect. Flags nothing as an error: the whole line starts in
// the plain-text colour and later rules recolour what they recognise.
class SiemensHighlighter : public AddressHighlighter {
public:
    explicit SiemensHighlighter(bool dark);

    const SiemensColors& colors() const { return colors_; }

private:
    const AddressColors& _colors() const override { return colors_; }
    RuleTable _buildRules() const override;

    SiemensColors colors_;
};

} // namespace code_editor
