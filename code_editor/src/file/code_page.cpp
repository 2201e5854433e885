#include "code_editor/src/file/code_page.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace code_editor {
namespace {

constexpr char16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

#ifdef _WIN32
class AnsiCodePage final : public CodePage {
public:
    std::optional<QString> decode(const char* data, qsizetype size) const override
    {
        if (size == 0)
            return QString();
        const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, data, int(size), nullptr, 0);
        if (n <= 0)
            return std::nullopt;
        QString out(n, Qt::Uninitialized);
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, data, int(size),
                            reinterpret_cast<wchar_t*>(out.data()), n);
        return out;
    }
    std::optional<QByteArray> encode(QStringView text) const override
    {
        if (text.isEmpty())
            return QByteArray();
        BOOL usedDefault = FALSE;
        const auto* src = reinterpret_cast<const wchar_t*>(text.utf16());
        const int n = WideCharToMultiByte(CP_ACP, 0, src, int(text.size()), nullptr, 0, nullptr, &usedDefault);
        if (n <= 0 || usedDefault)
            return std::nullopt;
        QByteArray out(n, Qt::Uninitialized);
        WideCharToMultiByte(CP_ACP, 0, src, int(text.size()), out.data(), n, nullptr, &usedDefault);
        if (usedDefault)
            return std::nullopt;
        return out;
    }
};
#endif

const CodePage& platformCodePage()
{
#ifdef _WIN32
    static const AnsiCodePage cp;
#else
    static const Windows1252CodePage cp;
#endif
    return cp;
}

const CodePage* overrideCodePage = nullptr;

} // namespace

std::optional<QString> Windows1252CodePage::decode(const char* data, qsizetype size) const
{
    bool c1 = false;
    for (qsizetype i = 0; i < size && !c1; ++i)
        c1 = (static_cast<unsigned char>(data[i]) & 0xE0) == 0x80;
    if (!c1)
        return QString::fromLatin1(data, size); // same mapping outside 0x80-0x9F, vectorised
    QString out(size, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        dst[i] = (b >= 0x80 && b < 0xA0) ? cp1252High[b - 0x80] : char16_t(b);
    }
    return out;
}

std::optional<QByteArray> Windows1252CodePage::encode(QStringView text) const
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out[i] = char(c);
            continue;
        }
        int found = -1;
        for (int k = 0; k < 32; ++k) {
            if (cp1252High[k] == c) {
                found = k;
                break;
            }
        }
        if (found < 0)
            return std::nullopt;
        out[i] = char(0x80 + found);
    }
    return out;
}

const CodePage& systemCodePage()
{
    return overrideCodePage ? *overrideCodePage : platformCodePage();
}

void setSystemCodePage(const CodePage* codePage)
{
    overrideCodePage = codePage;
}

std::optional<QString> decodeUtf8Strict(const char* data, qsizetype size, qsizetype* errorOffset)
{
    {
        unsigned char any = 0;
        for (qsizetype k = 0; k < size; ++k)
            any |= static_cast<unsigned char>(data[k]);
        if (any < 0x80)
            return QString::fromLatin1(data, size); // pure ASCII, vectorised
    }
    QString out(size, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    qsizetype o = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    auto fail = [&](qsizetype at) -> std::optional<QString> {
        if (errorOffset)
            *errorOffset = at;
        return std::nullopt;
    };
    while (i < size) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            dst[o++] = b;
            ++i;
            continue;
        }
        int need;
        char32_t cp;
        char32_t min;
        if ((b & 0xE0) == 0xC0) {
            need = 1;
            cp = b & 0x1F;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            need = 2;
            cp = b & 0x0F;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            need = 3;
            cp = b & 0x07;
            min = 0x10000;
        } else {
            return fail(i);
        }
        if (i + need >= size)
            return fail(i); // truncated at the end of the input
        for (int k = 1; k <= need; ++k) {
            const unsigned char c = s[i + k];
            if ((c & 0xC0) != 0x80)
                return fail(i);
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return fail(i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            dst[o++] = char16_t(0xD800 + (cp >> 10));
            dst[o++] = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            dst[o++] = char16_t(cp);
        }
        i += need + 1;
    }
    out.truncate(o);
    return out;
}

} // namespace code_editor
