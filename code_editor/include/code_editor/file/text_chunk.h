#pragma once

#include <QString>
#include <QStringView>

#include <cassert>
#include <cstddef>
#include <vector>

namespace code_editor {

// Lines as slices of large shared UTF-16 chunks.
//
// A 64 MiB program has ~2 M lines, and one heap block per line was the main
// cost of opening it (time and memory). Instead, text is laid down in chunks
// of many lines, and each line's QString shares the chunk's Qt array header
// (reference-counted) while pointing at its own part of it. To every Qt
// operation such a string is an ordinary implicitly shared QString: writing
// to it detaches (copies that line only), any copy keeps the chunk alive, and
// the last string to let go frees it, on whatever thread that happens (the
// count is atomic). So a chunk lives while any of its lines, their copies or
// history records that hold them do.
//
// Invariant: every slice is followed by U+0000 in its chunk, so that utf16()
// on a line is NUL-terminated as for any QString.

// Counts of one chunk taken many at a time and handed to its slices one by
// one. The readers of a file slice one shared array on several threads, a
// count per line, and ~2 M increments of one atomic word from eight threads
// were a third of the time to open a 64 MiB program (the cache line went
// from core to core on every line). Taking a batch at once makes that a few
// hundred increments, and a reader that slices its own chunk saves the
// locked instruction per line too.
//
// Contract: whoever slices through a SliceCounts holds its own count of the
// chunk for as long as the SliceCounts lives, so that the counts handed back
// by release() (or the destructor) never end the chunk; release() before
// letting go of a chunk or passing another one. One thread only.
class SliceCounts {
public:
    SliceCounts() = default;
    SliceCounts(const SliceCounts&) = delete;
    SliceCounts& operator=(const SliceCounts&) = delete;
    ~SliceCounts() { release(); }

    // One count of `header` for a new slice: the chunk must be the one of
    // the counts still held, or none be held.
    void take(QArrayData* header)
    {
        assert(!header_ || header_ == header);
        if (left_ == 0) {
            header->ref_.fetchAndAddRelaxed(batch);
            header_ = header;
            left_ = batch;
        }
        --left_;
    }
    // Gives back the counts taken and not handed out.
    void release();

private:
    // Each batch pins the chunk only while its slicer lives, and stays far
    // from the 2^31 the count holds even with eight readers at once.
    static constexpr int batch = 4096;
    QArrayData* header_ = nullptr;
    int left_ = 0;
};

// A string of `length` units at `offset` of `chunk`, sharing its storage.
// `chunk` must own its storage (not raw data) and hold U+0000 at
// offset + length; an empty slice gives the empty string (no chunk pinned).
// The slice's count comes from `counts` when given (see SliceCounts).
QString sliceChunk(QString& chunk, qsizetype offset, qsizetype length, SliceCounts* counts = nullptr);

// The same for one-byte text: `length` bytes at `offset` of `chunk`, sharing
// its storage (a decoded file's own bytes, or a ChunkWriter's). The slice is
// not NUL-terminated: it is only ever read through its size.
QByteArray sliceBytes(const QByteArray& chunk, qsizetype offset, qsizetype length, SliceCounts* counts = nullptr);

// Whether every unit of `text` is below U+0100 (fits one byte as Latin-1).
bool isLatin1(QStringView text);

// a + b + c as a new string of exactly that size. An edited line is never
// built as `line + x`: Qt grows a copy of `line` for that, and for a slice the
// copy keeps the slice's offset in its chunk as free space before the data,
// an allocation of up to a whole chunk (4 MiB) for one edited line.
QString concat(QStringView a, QStringView b, QStringView c = {});

// Whether `s` shares its storage with `other` (tests and assertions).
bool sharesStorage(const QString& s, const QString& other);

// A new chunk of `units` uninitialised units, owned by the caller alone and
// with room for a terminator after them. A chunk of whole 2 MiB pages starts
// on a page boundary and is advised for huge pages (see adviseHugePages), so
// that filling it faults a few huge pages rather than a thousand small ones;
// the unused head of its allocation is never touched.
QString allocateChunk(qsizetype units);

// Copies texts into shared chunks, one slice per text. A chunk holds the
// units still expected (the caller's total plus one terminator per text,
// less what earlier chunks took), between chunkUnits (the first chunk may be
// smaller: a small paste takes what it needs) and largeChunkUnits, or the
// text's size when that is more.
class ChunkWriter {
public:
    static constexpr qsizetype chunkUnits = 64 * 1024;
    // 4 MiB, as decoded chunks: a whole document's text in a few allocations.
    static constexpr qsizetype largeChunkUnits = 2 * 1024 * 1024;

    explicit ChunkWriter(qsizetype expectedUnits = chunkUnits) : expected_(expectedUnits), expectedBytes_(expectedUnits) {}
    QString add(QStringView text);
    // `text` (which must be isLatin1) one byte a unit, in chunks of bytes
    // sized by the same rule.
    QByteArray addLatin1(QStringView text);

private:
    QString chunk_;
    qsizetype used_ = 0;
    qsizetype room_ = 0;
    qsizetype expected_;
    QByteArray bytes_;
    qsizetype bytesUsed_ = 0;
    qsizetype expectedBytes_;
};

// Asks the system to back the whole 2 MiB pages inside [data, data + size)
// with huge pages, before they are first written. Filling fresh memory is
// dominated by page faults (one per 4 KiB; far dearer under virtualisation),
// and a 64 MiB document fills ~250 MiB. Only advice: nothing changes where
// the system ignores it.
void adviseHugePages(void* data, std::size_t size);

// Reserves room for `n` elements in an empty vector and advises it for huge
// pages before anything is written: a table of a whole document's lines is
// tens of MiB of fresh memory.
template <typename T>
void reserveAdvised(std::vector<T>& v, std::size_t n)
{
    v.reserve(n);
    adviseHugePages(v.data(), n * sizeof(T));
}

// The same for a string about to receive `n` units.
void reserveAdvised(QString& s, qsizetype n);

// Index of the first CR or LF in units [from, to), or `to`.
qsizetype findLineBreak(const char16_t* units, qsizetype from, qsizetype to);

} // namespace code_editor
