/*
 * Converts file bytes to UTF-16 text and back for the system code page, Windows-1252, Latin-1 and
 * strict UTF-8. systemCodePage() picks the override if one is set, else the platform's own page.
 * The Into functions write to a buffer the caller has sized, and the functions returning strings
 * allocate it and call them. Where SSE2 is available, blocks go through vector code and plain
 * loops finish the rest, so both paths must give the same result.
 */
#include "code_editor/src/file/code_page.h"

#ifdef _WIN32
#include <windows.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace code_editor {
namespace {

// Indexed by byte - 0x80. encodeInto searches it in reverse and takes the first match, so the
// entries must stay distinct for bytes to survive a round trip.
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
        // The Windows call returns 0 for an empty input, which would look like a failure below.
        if (size == 0)
            return QString();
        // The first call only counts the units, the second fills the buffer. MB_ERR_INVALID_CHARS
        // makes invalid bytes fail instead of being replaced.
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
        // usedDefault reports that a character was replaced by the default one; that would lose
        // text, so it counts as failure.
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

// Not owned: the object set here must outlive its use.
const CodePage* overrideCodePage = nullptr;

} // namespace

namespace {

// Sixteen bytes at a time where SSE2 is there (every x86-64): widening and
// the range tests below are the inner loops of opening and saving a file.
#if defined(__SSE2__)
inline void widen16(char16_t* out, __m128i bytes)
{
    // Interleaving with zero puts a zero high byte after each byte, which is a little-endian unit:
    // 0x41 becomes 0x0041.
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
}
#endif

inline char16_t cp1252Unit(unsigned char b)
{
    return (b >= 0x80 && b < 0xA0) ? cp1252High[b - 0x80] : char16_t(b);
}

} // namespace

void decodeLatin1Into(const char* data, qsizetype size, char16_t* out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16)
        widen16(out + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
#endif
    // Where char is signed, 0xE9 without the cast would widen to 0xFFE9.
    for (; i < size; ++i)
        out[i] = static_cast<unsigned char>(data[i]);
}

void Windows1252CodePage::decodeInto(const char* data, qsizetype size, char16_t* out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    // The mask keeps the top three bits, which are 100 just for 0x80-0x9F: 0x93 gives 0x80 and
    // matches, 0xA3 gives 0xA0 and does not.
    const __m128i c1Mask = _mm_set1_epi8(char(0xE0));
    const __m128i c1 = _mm_set1_epi8(char(0x80));
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        widen16(out + i, v);
        // Bytes 0x80-0x9F differ from Latin-1: fix those few by table.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, c1Mask), c1)) != 0) {
            for (int k = 0; k < 16; ++k)
                out[i + k] = cp1252Unit(static_cast<unsigned char>(data[i + k]));
        }
    }
#endif
    for (; i < size; ++i)
        out[i] = cp1252Unit(static_cast<unsigned char>(data[i]));
}

std::optional<QString> Windows1252CodePage::decode(const char* data, qsizetype size) const
{
    QString out(size, Qt::Uninitialized);
    decodeInto(data, size, out.data_ptr().data());
    return out;
}

bool Windows1252CodePage::encodeInto(QStringView text, char* out)
{
    const char16_t* in = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Units below 0x80 are the common case and pack straight to bytes.
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        // The mask is 0xFFFF only if all eight units are below 0x80. At the first other block the
        // scalar loop takes over for the rest of the text.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
    }
#endif
    for (; i < n; ++i) {
        const char16_t c = in[i];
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
        // Surrogate halves are not in the table either, so an emoji fails here. The output is then
        // partly written and must be discarded.
        if (found < 0)
            return false;
        out[i] = char(0x80 + found);
    }
    return true;
}

std::optional<QByteArray> Windows1252CodePage::encode(QStringView text) const
{
    QByteArray out(text.size(), Qt::Uninitialized);
    if (!encodeInto(text, out.data()))
        return std::nullopt;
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
    // One unit per byte is always enough: sequences of one to three bytes give one unit, and four
    // bytes give two.
    QString out(size, Qt::Uninitialized);
    const std::optional<qsizetype> units = decodeUtf8Into(data, size, out.data_ptr().data(), errorOffset);
    if (!units)
        return std::nullopt;
    out.truncate(*units);
    return out;
}

std::optional<qsizetype> decodeUtf8Into(const char* data, qsizetype size, char16_t* dst, qsizetype* errorOffset)
{
    qsizetype o = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    // The offset reported is that of the sequence's first byte, even if a later byte is the bad
    // one.
    auto fail = [&](qsizetype at) -> std::optional<qsizetype> {
        if (errorOffset)
            *errorOffset = at;
        return std::nullopt;
    };
    while (i < size) {
#if defined(__SSE2__)
        // Runs of ASCII (nearly all of an NC program) widen sixteen at a time.
        while (i + 16 <= size) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            if (_mm_movemask_epi8(v) != 0)
                break;
            widen16(dst + o, v);
            i += 16;
            o += 16;
        }
        // The ASCII run may have consumed the whole input, and s[i] would then read past its end.
        if (i >= size)
            break;
#endif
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
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // min rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes require.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return fail(i);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give 0xD83D and lower bits 0x200 give
            // 0xDE00.
            cp -= 0x10000;
            dst[o++] = char16_t(0xD800 + (cp >> 10));
            dst[o++] = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            dst[o++] = char16_t(cp);
        }
        i += need + 1;
    }
    return o;
}

} // namespace code_editor
