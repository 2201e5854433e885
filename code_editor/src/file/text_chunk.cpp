#include "code_editor/file/text_chunk.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace code_editor {

void SliceCounts::release()
{
    // The slicer's own count keeps the chunk above zero (see the contract),
    // so this never frees it, and nothing is read through it after.
    if (left_ > 0)
        header_->ref_.fetchAndSubRelaxed(left_);
    header_ = nullptr;
    left_ = 0;
}

QString sliceChunk(QString& chunk, qsizetype offset, qsizetype length, SliceCounts* counts)
{
    if (length == 0)
        return QString();
    QStringPrivate& dp = chunk.data_ptr();
    QTypedArrayData<char16_t>* header = dp.d_ptr();
    assert(header && offset >= 0 && offset + length < dp.constAllocatedCapacity() - dp.freeSpaceAtBegin() + 1);
    assert(dp.data()[offset + length] == u'\0');
    if (counts)
        counts->take(header);
    else
        header->ref();
    return QString(QStringPrivate(header, dp.data() + offset, length));
}

QByteArray sliceBytes(const QByteArray& chunk, qsizetype offset, qsizetype length, SliceCounts* counts)
{
    if (length == 0)
        return QByteArray();
    // d_ptr() has no const overload; taking a reference changes no byte.
    QByteArrayData& dp = const_cast<QByteArray&>(chunk).data_ptr();
    QTypedArrayData<char>* header = dp.d_ptr();
    assert(header && offset >= 0 && offset + length <= dp.size);
    if (counts)
        counts->take(header);
    else
        header->ref();
    return QByteArray(QByteArrayData(header, dp.data() + offset, length));
}

bool isLatin1(QStringView text)
{
    char16_t any = 0;
    const char16_t* in = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i)
        any |= in[i];
    return any < 0x100;
}

QString concat(QStringView a, QStringView b, QStringView c)
{
    const qsizetype n = a.size() + b.size() + c.size();
    if (n == 0)
        return QString();
    QString out(n, Qt::Uninitialized);
    char16_t* at = out.data_ptr().data();
    for (const QStringView part : {a, b, c}) {
        if (!part.isEmpty())
            std::memcpy(at, part.utf16(), static_cast<std::size_t>(part.size()) * sizeof(char16_t));
        at += part.size();
    }
    return out;
}

bool sharesStorage(const QString& s, const QString& other)
{
    // d_ptr() has no const overload; reading it changes nothing.
    const auto* a = const_cast<QString&>(s).data_ptr().d_ptr();
    return a && a == const_cast<QString&>(other).data_ptr().d_ptr();
}

namespace {
constexpr std::uintptr_t hugePageBytes = 2u << 20;
}

QString allocateChunk(qsizetype units)
{
    const qsizetype alignUnits = static_cast<qsizetype>(hugePageBytes / sizeof(char16_t));
    if (units < alignUnits)
        return QString(units, Qt::Uninitialized);
    // Room for the data to start on the first page boundary inside.
    QString raw(units + alignUnits, Qt::Uninitialized);
    QStringPrivate& dp = raw.data_ptr();
    char16_t* base = dp.data();
    auto* aligned = reinterpret_cast<char16_t*>((reinterpret_cast<std::uintptr_t>(base) + hugePageBytes - 1)
                                                & ~(hugePageBytes - 1));
    adviseHugePages(aligned, static_cast<std::size_t>(units + 1) * sizeof(char16_t));
    QTypedArrayData<char16_t>* header = dp.d_ptr();
    header->ref();
    return QString(QStringPrivate(header, aligned, units));
}

QString ChunkWriter::add(QStringView text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return QString();
    if (n + 1 > room_ - used_) {
        const qsizetype want = std::max(n + 1, std::min(expected_, largeChunkUnits));
        expected_ = std::max(expected_ - want, chunkUnits);
        // Uninitialized: every unit handed out is written below.
        chunk_ = allocateChunk(want);
        QStringPrivate& dp = chunk_.data_ptr();
        room_ = dp.constAllocatedCapacity() - dp.freeSpaceAtBegin();
        used_ = 0;
    }
    // Raw access: data() would detach, copying the chunk the slices share.
    char16_t* at = chunk_.data_ptr().data() + used_;
    std::memcpy(at, text.utf16(), static_cast<std::size_t>(n) * sizeof(char16_t));
    at[n] = u'\0';
    QString line = sliceChunk(chunk_, used_, n);
    used_ += n + 1;
    return line;
}

QByteArray ChunkWriter::addLatin1(QStringView text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return QByteArray();
    if (n > bytes_.size() - bytesUsed_) {
        const qsizetype want = std::max(n, std::min(expectedBytes_, 2 * largeChunkUnits));
        expectedBytes_ = std::max(expectedBytes_ - want, chunkUnits);
        bytes_ = QByteArray(want, Qt::Uninitialized);
        bytesUsed_ = 0;
    }
    // Raw access: data() would detach, copying the chunk the slices share.
    char* at = bytes_.data_ptr().data() + bytesUsed_;
    const char16_t* in = text.utf16();
    for (qsizetype i = 0; i < n; ++i)
        at[i] = static_cast<char>(in[i]);
    QByteArray line = sliceBytes(bytes_, bytesUsed_, n);
    bytesUsed_ += n;
    return line;
}

void adviseHugePages(void* data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = hugePageBytes;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void reserveAdvised(QString& s, qsizetype n)
{
    s.reserve(n);
    // Raw access: data() on a reserved, still empty string would not detach,
    // but the private pointer says plainly that nothing is copied.
    adviseHugePages(s.data_ptr().data(), static_cast<std::size_t>(n) * sizeof(char16_t));
}

qsizetype findLineBreak(const char16_t* units, qsizetype from, qsizetype to)
{
    qsizetype i = from;
#if defined(__SSE2__)
    // Eight units at a time: NC blocks are ~35 units, so most of a line is
    // skipped in a few compares.
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i cr = _mm_set1_epi16(u'\r');
    for (; i + 8 <= to; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr)));
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; i < to; ++i) {
        if (units[i] == u'\n' || units[i] == u'\r')
            return i;
    }
    return to;
}

} // namespace code_editor
