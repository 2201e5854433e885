#pragma once

// Cutting a multi-channel NC file into one document per channel, and joining
// the channels back into the lines of one document.

#include "gtools/split_mode.h"

#include "code_editor/file/file_io.h"
#include "code_editor/file/file_line.h"
#include "code_editor/file/file_service.h"
#include "code_editor/file/text_manager.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace gtools {

using gtools::SplitMode;

// What the background worker is handed, whole.
struct GCodeSplitParam {
    SplitMode mode = SplitMode::none();
    std::vector<code_editor::FileLine> lines;  // all lines of the source, filler lines included
    code_editor::FileIO fileIO;                // given to every channel document
};

// What a split took from the source beyond the channels themselves, so
// that joining gives the source lines back.
struct GCodeSplitLayout {
    // Per channel: it was cut from an empty range (a separation on the first
    // line), so its single empty line is not in the source.
    std::vector<bool> emptyRange;
    // The lines after the last channel that formed none (fewer than two), or
    // every line when the mode cuts nothing.
    std::vector<code_editor::FileLine> rest;
};

struct GCodeSplitResult {
    std::vector<std::unique_ptr<code_editor::FileService>> channels;
    GCodeSplitLayout layout;
};

// Pure: reads only its argument and builds new documents, so it may run on a
// worker; the documents belong to the caller. An invalid or runaway pattern
// of "\@regex" throws RegexError.
class GCodeSplitter {
public:
    // The channels in file order; a mode without a line test gives none.
    static std::vector<std::unique_ptr<code_editor::FileService>> split(const GCodeSplitParam& param);
    // The same channels, with what joining needs to give every line back.
    static GCodeSplitResult splitWithLayout(const GCodeSplitParam& param);

    // The channels' lines one channel after the other, then the layout's
    // rest. A channel still holding just the empty line of an empty range
    // adds nothing, so an unchanged display joins back to the source lines;
    // a "%%" line cut by the Fanuc mode comes back as two lines.
    static std::vector<code_editor::FileLine> join(const std::vector<const code_editor::TextManager*>& channels,
                                                   const GCodeSplitLayout& layout);
};

// The text without any U+0020, then trimmed of other surrounding blanks.
QString noSpaceTrim(QStringView text);

}  // namespace gtools
