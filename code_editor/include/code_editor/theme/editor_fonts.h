#pragma once

#include "code_editor/theme/text_style.h"

#include <QFont>
#include <QString>

namespace code_editor {

// The editor's two font families, as the rest of the system names them.
inline const QString kLigatureFontFamily = QStringLiteral("packages/code_editor/JetBrains Mono");
inline const QString kNoLigatureFontFamily = QStringLiteral("packages/code_editor/JetBrains Mono NL");

// The code styles callers choose between: ligatures shown or not, 13 pt.
TextStyle ligatureCodeStyle();
TextStyle noLigatureCodeStyle();

// Registers the embedded JetBrains Mono files with Qt's font database (once
// per process; later calls do nothing) and maps both family names above onto
// them, so that metrics are the same on every machine. Needs a
// QGuiApplication. Returns false when the fonts could not be loaded; Qt then
// falls back to the system's monospace font.
bool registerEditorFonts();

// The QFont for a style. The family without ligatures is the same font with
// text shaping kept to the minimum, which turns the programming ligatures off
// (the font package ships no separate "NL" files).
QFont fontForStyle(const TextStyle& style);

} // namespace code_editor
