#pragma once

#include "code_editor/file/file_line.h"
#include "code_editor/file/line_store.h"

#include <atomic>
#include <memory>
#include <vector>

namespace gtools {

// The lines a rewrite reads, in place: a document's store (on a worker, its
// frozen snapshot) or a vector, whole or a part of it. Copying one costs two
// pointers; the lines stay where they are, so a 64 MiB program is not copied
// line by line before it is rewritten. The lines must outlive the range.
//
// Threading: a store keeps a lookup hint that its reads write, so one store
// is read through a range on one thread at a time; the rewrites that read on
// several threads give each its own snapshot of the store (ownedBy).
class LineRange {
public:
    // Implicit: a rewrite is called as readily with a vector as with a store.
    LineRange(const std::vector<code_editor::FileLine>& lines)
        : _vector(lines.data()), _to(static_cast<int>(lines.size()))
    {
    }
    LineRange(const code_editor::LineStore& store) : _store(&store), _to(store.size()) {}

    int size() const { return _to - _from; }
    bool empty() const { return _to == _from; }

    // Lines [from, to) of this range.
    LineRange part(int from, int to) const
    {
        LineRange r = *this;
        r._from = _from + from;
        r._to = _from + to;
        return r;
    }

    const code_editor::FileLine& operator[](int i) const
    {
        return _store ? _store->at(_from + i) : _vector[_from + i];
    }

    // fn(i, line) for every line in order, i counted from this range's start.
    template <typename F>
    void forEach(F&& fn) const
    {
        if (!_store) {
            for (int i = _from; i < _to; ++i)
                fn(i - _from, _vector[i]);
            return;
        }
        const int from = _from;
        _store->forEach(_from, _to, [&](int i, const code_editor::FileLine& l) { fn(i - from, l); });
    }

    // The same lines, read through a snapshot of the store that `keep`
    // holds for as long as the range is read (the range itself when the
    // lines are a vector): another thread may read this one meanwhile.
    LineRange ownedBy(std::shared_ptr<const code_editor::LineStore>& keep) const
    {
        if (!_store)
            return *this;
        if (!keep)
            keep = _store->snapshot();
        LineRange r = *this;
        r._store = keep.get();
        return r;
    }

private:
    // One of the two: the store when there is one, else the vector's lines.
    const code_editor::FileLine* _vector = nullptr;
    const code_editor::LineStore* _store = nullptr;
    int _from = 0;
    int _to = 0;
};

// Lines in order, in blocks of 1 to LineStore::blockSize lines: a
// LineStore takes them as its blocks (assign) without moving a line, so a
// rewrite's result becomes a document's text without a second line table
// alive beside it for a moment.
using LineBlocks = std::vector<std::vector<code_editor::FileLine>>;

// How a rewrite of many lines runs: in slices on a few threads, their
// results joined in order (the same lines as one slice gives, byte for
// byte), and stopped between slices once `cancelled` is set; a stopped
// rewrite answers an incomplete result, for the caller to drop.
struct Slicing {
    // 0: by the number of lines and the machine's cores (a short document
    // runs as one slice on the calling thread); otherwise exactly so many.
    int slices = 0;
    const std::atomic<bool>* cancelled = nullptr;
    // The result's lines come as LineBlocks (its `blocks`), its vector of
    // lines left empty.
    bool inBlocks = false;

    bool stopped() const { return cancelled && cancelled->load(std::memory_order_relaxed); }
};

}  // namespace gtools
