/*
 * Puts the calculator on screen and ties it to its model, then offers it as a menu entry and a
 * dialog. Typed text goes from a QLineEdit to its TextController; the model recalculates and
 * notifies, and _show() copies the two finished labels into the tiles. Data flows one way: a box
 * takes its text from the model only when it is built, so a later setText() on a holder moves the
 * results but not the box. The widget owns the model and must drop its listener before the model
 * goes.
 */
#include "veltra_edit/features/machining_calculator/machining_calculator_widget.h"

#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace veltra_edit::machining {

namespace {

constexpr char16_t _menuGlyph = 0xEC4A;

// The box takes over the edit and belongs to the parent itself, so Qt's parent chain deletes
// label, edit and box together and callers keep plain pointers.
QWidget *_labelled(const QString &label, QLineEdit *edit, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(new QLabel(label, box));
    edit->setParent(box);
    edit->setFixedWidth(160);
    col->addWidget(edit);
    return box;
}

}  // namespace

// --- ResultTile ----------------------------------------------------------------

ResultTile::ResultTile(const QString &label, QWidget *parent) : HoverCopyLine(parent), _label(label) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(new QLabel(label, this));
    auto *box = new QFrame(this);
    // The name ties the style rule to this one frame. QLabel derives from QFrame, so a rule for
    // QFrame alone would draw the border around the value label as well.
    box->setObjectName(QStringLiteral("resultTile"));
    box->setFixedSize(105, 40);
    box->setStyleSheet(QStringLiteral("QFrame#resultTile { border: 1px solid %1; border-radius: 6px; }")
                           .arg(veltraui::theme().controlBorder.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(0);
    _valueText = new QLabel(box);
    QFont f = veltraui::ThemeManager::uiFont();
    f.setPixelSize(14);
    // Equal-width digits, so that the value does not jitter while typing.
    f.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    _valueText->setFont(f);
    row->addWidget(_valueText, 1);
    // The slot comes from the base class. Moving it into the box puts it inside the border, and
    // the stretch of 1 on the value pushes it to the right end.
    copySlot()->setParent(box);
    row->addWidget(copySlot());
    col->addWidget(box);
}

void ResultTile::setValue(const QString &value) {
    // Kept beside the label because copyValue() returns this string; a dash is stored and copied
    // like a number.
    _value = value;
    _valueText->setText(value);
}

// --- MachiningCalculatorWidget -------------------------------------------------------

MachiningCalculatorWidget::MachiningCalculatorWidget(QWidget *parent)
    : QWidget(parent), _model(std::make_unique<MachiningCalculatorWidgetModel>()) {
    const auto &t = i18n::t().features.machiningCalculator;
    setFixedHeight(300);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The order here must match labels[] and the indexes of input(): 0 D, 1 Vc, 2 z, 3 fz. A swap
    // would send typed text to the wrong input without an error.
    threading::TextController *holders[] = {&_model->diameterText(), &_model->cuttingSpeedText(),
                                            &_model->teethText(), &_model->feedPerToothText()};
    const QString labels[] = {t.labels.diameter, t.labels.vc, t.labels.teeth, t.labels.fz};
    QWidget *boxes[4];
    for (int i = 0; i < 4; ++i) {
        auto *edit = new QLineEdit(holders[i]->text());
        threading::TextController *holder = holders[i];
        connect(edit, &QLineEdit::textChanged, this, [holder](const QString &text) { holder->setText(text); });
        _inputs[size_t(i)] = edit;
        boxes[i] = _labelled(labels[i], edit, this);
    }
    auto *first = new QHBoxLayout;
    first->addWidget(boxes[0]);
    first->addStretch(1);
    first->addWidget(boxes[1]);
    col->addLayout(first);
    col->addSpacing(16);
    auto *second = new QHBoxLayout;
    second->addWidget(boxes[2]);
    second->addStretch(1);
    second->addWidget(boxes[3]);
    col->addLayout(second);
    col->addSpacing(28);
    auto *heading = new QLabel(t.subtitles.result, this);
    heading->setFont(veltraui::ThemeManager::uiFont(13, QFont::DemiBold));
    col->addWidget(heading);
    col->addSpacing(8);
    auto *results = new QHBoxLayout;
    results->setSpacing(16);
    _n = new ResultTile(t.labels.n, this);
    _vf = new ResultTile(t.labels.vf, this);
    results->addWidget(_n);
    results->addWidget(_vf);
    results->addStretch(1);
    col->addLayout(results);
    col->addStretch(1);

    // Both tiles must exist by now: init() ends in notifyListeners(), which runs _show() and
    // writes to them. With the default inputs they then read 4775 and 1909.9.
    _listener = _model->addListener([this] { _show(); });
    _model->init();
    _show();
}

// The listener captures this widget. The destructor body runs before the members are destroyed, so
// _model is still there to take the removal.
MachiningCalculatorWidget::~MachiningCalculatorWidget() { _model->removeListener(_listener); }

void MachiningCalculatorWidget::_show() {
    _n->setValue(_model->nLabel());
    _vf->setValue(_model->vfLabel());
}

// --- feature and dialog ---------------------------------------------------------------

MachiningCalculatorFeature::MachiningCalculatorFeature(ShowDialog show)
    : CalculatorFeature(show ? std::move(show) : ShowDialog([] { return showMachiningCalculatorDialog(); })) {}

MenuList MachiningCalculatorFeature::menuTools() const {
    // menuTools() is const but opening the dialog is not, hence the cast. The entry keeps this
    // bare pointer, so the feature must outlive the entries it hands out.
    auto *self = const_cast<MachiningCalculatorFeature *>(this);
    return toolsEntry(veltraui::glyphIcon(_menuGlyph, veltraui::theme().textPrimary, 16),
                      i18n::t().features.machiningCalculator.title,
                      [self] { return self->openMachiningCalculatorDialog(); });
}

QWidget *MachiningCalculatorDialog::build(Cancel, Confirm confirm) {
    auto *close = veltraui::makeButton(i18n::t().base.buttons.close, QStringLiteral("filled"));
    // Closing counts as a confirmation with empty data, since the calculator has nothing to hand
    // back to its opener.
    QObject::connect(close, &QPushButton::clicked, [confirm] { confirm(std::nullopt); });
    return veltraui::makeContentDialog(i18n::t().features.machiningCalculator.title, new MachiningCalculatorWidget,
                                       {close}, 400);
}

QCoro::Task<void> showMachiningCalculatorDialog() {
    auto dialog = std::make_shared<MachiningCalculatorDialog>();
    veltraui::DialogOptions options;
    options.dismissible = true;
    auto shown = veltraui::showDialog<std::monostate>(dialog, options);
    co_await std::move(shown);
}

}  // namespace veltra_edit::machining
