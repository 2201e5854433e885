/*
 * Draws the template library as two foldable sections, programs and components, each with a count
 * and one row per template. Nothing is updated in place: refresh throws the sections away and
 * builds new ones from the manager's current lists, so it has to be called after each change
 * there. The folded state lives in the panel and not in the widgets, which is why it survives a
 * rebuild. Clicks on a row or its remove button are passed to the two actions given at
 * construction; the panel itself changes no template.
 */
#include "veltra_edit/features/template/template_panel.h"

#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace veltra_edit::templates {

using namespace templating;

using veltra_edit::i18n::t;

TemplatePanel::TemplatePanel(TemplateManager *manager, Action edit, Action remove, QWidget *parent)
    : QWidget(parent), _manager(manager), _edit(std::move(edit)), _remove(std::move(remove)) {
    setObjectName(QStringLiteral("templatePanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget();
    // Has to be set before the refresh at the end, which fills this layout.
    _col = new QVBoxLayout(content);
    _col->setContentsMargins(4, 4, 4, 4);
    _col->setSpacing(4);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    refresh();
}

void TemplatePanel::refresh() {
    while (QLayoutItem *item = _col->takeAt(0)) {
        // A refresh can be set off by a click inside one of these widgets, so they are left to the
        // event loop and not deleted under a running signal. The layout item is no QObject and is
        // deleted at once; the stretch at the end has no widget.
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    const auto &labels = t().features.template_.labels;
    _col->addWidget(_section(labels.programs, _manager->programs(), _programsOpen));
    _col->addWidget(_section(labels.components, _manager->components(), _componentsOpen));
    // Takes the spare height, so that the sections stay at the top.
    _col->addStretch(1);
}

// The list is only read during the call, but the address of `open` is kept by the header's click
// handler. It must therefore be a member of the panel, never a local of the caller.
QWidget *TemplatePanel::_section(const QString &title, const std::vector<Template> &list, bool &open) {
    auto *section = new QWidget();
    auto *col = new QVBoxLayout(section);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto *header = new QPushButton();
    header->setProperty("veltraKind", QStringLiteral("subtle"));
    header->setCursor(Qt::PointingHandCursor);
    auto *headRow = new QHBoxLayout(header);
    headRow->setContentsMargins(8, 4, 8, 4);
    auto *label = new QLabel(title);
    label->setFont(veltraui::ThemeManager::uiFont(12, QFont::DemiBold));
    // Labels and badge let the mouse through, so a click on them reaches the button beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    headRow->addWidget(label, 1);
    auto *badge = new veltraui::Badge(QString::number(list.size()));
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    headRow->addWidget(badge);
    // A push button takes its size from its own text and icon, not from a layout placed in it, so
    // the height is set by hand here and for the rows.
    header->setMinimumHeight(34);
    col->addWidget(header);
    auto *rows = new QWidget();
    auto *rowsCol = new QVBoxLayout(rows);
    rowsCol->setContentsMargins(8, 0, 0, 0);
    rowsCol->setSpacing(1);
    const QColor ink = veltraui::theme().dark ? Qt::white : Qt::black;
    for (const Template &tpl : list) {
        auto *row = new QPushButton();
        row->setObjectName(QStringLiteral("templateRow_") + tpl.id());
        row->setProperty("veltraKind", QStringLiteral("subtle"));
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(44);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 2, 2, 2);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(0);
        auto *name = new QLabel(tpl.name());
        auto *id = new QLabel(tpl.id());
        // Disabled only to be drawn dimmed under the name.
        id->setEnabled(false);
        for (auto *l : {name, id}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        texts->addWidget(id);
        line->addLayout(texts, 1);
        auto *remove = new QPushButton();
        remove->setObjectName(QStringLiteral("deleteTemplate"));
        remove->setProperty("veltraKind", QStringLiteral("subtle"));
        remove->setIcon(veltraui::glyphIcon(veltraui::glyph::close, ink, 14));
        remove->setFixedSize(28, 28);
        line->addWidget(remove);
        Action edit = _edit, del = _remove;
        // Actions and template are captured by value: the handlers run long after the list this
        // loop reads may have been replaced. Each row thus passes on the template as it was at the
        // last refresh.
        connect(row, &QPushButton::clicked, row, [edit, tpl] { edit(tpl); });
        // The remove button lies inside the row but takes its own clicks, so pressing it does not
        // open the template for editing.
        connect(remove, &QPushButton::clicked, remove, [del, tpl] { del(tpl); });
        rowsCol->addWidget(row);
    }
    // Into the section first: shown while it has no parent, it would be a
    // window of its own for a moment.
    col->addWidget(rows);
    rows->setVisible(open);
    bool *flag = &open;
    // With `rows` as context the connection ends when that widget is destroyed, so the handler
    // cannot touch it afterwards.
    connect(header, &QPushButton::clicked, rows, [rows, flag] {
        *flag = !*flag;
        rows->setVisible(*flag);
    });
    return section;
}

}  // namespace veltra_edit::templates
