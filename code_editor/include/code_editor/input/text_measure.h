#pragma once

#include <QStringView>

#include <vector>

namespace code_editor {

// The drawn width of line text in the editor's code style, in logical
// pixels, each tab reaching to the next multiple of the tab size (measured
// in space widths). Hit testing asks for the cumulative widths of a whole
// line once and searches them, so a click on a 100 000-character line costs
// one pass over its characters, not one measurement per prefix.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;

    // Width of `text` drawn from the start of a line.
    virtual double width(QStringView text) const;
    // out[i] = width of the first i characters, for i = 0 .. text.size();
    // non-decreasing. `out` is reused to spare allocations.
    virtual void prefixWidths(QStringView text, std::vector<double>& out) const = 0;
};

// Every character one cell wide (the default and the fake of tests);
// a tab advances to the next multiple of tabSize cells.
class MonospaceTextMeasure final : public TextMeasure {
public:
    explicit MonospaceTextMeasure(double cellWidth = 10.0, int tabSize = 4)
        : cellWidth_(cellWidth)
        , tabSize_(tabSize < 1 ? 1 : tabSize)
    {
    }
    double width(QStringView text) const override;
    void prefixWidths(QStringView text, std::vector<double>& out) const override;

    double cellWidth() const { return cellWidth_; }
    int tabSize() const { return tabSize_; }

private:
    double cellWidth_;
    int tabSize_;
};

} // namespace code_editor
