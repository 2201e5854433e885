#pragma once

// Alignment of the channels of a multi-channel program: the synchronisation
// points of every channel (M codes from configured ranges, or lines matched
// by a regular expression) are paired by code across channels, and filler
// lines are inserted so that paired points stand on the same row. Point
// lines are coloured, rows between paired channels shaded, the channels
// padded to one length, and points without partner or repeated get an error
// text on their line.
//
// Works in place on the channel documents, on the UI thread, without change
// notification and without history, so that it can run inside the text
// change notification of an edited pane without triggering itself. Each call
// starts from documents cleaned of all filler lines and marks, so two calls
// in a row give the same documents.

#include "gtools/sync_config.h"

#include "code_editor/controllers/controller.h"
#include "code_editor/file/text_manager.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <stdexcept>
#include <vector>

namespace gtools {

using gtools::SyncConfig;
using gtools::SyncConfigPoint;

// A run that cannot go on: "Code not found: should find " and the code, when
// the next ordered code stands at the head of no channel. The documents keep
// what was done so far; the next call starts again from clean documents.
// An invalid or runaway "\@regex" rule throws RegexError instead.
class SyncError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One item of an M-code rule: a number, or an inclusive range.
struct MCodeItem {
    std::int64_t low = 0;
    std::int64_t high = 0;
    friend bool operator==(const MCodeItem&, const MCodeItem&) = default;
};

// The items of an M-code rule ("900-999;950"). Items that do not read are
// skipped; their diagnostic ("Invalid config sync value: abc", "Invalid
// config sync range: x-9") is appended to `diagnostics` when given.
std::vector<MCodeItem> parseMCodeRule(const QString& syncValue, QStringList* diagnostics = nullptr);
// The code of the first M word of a line ("M", or "m", and one to six
// digits, anywhere, comments and longer words included) when its number is
// one of the items: the number without letter and leading zeros.
std::optional<QString> mCodeOf(const std::vector<MCodeItem>& items, QStringView text);

class GCodeSynchronizer {
public:
    // Cleans the channels, aligns them, then keeps the panes' cursors on
    // existing positions (a cursor beyond the last line goes to the end of
    // the last line, a column beyond its line to the end of that line).
    static void sync(const SyncConfig& config, const std::vector<code_editor::TextManager*>& channels,
                     const std::vector<code_editor::Controller*>& panes = {});

    // Removes every filler line and every highlight, error text and
    // decoration.
    static void _cleanChannels(const std::vector<code_editor::TextManager*>& channels);
    // Aligns cleaned channels. Diagnostics of M-code rules are logged.
    static void _sync(const SyncConfig& config, const std::vector<code_editor::TextManager*>& channels);
};

}  // namespace gtools
