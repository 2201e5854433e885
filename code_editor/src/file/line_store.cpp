#include "code_editor/file/line_store.h"

#include "code_editor/file/text_chunk.h"
#include "code_editor/src/file/side_by_side.h"

#include <QStringLiteral>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <exception>
#include <iterator>
#include <limits>
#include <utility>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace code_editor {

LineStore::Block::~Block() = default;

void LineStore::Block::refresh() const
{
    if (!dirty)
        return;
    maxLen = 0;
    lastStart = -1;
    errors = 0;
    special = 0;
    fillers = 0;
    for (int i = 0, n = size(); i < n; ++i) {
        const FileLine& l = row(i);
        maxLen = std::max(maxLen, l.length());
        if (l.length() == 5 && l.contentEquals(QLatin1String("START")))
            lastStart = static_cast<std::int16_t>(i);
        if (l.hasError())
            ++errors;
        if (l.isNullLine())
            ++fillers;
        if (l.isNullLine() || !l.isPlain())
            ++special;
    }
    dirty = false;
}

std::uint64_t LineStore::fillerMask(const Block& b)
{
    const int n = b.size();
    if (n > 64)
        return unknownFillers;
    std::uint64_t mask = 0;
    for (int k = 0; k < n; ++k) {
        if (b.row(k).isNullLine())
            mask |= std::uint64_t(1) << k;
    }
    return mask;
}

int LineStore::blockIndex(int line) const
{
    if (line < 0 || line >= count_)
        throw std::out_of_range("line index out of range");
    const int hint = lastBlock_;
    if (hint < static_cast<int>(blocks_.size())) {
        const int start = starts_[hint];
        if (line >= start && line < start + blocks_[hint]->size())
            return hint;
    }
    auto it = std::upper_bound(starts_.begin(), starts_.end(), line);
    const int idx = static_cast<int>(std::distance(starts_.begin(), it)) - 1;
    lastBlock_ = idx;
    return idx;
}

LineStore::BlockPtr LineStore::ownCopy(const Block& b)
{
    auto copy = newBlock();
    if (b.map) {
        copy->lines.reserve(static_cast<std::size_t>(b.size()));
        for (int k = 0, n = b.size(); k < n; ++k)
            copy->lines.push_back(b.row(k));
    } else {
        copy->lines.assign(b.data(), b.data() + b.size());
    }
    copy->dirty = b.dirty;
    copy->maxLen = b.maxLen;
    copy->lastStart = b.lastStart;
    copy->errors = b.errors;
    copy->special = b.special;
    copy->fillers = b.fillers;
    return copy;
}

const LineStore::Block& LineStore::readBlock(int block) const
{
    BlockPtr& b = blocks_[block];
    if (frozen_)
        return *b;
    // A count above one means a snapshot holds the block; a snapshot that
    // lets go meanwhile costs at most one needless copy. The fence orders
    // the last holder's reads, done on its thread, before what this store
    // writes next.
    if (b.use_count() > 1) {
        b = ownCopy(*b);
    } else if (b->map) {
        std::atomic_thread_fence(std::memory_order_acquire);
        // Its own rows are taken, the others copied: their blocks are
        // shared by definition.
        std::vector<FileLine> lines;
        const RowMap& map = *b->map;
        lines.reserve(map.count);
        int copied = 0;
        for (int k = 0; k < map.count; ++k) {
            const std::uint16_t r = map.rows[k];
            if ((r >> 8) == RowMap::ownSource) {
                lines.push_back(std::move(b->lines[r & 0xffu]));
            } else {
                lines.push_back(map.source(r >> 8)->lines[r & 0xffu]);
                ++copied;
            }
        }
        b->lines = std::move(lines);
        b->map.reset();
        copiedWhileCleaned(copied);
    } else if (b->base) {
        if (b->base.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            // The last holder of the base: its lines are taken, not copied.
            auto& from = const_cast<Block&>(*b->base).lines;
            b->lines.assign(std::make_move_iterator(from.begin() + b->from),
                            std::make_move_iterator(from.begin() + b->from + b->count));
        } else {
            b->lines.assign(b->data(), b->data() + b->count);
            copiedWhileCleaned(b->count);
        }
        b->base.reset();
        b->from = 0;
        b->count = 0;
    } else {
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *b;
}

LineStore::Block& LineStore::ownBlock(int block)
{
    assert(!frozen_);
    return const_cast<Block&>(readBlock(block));
}

const FileLine& LineStore::at(int index) const
{
    const int b = blockIndex(index);
    return readBlock(b).row(index - starts_[b]);
}

FileLine& LineStore::mutableAt(int index)
{
    const int i = blockIndex(index);
    Block& b = ownBlock(i);
    std::optional<FoldChange> before;
    if (!b.dirty)
        before = FoldChange{i, b.maxLen, b.lastStart, b.errors};
    b.dirty = true;
    if (static_cast<std::size_t>(i) < fillers_.size())
        fillers_[static_cast<std::size_t>(i)] = unknownFillers;
    touchInPlace(i, before);
    return b.lines[index - starts_[i]];
}

void LineStore::touchInPlace(int block, const std::optional<FoldChange>& before)
{
    const bool folded = !foldDirty_;
    std::vector<FoldChange> changes = std::move(foldChanges_);
    touch();
    if (!folded)
        return;
    // A block changed again keeps its caches from before its first change.
    const bool known = std::any_of(changes.begin(), changes.end(), [&](const FoldChange& c) { return c.block == block; });
    if (!known) {
        // A block dirty while the fold was right would be one changed in
        // place without a record: count everything again to be safe.
        if (!before || changes.size() >= maxFoldChanges)
            return;
        changes.push_back(*before);
    }
    foldChanges_ = std::move(changes);
    foldDirty_ = false;
}

std::shared_ptr<const LineStore> LineStore::snapshot() const
{
    auto s = std::make_shared<LineStore>();
    snapshotInto(*s, std::numeric_limits<int>::max());
    return s;
}

bool LineStore::snapshotInto(LineStore& into, int maxBlocks) const
{
    assert(!into.frozen_ && into.blocks_.size() <= blocks_.size());
    const std::size_t have = into.blocks_.size();
    if (have == 0) {
        // Grown step by step, the table would be moved whole now and then,
        // a step of several times the others.
        into.blocks_.reserve(blocks_.size());
        into.starts_.reserve(starts_.size());
    }
    const std::size_t take = std::min(blocks_.size() - have, static_cast<std::size_t>(std::max(maxBlocks, 1)));
    const auto from = static_cast<std::ptrdiff_t>(have);
    const auto to = static_cast<std::ptrdiff_t>(have + take);
    into.blocks_.insert(into.blocks_.end(), blocks_.begin() + from, blocks_.begin() + to);
    into.starts_.insert(into.starts_.end(), starts_.begin() + from, starts_.begin() + to);
    if (into.blocks_.size() < blocks_.size())
        return false;
    into.count_ = count_;
    into.frozen_ = true;
    return true;
}

void LineStore::swap(LineStore& other) noexcept
{
    assert(!frozen_ && !other.frozen_);
    blocks_.swap(other.blocks_);
    starts_.swap(other.starts_);
    fillers_.swap(other.fillers_);
    std::swap(count_, other.count_);
    std::swap(knownPlain_, other.knownPlain_);
    ++generation_;
    ++other.generation_;
    std::swap(lastBlock_, other.lastBlock_);
    std::swap(foldDirty_, other.foldDirty_);
    foldChanges_.swap(other.foldChanges_);
    std::swap(maxLen_, other.maxLen_);
    std::swap(lastStart_, other.lastStart_);
    std::swap(errors_, other.errors_);
    cleaned_.swap(other.cleaned_);
    std::swap(copiedWhileCleaned_, other.copiedWhileCleaned_);
}

bool LineStore::plain() const
{
    for (const BlockPtr& b : blocks_) {
        for (int i = 0, n = b->size(); i < n; ++i) {
            const FileLine& line = b->row(i);
            if (line.isNullLine() || !line.isPlain())
                return false;
        }
    }
    return true;
}

void LineStore::setCleaned(std::shared_ptr<const LineStore> cleaned)
{
    cleaned_ = std::move(cleaned);
    copiedWhileCleaned_ = 0;
}

void LineStore::copiedWhileCleaned(int lines) const
{
    if (!cleaned_)
        return;
    // The cleaned lines keep the lines of the slices' bases alive, so that
    // a slice read is a copy beside them where it would have taken them
    // over. Past a share of the lines (a search, a walk over the whole
    // document), the quick cleaning is not worth the memory: they are let
    // go, on a worker as they may be the last holder of many lines.
    copiedWhileCleaned_ += lines;
    if (copiedWhileCleaned_ <= std::max(count_ / 8, minCopiedWhileCleaned))
        return;
    copiedWhileCleaned_ = 0;
    QThreadPool::globalInstance()->start([doomed = std::move(cleaned_)]() mutable { doomed.reset(); });
    cleaned_.reset();
}

void LineStore::assignShared(const LineStore& frozen)
{
    assert(frozen.frozen_ && !frozen_);
    touch();
    blocks_ = frozen.blocks_;
    starts_ = frozen.starts_;
    fillers_.clear();
    count_ = frozen.count_;
    lastBlock_ = 0;
}

void LineStore::renumberFrom(int block, int oldTail)
{
    // A merge may have grown the block before the first one changed.
    block = std::max(0, block - 1);
    const int oldBlocks = static_cast<int>(starts_.size());
    const int newBlocks = static_cast<int>(blocks_.size());
    oldTail = std::clamp(oldTail, 0, oldBlocks);
    int newTail = oldTail + (newBlocks - oldBlocks);
    if (newTail < block) {
        oldTail = oldBlocks;
        newTail = newBlocks;
    }
    const int oldTailStart = oldTail < oldBlocks ? starts_[oldTail] : count_;
    // The untouched blocks only move: their table entries go with them, and
    // the blocks themselves, hundreds of thousands apart in memory in a
    // large aligned view, are not read.
    const bool keepFillers = fillers_.size() == starts_.size();
    auto moveTail = [&](auto& table) {
        if (newBlocks > oldBlocks) {
            table.resize(static_cast<std::size_t>(newBlocks));
            std::move_backward(table.begin() + oldTail, table.begin() + oldBlocks, table.end());
        } else if (newBlocks < oldBlocks) {
            std::move(table.begin() + oldTail, table.end(), table.begin() + newTail);
            table.resize(static_cast<std::size_t>(newBlocks));
        }
    };
    moveTail(starts_);
    if (keepFillers)
        moveTail(fillers_);
    else
        fillers_.clear();
    int start = block > 0 ? starts_[block - 1] + blocks_[block - 1]->size() : 0;
    for (int i = block; i < newTail; ++i) {
        starts_[i] = start;
        start += blocks_[i]->size();
        if (keepFillers)
            fillers_[i] = unknownFillers;
    }
    const int shift = start - oldTailStart;
    if (shift != 0) {
        for (int i = newTail; i < newBlocks; ++i)
            starts_[i] += shift;
    }
    count_ += shift;
}

void LineStore::splitIfLarge(int block)
{
    if (blocks_[block]->size() <= maxSize)
        return;
    Block& b = ownBlock(block);
    const int n = static_cast<int>(b.lines.size());
    std::vector<BlockPtr> pieces;
    for (int off = targetSize; off < n; off += targetSize) {
        auto piece = newBlock();
        const int end = std::min(n, off + targetSize);
        piece->lines.reserve(end - off);
        std::move(b.lines.begin() + off, b.lines.begin() + end, std::back_inserter(piece->lines));
        pieces.push_back(std::move(piece));
    }
    b.lines.resize(targetSize);
    b.lines.shrink_to_fit();
    b.dirty = true;
    blocks_.insert(blocks_.begin() + block + 1, std::make_move_iterator(pieces.begin()),
                   std::make_move_iterator(pieces.end()));
}

void LineStore::mergeIfSmall(int block)
{
    if (block < 0 || block >= static_cast<int>(blocks_.size()))
        return;
    if (blocks_[block]->size() == 0) {
        blocks_.erase(blocks_.begin() + block);
        return;
    }
    if (blocks_[block]->size() >= minSize)
        return;
    const int other = block + 1 < static_cast<int>(blocks_.size()) ? block + 1 : block - 1;
    if (other < 0)
        return;
    const int first = std::min(block, other);
    if (blocks_[first]->size() + blocks_[first + 1]->size() > maxSize)
        return;
    Block& a = ownBlock(first);
    Block& b = ownBlock(first + 1);
    std::move(b.lines.begin(), b.lines.end(), std::back_inserter(a.lines));
    a.dirty = true;
    blocks_.erase(blocks_.begin() + first + 1);
}

void LineStore::insert(int index, FileLine line)
{
    std::vector<FileLine> v;
    v.push_back(std::move(line));
    insert(index, std::move(v));
}

void LineStore::insert(int index, std::vector<FileLine> lines)
{
    if (index < 0 || index > count_)
        throw std::out_of_range("line index out of range");
    if (lines.empty())
        return;
    touch();
    int block;
    if (blocks_.empty()) {
        blocks_.push_back(newBlock());
        starts_.assign(1, 0);
        block = 0;
    } else if (index == count_) {
        block = static_cast<int>(blocks_.size()) - 1;
    } else {
        block = blockIndex(index);
    }
    Block& b = ownBlock(block);
    const int off = index - starts_[block];
    const int n = static_cast<int>(lines.size());
    if (n <= maxSize) {
        b.lines.insert(b.lines.begin() + off, std::make_move_iterator(lines.begin()),
                       std::make_move_iterator(lines.end()));
        b.dirty = true;
        splitIfLarge(block);
    } else {
        // Many lines (a paste, a whole document): new blocks of their own
        // between the two halves of the block, so each line moves once.
        std::vector<BlockPtr> fresh;
        fresh.reserve(static_cast<std::size_t>(n / targetSize + 2));
        for (int at = 0; at < n; at += targetSize) {
            auto piece = newBlock();
            const int end = std::min(n, at + targetSize);
            piece->lines.reserve(end - at);
            std::move(lines.begin() + at, lines.begin() + end, std::back_inserter(piece->lines));
            fresh.push_back(std::move(piece));
        }
        spliceBlocks(block, off, std::move(fresh));
    }
    renumberFrom(block, block + 2);
    lastBlock_ = 0;
}

void LineStore::insertBlocks(int index, std::vector<std::vector<FileLine>> blocks)
{
    if (index < 0 || index > count_)
        throw std::out_of_range("line index out of range");
    std::vector<BlockPtr> fresh;
    fresh.reserve(blocks.size());
    for (auto& lines : blocks) {
        const int n = static_cast<int>(lines.size());
        if (n <= maxSize) {
            if (n == 0)
                continue;
            auto b = newBlock();
            b->lines = std::move(lines);
            fresh.push_back(std::move(b));
            continue;
        }
        for (int at = 0; at < n; at += targetSize) {
            auto b = newBlock();
            const int end = std::min(n, at + targetSize);
            b->lines.reserve(end - at);
            std::move(lines.begin() + at, lines.begin() + end, std::back_inserter(b->lines));
            fresh.push_back(std::move(b));
        }
    }
    if (fresh.empty())
        return;
    touch();
    if (blocks_.empty()) {
        blocks_ = std::move(fresh);
        renumberFrom(0);
        lastBlock_ = 0;
        return;
    }
    const int block = index == count_ ? static_cast<int>(blocks_.size()) - 1 : blockIndex(index);
    const int off = index - starts_[block];
    spliceBlocks(block, off, std::move(fresh));
    renumberFrom(block, block + 2);
    lastBlock_ = 0;
}

void LineStore::spliceBlocks(int block, int off, std::vector<BlockPtr> fresh)
{
    Block& b = ownBlock(block);
    {
        if (off < static_cast<int>(b.lines.size())) {
            auto rest = newBlock();
            rest->lines.reserve(b.lines.size() - off);
            std::move(b.lines.begin() + off, b.lines.end(), std::back_inserter(rest->lines));
            b.lines.erase(b.lines.begin() + off, b.lines.end());
            b.dirty = true;
            fresh.push_back(std::move(rest));
        }
        blocks_.insert(blocks_.begin() + block + 1, std::make_move_iterator(fresh.begin()),
                       std::make_move_iterator(fresh.end()));
        const int last = block + static_cast<int>(fresh.size());
        if (blocks_[block]->size() == 0)
            blocks_.erase(blocks_.begin() + block);
        else
            mergeIfSmall(last);
    }
}

void LineStore::erase(int from, int to)
{
    if (from < 0 || to > count_ || from > to)
        throw std::out_of_range("line range out of range");
    if (from == to)
        return;
    touch();
    const int firstBlock = blockIndex(from);
    const int lastBlock = blockIndex(to - 1);
    if (firstBlock == lastBlock) {
        Block& b = ownBlock(firstBlock);
        const int start = starts_[firstBlock];
        b.lines.erase(b.lines.begin() + (from - start), b.lines.begin() + (to - start));
        b.dirty = true;
    } else {
        Block& a = ownBlock(firstBlock);
        a.lines.erase(a.lines.begin() + (from - starts_[firstBlock]), a.lines.end());
        a.dirty = true;
        Block& z = ownBlock(lastBlock);
        z.lines.erase(z.lines.begin(), z.lines.begin() + (to - starts_[lastBlock]));
        z.dirty = true;
        blocks_.erase(blocks_.begin() + firstBlock + 1, blocks_.begin() + lastBlock);
        // Now firstBlock + 1 is the old last block.
        mergeIfSmall(firstBlock + 1);
    }
    mergeIfSmall(firstBlock);
    if (firstBlock < static_cast<int>(blocks_.size()))
        mergeIfSmall(firstBlock);
    // The merges reach at most two blocks past the last one cut.
    renumberFrom(std::max(0, std::min(firstBlock, static_cast<int>(blocks_.size()))), lastBlock + 3);
    if (blocks_.empty())
        count_ = 0;
    lastBlock_ = 0;
}

std::vector<FileLine> LineStore::take(int from, int to)
{
    if (from < 0 || to > count_ || from > to)
        throw std::out_of_range("line range out of range");
    std::vector<FileLine> out;
    reserveAdvised(out, static_cast<std::size_t>(to - from));
    if (from == to)
        return out;
    int b = blockIndex(from);
    for (int i = from; i < to; ++b) {
        Block& blk = ownBlock(b);
        const int off = i - starts_[b];
        const int n = std::min<int>(static_cast<int>(blk.lines.size()) - off, to - i);
        std::move(blk.lines.begin() + off, blk.lines.begin() + off + n, std::back_inserter(out));
        i += n;
    }
    // The moved-from lines are empty strings now; erase drops them.
    erase(from, to);
    return out;
}

void LineStore::appendShared(const LineStore& source, int from, int to)
{
    appendRange(source, from, to, 1);
}

void LineStore::appendMapped(const LineStore& source, int from, int to)
{
    appendRange(source, from, to, minMappedSlice);
}

void LineStore::appendRange(const LineStore& source, int from, int to, int minSliced)
{
    if (from < 0 || to > source.count_ || from > to)
        throw std::out_of_range("line range out of range");
    if (from == to)
        return;
    touch();
    // The last block may take rows too.
    const int first = std::max(0, static_cast<int>(blocks_.size()) - 1);
    // No lookup hint: `source` may be a snapshot that others read.
    int b = source.blockIndexOf(from);
    for (int i = from; i < to; ++b) {
        const BlockPtr& held = source.blocks_[b];
        const int off = i - source.starts_[b];
        const int n = std::min(held->size() - off, to - i);
        i += n;
        // A mapped block's rows do not stand together: no slice of them.
        appendPiece(held, off, n, !held->map && n >= minSliced);
    }
    renumberFrom(first);
    lastBlock_ = 0;
}

void LineStore::appendMappedOwn(std::vector<FileLine> lines)
{
    if (lines.empty())
        return;
    touch();
    // One line that every plain filler row reads: it is never written (a
    // mapped block is made lines of its own first), and its count never
    // falls to nothing.
    static const BlockRef<const Block>& filler = *[] {
        BlockPtr b = newBlock();
        b->lines.push_back(FileLine::nullLine());
        // Held for good, also past the end of static lifetimes.
        return new BlockRef<const Block>(b);
    }();
    const int first = std::max(0, static_cast<int>(blocks_.size()) - 1);
    auto isFiller = [](const FileLine& line) {
        return line.isNullLine() && line.isPlain() && line.ownLineEnd() == FileLine::OwnLineEnd::document;
    };
    // Lines of its own still to come: a block takes room for those that
    // fit in it at once, not the room a vector grows into.
    std::size_t ownLeft = static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const FileLine& line) { return !isFiller(line); }));
    for (FileLine& line : lines) {
        Block& m = openMapped();
        if (isFiller(line)) {
            addRow(m, filler, 0);
            continue;
        }
        if (m.lines.size() == m.lines.capacity()) {
            const std::size_t room = static_cast<std::size_t>(targetSize - m.size());
            m.lines.reserve(m.lines.size() + std::min(ownLeft, room));
        }
        --ownLeft;
        m.lines.push_back(std::move(line));
        m.map->rows[m.map->count++] = static_cast<std::uint16_t>((RowMap::ownSource << 8) | (m.lines.size() - 1));
    }
    renumberFrom(first);
    lastBlock_ = 0;
}

LineStore::Block& LineStore::openMapped()
{
    if (!blocks_.empty()) {
        BlockPtr& last = blocks_.back();
        if (last->map && last.use_count() == 1 && last->size() < targetSize) {
            last->dirty = true;
            return *last;
        }
    }
    BlockPtr b = newBlock();
    b->map = std::make_unique<RowMap>();
    blocks_.push_back(std::move(b));
    return *blocks_.back();
}

void LineStore::addRow(Block& m, const BlockRef<const Block>& source, int at)
{
    RowMap& map = *m.map;
    unsigned index = map.sourceCount;
    // Rows come in runs from one source: the last one is nearly always it.
    for (unsigned k = map.sourceCount; k-- > 0;) {
        if (map.source(k).get() == source.get()) {
            index = k;
            break;
        }
    }
    if (index == map.sourceCount) {
        if (index < RowMap::nearSources)
            map.near[index] = source;
        else
            map.far.push_back(source);
        ++map.sourceCount;
    }
    map.rows[map.count++] = static_cast<std::uint16_t>((index << 8) | static_cast<unsigned>(at));
}

void LineStore::appendPiece(const BlockPtr& held, int off, int n, bool slice)
{
    if (slice) {
        auto piece = newBlock();
        if (held->base) {
            piece->base = held->base;
            piece->from = static_cast<std::int16_t>(held->from + off);
        } else {
            piece->base = held;
            piece->from = static_cast<std::int16_t>(off);
        }
        piece->count = static_cast<std::int16_t>(n);
        blocks_.push_back(std::move(piece));
        return;
    }
    // Each row names the block that holds its line as a line of its own.
    const BlockRef<const Block> self(held);
    for (int k = off; k < off + n; ++k) {
        Block& m = openMapped();
        if (held->map) {
            const std::uint16_t r = held->map->rows[k];
            const unsigned source = r >> 8;
            addRow(m, source == RowMap::ownSource ? self : held->map->source(source), r & 0xff);
        } else if (held->base) {
            addRow(m, held->base, held->from + k);
        } else {
            addRow(m, self, k);
        }
    }
}

bool LineStore::marked() const
{
    // A store of millions of rows has hundreds of thousands of blocks
    // apart in memory: an aligned one is told by its first blocks.
    return refreshMarks(false);
}

bool LineStore::refreshMarks(bool everyBlock) const
{
    if (knownPlain_)
        return false;
    bool any = false;
    for (const BlockPtr& b : blocks_) {
        b->refresh();
        any = any || b->special > 0;
        if (any && !everyBlock)
            return true;
    }
    knownPlain_ = !any;
    return any;
}

bool LineStore::cleanInto(LineStore& out) const
{
    if (cleaned_) {
        out.assignShared(*cleaned_);
        out.knownPlain_ = true;
        return true;
    }
    // The lines are read through the blocks as they are: a slice stays a
    // slice, and nothing a snapshot shares is written. The pieces skip the
    // blocks whose caches count no filler or mark, so all are counted now.
    if (frozen_ ? plain() : !refreshMarks(true))
        return false;
    // The window waits for this: a large store is cleaned in pieces of
    // blocks side by side, each into a store of its own, whose blocks are
    // then put one after the other. A piece writes only the caches of the
    // blocks it makes, and reads the lines and the block table, which
    // nothing changes meanwhile.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int pieces = std::clamp(count_ / minCleanPiece, 1, std::min(cores, maxCleanPieces));
    // The first block of each piece, the pieces about equal in lines.
    const auto bound = [&](int piece) {
        if (piece >= pieces)
            return static_cast<int>(blocks_.size());
        return piece == 0 ? 0 : blockIndexOf(static_cast<int>(static_cast<long long>(count_) * piece / pieces));
    };
    std::vector<LineStore> parts(static_cast<std::size_t>(pieces - 1));
    std::vector<std::exception_ptr> failures(parts.size());
    std::vector<std::thread> helpers;
    helpers.reserve(parts.size());
    std::size_t started = 0;
    try {
        for (; started < parts.size(); ++started) {
            const int piece = static_cast<int>(started) + 1;
            helpers.emplace_back([this, &parts, &failures, piece, from = bound(piece), to = bound(piece + 1)] {
                try {
                    LineStore& part = parts[static_cast<std::size_t>(piece - 1)];
                    cleanBlocks(from, to, part);
                    part.fold();
                } catch (...) {
                    failures[static_cast<std::size_t>(piece - 1)] = std::current_exception();
                }
            });
        }
    } catch (const std::system_error&) {
        // No thread to be had: the pieces not started are cleaned here.
    }
    std::exception_ptr failure;
    try {
        cleanBlocks(0, bound(1), out);
        // The caches of the new blocks are counted with the lines at hand
        // while the others work; alone, at first need as before.
        if (pieces > 1)
            out.fold();
        for (std::size_t k = started; k < parts.size(); ++k)
            cleanBlocks(bound(static_cast<int>(k) + 1), bound(static_cast<int>(k) + 2), parts[k]);
    } catch (...) {
        failure = std::current_exception();
    }
    for (std::thread& helper : helpers)
        helper.join();
    for (const std::exception_ptr& f : failures) {
        if (!failure)
            failure = f;
    }
    if (failure)
        std::rethrow_exception(failure);
    for (LineStore& part : parts)
        out.appendStore(std::move(part));
    out.knownPlain_ = true;
    return true;
}

void LineStore::cleanBlocks(int first, int last, LineStore& out) const
{
    if (first >= last)
        return;
    // Copied lines gather here; each block then takes them in one
    // allocation of its size.
    std::vector<FileLine> own;
    own.reserve(blockSize);
    auto flushOwn = [&] {
        if (own.empty())
            return;
        out.appendBlock(std::vector<FileLine>(std::make_move_iterator(own.begin()), std::make_move_iterator(own.end())));
        own.clear();
    };
    auto keep = [&](const FileLine& line) {
        own.push_back(line.plainCopy());
        if (static_cast<int>(own.size()) == blockSize)
            flushOwn();
    };
    // The run of plain lines since the last filler or marked line. Its part
    // in each block is shared, or copied with the marked lines around it
    // when too short for a slice of its own.
    int runStart = starts_[static_cast<std::size_t>(first)];
    int runLength = 0;
    auto flushRun = [&] {
        const int end = runStart + runLength;
        int i = runStart;
        for (int b = i < end ? blockIndexOf(i) : 0; i < end; ++b) {
            const Block& blk = *blocks_[static_cast<std::size_t>(b)];
            const int off = i - starts_[static_cast<std::size_t>(b)];
            const int n = std::min(blk.size() - off, end - i);
            if (n >= minSlice) {
                flushOwn();
                out.appendShared(*this, i, i + n);
            } else {
                for (int k = 0; k < n; ++k)
                    keep(blk.row(off + k));
            }
            i += n;
        }
    };
    for (int b = first; b < last; ++b) {
        const Block& blk = *blocks_[static_cast<std::size_t>(b)];
        // A snapshot's caches are the owner's to write, so its lines are
        // looked at one by one.
        if (!frozen_ && blk.special == 0) {
            runLength += blk.size();
            continue;
        }
        for (int k = 0; k < blk.size(); ++k) {
            const FileLine& line = blk.row(k);
            if (!line.isNullLine() && line.isPlain()) {
                ++runLength;
                continue;
            }
            flushRun();
            if (!line.isNullLine())
                keep(line);
            runStart = starts_[static_cast<std::size_t>(b)] + k + 1;
            runLength = 0;
        }
    }
    flushRun();
    flushOwn();
}

void LineStore::appendStore(LineStore&& part)
{
    if (part.blocks_.empty())
        return;
    touch();
    const int first = static_cast<int>(blocks_.size());
    blocks_.insert(blocks_.end(), std::make_move_iterator(part.blocks_.begin()),
                   std::make_move_iterator(part.blocks_.end()));
    part.blocks_.clear();
    part.starts_.clear();
    part.fillers_.clear();
    part.count_ = 0;
    renumberFrom(first);
    lastBlock_ = 0;
}

int LineStore::blockIndexOf(int line) const
{
    return static_cast<int>(std::distance(starts_.begin(), std::upper_bound(starts_.begin(), starts_.end(), line)))
        - 1;
}

void LineStore::appendBlock(std::vector<FileLine> lines)
{
    if (lines.empty())
        return;
    touch();
    // Not through insertBlocks: that would merge a small last block with its
    // neighbour and so make a slice's lines its own.
    const int first = static_cast<int>(blocks_.size());
    const int n = static_cast<int>(lines.size());
    if (n <= maxSize) {
        auto b = newBlock();
        b->lines = std::move(lines);
        blocks_.push_back(std::move(b));
    } else {
        for (int at = 0; at < n; at += targetSize) {
            auto b = newBlock();
            const int end = std::min(n, at + targetSize);
            b->lines.reserve(end - at);
            std::move(lines.begin() + at, lines.begin() + end, std::back_inserter(b->lines));
            blocks_.push_back(std::move(b));
        }
    }
    renumberFrom(first);
    lastBlock_ = 0;
}

void LineStore::assign(std::vector<FileLine> lines)
{
    blocks_.clear();
    count_ = 0;
    touch();
    const int n = static_cast<int>(lines.size());
    blocks_.reserve(n / targetSize + 1);
    for (int off = 0; off < n; off += targetSize) {
        auto b = newBlock();
        const int end = std::min(n, off + targetSize);
        b->lines.reserve(end - off);
        std::move(lines.begin() + off, lines.begin() + end, std::back_inserter(b->lines));
        blocks_.push_back(std::move(b));
    }
    renumberFrom(0);
    lastBlock_ = 0;
}

void LineStore::assign(std::vector<std::vector<FileLine>> chunks)
{
    blocks_.clear();
    count_ = 0;
    touch();
    blocks_.reserve(chunks.size());
    for (auto& chunk : chunks) {
        const int n = static_cast<int>(chunk.size());
        if (n > 0 && n <= maxSize) {
            auto b = newBlock();
            b->lines = std::move(chunk);
            blocks_.push_back(std::move(b));
            continue;
        }
        for (int off = 0; off < n; off += targetSize) {
            auto b = newBlock();
            const int end = std::min(n, off + targetSize);
            b->lines.reserve(end - off);
            std::move(chunk.begin() + off, chunk.begin() + end, std::back_inserter(b->lines));
            blocks_.push_back(std::move(b));
        }
        std::vector<FileLine>().swap(chunk);
    }
    renumberFrom(0);
    lastBlock_ = 0;
    // A decoded file comes here on its worker: the caches (the longest
    // line, the marks) are counted now, block groups side by side, rather
    // than on the UI thread at the first paint, which for a 64 MiB program
    // waited some 10 ms for them. A block's caches are its own, so the
    // groups write nothing in common.
    constexpr int groupBlocks = 512;
    const int groups = (static_cast<int>(blocks_.size()) + groupBlocks - 1) / groupBlocks;
    if (groups > 1) {
        runSideBySide(groups, fileWorkThreads(), [&](int g) {
            const std::size_t end = std::min(blocks_.size(), static_cast<std::size_t>(g + 1) * groupBlocks);
            for (std::size_t b = static_cast<std::size_t>(g) * groupBlocks; b < end; ++b)
                blocks_[b]->refresh();
        });
    }
    fold();
}

void LineStore::fold() const
{
    if (!foldDirty_ && !foldChanges_.empty()) {
        // From the folded values and the changed blocks: exact for the
        // error count; for the longest line and the last START line unless
        // the block held the one that counted and now holds less.
        bool again = false;
        for (const FoldChange& c : foldChanges_) {
            const Block& b = *blocks_[static_cast<std::size_t>(c.block)];
            b.refresh();
            errors_ += b.errors - c.errors;
            if (b.maxLen >= maxLen_)
                maxLen_ = b.maxLen;
            else if (c.maxLen == maxLen_)
                again = true;
            const int start = starts_[static_cast<std::size_t>(c.block)];
            if (b.lastStart >= 0 && start + b.lastStart >= lastStart_)
                lastStart_ = start + b.lastStart;
            else if (c.lastStart >= 0 && start + c.lastStart == lastStart_)
                again = true;
        }
        foldChanges_.clear();
        foldDirty_ = again;
    }
    if (!foldDirty_)
        return;
    maxLen_ = 0;
    lastStart_ = -1;
    errors_ = 0;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const Block& b = *blocks_[i];
        b.refresh();
        maxLen_ = std::max(maxLen_, b.maxLen);
        if (b.lastStart >= 0)
            lastStart_ = starts_[i] + b.lastStart;
        errors_ += b.errors;
    }
    foldDirty_ = false;
}

int LineStore::maxLineLength() const
{
    fold();
    return maxLen_;
}

int LineStore::lastStartLine() const
{
    fold();
    return lastStart_;
}

bool LineStore::hasError() const
{
    fold();
    return errors_ > 0;
}

} // namespace code_editor
