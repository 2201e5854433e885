#pragma once

#include "code_editor/file/line_decoration.h"
#include "code_editor/theme/text_style.h"

#include <optional>

namespace code_editor {

enum class Brightness { light, dark };

// How an editor view looks. Immutable: the view's caller builds a new one at
// every build and the view only reads it.
class EditorTheme {
public:
    // The number style every caller passes: the ligature family at 11 pt.
    static TextStyle defaultNumberTextStyle();

    // `tabSize` below 1 is taken as 1 (tab stops must advance).
    EditorTheme(Brightness brightness, Argb selectionColor, bool fullLineSelection, bool showLineNumber,
                bool alwaysShowScrollbar, std::optional<double> fontSize, int tabSize, bool showTabArrow,
                TextStyle codeTextStyle, TextStyle numberTextStyle);

    Brightness brightness() const { return brightness_; }
    bool isDark() const { return brightness_ == Brightness::dark; }
    Argb selectionColor() const { return selectionColor_; }
    bool fullLineSelection() const { return fullLineSelection_; }
    bool showLineNumber() const { return showLineNumber_; }
    bool alwaysShowScrollbar() const { return alwaysShowScrollbar_; }
    std::optional<double> fontSize() const { return fontSize_; }
    int tabSize() const { return tabSize_; }
    bool showTabArrow() const { return showTabArrow_; }
    const TextStyle& codeTextStyle() const { return codeTextStyle_; }
    const TextStyle& numberTextStyle() const { return numberTextStyle_; }

    // The code text at `fontSize` when one is given.
    TextStyle codeStyle() const;
    // Without `fontSize` the number style as given; with it, 4 pt smaller
    // than the code from 13 pt upwards and as large as the code below.
    TextStyle numberStyle() const;

    friend bool operator==(const EditorTheme&, const EditorTheme&) = default;

private:
    Brightness brightness_;
    Argb selectionColor_;
    bool fullLineSelection_;
    bool showLineNumber_;
    bool alwaysShowScrollbar_;
    std::optional<double> fontSize_;
    int tabSize_;
    bool showTabArrow_;
    TextStyle codeTextStyle_;
    TextStyle numberTextStyle_;
};

} // namespace code_editor
