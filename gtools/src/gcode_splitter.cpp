#include "gtools/gcode_splitter.h"

#include "gtools/bounded_regex.h"

#include <functional>
#include <optional>

namespace gtools {

using code_editor::FileLine;
using code_editor::FileService;

QString noSpaceTrim(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c != u' ')
            out.append(c);
    return out.trimmed();
}

namespace {

QStringView _text(const FileLine& line) { return line.isNullLine() ? QStringView() : QStringView(line.content()); }

struct Decision {
    int offset = 0;
    bool split = false;
    std::optional<int> column;
};

constexpr Decision kNoSplit{0, false, std::nullopt};
constexpr Decision kBefore{0, true, std::nullopt};
constexpr Decision kAfter{1, true, std::nullopt};
constexpr Decision kCutAfterFirst{0, true, 1};

using LineTest = std::function<Decision(std::size_t, const std::vector<FileLine>&)>;

Decision _fanuc(std::size_t i, const std::vector<FileLine>& lines)
{
    const QString t = noSpaceTrim(_text(lines[i]));
    if (t == u"%%")
        return kCutAfterFirst;
    if (t == u"%" && i + 1 < lines.size() && noSpaceTrim(_text(lines[i + 1])) == u"%")
        return kAfter;
    return kNoSplit;
}

// A channel mark: "$" and a channel number of 2 or more without leading
// zero ("$2", "$10", "$27"; not "$1", "$0", "$02"). The pattern
// «^\$[2-9]\d*$» would miss "$10" to "$19", so channels 10 to 19 of a
// twenty-channel machine could never be cut apart.
bool _isChannelMark(QStringView t)
{
    if (t.size() < 2 || t[0] != u'$' || t[1] < u'1' || t[1] > u'9')
        return false;
    if (t[1] == u'1' && t.size() == 2)
        return false;
    for (qsizetype k = 2; k < t.size(); ++k)
        if (t[k] < u'0' || t[k] > u'9')
            return false;
    return true;
}

Decision _mitsubishi(std::size_t i, const std::vector<FileLine>& lines)
{
    if (i + 1 >= lines.size())
        return kNoSplit;
    return _isChannelMark(noSpaceTrim(_text(lines[i]))) ? kBefore : kNoSplit;
}

std::optional<LineTest> _lineTest(const SplitMode& mode)
{
    const QString& code = mode.code();
    if (code == SplitMode::fanucCode)
        return LineTest(_fanuc);
    if (code == SplitMode::mitsubishiCode)
        return LineTest(_mitsubishi);
    if (code == SplitMode::valueCode) {
        // Reduced once per split, not per line.
        QString separation = noSpaceTrim(mode.value());
        return LineTest([separation](std::size_t i, const std::vector<FileLine>& lines) {
            return noSpaceTrim(_text(lines[i])) == separation ? kBefore : kNoSplit;
        });
    }
    if (code == SplitMode::regexCode) {
        auto rx = std::make_shared<BoundedRegex>(mode.value());
        return LineTest([rx](std::size_t i, const std::vector<FileLine>& lines) {
            return rx->hasMatch(_text(lines[i])) ? kBefore : kNoSplit;
        });
    }
    return std::nullopt;
}

// A part of a cut line: the line's error text, highlight and decorations go
// with both parts.
FileLine _part(const FileLine& line, QString text)
{
    FileLine out(std::move(text), line.error(), line.highlight(), line.decorations());
    return out;
}

}  // namespace

GCodeSplitResult GCodeSplitter::splitWithLayout(const GCodeSplitParam& param)
{
    GCodeSplitResult result;
    const auto test = _lineTest(param.mode);
    if (!test) {
        result.layout.rest = param.lines;
        return result;
    }

    // One pass. `current` holds the lines of the channel being collected.
    // A line that opens the next channel (after a separation, or the second
    // part of a cut line) is never tested itself; the line tests only look at
    // the tested line and the next source line, so the cut parts never have
    // to be inserted into a working copy of the list.
    const std::vector<FileLine>& lines = param.lines;
    std::vector<FileLine> current;
    auto close = [&](std::vector<FileLine> channel) {
        const bool empty = channel.empty();
        if (empty)
            channel.emplace_back();
        auto doc = FileService::fromLines(channel, param.fileIO);
        result.channels.push_back(std::move(doc));
        result.layout.emptyRange.push_back(empty);
    };

    std::size_t i = 0;
    while (i < lines.size()) {
        const Decision d = (*test)(i, lines);
        if (!d.split) {
            current.push_back(lines[i]);
            ++i;
        } else if (d.column) {
            const FileLine& line = lines[i];
            const QString& stored = line.isNullLine() ? QString() : line.content();
            const int column = std::min<int>(*d.column, int(stored.size()));
            current.push_back(_part(line, stored.left(column)));
            close(std::move(current));
            current = {_part(line, stored.mid(column))};
            ++i;
        } else {
            const std::size_t e = i + std::size_t(d.offset);
            for (std::size_t k = i; k < e; ++k)
                current.push_back(lines[k]);
            close(std::move(current));
            current.clear();
            if (e < lines.size())
                current.push_back(lines[e]);
            i = e + 1;
        }
    }
    if (current.size() >= 2)
        close(std::move(current));
    else
        result.layout.rest = std::move(current);
    return result;
}

std::vector<std::unique_ptr<FileService>> GCodeSplitter::split(const GCodeSplitParam& param)
{
    return splitWithLayout(param).channels;
}

std::vector<FileLine> GCodeSplitter::join(const std::vector<const code_editor::TextManager*>& channels,
                                          const GCodeSplitLayout& layout)
{
    std::vector<FileLine> out;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const code_editor::TextManager& doc = *channels[c];
        // Filler lines are display only; they never reach the source.
        const std::size_t first = out.size();
        doc.getAllLines().forEach([&](int, const FileLine& l) {
            if (!l.isNullLine())
                out.push_back(l);
        });
        const bool emptyRange = c < layout.emptyRange.size() && layout.emptyRange[c];
        if (emptyRange && out.size() == first + 1 && out.back().content().isEmpty())
            out.pop_back();
    }
    out.insert(out.end(), layout.rest.begin(), layout.rest.end());
    if (out.empty())
        out.emplace_back();
    return out;
}

}  // namespace gtools
