#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace code_editor {

// Conversion between the platform's current code page and text. Either
// direction answers nothing when the conversion fails (a byte or character
// the code page cannot hold).
class CodePage {
public:
    virtual ~CodePage() = default;
    virtual std::optional<QString> decode(const char* data, qsizetype size) const = 0;
    virtual std::optional<QByteArray> encode(QStringView text) const = 0;
};

// Windows-1252 by table: the same behaviour users see on a Western Windows
// installation. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as Windows
// itself converts them, so every byte sequence decodes and re-encodes to the
// identical bytes.
class Windows1252CodePage final : public CodePage {
public:
    std::optional<QString> decode(const char* data, qsizetype size) const override;
    std::optional<QByteArray> encode(QStringView text) const override;
    // decode() into `out` (room for `size` units); never fails.
    static void decodeInto(const char* data, qsizetype size, char16_t* out);
    // encode() into `out` (room for text.size() bytes); false when the text
    // holds a character the code page lacks.
    static bool encodeInto(QStringView text, char* out);
};

// The system code page: the ANSI code page on Windows, Windows-1252
// elsewhere. setSystemCodePage replaces it (tests); nullptr restores it.
// Set only before documents are opened (not synchronised).
const CodePage& systemCodePage();
void setSystemCodePage(const CodePage* codePage);

// Strict UTF-8: malformed, overlong, surrogate or truncated sequences fail.
// A byte-order mark is kept as U+FEFF so that the file saves byte-identical.
// Stateless: each call is a whole input.
std::optional<QString> decodeUtf8Strict(const char* data, qsizetype size, qsizetype* errorOffset = nullptr);
// decodeUtf8Strict into `out` (room for `size` units); the number of units
// written, or nothing when the input is malformed.
std::optional<qsizetype> decodeUtf8Into(const char* data, qsizetype size, char16_t* out,
                                        qsizetype* errorOffset = nullptr);
// Latin-1 into `out` (room for `size` units).
void decodeLatin1Into(const char* data, qsizetype size, char16_t* out);

} // namespace code_editor
