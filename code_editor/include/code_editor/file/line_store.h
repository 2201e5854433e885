#pragma once

#include "code_editor/file/file_line.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace code_editor {

// The lines of a document as a vector of blocks of about 64 lines, each
// knowing its first line index. Inserting or removing a line touches one
// block plus the start indices of the blocks after it, so an edit in a
// 2 M-line document does not move 2 M line objects.
//
// Each block caches its longest line, its last "START" line and its number of
// error lines; an edit only marks the touched blocks dirty, and the
// document-wide values are folded from the block values on demand.
//
// snapshot() gives a frozen store that shares the blocks (no line is
// copied): a worker reads it while the owner goes on editing. A block shared
// with a snapshot is copied before the owner hands out or changes any of its
// lines (a read may widen a line in place, see file_line.h), so the
// snapshot's lines never change under it. The start indices live in each
// store's own table for the same reason.
//
// A block may also be a slice of another block's lines (appendShared): a
// store put together from the unchanged parts of other stores (the aligned
// lines of a comparison) shares those lines instead of copying them. A slice
// has caches of its own, so two stores never write the same block's caches.
// The owner turns a slice into lines of its own before it hands out or
// changes one of them: it takes them over when it is the slice's last
// holder, else copies them. Where the pieces are short (the unchanged runs
// between a comparison's many changes), a mapped block stands for up to 64
// of them at two bytes a row (appendMapped); it is turned into lines of its
// own the same way.
//
// Invariants: no block is empty; starts_[i] is the sum of the sizes of the
// blocks before block i; a slice's base and a mapped row's source hold the
// lines as lines of their own; a mapped block has at most 64 rows.
// References to lines stay valid until the next
// structural change (insert/erase) of the store; while a snapshot lives, a
// reference taken before it was made may point into the snapshot's block.
class LineStore {
public:
    // Lines per block as built by assign and by decoding.
    static constexpr int blockSize = 64;

    LineStore() = default;
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;
    // Moving hands the blocks over; neither store may be a snapshot.
    LineStore(LineStore&& other) noexcept { swap(other); }
    LineStore& operator=(LineStore&& other) noexcept
    {
        LineStore taken(std::move(other));
        swap(taken);
        return *this;
    }

    // Appends lines [from, to) of `source` sharing them, no line copied:
    // slices of its blocks. `source` is a snapshot, or a store no other
    // thread touches meanwhile.
    void appendShared(const LineStore& source, int from, int to);
    // Appends `lines` (moved, not copied) as blocks of their own: one when
    // they are at most maxSize.
    void appendBlock(std::vector<FileLine> lines);
    // For a store put together from many short pieces of others (the
    // aligned lines of a comparison), where a slice or a block a piece would
    // cost more than the lines: appends lines [from, to) of `source`
    // sharing them as appendShared does, but only runs of at least
    // minMappedSlice lines within a block as slices; shorter ones are rows
    // of blocks that map them, two bytes a row. `source` as for appendShared.
    void appendMapped(const LineStore& source, int from, int to);
    // Appends `lines` (moved) as rows of such blocks, after what the last
    // appendMapped or appendMappedOwn left: a plain filler line costs no
    // line object.
    void appendMappedOwn(std::vector<FileLine> lines);

    // Fills `out` (empty) with these lines less the null (filler) lines and
    // less every error, highlight and decoration: the runs of plain lines
    // are shared (slices, as appendShared), only marked lines are copied.
    // False, `out` left alone, when no line is a filler or marked. Reads
    // without widening or copying a line, and skips the blocks whose caches
    // say they hold neither. The owner, or any thread on a snapshot (which
    // reads its lines, not the caches the owner writes). With cleaned lines
    // known (setCleaned), `out` shares their blocks and no line is read.
    bool cleanInto(LineStore& out) const;
    // True when some line is a filler or marked, by the blocks' caches: what
    // cleanInto would change. At most O(blocks) once the caches are fresh,
    // O(1) after a cleaning; the owner only.
    bool marked() const;

    // Exchanges the whole contents, caches and cleaned lines included, with
    // `other` (neither a snapshot): a document's text is replaced in O(1),
    // and the store it held goes on as it was, no line copied.
    void swap(LineStore& other) noexcept;

    // What cleanInto gives for these lines, when the caller knows it without
    // a walk: a snapshot of plain lines (no filler, no mark), which the
    // comparison that built these lines from it hands over. cleanInto then
    // shares its blocks, O(blocks). Every change of these lines forgets it
    // (it would put the lines back as they were before the change); it goes
    // with the lines in swap and move. Reads that copy many slices' lines
    // because it holds their bases forget it too (see readBlock).
    void setCleaned(std::shared_ptr<const LineStore> cleaned);
    const std::shared_ptr<const LineStore>& cleaned() const { return cleaned_; }
    // True when no line is a filler or carries an error, highlight or
    // decoration. Reads only the lines, never a cache or the lookup hint: a
    // worker may ask a snapshot.
    bool plain() const;
    // Replaces the contents by the lines of `frozen` (a snapshot, which may
    // be read elsewhere meanwhile), sharing its blocks: a pointer per block,
    // no line copied. The blocks are copied on first use while `frozen` or
    // another holder still shares them, as for any snapshot.
    void assignShared(const LineStore& frozen);

    // Moves on with every change of the lines and every swap of the
    // contents: the same value means the same lines, so that work done on a
    // snapshot meanwhile still fits them.
    std::uint64_t generation() const { return generation_; }

    int size() const { return count_; }
    bool empty() const { return count_ == 0; }

    const FileLine& at(int index) const;
    // Mutable access marks the line's block dirty for the caches.
    FileLine& mutableAt(int index);

    void insert(int index, std::vector<FileLine> lines);
    void insert(int index, FileLine line);
    // Inserts the lines of `blocks` in order; each non-empty vector of at
    // most maxSize lines becomes a block as it is.
    void insertBlocks(int index, std::vector<std::vector<FileLine>> blocks);
    // Removes lines [from, to).
    void erase(int from, int to);
    // Removes lines [from, to) and hands them back, moved, not copied.
    std::vector<FileLine> take(int from, int to);
    void assign(std::vector<FileLine> lines);
    // The chunks in order; each is released as soon as it has been taken. A
    // chunk of 1 to maxSize lines becomes a block as it is, without moving
    // its lines (decoding builds chunks of blockSize lines for this). The
    // caches (longest line, marks) are counted here too, on several threads
    // for a large file, so that a file's worker pays for them rather than
    // the UI thread.
    void assign(std::vector<std::vector<FileLine>> chunks);

    // A frozen store of the lines as they are now, sharing their storage;
    // safe to read (at, forEach, size) on another thread while this store is
    // edited. Taking it costs a pointer per block.
    std::shared_ptr<const LineStore> snapshot() const;
    // snapshot() over several calls, for a store of so many blocks that the
    // owner's thread must turn between them: each call adds up to
    // `maxBlocks` more blocks to `into` (a store only these calls fill),
    // and the one that adds the last freezes it and returns true. The
    // owner may read between the calls (a block copied by a read holds the
    // same lines); a change of the lines between them (generation()) makes
    // `into` worthless.
    bool snapshotInto(LineStore& into, int maxBlocks) const;

    int maxLineLength() const;
    int lastStartLine() const; // -1 when none
    bool hasError() const;

    // Calls fn(index, line) for lines [from, to) in order, without lookups.
    template <typename F>
    void forEach(int from, int to, F&& fn) const
    {
        if (from >= to)
            return;
        int b = blockIndex(from);
        int i = from;
        while (i < to) {
            const Block& blk = readBlock(b);
            const int off = i - starts_[b];
            const int n = std::min<int>(blk.size() - off, to - i);
            if (blk.map) {
                // Only a snapshot reads a mapped block as it is.
                for (int k = 0; k < n; ++k)
                    fn(i + k, blk.row(off + k));
            } else {
                const FileLine* lines = blk.data();
                for (int k = 0; k < n; ++k)
                    fn(i + k, lines[off + k]);
            }
            i += n;
            ++b;
        }
    }

    // The rows as runs in order: fn(count, fillers) for each run of filler
    // lines (fillers true) or of other lines. Reads the lines as they are,
    // no block copied and no line widened, and skips the blocks known to
    // hold no filler without reading them; the owner only.
    template <typename F>
    void forEachFillerRun(F&& fn) const
    {
        bool fillers = false;
        int run = 0;
        auto add = [&](bool filler, int count) {
            if (filler != fillers && run > 0) {
                fn(run, fillers);
                run = 0;
            }
            fillers = filler;
            run += count;
        };
        if (fillers_.size() != blocks_.size())
            fillers_.assign(blocks_.size(), unknownFillers);
        const std::size_t n = blocks_.size();
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t& mask = fillers_[i];
            if (mask == unknownFillers)
                mask = fillerMask(*blocks_[i]);
            if (mask == unknownFillers) {
                const Block& b = *blocks_[i];
                for (int k = 0, size = b.size(); k < size; ++k)
                    add(b.row(k).isNullLine(), 1);
                continue;
            }
            const int size = (i + 1 < n ? starts_[i + 1] : count_) - starts_[i];
            if (mask == 0) {
                add(false, size);
                continue;
            }
            for (int k = 0; k < size; ++k)
                add(((mask >> k) & 1u) != 0, 1);
        }
        if (run > 0)
            fn(run, fillers);
    }

private:
    static constexpr int targetSize = blockSize;
    static constexpr int maxSize = 128;
    static constexpr int minSize = 32;
    // Cleaning copies fewer lines than this rather than slicing them: a
    // slice costs a block of its own.
    static constexpr int minSlice = 8;
    // appendMapped slices runs of at least this many lines, and maps the
    // shorter ones: a slice costs about what forty mapped rows do.
    static constexpr int minMappedSlice = 32;
    // Cleaning runs in pieces of at least this many lines (a thread costs
    // more than it saves below), at most this many side by side.
    static constexpr int minCleanPiece = 131072;
    static constexpr int maxCleanPieces = 4;
    // Slice lines copied while the cleaned lines are held, beyond an eighth
    // of the lines, make the store let them go.
    static constexpr int minCopiedWhileCleaned = 65536;

    struct Block;
    // A counted hold on a block, the count in the block itself: an aligned
    // view of a large pair has hundreds of thousands of small blocks, and a
    // separate count (as std::shared_ptr keeps) would make each one a third
    // larger and its table entry twice as large. The count is atomic:
    // snapshots on other threads hold blocks too.
    template <typename T>
    class BlockRef {
    public:
        BlockRef() = default;
        explicit BlockRef(T* held) : held_(held) { retain(); }
        BlockRef(const BlockRef& other) : held_(other.held_) { retain(); }
        template <typename U>
        BlockRef(const BlockRef<U>& other) : held_(other.get()) { retain(); }
        BlockRef(BlockRef&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
        BlockRef& operator=(BlockRef other) noexcept
        {
            std::swap(held_, other.held_);
            return *this;
        }
        ~BlockRef() { reset(); }

        void reset()
        {
            if (held_ && held_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete held_;
            held_ = nullptr;
        }
        T* get() const { return held_; }
        T& operator*() const { return *held_; }
        T* operator->() const { return held_; }
        explicit operator bool() const { return held_ != nullptr; }
        // As std::shared_ptr::use_count: a relaxed read, exact for the
        // only holder.
        long use_count() const { return held_ ? held_->refs.load(std::memory_order_relaxed) : 0; }

    private:
        void retain() const
        {
            if (held_)
                held_->refs.fetch_add(1, std::memory_order_relaxed);
        }
        T* held_ = nullptr;
    };

    struct RowMap;
    // Caches are written by the owner only, also in a shared block: a
    // snapshot reads nothing but the lines. A block never holds more than
    // twice maxSize lines, so counts within it fit 16 bits.
    //
    // A block is one of three kinds: lines of its own; a slice (base); or a
    // mapped block (map), whose rows are lines of other blocks' own lines
    // or of its own (`lines`, each the row of exactly one). Like a slice, a
    // mapped block is made lines of its own before the owner hands out or
    // changes one of its lines.
    struct Block {
        Block() = default;
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block();
        // Empty in a slice; a mapped block's own rows.
        std::vector<FileLine> lines;
        // A slice: lines [from, from + count) of base's own lines.
        BlockRef<const Block> base;
        std::unique_ptr<RowMap> map;
        mutable std::atomic<int> refs{0};
        mutable int maxLen = 0;
        std::int16_t from = 0;
        std::int16_t count = 0;
        mutable std::int16_t lastStart = -1; // offset in the block
        mutable std::int16_t errors = 0;
        mutable std::int16_t special = 0; // null lines and lines with marks
        mutable std::int16_t fillers = 0; // null lines
        mutable bool dirty = true;
        void refresh() const;
        inline int size() const;
        // Not of a mapped block: its rows do not stand together.
        const FileLine* data() const { return base ? base->lines.data() + from : lines.data(); }
        inline const FileLine& row(int k) const;
    };
    // One allocation for the rows and the first few sources, which are
    // as many as a block of a comparison's aligned lines mostly has.
    struct RowMap {
        // Row k is lines[rows[k] & 0xff] of source(rows[k] >> 8), or of the
        // block itself when the source is ownSource.
        static constexpr unsigned ownSource = 0xff;
        static constexpr unsigned nearSources = 4;
        std::uint16_t rows[targetSize];
        std::uint8_t count = 0;
        std::uint8_t sourceCount = 0;
        BlockRef<const Block> near[nearSources];
        std::vector<BlockRef<const Block>> far;
        const BlockRef<const Block>& source(unsigned s) const { return s < nearSources ? near[s] : far[s - nearSources]; }
    };
    static_assert(2 * maxSize <= std::numeric_limits<std::int16_t>::max(), "counts within a block fit 16 bits");
    static_assert(sizeof(Block) <= 64, "a block is one 80-byte allocation");
    static_assert(2 * maxSize <= 0x100, "a row's line within its source fits 8 bits");
    using BlockPtr = BlockRef<Block>;
    static BlockPtr newBlock() { return BlockPtr(new Block); }

    static constexpr std::uint64_t unknownFillers = ~std::uint64_t(0);
    // The filler mask of `b`, or unknownFillers when it has over 64 lines
    // (or 64 fillers).
    static std::uint64_t fillerMask(const Block& b);
    int blockIndex(int line) const;
    // marked(); with `everyBlock`, every block's caches are counted on the
    // way instead of stopping at the first marked one.
    bool refreshMarks(bool everyBlock) const;
    // cleanInto over blocks [first, last), appended to `out`.
    void cleanBlocks(int first, int last, LineStore& out) const;
    // Appends the blocks of `part` (not a snapshot) as they are; `part` is
    // left empty.
    void appendStore(LineStore&& part);
    // The block of a line, without the lookup hint (which another reader of
    // a snapshot may be writing).
    int blockIndexOf(int line) const;
    // The block, first copied when a snapshot shares it and given lines of
    // its own when a slice (not in a snapshot).
    const Block& readBlock(int block) const;
    // A block of its own holding a copy of `b`'s lines, caches included.
    static BlockPtr ownCopy(const Block& b);
    Block& ownBlock(int block);
    // The start indices from `block` on, after a change that left the old
    // blocks from index `oldTail` on as they were, only moved (the
    // caller's bound may be generous, never short): only the blocks before
    // them are read.
    void renumberFrom(int block, int oldTail = std::numeric_limits<int>::max());
    // Puts `fresh` (non-empty blocks) at line `off` of `block`, splitting it
    // there; the caller renumbers from `block`.
    void spliceBlocks(int block, int off, std::vector<BlockPtr> fresh);
    void splitIfLarge(int block);
    void mergeIfSmall(int block);
    // The last block, as a mapped block that takes more rows: a new one
    // when the last is not one, is shared, or is full.
    Block& openMapped();
    // Adds to `m` a row that is line `at` of `source`'s own lines.
    static void addRow(Block& m, const BlockRef<const Block>& source, int at);
    // appendShared and appendMapped: pieces of at least `minSliced` lines
    // within a block of lines that stand together become slices.
    void appendRange(const LineStore& source, int from, int to, int minSliced);
    // Appends lines [off, off + n) of `held` (a block of a source), as a
    // slice when `slice`, else as rows of mapped blocks.
    void appendPiece(const BlockPtr& held, int off, int n, bool slice);
    // Every change of the lines comes through here first.
    void touch()
    {
        foldDirty_ = true;
        foldChanges_.clear();
        knownPlain_ = false;
        ++generation_;
        cleaned_.reset();
        copiedWhileCleaned_ = 0;
    }
    // touch() for a change of lines within block `block`, none added or
    // removed; `before` is the block's caches before the change when they
    // were fresh then. The next fold then starts from the folded values and
    // this block instead of visiting every block.
    struct FoldChange {
        int block = 0;
        int maxLen = 0;
        int lastStart = -1;
        int errors = 0;
    };
    void touchInPlace(int block, const std::optional<FoldChange>& before);
    void fold() const;
    void copiedWhileCleaned(int lines) const;

    // Mutable: a read may replace a shared block by its own copy.
    mutable std::vector<BlockPtr> blocks_;
    std::vector<int> starts_;
    // Per block, which of its lines are fillers (bit k for line k), or
    // unknownFillers when not known since the block last changed or when
    // it cannot be told in 64 bits; empty when not kept. Beside starts_, so
    // that a walk over the fillers of an aligned view, whose hundreds of
    // thousands of small blocks lie apart in memory, reads no block.
    mutable std::vector<std::uint64_t> fillers_;
    int count_ = 0;
    std::uint64_t generation_ = 0;
    bool frozen_ = false;
    mutable int lastBlock_ = 0; // lookup hint
    mutable bool foldDirty_ = true;
    // No line is a filler or marked: what cleaning made, or what marked()
    // found, until the next change.
    mutable bool knownPlain_ = false;
    mutable int maxLen_ = 0;
    mutable int lastStart_ = -1;
    mutable int errors_ = 0;
    // Blocks changed in place since the folded values were right, with
    // their caches from before the first change; a few at most (a
    // keystroke changes one line), more make the fold start again. A
    // keystroke in a 64 MiB program visited its 28 000 blocks to fold the
    // gutter's error count and the longest line, several times a key.
    static constexpr std::size_t maxFoldChanges = 8;
    mutable std::vector<FoldChange> foldChanges_;
    // Mutable: a read may let go of them (copiedWhileCleaned).
    mutable std::shared_ptr<const LineStore> cleaned_;
    mutable int copiedWhileCleaned_ = 0;
};

inline int LineStore::Block::size() const
{
    if (map)
        return map->count;
    return base ? count : static_cast<int>(lines.size());
}

inline const FileLine& LineStore::Block::row(int k) const
{
    if (!map)
        return data()[k];
    const std::uint16_t r = map->rows[k];
    const unsigned source = r >> 8;
    const Block& from = source == RowMap::ownSource ? *this : *map->source(source);
    return from.lines[r & 0xffu];
}

} // namespace code_editor
