/*
 * Brings lines that carry the same sync code onto the same row of several channels by pushing
 * filler lines in above them. Points::fill reads the codes from the cleaned channels and drops
 * those without a counterpart, populate merges the rest into one order, and next hands out one
 * group of points at a time. _sync turns each group into filler counts and highlights, rebuilds
 * the channels once, then shades and pads them. The calls must come in that order, because the
 * points' line numbers refer to the cleaned channels until the rebuild.
 */
#include "gtools/gcode_synchronizer.h"

#include "gtools/bounded_regex.h"
#include "veltra_edit/i18n/strings.g.h"

#include "code_editor/controllers/cursor_controller.h"

#include <QHash>
#include <QSet>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <map>
#include <memory>

namespace gtools {

using code_editor::Argb;
using code_editor::FileLine;
using code_editor::Position;
using code_editor::TextManager;

namespace {

std::optional<std::int64_t> _readInt(QStringView item)
{
    bool ok = false;
    const std::int64_t v = item.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

}  // namespace

// A single number becomes a range of one: "8; 100-199" gives {8, 8} and {100, 199}. A bad item is
// skipped, and reported if diagnostics is given, while the others still count. An empty item, as
// after a trailing semicolon, is bad too.
std::vector<MCodeItem> parseMCodeRule(const QString& syncValue, QStringList* diagnostics)
{
    std::vector<MCodeItem> items;
    for (const QStringView item : QStringView(syncValue).split(u';')) {
        if (!item.contains(u'-')) {
            if (const auto v = _readInt(item))
                items.push_back({*v, *v});
            else if (diagnostics)
                *diagnostics << QStringLiteral("Invalid config sync value: ") + item.toString();
            continue;
        }
        const auto parts = item.split(u'-');
        const auto a = _readInt(parts[0]);
        const auto b = _readInt(parts[1]);
        if (a && b)
            items.push_back({*a, *b});  // a reversed range never matches
        else if (diagnostics)
            *diagnostics << QStringLiteral("Invalid config sync range: ") + item.toString();
    }
    return items;
}

// Gives the number without the letter or leading zeros, so "M08" and "m8" yield the same code "8".
// With the rule 100-199, "M30 M150" gives nothing, because the scan ends at M30.
std::optional<QString> mCodeOf(const std::vector<MCodeItem>& items, QStringView text)
{
    // "(M\d{1,6})", case-insensitive: only the first M word counts.
    const qsizetype n = text.size();
    for (qsizetype k = 0; k + 1 < n; ++k) {
        if ((text[k] != u'M' && text[k] != u'm') || text[k + 1] < u'0' || text[k + 1] > u'9')
            continue;
        std::int64_t number = 0;
        // At most six digits are read, so "M1234567" counts as 123456 and the number cannot
        // overflow.
        for (qsizetype d = k + 1; d < n && d <= k + 6 && text[d] >= u'0' && text[d] <= u'9'; ++d)
            number = number * 10 + (text[d].unicode() - u'0');
        for (const MCodeItem& item : items)
            if (item.low <= number && number <= item.high)
                return QString::number(number);
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {

struct Point {
    int line = 0;
    QString code;
    bool treated = false;
    // Borrowed from the SyncConfig, like Rule::point: its list must stay alive and unchanged while
    // points are in use.
    const SyncConfigPoint* configPoint = nullptr;

    bool additional() const { return configPoint->additional; }
    QString toString() const
    {
        return QStringLiteral("_Point{line: %1, code: %2, treated: %3}")
            .arg(line)
            .arg(code, treated ? QStringLiteral("true") : QStringLiteral("false"));
    }
};

// A rule prepared once per run: its M-code items or its compiled pattern.
struct Rule {
    const SyncConfigPoint* point = nullptr;
    enum class Kind { mcode, regex, none } kind = Kind::none;
    std::vector<MCodeItem> items;
    std::unique_ptr<BoundedRegex> regex;

    // If the pattern has groups, the first one is the code, else the whole match: "SYNC(\d+)" on
    // "SYNC12" gives "12". When that group took no part in the match, the line yields no point
    // although the pattern matched.
    std::optional<QString> codeOf(QStringView text) const
    {
        switch (kind) {
        case Kind::mcode:
            return mCodeOf(items, text);
        case Kind::regex: {
            const auto m = regex->match(text);
            if (!m)
                return std::nullopt;
            if (m->groups.empty())
                return text.sliced(m->whole.start, m->whole.end - m->whole.start).toString();
            const auto& g = m->groups.front();
            if (!g.matched())
                return std::nullopt;
            return text.sliced(g.start, g.end - g.start).toString();
        }
        case Kind::none:
            break;
        }
        return std::nullopt;
    }
};

// A group of points of one code to align, by channel number.
struct Group {
    // These point into Points::channelPoints, whose vectors must not grow or shrink after fill.
    std::map<int, Point*> points;
    bool additional = false;
};

// The points of all channels and the order in which they are aligned.
// Points are only ever treated when they head their channel, so the treated
// points of a channel are always a prefix of its list.
class Points {
public:
    std::vector<std::vector<Point>> channelPoints;  // per channel, by line
    std::vector<QString> order;
    std::vector<QString> additionalCodes;
    std::size_t index = 0;

    void fill(const SyncConfig& config, const std::vector<TextManager*>& channels)
    {
        std::vector<Rule> rules;
        rules.reserve(config.points.size());
        for (const SyncConfigPoint& p : config.points) {
            Rule r;
            r.point = &p;
            if (p.syncMode == SyncConfigPoint::mcodeMode) {
                r.kind = Rule::Kind::mcode;
                QStringList diagnostics;
                r.items = parseMCodeRule(p.syncValue, &diagnostics);
                // Once per run, not once per line: a rule is read for every
                // line of every channel at every keystroke.
                for (const QString& d : diagnostics)
                    spdlog::warn("{}", d.toStdString());
            } else if (p.syncMode == SyncConfigPoint::regexMode) {
                r.kind = Rule::Kind::regex;
                r.regex = std::make_unique<BoundedRegex>(p.syncValue);
            }
            rules.push_back(std::move(r));
        }

        const QString alone = veltra_edit::i18n::t().features.sync.aloneException;
        const QString already = veltra_edit::i18n::t().features.sync.alreadyExistException;

        channelPoints.assign(channels.size(), {});
        // Per channel, how many kept points hold each code: the partners
        // that later channels can still see.
        std::vector<QHash<QString, int>> codeCounts(channels.size());
        for (std::size_t c = 0; c < channels.size(); ++c) {
            channels[c]->getAllLines().forEach([&](int j, const FileLine& line) {
                const QStringView text = line.isNullLine() ? QStringView() : QStringView(line.content());
                std::optional<Point> found;
                // The last matching rule of the list wins.
                for (const Rule& r : rules)
                    if (auto code = r.codeOf(text))
                        found = Point{j, std::move(*code), false, r.point};
                if (found) {
                    ++codeCounts[c][found->code];
                    channelPoints[c].push_back(std::move(*found));
                }
            });
        }

        for (std::size_t c = 0; c < channels.size(); ++c) {
            std::vector<Point>& points = channelPoints[c];
            QHash<QString, int> firstLine;
            for (const Point& p : points)
                if (!firstLine.contains(p.code))
                    firstLine.insert(p.code, p.line);
            std::vector<Point> kept;
            kept.reserve(points.size());
            for (Point& p : points) {
                bool partner = false;
                for (std::size_t d = 0; d < channels.size() && !partner; ++d)
                    partner = d != c && codeCounts[d].value(p.code) > 0;
                const QString* rejection = nullptr;
                if (!partner)
                    rejection = &alone;
                else if (!p.additional() && firstLine.value(p.code) != p.line)
                    rejection = &already;
                if (rejection) {
                    channels[c]->setLineError(p.line, *rejection);
                    --codeCounts[c][p.code];
                } else {
                    kept.push_back(std::move(p));
                }
            }
            points = std::move(kept);
        }
    }

    // Merges the channels' codes into one order. Channels with 10, 20, 30 and 10, 15, 20 give 10,
    // 15, 20, 30: the first one fills the list, then 15 goes in before 20, the next code of its
    // channel already there. Additional codes stay out of this order and are listed by first
    // appearance.
    void populate()
    {
        if (!order.empty())
            throw SyncError("Already populated");
        QSet<QString> ordered;
        QSet<QString> additional;
        for (const std::vector<Point>& points : channelPoints) {
            for (std::size_t k = 0; k < points.size(); ++k) {
                const Point& p = points[k];
                if (p.additional()) {
                    if (!additional.contains(p.code)) {
                        additional.insert(p.code);
                        additionalCodes.push_back(p.code);
                    }
                    continue;
                }
                if (ordered.contains(p.code))
                    continue;
                // Before the next code of this channel that is already
                // ordered; at the end without one.
                auto at = order.end();
                for (std::size_t l = k + 1; l < points.size(); ++l) {
                    if (!points[l].additional() && ordered.contains(points[l].code)) {
                        at = std::find(order.begin(), order.end(), points[l].code);
                        break;
                    }
                }
                order.insert(at, p.code);
                ordered.insert(p.code);
            }
        }
        heads.assign(channelPoints.size(), 0);
    }

    // Only points at the head of their channel join a group. With the order 10, 20, a channel that
    // holds 20 before 10 misses the group for 10, joins the one for 20, and its own 10 stays
    // untreated.
    std::optional<Group> next()
    {
        Group group;
        std::optional<QString> code;
        // Additional codes go first and leave index alone. One at the head of a channel would
        // otherwise hide the ordered codes behind it from the lookup below.
        for (const QString& c : additionalCodes) {
            if (_firstUntreated(c)) {
                code = c;
                group.additional = true;
                break;
            }
        }
        if (!code) {
            if (index >= order.size())
                return std::nullopt;
            code = order[index];
            // Channels that contradict each other can leave a code behind other heads everywhere.
            // Channels with 10, 20, then 20, 15, 10, then 20, 15 give the order 15, 10, 20, but no
            // channel starts with 15, so the run stops here.
            if (!_firstUntreated(*code))
                throw SyncError("Code not found: should find " + code->toStdString());
            ++index;
        }
        for (std::size_t c = 0; c < channelPoints.size(); ++c) {
            Point* head = _firstUntreatedOnChan(c);
            if (head && head->code == *code) {
                head->treated = true;
                ++heads[c];
                group.points.emplace(int(c), head);
            }
        }
        return group;
    }

private:
    // Sized by populate, which therefore has to run before next.
    std::vector<std::size_t> heads;  // per channel, index of its first untreated point

    Point* _firstUntreatedOnChan(std::size_t c)
    {
        return heads[c] < channelPoints[c].size() ? &channelPoints[c][heads[c]] : nullptr;
    }

    Point* _firstUntreated(const QString& code)
    {
        for (std::size_t c = 0; c < channelPoints.size(); ++c) {
            Point* head = _firstUntreatedOnChan(c);
            if (head && head->code == code)
                return head;
        }
        return nullptr;
    }
};

// The padding can run to thousands of filler lines on a long program: one
// rebuild of the channel, as for the alignment.
void _appendFillers(TextManager& doc, int count)
{
    if (count <= 0)
        return;
    std::vector<FileLine> lines;
    lines.reserve(std::size_t(doc.lineCount() + count));
    doc.getAllLines().forEach([&](int, const FileLine& line) { lines.push_back(line); });
    lines.insert(lines.end(), std::size_t(count), FileLine::nullLine());
    doc.loadLines(std::move(lines));
    doc.forceTextChange();
}

}  // namespace

void GCodeSynchronizer::_cleanChannels(const std::vector<TextManager*>& channels)
{
    for (TextManager* doc : channels)
        doc->cleanLines();
}

void GCodeSynchronizer::_sync(const SyncConfig& config, const std::vector<TextManager*>& channels)
{
    Points points;
    points.fill(config, channels);
    points.populate();

    // Fillers counted so far per channel; a point's row on display is its cleaned line plus this
    // offset.
    std::vector<int> offsets(channels.size(), 0);
    std::map<int, Point*> lastPoint;
    // Additional points that were aligned alone and wait for a partner still further down in
    // another channel.
    std::map<int, std::optional<std::vector<Point*>>> pending;
    // Filler lines are counted per line of the cleaned channel (the fillers
    // that go before it) and put in with one rebuild of each channel at the
    // end: inserting them one by one renumbers the line store's blocks each
    // time, which made a 1 M-line display take seconds. A point's row is
    // final when it is aligned, since later fillers of its channel go below
    // it.
    std::vector<std::map<int, int>> fillersBefore(channels.size());
    std::vector<std::vector<std::pair<int, Argb>>> marks(channels.size());
    auto apply = [&] {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            if (fillersBefore[c].empty() && marks[c].empty())
                continue;
            TextManager& doc = *channels[c];
            if (!fillersBefore[c].empty()) {
                std::vector<FileLine> lines;
                lines.reserve(std::size_t(doc.lineCount() + offsets[c]));
                auto next = fillersBefore[c].begin();
                // The map and the lines both run by ascending cleaned line number, so a single
                // iterator keeps step. The comparison needs the old number i, not the growing size
                // of the new list.
                doc.getAllLines().forEach([&](int i, const FileLine& line) {
                    if (next != fillersBefore[c].end() && next->first == i) {
                        lines.insert(lines.end(), std::size_t(next->second), FileLine::nullLine());
                        ++next;
                    }
                    lines.push_back(line);
                });
                doc.loadLines(std::move(lines));
                doc.forceTextChange();
            }
            // Marks hold rows that already count the fillers, so they fit only once the channel is
            // rebuilt.
            for (const auto& [row, colour] : marks[c])
                doc.setLineHighlight(row, colour);
        }
    };

    try {
    while (auto group = points.next()) {
        auto& members = group->points;
        if (members.empty())
            continue;
        // Channel 0 may reach additional code X while channel 1 still has 10 ahead of its own X;
        // channel 0's point is then aligned alone and waits. When channel 1 gets to X and the last
        // point of channel 0 is still an X, the oldest waiting point of channel 0 joins the group.
        if (group->additional && !lastPoint.empty()) {
            const QString code = members.begin()->second->code;
            for (auto& [ch, last] : lastPoint) {
                if (members.contains(ch) || last->code != code)
                    continue;
                auto& list = pending[ch];
                if (list && !list->empty()) {
                    members.emplace(ch, list->front());
                    list->erase(list->begin());
                }
            }
        }
        if (group->additional && members.size() == 1) {
            const auto [ch, point] = *members.begin();
            auto& list = pending[ch];
            if (!list)
                list.emplace();
            list->push_back(point);
            lastPoint[ch] = point;
        } else {
            for (const auto& [ch, point] : members) {
                lastPoint[ch] = point;
                // An ordinary point ends the wait: fillers put in later above it would push it off
                // the row it shares with its partners.
                if (!point->additional())
                    pending[ch].reset();
            }
        }

        int target = 0;
        for (const auto& [ch, point] : members)
            target = std::max(target, point->line + offsets[std::size_t(ch)]);
        for (const auto& [ch, point] : members) {
            int& offset = offsets[std::size_t(ch)];
            const int n = target - (point->line + offset);
            if (n > 0) {
                fillersBefore[std::size_t(ch)][point->line] += n;
                offset += n;
            }
        }
        for (const auto& [ch, point] : members)
            marks[std::size_t(ch)].emplace_back(target, point->configPoint->color.withAlpha());
    }
    } catch (...) {
        // A run that cannot go on leaves what it aligned so far.
        apply();
        // The shading and padding below and the cursor check in sync are not reached then, so the
        // channels can differ in height.
        throw;
    }
    apply();

    // Shade the channels that stand between two marked channels on a row.
    int rows = 0;
    for (const TextManager* doc : channels)
        rows = std::max(rows, doc->lineCount());
    // Here a and b are the first and last marked channels of the row. Marks in channels 0 and 3
    // shade 1 and 2 where these have no highlight of their own; with no mark, one mark or two
    // neighbours there is nothing between.
    for (int j = 0; j < rows; ++j) {
        int a = -1;
        int b = -1;
        for (std::size_t c = 0; c < channels.size(); ++c) {
            if (j < channels[c]->lineCount() && channels[c]->line(j).highlight()) {
                if (a < 0)
                    a = int(c);
                b = int(c);
            }
        }
        if (b - a < 2)
            continue;
        // Keeps the first marked channel's red, green and blue and sets alpha to 60: 0xFF2080C0
        // becomes 0x3C2080C0.
        const Argb shade = (*channels[std::size_t(a)]->line(j).highlight() & 0x00FFFFFFu) | (Argb(60) << 24);
        for (int c = a + 1; c < b; ++c) {
            TextManager& doc = *channels[std::size_t(c)];
            if (j < doc.lineCount() && !doc.line(j).highlight())
                doc.setLineHighlight(j, shade);
        }
    }

    for (TextManager* doc : channels)
        _appendFillers(*doc, rows - doc->lineCount());
}

// The rebuilt text can leave a cursor past the last line or past the end of its line, so each pane
// is checked after the alignment. The line is tested first, because a row that is gone has no
// length to compare with.
void GCodeSynchronizer::sync(const SyncConfig& config, const std::vector<TextManager*>& channels,
                             const std::vector<code_editor::Controller*>& panes)
{
    _cleanChannels(channels);
    _sync(config, channels);
    for (code_editor::Controller* pane : panes) {
        const Position p = pane->cursor().position();
        const int count = pane->lineCount();
        if (p.line() >= count)
            pane->moveToEndLine(count - 1);
        else if (p.column() > pane->document().lineLength(p.line()))
            pane->moveToEndLine(p.line());
    }
}

}  // namespace gtools
