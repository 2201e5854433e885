/*
 * Draws the analysis as four panes that share one life cycle. The base view listens to the tab
 * manager, merges bursts of notifications into one rebuild, and puts rebuilds off while hidden.
 * rebuild() shows either a message or the content column, and for content calls the subclass's
 * fill() with the current analysis. Rows hold no analysis pointers: click handlers read the
 * analysis again and find the program or tool by row position, so fill() must keep the analysis's
 * order. Rows are recreated on each fill, so scroll position and open sections are saved
 * separately.
 */
#include "veltra_edit/features/gcode_data/gcode_panes.h"

#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/ui/workbench/more_menu/more_menu.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace veltra_edit::gcode {

namespace {

QLabel *_centred(QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

// The colour is read from the theme at each call, so rows pick up a new theme at their next
// rebuild.
QString _secondaryStyle() {
    return QStringLiteral("color: %1;").arg(veltraui::theme().textSecondary.name(QColor::HexArgb));
}

QTreeWidget *_makeTree(QWidget *parent, int columns) {
    auto *tree = new QTreeWidget(parent);
    tree->setColumnCount(columns);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setFrameShape(QFrame::NoFrame);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    return tree;
}

// Keeps the scroll position of a list over a rebuild.
template <class View, class Fill>
void _keepScroll(View *view, Fill fill) {
    // Clearing the view drops its scroll range, so the value is read first and set again after the
    // fill. The scroll bar limits it to the new range if the list became shorter.
    const int at = view->verticalScrollBar()->value();
    fill();
    view->verticalScrollBar()->setValue(at);
}

}  // namespace

GCodePaneView::GCodePaneView(std::shared_ptr<GCodePaneModel> model, QWidget *parent)
    : QWidget(parent), _model(std::move(model)) {
    // The stack shows one of two pages: the message label or the column with the update bar and
    // the subclass's content.
    _stack = new QStackedLayout(this);
    _message = _centred(this);
    _stack->addWidget(_message);
    _column = new QWidget(this);
    auto *column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    const auto &t = i18n::t();
    _updateBar = new QWidget(_column);
    auto *bar = new QHBoxLayout(_updateBar);
    bar->setContentsMargins(4, 4, 4, 4);
    bar->addWidget(new veltraui::InfoBar(veltraui::ToastSeverity::info, t.features.gcode.updateRequired, std::nullopt,
                                         false, _updateBar),
                   1);
    auto *update = veltraui::makeButton(t.base.buttons.update);
    update->setObjectName(QStringLiteral("update"));
    bar->addWidget(update);
    connect(update, &QPushButton::clicked, this, [this] { _model->refreshAnalysis(); });
    column->addWidget(_updateBar);

    auto *content = new QWidget(_column);
    _contentLayout = new QVBoxLayout(content);
    _contentLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content, 1);
    _stack->addWidget(_column);

    // The listener captures this, so it must be removed before the view is gone; the destructor
    // does that through the same model, whose tab manager must still be alive then.
    _hook = _model->tabs().addListener([this] { _schedule(); });
}

GCodePaneView::~GCodePaneView() { _model->tabs().removeListener(_hook); }

void GCodePaneView::_schedule() {
    // Set even when no rebuild is scheduled, so that a hidden view catches up in showEvent().
    _dirty = true;
    if (_scheduled || !isVisible()) return;
    _scheduled = true;
    // The zero delay runs the rebuild once control is back in the event loop, so ten notifications
    // in a row cost one rebuild. With this as context, Qt drops the call if the view is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a notification arriving during it can schedule the
        // next one.
        _scheduled = false;
        // Both are tested again: the view may have been hidden since, or showEvent() may already
        // have rebuilt it.
        if (_dirty && isVisible()) rebuild();
    });
}

void GCodePaneView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_dirty) rebuild();
}

// isHidden() reads the bar's own flag, so the answer is right even while the whole pane is not on
// screen, where isVisible() would be false.
bool GCodePaneView::updateBarShown() const { return _state == State::content && !_updateBar->isHidden(); }

void GCodePaneView::rebuild() {
    // Cleared first, so that a change reported while filling marks the view dirty again rather
    // than being lost.
    _dirty = false;
    const auto &t = i18n::t().features.gcode;
    const GCodeAnalyse *a = _model->analyse();
    // No analysis and an analysis without programs are separate states with their own messages.
    // Both return before fill(), which can therefore count on at least one program.
    if (!a) {
        _state = State::noData;
        _message->setText(t.noData);
        _stack->setCurrentWidget(_message);
        return;
    }
    if (a->programs.empty()) {
        _state = State::noProgram;
        _message->setText(t.noProgram);
        _stack->setCurrentWidget(_message);
        return;
    }
    _state = State::content;
    // An outdated analysis is still shown, with the bar offering a refresh, rather than being
    // replaced by a message.
    _updateBar->setHidden(!a->outdated);
    fill(*a);
    _stack->setCurrentWidget(_column);
}

// ---- programs -------------------------------------------------------------------------

GCodeProgramsView::GCodeProgramsView(std::shared_ptr<GCodePaneModel> model, QWidget *parent)
    : GCodePaneView(std::move(model), parent) {
    _list = new QListWidget(this);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    contentLayout()->addWidget(_list);
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // The analysis may have been replaced since the rows were made, so the row number is
        // checked against the current program count before it is used.
        const GCodeAnalyse *a = _model->analyse();
        const int row = _list->row(item);
        if (a && row >= 0 && row < int(a->programs.size())) _model->goToProgram(a->programs[size_t(row)]);
    });
}

// Each action holds its own copy of the program and a share of the model, so it stays valid after
// the analysis is replaced or the row is deleted. The two coroutine actions run detached because a
// menu click has nothing to await them.
std::vector<std::pair<QString, std::function<void()>>> GCodeProgramsView::menuEntries(const GCodeProgram &p) const {
    const auto &t = i18n::t();
    auto m = _model;
    return {
        {t.base.buttons.select, [m, p] { m->selectProgram(p); }},
        {t.base.buttons.copy, [m, p] { m->copyProgram(p); }},
        {t.features.gcodePrograms.copyTo, [m, p] { veltraui::runDetached(m->copyProgramTo(p), "copy program to"); }},
        {t.features.gcodePrograms.moveTo, [m, p] { veltraui::runDetached(m->moveProgramTo(p), "move program to"); }},
        {t.base.buttons.delete_, [m, p] { m->deleteProgram(p); }},
    };
}

void GCodeProgramsView::fill(const GCodeAnalyse &analyse) {
    const GCodeProgram *current = _model->currentProgram();
    _keepScroll(_list, [&] {
        _list->clear();
        // Matched by position with menuEntries(): both need the same number of entries in the same
        // order, since the loop below indexes this table without a check.
        static const char16_t icons[] = {0xE8B3, veltraui::glyph::copy, 0, 0, 0xE74D};
        for (const GCodeProgram &p : analyse.programs) {
            auto *item = new QListWidgetItem(_list);
            auto *row = new QWidget;
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(8, 4, 4, 4);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            // Number and description come from the document and are escaped, so that a "<" in a
            // program comment is shown rather than read as markup.
            QString title = QStringLiteral("<span style=\"font-size:16pt\">") + p.number.toHtmlEscaped() +
                            QStringLiteral("</span>");
            if (p.description)
                title += QStringLiteral(" <span style=\"%1\">%2</span>")
                             .arg(_secondaryStyle(), p.description->toHtmlEscaped());
            auto *titleLabel = new QLabel(title);
            titleLabel->setTextFormat(Qt::RichText);
            titleLabel->setObjectName(QStringLiteral("title"));
            // Start 4, line count 13 and length 300 give "L5 (12 lines / 300o)", with the suffix
            // from the text table.
            auto *subtitle = new QLabel(QStringLiteral("L") + QString::number(p.start + 1) + QStringLiteral(" (") +
                                        lineCountFormat(p.lineCount - 1) + QStringLiteral(" / ") +
                                        formatBytes(p.length) + QLatin1Char(')'));
            subtitle->setObjectName(QStringLiteral("subtitle"));
            // A rich-text label takes the release of a click for its links:
            // the row's click must reach the list to go to the program.
            titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
            subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(titleLabel);
            texts->addWidget(subtitle);
            h->addLayout(texts, 1);
            std::vector<MoreMenuItem> items;
            int i = 0;
            for (auto &[label, run] : menuEntries(p)) items.push_back(MoreMenuItem{icons[i++], label, run});
            h->addWidget(new MoreMenu(std::move(items), row));
            // The list does not size an item from its widget, so the hint is copied over, and only
            // after the row has all its children.
            item->setSizeHint(row->sizeHint());
            _list->setItemWidget(item, row);
            // Compared by value, so the selection follows the program that the tab reports as
            // current.
            if (current && *current == p) item->setSelected(true);
        }
    });
}

// ---- statistics -----------------------------------------------------------------------

GCodeStatsView::GCodeStatsView(std::shared_ptr<GCodePaneModel> model, QWidget *parent)
    : GCodePaneView(std::move(model), parent) {
    _tree = _makeTree(this, 3);
    // Without decoration, indentation and selection the tree reads as a flat table with columns
    // for label, minimum and maximum.
    _tree->setRootIsDecorated(false);
    _tree->setIndentation(0);
    _tree->setSelectionMode(QAbstractItemView::NoSelection);
    _tree->header()->setStretchLastSection(false);
    _tree->setColumnWidth(0, 65);
    _tree->setColumnWidth(1, 80);
    _tree->setColumnWidth(2, 80);
    contentLayout()->addWidget(_tree);
}

void GCodeStatsView::fill(const GCodeAnalyse &analyse) {
    const auto &t = i18n::t().features.gcodeStatistics;
    _keepScroll(_tree, [&] {
        _tree->clear();
        for (const GCodeProgram &p : analyse.programs) {
            auto *band = new QTreeWidgetItem(_tree, {p.number});
            // Works only on an item that is already in a tree, which the constructor above sees
            // to.
            band->setFirstColumnSpanned(true);
            QFont bold = band->font(0);
            bold.setBold(true);
            band->setFont(0, bold);
            band->setBackground(0, QBrush(veltraui::theme().backgroundTertiary));
            // Enabled but not selectable; the flags replace the default set.
            band->setFlags(Qt::ItemIsEnabled);
            auto row = [&](const QString &label, const gtools::MinMax &m) {
                auto *r = new QTreeWidgetItem(band, {label, formatStat(m.min), formatStat(m.max)});
                r->setFlags(Qt::ItemIsEnabled);
            };
            // A program without data keeps its heading but gets no rows. Axes come first, then
            // feed and speed where the analysis found them.
            if (p.data) {
                for (const auto &axis : p.data->axes) row(axis.letter, axis.minMax);
                if (p.data->feed) row(t.feed, *p.data->feed);
                if (p.data->speed) row(t.speed, *p.data->speed);
            }
            // Sections are opened at each rebuild, so one the user closed does not stay closed
            // here, unlike in the tools pane.
            band->setExpanded(true);
        }
    });
}

// ---- tools ----------------------------------------------------------------------------

GCodeToolsView::GCodeToolsView(std::shared_ptr<GCodePaneModel> model, QWidget *parent)
    : GCodePaneView(std::move(model), parent) {
    _tree = _makeTree(this, 1);
    contentLayout()->addWidget(_tree);
    // What the user opens or closes outlives the rebuilds that every cursor
    // move brings; the rebuild's own expanding is not the user's.
    auto remember = [this](QTreeWidgetItem *item, bool open) {
        // Only top-level sections are remembered. A key is in at most one of the two sets, because
        // each insertion removes it from the other.
        if (_filling || item->parent()) return;
        const QString key = item->data(0, Qt::UserRole).toString();
        (open ? _opened : _closed).insert(key);
        (open ? _closed : _opened).remove(key);
    };
    connect(_tree, &QTreeWidget::itemExpanded, this, [remember](QTreeWidgetItem *item) { remember(item, true); });
    connect(_tree, &QTreeWidget::itemCollapsed, this, [remember](QTreeWidgetItem *item) { remember(item, false); });
    connect(_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const GCodeAnalyse *a = _model->analyse();
        QTreeWidgetItem *program = item->parent();
        // A section header has no parent and is ignored. The "no tool" row has index 0 in an empty
        // tool list, so the last check below turns it away.
        if (!a || !program) return;
        const int pi = _tree->indexOfTopLevelItem(program);
        const int ti = program->indexOfChild(item);
        if (pi < 0 || pi >= int(a->programs.size()) || !a->programs[size_t(pi)].data) return;
        const auto &tools = a->programs[size_t(pi)].data->tools;
        if (ti >= 0 && ti < int(tools.size())) _model->goToTool(tools[size_t(ti)]);
    });
}

void GCodeToolsView::fill(const GCodeAnalyse &analyse) {
    const auto &t = i18n::t().features.gcodeTools;
    const GCodeProgram *current = _model->currentProgram();
    const GCodeTool *currentTool = _model->currentTool();
    // Held up over the whole rebuild, because setExpanded() emits the same signals as a user's
    // click.
    _filling = true;
    _keepScroll(_tree, [&] {
        _tree->clear();
        for (const GCodeProgram &p : analyse.programs) {
            auto *section = new QTreeWidgetItem(_tree, {p.number});
            // The start keeps programs with equal numbers apart, as in "O1@0" and "O1@120". If
            // edits move a program's start, its key changes and the section falls back to the
            // default.
            const QString key = p.number + QLatin1Char('@') + QString::number(p.start);
            section->setData(0, Qt::UserRole, key);
            section->setFlags(Qt::ItemIsEnabled);
            const bool isCurrent = current && *current == p;
            QFont f = section->font(0);
            f.setBold(isCurrent);
            section->setFont(0, f);
            const auto *tools = p.data ? &p.data->tools : nullptr;
            if (!tools || tools->empty()) {
                auto *none = new QTreeWidgetItem(section, {t.noTool});
                none->setFlags(Qt::ItemIsEnabled);
            } else {
                for (const GCodeTool &tool : *tools) {
                    auto *row = new QTreeWidgetItem(section, {tool.name + QStringLiteral("  L") +
                                                              QString::number(tool.line + 1)});
                    row->setToolTip(0, QStringLiteral("L") + QString::number(tool.line + 1));
                    // The program must match as well, so that an equal tool entry in another
                    // program is not selected.
                    if (currentTool && *currentTool == tool && isCurrent) row->setSelected(true);
                }
            }
            // The current program is open unless the user closed it; others are open only if the
            // user opened them. Closing the current section puts its key in _closed, so the next
            // cursor move leaves it shut.
            section->setExpanded(_opened.contains(key) || (isCurrent && !_closed.contains(key)));
        }
    });
    _filling = false;
}

// ---- variables ------------------------------------------------------------------------

GCodeVarsView::GCodeVarsView(std::shared_ptr<GCodePaneModel> model, QWidget *parent)
    : GCodePaneView(std::move(model), parent) {
    // This label covers an analysis whose programs have no variables at all; the base's messages
    // cover a missing analysis or program.
    _noVars = new QLabel(i18n::t().features.gcodeVars.noProgramVars, this);
    _noVars->setAlignment(Qt::AlignCenter);
    _noVars->setWordWrap(true);
    contentLayout()->addWidget(_noVars);
    _tree = _makeTree(this, 2);
    _tree->setSelectionMode(QAbstractItemView::NoSelection);
    _tree->header()->setStretchLastSection(false);
    _tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    _tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    contentLayout()->addWidget(_tree, 1);
}

void GCodeVarsView::fill(const GCodeAnalyse &analyse) {
    const auto &t = i18n::t().features.gcodeVars;
    bool any = false;
    // Sections the user opened stay open over a rebuild.
    QSet<QString> open;
    // Must run before the clear, since the open state lives only in the items themselves. Sections
    // with a new key start closed.
    for (int i = 0; i < _tree->topLevelItemCount(); ++i)
        if (_tree->topLevelItem(i)->isExpanded()) open.insert(_tree->topLevelItem(i)->data(0, Qt::UserRole).toString());
    _keepScroll(_tree, [&] {
        _tree->clear();
        for (const GCodeProgram &p : analyse.programs) {
            // Programs without variables get no section, so row positions here do not match the
            // analysis's program indexes.
            if (!p.data || p.data->vars.empty()) continue;
            any = true;
            auto *section = new QTreeWidgetItem(_tree, {p.number, QString::number(p.data->vars.size())});
            section->setData(0, Qt::UserRole, p.number + QLatin1Char('@') + QString::number(p.start));
            section->setFlags(Qt::ItemIsEnabled);
            for (const auto &v : p.data->vars) {
                QStringList refs;
                // Lines are shown as stored, without the + 1 used for program starts and tool
                // lines.
                for (auto line : v.lines) refs << QString::number(line);
                auto *row = new QTreeWidgetItem(section, {v.name(), QString::number(v.lines.size())});
                row->setToolTip(1, t.lines(QLatin1Char('[') + refs.join(QStringLiteral(", ")) + QLatin1Char(']')));
                row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            }
            // Set once the section has its rows and its key, which is looked up among those saved
            // before the clear.
            section->setExpanded(open.contains(section->data(0, Qt::UserRole).toString()));
        }
    });
    // Exactly one of the label and the tree is shown.
    _noVars->setVisible(!any);
    _tree->setVisible(any);
}

}  // namespace veltra_edit::gcode
