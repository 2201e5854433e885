#include "code_editor/theme/editor_fonts.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>
#include <QStringList>

#include <mutex>

// Resource initialisation must sit outside any namespace: the resource file
// lives in a static library, whose registration the linker would drop.
static void initEditorFontResources()
{
    Q_INIT_RESOURCE(editor_fonts);
}

namespace code_editor {

namespace {

const QString kEmbeddedFamily = QStringLiteral("JetBrains Mono");

} // namespace

TextStyle ligatureCodeStyle()
{
    TextStyle style;
    style.fontFamily = kLigatureFontFamily;
    style.fontSize = 13;
    return style;
}

TextStyle noLigatureCodeStyle()
{
    TextStyle style = ligatureCodeStyle();
    style.fontFamily = kNoLigatureFontFamily;
    return style;
}

bool registerEditorFonts()
{
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        initEditorFontResources();
        const QStringList files = {
            QStringLiteral(":/code_editor/fonts/JetBrainsMono-Regular.ttf"),
            QStringLiteral(":/code_editor/fonts/JetBrainsMono-Bold.ttf"),
            QStringLiteral(":/code_editor/fonts/JetBrainsMono-Italic.ttf"),
            QStringLiteral(":/code_editor/fonts/JetBrainsMono-BoldItalic.ttf"),
        };
        bool all = true;
        for (const QString& file : files) {
            // Registered where they lie in the program: read through a file,
            // each face was copied whole to the heap, and every page of it
            // stayed resident beside the copy.
            const QResource face(file);
            int id = -1;
            if (face.isValid() && face.compressionAlgorithm() == QResource::NoCompression) {
                id = QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                    reinterpret_cast<const char*>(face.data()), static_cast<qsizetype>(face.size())));
            } else {
                id = QFontDatabase::addApplicationFont(file);
            }
            all = id >= 0 && all;
        }
        QFont::insertSubstitution(kLigatureFontFamily, kEmbeddedFamily);
        QFont::insertSubstitution(kNoLigatureFontFamily, kEmbeddedFamily);
        loaded = all;
    });
    return loaded;
}

QFont fontForStyle(const TextStyle& style)
{
    QFont font(kEmbeddedFamily);
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(style.fontSize);
    font.setWeight(style.fontWeight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    if (style.fontFamily == kNoLigatureFontFamily) {
        font.setStyleStrategy(QFont::PreferNoShaping);
    }
    return font;
}

} // namespace code_editor
