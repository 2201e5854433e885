/*
 * Draws the thread calculator and keeps it in step with its model. A click or Enter in a
 * CalculatorColumn calls one of the model's setters, the model notifies, and
 * ThreadingWidget::_layOut refills the columns and builds the result lines anew. The columns hold
 * just what they show; the choice that counts lives in the model. UpperBanner stands outside this
 * cycle and is rebuilt on a theme change instead. The model has to exist before the columns, and
 * the columns before the first _layOut.
 */
#include "veltra_edit/features/tool_threading/threading_widget.h"

#include "veltra_edit/features/tool_threading/decimal_text.h"
#include "veltra_edit/features/tool_threading/paint_box.h"
#include "veltra_edit/features/tool_threading/thread_paint.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/theme/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace veltra_edit::threading {

namespace {

// Returns bare declarations without a selector, so each caller wraps them in a rule of its own.
// HexArgb keeps the alpha of the border colour, which a plain name() would drop.
QString _frameStyle() {
    const auto &th = veltraui::theme();
    return QStringLiteral("border: 1px solid %1; border-radius: 0px;").arg(th.cardBorder.name(QColor::HexArgb));
}

QFont _font16() {
    QFont f = veltraui::ThemeManager::uiFont();
    f.setPixelSize(16);
    return f;
}

// Adds the vertical centring itself, so callers pass just the horizontal alignment. The object
// name in the selector ties the frame to these boxes.
QLabel *_boxLabel(const QString &text, Qt::Alignment align, QMargins margins, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("calcBox"));
    l->setFont(_font16());
    l->setAlignment(align | Qt::AlignVCenter);
    l->setContentsMargins(margins);
    l->setStyleSheet(QStringLiteral("QLabel#calcBox { %1 }").arg(_frameStyle()));
    return l;
}

}  // namespace

// --- CalculatorColumn ----------------------------------------------------------

CalculatorColumn::CalculatorColumn(int width, const QString &title, std::function<void(QString)> onChanged,
                                   QWidget *parent)
    : QWidget(parent), _onChanged(std::move(onChanged)) {
    setFixedWidth(width);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(_boxLabel(title, Qt::AlignHCenter, QMargins(10, 9, 10, 9), this));
    _list = new QListWidget(this);
    _list->setFixedHeight(215);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const auto &th = veltraui::theme();
    // This arg overload fills %1 to %4 in a single pass, so the text put in for one marker is not
    // searched for the next.
    _list->setStyleSheet(QStringLiteral("QListWidget { %1 background: transparent; outline: none; }"
                                        "QListWidget::item { border-bottom: 1px solid %2; border-radius: 4px;"
                                        " padding: 4px; }"
                                        "QListWidget::item:selected { background: %3; color: %4; }")
                             .arg(_frameStyle(), th.divider.name(QColor::HexArgb),
                                  th.accent.name(QColor::HexArgb), th.textOnAccentPrimary.name(QColor::HexArgb)));
    col->addWidget(_list);
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { choose(item->text()); });
    // Enter on the entry that type-ahead found chooses it, as a click does,
    // and stays the list's: the dialog would take it as its Close.
    _list->setProperty("veltraKeepsEnter", true);
    connect(_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { choose(item->text()); });
}

void CalculatorColumn::setItems(const QStringList &items, const QString &selected) {
    // An equal list is left standing, which keeps its scroll position and its item objects. A
    // click changes the model, which leads back here while the clicked item's signal is still
    // running; the clicked column's own entries are the same then, so that item is not deleted
    // under its handler.
    if (items != _items) {
        _items = items;
        _list->clear();
        for (const QString &text : items) {
            auto *item = new QListWidgetItem(text, _list);
            item->setTextAlignment(Qt::AlignCenter);
        }
        _list->scrollToTop();
    }
    // Setting the marks below changes the selection; without the blocker, code listening to the
    // list would take a refresh from the model for a choice by the user.
    const QSignalBlocker quiet(_list);
    for (int i = 0; i < _list->count(); ++i) _list->item(i)->setSelected(_list->item(i)->text() == selected);
}

QStringList CalculatorColumn::items() const { return _items; }

// Reads the mark in the list, not the model; an empty string means that no entry is marked.
QString CalculatorColumn::selected() const {
    const auto chosen = _list->selectedItems();
    return chosen.isEmpty() ? QString() : chosen.first()->text();
}

// Reports the choice and leaves the marks alone: they follow when the owner calls setItems. The
// callback may be left empty, and calling an empty std::function would throw.
void CalculatorColumn::choose(const QString &text) {
    if (_onChanged) _onChanged(text);
}

// --- CalculationResultLine -----------------------------------------------------

CalculationResultLine::CalculationResultLine(const QString &label, const QString &value, QWidget *parent)
    : HoverCopyLine(parent), _label(label), _value(value) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *labelBox = _boxLabel(label, Qt::AlignLeft, QMargins(10, 4, 10, 4), this);
    labelBox->setFixedWidth(120);
    row->addWidget(labelBox);
    // The value box holds the value centred and the copy slot at its right.
    auto *valueBox = new QFrame(this);
    valueBox->setObjectName(QStringLiteral("calcValue"));
    valueBox->setFixedWidth(165);
    // The selector needs the object name: QLabel is itself a QFrame, so a plain QFrame rule would
    // also frame the value text inside this box.
    valueBox->setStyleSheet(QStringLiteral("QFrame#calcValue { %1 }").arg(_frameStyle()));
    auto *inner = new QHBoxLayout(valueBox);
    inner->setContentsMargins(10, 2, 0, 2);
    inner->setSpacing(0);
    auto *valueText = new QLabel(value, valueBox);
    valueText->setFont(_font16());
    valueText->setAlignment(Qt::AlignCenter);
    valueText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inner->addWidget(valueText, 1);
    copySlot()->setParent(valueBox);
    inner->addWidget(copySlot());
    row->addWidget(valueBox);
    row->addStretch(1);
}

// --- UpperBanner -----------------------------------------------------------------

namespace {

// A box that clips a drawing of its own size behind an inner offset, the
// padded drawing centred in the box.
QWidget *_bannerBox(QSize box, QSizeF painted, QMargins pad, std::unique_ptr<CalculatorPainter> painter,
                    QWidget *parent) {
    auto *frame = new QWidget(parent);
    frame->setFixedSize(box);
    auto *art = new PaintBox(std::move(painter), true, frame);
    const qreal paddedW = painted.width() + pad.left() + pad.right();
    const qreal paddedH = painted.height() + pad.top() + pad.bottom();
    // Example, the left column: a 250 by 250 drawing with 10 left and 20 top in a 259 by 200 box
    // is 260 by 270 when padded. That gives x = (259 - 260) / 2 + 10 = 9.5, rounded to 10, and y =
    // (200 - 270) / 2 + 20 = -15. The negative y is intended: the parent clips its child, so the
    // top 15 and the bottom 35 pixels stay hidden.
    const qreal x = (box.width() - paddedW) / 2 + pad.left();
    const qreal y = (box.height() - paddedH) / 2 + pad.top();
    art->setGeometry(qRound(x), qRound(y), qRound(painted.width()), qRound(painted.height()));
    return frame;
}

}  // namespace

UpperBanner::UpperBanner(QWidget *parent) : QWidget(parent) {
    setFixedHeight(200);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _build();
    connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, this, [this] { _build(); });
}

QColor UpperBanner::bannerColor() {
    const auto &th = veltraui::theme();
    return th.dark ? th.shades.lighter : QColor::fromRgba(0xFF979593);
}

// Runs once from the constructor and again on each theme change, because the painters receive
// their colour when they are made. The cast relies on the constructor having installed the row
// layout first.
void UpperBanner::_build() {
    auto *row = static_cast<QHBoxLayout *>(layout());
    // takeAt hands over the layout item but deleting that item does not delete its widget, so both
    // go, the widget first while the item can still name it. For the closing stretch widget() is
    // null, and deleting null does nothing.
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor c = bannerColor();
    // The three boxes take 259 + 150 + 250 = 659 pixels, one less than the 660 the dialog sets as
    // the body's minimum width; the stretch takes the rest.
    row->addWidget(_bannerBox({259, 200}, {250, 250}, {10, 20, 0, 0}, std::make_unique<LeftColumnPaint>(c), this));
    row->addWidget(_bannerBox({150, 200}, {160, 240}, {0, 30, 0, 0}, std::make_unique<DrillPaint>(c), this));
    row->addWidget(_bannerBox({250, 200}, {370.0 * 2 / 3, 370}, {0, 55, 20, 0},
                              std::make_unique<RightFiletorPaint>(c), this));
    row->addStretch(1);
}

// --- ThreadingWidget ---------------------------------------------------------------

ThreadingWidget::ThreadingWidget(QWidget *parent) : QWidget(parent), _model(std::make_unique<ThreadingWidgetModel>()) {
    const auto &t = i18n::t();
    setFixedHeight(540);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(15);
    col->addWidget(new UpperBanner(this));
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    // The callbacks keep this raw pointer. The columns are child widgets, deleted by the QWidget
    // base only after the _model member is gone, so nothing may call choose during teardown.
    ThreadingWidgetModel *model = _model.get();
    _standards = new CalculatorColumn(110, t.features.threading.labels.standard,
                                      [model](const QString &s) { model->setSelectedStandard(s); }, this);
    _nominals = new CalculatorColumn(130, t.features.threading.labels.nominalDiameter,
                                     [model](const QString &s) { model->setSelectedNominalDiameter(s); }, this);
    _pitches = new CalculatorColumn(90, t.features.threading.labels.pitch,
                                    [model](const QString &s) { model->setSelectedPitch(s); }, this);
    row->addWidget(_standards, 0, Qt::AlignTop);
    row->addWidget(_nominals, 0, Qt::AlignTop);
    row->addWidget(_pitches, 0, Qt::AlignTop);
    row->addStretch(1);
    _results = new QWidget(this);
    _resultsColumn = new QVBoxLayout(_results);
    _resultsColumn->setContentsMargins(0, 0, 0, 0);
    _resultsColumn->setSpacing(2);
    row->addWidget(_results, 0, Qt::AlignTop);
    col->addLayout(row, 1);
    // Registered after the columns and the results layout exist, since _layOut uses them all. The
    // direct call below does the first fill; later ones come through the listener.
    _listener = _model->addListener([this] { _layOut(); });
    _layOut();
}

ThreadingWidget::~ThreadingWidget() { _model->removeListener(_listener); }

// The pointers hold until the next _layOut, which deletes these lines and makes new ones.
std::vector<CalculationResultLine *> ThreadingWidget::resultLines() const {
    std::vector<CalculationResultLine *> out;
    for (int i = 0; i < _resultsColumn->count(); ++i)
        if (auto *line = qobject_cast<CalculationResultLine *>(_resultsColumn->itemAt(i)->widget())) out.push_back(line);
    return out;
}

void ThreadingWidget::_layOut() {
    QStringList standards;
    for (const auto &entry : _model->standards()) standards << entry.first;
    _standards->setItems(standards, _model->selectedStandard());
    // A new standard brings a new nominal list, which starts at its top.
    if (_shownStandard != _model->selectedStandard()) _nominals->setItems({}, {});
    // Updated only after the comparison above. Emptying the nominal list there is what forces the
    // refill: setItems skips an equal list, so two standards with the same designations would
    // otherwise keep the old scroll position.
    _shownStandard = _model->selectedStandard();
    _nominals->setItems(_model->selectedTable().designations(), _model->selectedNominalDiameter());
    // The marked entry is found by comparing texts, so the selected pitch must be formatted by the
    // same function that pitchTexts uses.
    _pitches->setItems(_model->pitchTexts(), shortestDecimal(_model->selectedPitch()));

    while (QLayoutItem *item = _resultsColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ThreadingResult &r : _model->results())
        _resultsColumn->addWidget(new CalculationResultLine(r.label, shortestDecimal(r.value), _results));
}

}  // namespace veltra_edit::threading
