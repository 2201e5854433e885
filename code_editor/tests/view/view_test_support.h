#pragma once

#include "code_editor/src/controllers/controller.h"
#include "code_editor/src/file/file_service.h"
#include "code_editor/src/theme/editor_fonts.h"
#include "code_editor/src/theme/editor_theme.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace code_editor::test {

inline std::shared_ptr<FileService> documentOf(const QString& text, FileIOState state = FileIOState::writable)
{
    registerEditorFonts();
    return std::shared_ptr<FileService>(FileService::openContentSync(text.toUtf8(), std::nullopt, state));
}

// "L1\nL2\n..." with `n` lines.
inline QString numberedLines(int n, const QString& prefix = QStringLiteral("N"))
{
    QStringList lines;
    lines.reserve(n);
    for (int i = 0; i < n; ++i)
        lines << prefix + QString::number(i + 1) + QStringLiteral(" G01 X") + QString::number(i) + QStringLiteral(".5");
    return lines.join(u'\n');
}

inline EditorTheme themeWith(Brightness brightness = Brightness::light, bool showLineNumber = true,
                             bool fullLineSelection = false, int tabSize = 4, bool showTabArrow = false)
{
    return EditorTheme(brightness, 0xFF0078D4, fullLineSelection, showLineNumber, false, std::nullopt, tabSize,
                       showTabArrow, ligatureCodeStyle(), EditorTheme::defaultNumberTextStyle());
}

} // namespace code_editor::test
