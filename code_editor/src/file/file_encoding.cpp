/*
 * Converts file content between bytes and text in the chosen encoding, and supplies its name and
 * display label. The system and UTF-8 decoders come from the code page functions, Latin-1 from Qt.
 * An empty optional means that the content cannot be converted without loss, so callers must check
 * it before using the result.
 */
#include "code_editor/file/file_encoding.h"

#include "code_editor/src/file/code_page.h"

#if __has_include("code_editor/i18n/strings.g.h")
#include "code_editor/i18n/strings.g.h"
// Set only if the generated texts header exists; label() then takes the system entry from it
// instead of the fixed word.
#define VELTRA_HAS_EDITOR_TEXTS 1
#endif

namespace code_editor {

const FileEncoding FileEncoding::system{FileEncoding::Kind::system};
const FileEncoding FileEncoding::utf8{FileEncoding::Kind::utf8};
const FileEncoding FileEncoding::latin1{FileEncoding::Kind::latin1};

QString FileEncoding::name() const
{
    switch (kind_) {
    case Kind::system: return QStringLiteral("system");
    case Kind::utf8: return QStringLiteral("utf-8");
    case Kind::latin1: return QStringLiteral("latin1");
    }
    return QString();
}

QString FileEncoding::label() const
{
    switch (kind_) {
    case Kind::system:
#ifdef VELTRA_HAS_EDITOR_TEXTS
        return QString(i18n::t().encodingSystem);
#else
        // The editor texts have not joined the build yet.
        return QStringLiteral("System");
#endif
    case Kind::utf8: return QStringLiteral("UTF-8");
    case Kind::latin1: return QStringLiteral("LATIN-1");
    }
    return QString();
}

std::optional<QString> FileEncoding::decode(const char* data, qsizetype size) const
{
    switch (kind_) {
    case Kind::system: return systemCodePage().decode(data, size);
    case Kind::utf8: return decodeUtf8Strict(data, size);
    // Each byte is a Latin-1 character, so this case cannot fail.
    case Kind::latin1: return QString::fromLatin1(data, size);
    }
    return std::nullopt;
}

std::optional<QByteArray> FileEncoding::encode(QStringView text) const
{
    switch (kind_) {
    case Kind::system: return systemCodePage().encode(text);
    case Kind::utf8: {
        // A lone surrogate cannot be written as UTF-8.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c.isHighSurrogate()) {
                if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                    return std::nullopt;
                // Skips the low half just checked; otherwise the next round would take it for a
                // lone one.
                ++i;
            } else if (c.isLowSurrogate()) {
                return std::nullopt;
            }
        }
        return text.toUtf8();
    }
    case Kind::latin1: {
        // Checked first because toLatin1() does not report characters it cannot represent.
        for (const QChar c : text)
            if (c.unicode() > 0xFF)
                return std::nullopt;
        return text.toLatin1();
    }
    }
    return std::nullopt;
}

} // namespace code_editor
