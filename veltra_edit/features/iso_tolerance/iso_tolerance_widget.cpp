/*
 * Builds the calculator screen and ties it to its model, then wraps it in a dialog and a
 * Tools-menu entry. Each edit of the input line goes to the model's controller and is parsed; the
 * model notifies, and the listener redraws the lower half as either a message or a result. The
 * widget keeps no result of its own: what is on screen is rebuilt from the model on each
 * notification.
 */
#include "veltra_edit/features/iso_tolerance/iso_tolerance_widget.h"

#include "veltra_edit/features/iso_tolerance/tolerance_diagram.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/icons/veltra_icons.h"
#include "veltraui/theme/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace veltra_edit::iso_tolerance {

namespace {

// The selector names the frame by its object name, so the background and the rounded corners don't
// spread to the labels and scroll area inside. HexArgb keeps the alpha of the theme colour, which
// the plain name would drop.
QFrame *_panel(QWidget *parent) {
    auto *f = new QFrame(parent);
    f->setObjectName(QStringLiteral("tolerancePanel"));
    f->setStyleSheet(QStringLiteral("QFrame#tolerancePanel { background: %1; border-radius: 5px; }")
                         .arg(veltraui::theme().cardBackground.name(QColor::HexArgb)));
    return f;
}

}  // namespace

// The label takes all spare width, which pushes value, unit and copy slot to the right edge. Label
// and value are fixed for the life of a line; a new result gets new lines.
ToleranceLine::ToleranceLine(const QString &label, const QString &value, QWidget *parent)
    : HoverCopyLine(parent), _label(label), _value(value) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new QLabel(label, this), 1);
    auto *v = new QLabel(value, this);
    QFont f = v->font();
    f.setWeight(QFont::DemiBold);
    v->setFont(f);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(v);
    row->addWidget(new QLabel(QStringLiteral("mm"), this));
    row->addWidget(copySlot());
}

IsoToleranceWidget::IsoToleranceWidget(QWidget *parent)
    : QWidget(parent), _model(std::make_unique<IsoToleranceWidgetModel>()) {
    const auto &t = i18n::t().features.isoTolerance;
    setFixedHeight(280);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    _input = new QLineEdit(this);
    _input->setPlaceholderText(t.placeholder);
    col->addWidget(_input);
    IsoToleranceWidgetModel *model = _model.get();
    // The text has to reach the controller first, because parseInput reads it from there. The raw
    // pointer is to the model this widget owns.
    connect(_input, &QLineEdit::textChanged, this, [model](const QString &text) {
        model->controller().setText(text);
        model->parseInput();
    });

    _below = new QStackedWidget(this);
    // The message: a panel as wide as its text, centred.
    auto *messagePage = new QWidget(_below);
    auto *messageRow = new QHBoxLayout(messagePage);
    messageRow->setContentsMargins(0, 0, 0, 0);
    auto *messagePanel = _panel(messagePage);
    auto *messageCol = new QVBoxLayout(messagePanel);
    messageCol->setContentsMargins(16, 10, 16, 10);
    _message = new QLabel(messagePanel);
    messageCol->addWidget(_message);
    messageRow->addStretch(1);
    messageRow->addWidget(messagePanel, 0, Qt::AlignTop);
    messageRow->addStretch(1);
    // The order of the two addWidget calls on the stack matters: the message page gets index 0 and
    // the result page index 1, and _show and resultShown use these numbers.
    _below->addWidget(messagePage);

    // The result: the panel of five lines at the left, the diagram beside it.
    auto *resultPage = new QWidget(_below);
    auto *resultRow = new QHBoxLayout(resultPage);
    resultRow->setContentsMargins(0, 0, 0, 0);
    resultRow->setSpacing(12);
    auto *resultPanel = _panel(resultPage);
    resultPanel->setFixedWidth(280);
    auto *scroll = new QScrollArea(resultPanel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Made without a parent, since setWidget below hands it to the scroll area. Its layout must be
    // in place before that call, as QScrollArea requires.
    _lines = new QWidget;
    auto *linesCol = new QVBoxLayout(_lines);
    linesCol->setContentsMargins(12, 8, 6, 8);
    _title = new QLabel(_lines);
    QFont bold = _title->font();
    bold.setWeight(QFont::Bold);
    _title->setFont(bold);
    linesCol->addWidget(_title);
    // Keeps title and lines at the top. _show inserts the lines between the title at index 0 and
    // this stretch.
    linesCol->addStretch(1);
    scroll->setWidget(_lines);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which switches the automatic background fill on for the widget
    // it is given. With the fill on, the panel's card colour would be covered.
    _lines->setAutoFillBackground(false);
    auto *panelCol = new QVBoxLayout(resultPanel);
    panelCol->setContentsMargins(0, 0, 0, 0);
    panelCol->addWidget(scroll);
    resultRow->addWidget(resultPanel);
    _diagram = new ToleranceDiagram(resultPage);
    _diagram->setFixedSize(255, _diagram->heightForWidth(255));
    resultRow->addWidget(_diagram, 0, Qt::AlignTop);
    resultRow->addStretch(1);
    _below->addWidget(resultPage);
    col->addWidget(_below, 1);

    // Added only now that every widget _show touches exists, and before the first parse, so that
    // its notification fills the message page.
    _listener = _model->addListener([this] { _show(); });
    _model->parseInput();  // "Insert a value" for the empty line
}

// Runs before the members are destroyed, so the model is still there to take the listener off.
IsoToleranceWidget::~IsoToleranceWidget() { _model->removeListener(_listener); }

void IsoToleranceWidget::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _input->setFocus(Qt::OtherFocusReason);
}

// The labels keep their last text while the other page is up, so the page shown decides whether
// that text counts.
QString IsoToleranceWidget::shownMessage() const { return resultShown() ? QString() : _message->text(); }
QString IsoToleranceWidget::shownTitle() const { return resultShown() ? _title->text() : QString(); }
bool IsoToleranceWidget::resultShown() const { return _below->currentIndex() == 1; }

// Reads the lines back from the layout in display order, so there is no second list to keep in
// step. The cast drops the title, which is a plain QLabel, and the stretch, whose widget() is
// null.
std::vector<ToleranceLine *> IsoToleranceWidget::lines() const {
    std::vector<ToleranceLine *> out;
    auto *layout = static_cast<QVBoxLayout *>(_lines->layout());
    for (int i = 0; i < layout->count(); ++i)
        if (auto *l = qobject_cast<ToleranceLine *>(layout->itemAt(i)->widget())) out.push_back(l);
    return out;
}

// Old lines go first on both paths, so lines() is empty while a message shows.
void IsoToleranceWidget::_show() {
    const auto &t = i18n::t().features.isoTolerance;
    auto *layout = static_cast<QVBoxLayout *>(_lines->layout());
    // lines() returns its own vector, so removing items from the layout doesn't disturb this loop.
    for (ToleranceLine *l : lines()) {
        layout->removeWidget(l);
        delete l;
    }
    const auto type = _model->toleranceType();
    if (!type) {
        _message->setText(_model->message());
        _below->setCurrentIndex(0);
        return;
    }
    _title->setText(*type == ToleranceType::shaft ? t.types.shaft : t.types.bore);
    const ToleranceData &d = _model->toleranceData();
    const std::pair<QString, QString> rows[] = {{t.labels.upperLimit, d.upperLimit},
                                                {t.labels.lowerLimit, d.lowerLimit},
                                                {t.labels.maxDiameter, d.maxDiameter},
                                                {t.labels.minDiameter, d.minDiameter},
                                                {t.labels.toleranceCenter, d.toleranceCenter}};
    // Index 1 is just below the title. The five rows take 1 to 5 and the stretch moves down to 6.
    int at = 1;
    for (const auto &[label, value] : rows) layout->insertWidget(at++, new ToleranceLine(label, value, _lines));
    _below->setCurrentIndex(1);
}

// --- feature and dialog ---------------------------------------------------------

IsoToleranceFeature::IsoToleranceFeature(ShowDialog show)
    : CalculatorFeature(show ? std::move(show) : ShowDialog([] { return showIsoToleranceDialog(); })) {}

MenuList IsoToleranceFeature::menuTools() const {
    // The method is const but the menu action opens the dialog, which is not. The action keeps
    // this raw pointer, so the feature must outlive the menu entry.
    auto *self = const_cast<IsoToleranceFeature *>(this);
    return toolsEntry(veltraui::veltraIcon(veltraui::veltraGlyph::isoTolerance, veltraui::theme().textPrimary, 35),
                      i18n::t().features.isoTolerance.title, [self] { return self->openIsoToleranceDialog(); });
}

QWidget *IsoToleranceDialog::build(Cancel, Confirm confirm) {
    auto *close = veltraui::makeButton(i18n::t().base.buttons.close, QStringLiteral("filled"));
    // The calculator has no result to hand back, so closing confirms with an empty value. The
    // connection holds its own copy of confirm, which is still there after build returns.
    QObject::connect(close, &QPushButton::clicked, [confirm] { confirm(std::nullopt); });
    auto *screen = new IsoToleranceWidget;
    screen->setMinimumWidth(550);
    return veltraui::makeContentDialog(i18n::t().features.isoTolerance.title, screen, {close}, 600);
}

// The dialog object is held in the coroutine frame, so it lives at least until the awaited task
// has finished.
QCoro::Task<void> showIsoToleranceDialog() {
    auto dialog = std::make_shared<IsoToleranceDialog>();
    veltraui::DialogOptions options;
    options.dismissible = true;
    auto shown = veltraui::showDialog<std::monostate>(dialog, options);
    co_await std::move(shown);
}

}  // namespace veltra_edit::iso_tolerance
