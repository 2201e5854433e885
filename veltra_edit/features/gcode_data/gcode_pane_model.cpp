/*
 * Turns the active editor tab into data for the panes and runs their commands on it. Commands look
 * up the tab's active pane when they start, do nothing without one, and limit the stored line
 * numbers through _bounds() or a clamp before touching the document. Copying to a new tab goes
 * through the newEditorTab hook, and moving is that copy followed by a deletion in the source tab.
 * The formatting functions at the top are independent of the model.
 */
#include "veltra_edit/features/gcode_data/gcode_pane_model.h"

#include "veltra_edit/i18n/strings.g.h"

#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace veltra_edit::gcode {

QString formatBytes(std::int64_t n) {
    if (n <= 0) return QStringLiteral("0 B");
    static const char *units[] = {"o", "ko", "Mo", "Go", "To", "Po", "Eo", "Zo", "Yo"};
    // The exponent picks the unit and is capped at the last table entry. For 1536 it is 1, and 1.5
    // rounds to "2ko". It is chosen before rounding, so 1048575 stays in the smaller unit and
    // gives "1024ko".
    const int d = std::min(8, int(std::floor(std::log(double(n)) / std::log(1024.0))));
    const double value = std::round(double(n) / std::pow(1024.0, d));
    return QString::number(qint64(value)) + QLatin1String(units[d]);
}

namespace {

// The shortest text that reads back as the same double, with a decimal
// point always present in plain notation.
QString _shortest(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    QString s = QString::fromLatin1(buf, int(r.ptr - buf));
    if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u"inf") && !s.contains(u"nan")) s += QStringLiteral(".0");
    return s;
}

}  // namespace

QString lineCountFormat(std::int64_t n) {
    const QString suffix = QLatin1Char(' ') + i18n::t().features.gcodePrograms.linesSuffix;
    if (n < 1000) return QString::number(n) + suffix;
    // Rounds to tenths of a thousand: 1250 gives 12.5, then 13, then "1.3k". From 100000 on the
    // same is done in millions, so 100000 reads "0.1M".
    if (n < 100000) return _shortest(std::round(double(n) / 100.0) / 10.0) + QStringLiteral("k") + suffix;
    return _shortest(std::round(double(n) / 100000.0) / 10.0) + QStringLiteral("M") + suffix;
}

QString formatStat(double v) {
    const double a = std::fabs(v);
    // Zero is excluded because it is below 1e-6 too, yet must read "0.0" rather than in exponent
    // form.
    if (v != 0 && (a >= 1e21 || a < 1e-6)) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        return QString::fromLatin1(buf, int(r.ptr - buf));
    }
    char buf[64];
    // The 64 characters suffice because the branch above has taken the very large and very small
    // values, whose plain notation would be long.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    QString s = QString::fromLatin1(buf, int(r.ptr - buf));
    if (!s.contains(u'.')) s += QStringLiteral(".0");
    return s;
}

GCodePaneModel::GCodePaneModel() : GCodePaneModel(Hooks{}) {}

GCodePaneModel::GCodePaneModel(Hooks hooks) : _hooks(std::move(hooks)) {
    // Filled in once here, so copyProgramTo() can call the hook without testing it.
    if (!_hooks.newEditorTab)
        _hooks.newEditorTab = [](NewEditorOptions o) { return FileManager::instance().newEditorTab(std::move(o)); };
}

TabManager &GCodePaneModel::tabs() const { return _hooks.tabs ? *_hooks.tabs : TabManager::instance(); }

EditorTab *GCodePaneModel::tab() const { return activeEditorTab(tabs()); }

// The pointer is borrowed, not owned; null means there is no active editor tab or it has no
// analysis.
const GCodeAnalyse *GCodePaneModel::analyse() const {
    EditorTab *t = tab();
    return t && t->analyse() ? &*t->analyse() : nullptr;
}

const GCodeProgram *GCodePaneModel::currentProgram() const {
    EditorTab *t = tab();
    return t ? t->currentProgram() : nullptr;
}

const GCodeTool *GCodePaneModel::currentTool() const {
    EditorTab *t = tab();
    return t ? t->currentTool() : nullptr;
}

code_editor::Controller *GCodePaneModel::_pane() const {
    EditorTab *t = tab();
    return t ? t->activePane() : nullptr;
}

namespace {

// A program's bounds limited to the document as it is now.
std::pair<int, int> _bounds(const code_editor::Controller &pane, const GCodeProgram &p) {
    // The start is a line index and the end is exclusive, so it may equal the line count. A
    // program at 40 to 60 in a document cut to 50 lines gives 40 and 50. The document must have at
    // least one line, since std::clamp needs ordered limits.
    const int count = pane.lineCount();
    const int start = int(std::clamp<std::int64_t>(p.start, 0, count - 1));
    const int end = int(std::clamp<std::int64_t>(p.end, start, count));
    return {start, end};
}

}  // namespace

void GCodePaneModel::goToProgram(const GCodeProgram &p) const {
    code_editor::Controller *pane = _pane();
    if (!pane) return;
    // To the end first, so that the header line ends up as the top line.
    pane->moveTo(pane->lineCount() - 1, 0, false);
    pane->moveTo(_bounds(*pane, p).first, 0, false);
}

void GCodePaneModel::selectProgram(const GCodeProgram &p) const {
    if (code_editor::Controller *pane = _pane()) {
        const auto [start, end] = _bounds(*pane, p);
        pane->selectLines(start, end);
    }
}

void GCodePaneModel::copyProgram(const GCodeProgram &p) const {
    if (code_editor::Controller *pane = _pane()) {
        const auto [start, end] = _bounds(*pane, p);
        // copyLines() is given the last line itself, not the exclusive end: 10 to 20 becomes 10
        // and 19. The max keeps an empty range from ending before its start.
        pane->copyLines(start, std::max(start, end - 1));
    }
}

// The program is taken by value, since a reference into the analysis could die while the coroutine
// is suspended.
QCoro::Task<void> GCodePaneModel::copyProgramTo(GCodeProgram p) const {
    code_editor::Controller *pane = _pane();
    if (!pane) co_return;
    const auto [start, end] = _bounds(*pane, p);
    std::vector<code_editor::FileLine> lines;
    pane->getLines(start, end).forEach([&lines](int, const code_editor::FileLine &l) { lines.push_back(l); });
    NewEditorOptions o;
    // The extension is added only when the source has a path; otherwise the title is the bare
    // program number.
    o.title = p.number + (pane->hasPath() ? pane->fileExtension().value_or(QString()) : QString());
    o.lines = std::move(lines);
    o.fileIO = pane->fileService().fileIO();
    auto opened = _hooks.newEditorTab(std::move(o));
    co_await std::move(opened);
}

QCoro::Task<void> GCodePaneModel::moveProgramTo(GCodeProgram p) const {
    // The source is remembered before the copy, because opening a tab can change the active one
    // and the deletion must hit the original. The QPointer notices if that tab is destroyed during
    // the wait.
    QPointer<EditorTab> source = tab();
    auto copied = copyProgramTo(p);
    co_await std::move(copied);
    if (!source) co_return;
    code_editor::Controller *pane = source->activePane();
    // In a read-only source the move ends as a plain copy. The bounds are computed again below
    // because the document may have changed during the wait.
    if (!pane || !pane->isWritable()) co_return;
    const auto [start, end] = _bounds(*pane, p);
    pane->deleteLines(start, end);
}

void GCodePaneModel::deleteProgram(const GCodeProgram &p) const {
    code_editor::Controller *pane = _pane();
    if (!pane || !pane->isWritable()) return;
    const auto [start, end] = _bounds(*pane, p);
    pane->deleteLines(start, end);
}

void GCodePaneModel::goToTool(const GCodeTool &t) const {
    if (code_editor::Controller *pane = _pane())
        pane->moveTo(int(std::clamp<std::int64_t>(t.line, 0, pane->lineCount() - 1)), 0, false);
}

void GCodePaneModel::refreshAnalysis() const {
    if (EditorTab *t = tab()) t->doAnalysis(true);
}

}  // namespace veltra_edit::gcode
