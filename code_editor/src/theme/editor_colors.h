#pragma once

#include "code_editor/file/line_decoration.h"

#include <array>

namespace code_editor {

// The fixed colours (ARGB) the editor's painting refers to by name. No setting
// changes them; the light or dark choice is the theme's brightness.
namespace editor_colors {

// The toolkit's neutral grey scale: index 1 is grey[10], index 22 is
// grey[220]; use grey(10) ... grey(220).
inline constexpr std::array<Argb, 22> kGreyScale = {
    0xFFFAF9F8, 0xFFF3F2F1, 0xFFEDEBE9, 0xFFE1DFDD, 0xFFD2D0CE, 0xFFC8C6C4,
    0xFFBEBBB8, 0xFFB3B0AD, 0xFFA19F9D, 0xFF979593, 0xFF8A8886, 0xFF797775,
    0xFF605E5C, 0xFF484644, 0xFF3B3A39, 0xFF323130, 0xFF292827, 0xFF252423,
    0xFF201F1E, 0xFF1B1A19, 0xFF161514, 0xFF11100F,
};

// `step` is one of 10, 20, ..., 220; anything else is a programming error.
constexpr Argb grey(int step)
{
    return kGreyScale.at(static_cast<std::size_t>(step / 10 - 1));
}

inline constexpr Argb kBlueAccent = 0xFF0078D4;
inline constexpr Argb kRed = 0xFFE81123;
inline constexpr Argb kMaterialGrey300 = 0xFFE0E0E0;
inline constexpr Argb kMaterialGrey800 = 0xFF424242;
inline constexpr Argb kMaterialBlue = 0xFF2196F3;
inline constexpr Argb kFindMatchLight = 0x60AC3EBE;
inline constexpr Argb kFindMatchDark = 0x45AC3EBE;

} // namespace editor_colors
} // namespace code_editor
