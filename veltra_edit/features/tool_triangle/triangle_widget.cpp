/*
 * Builds the calculator's screen and keeps it in step with its model. An edit travels one way
 * round: a widget's callback changes the model, the model recalculates and notifies, and _sync
 * copies the model's state back into the widgets and picks the page on the right. The type box,
 * the input pages and the right-hand pages are addressed by index, so the order in which they are
 * added matters. A change of theme takes the same path through _sync, after the current figure has
 * been dropped.
 */
#include "veltra_edit/features/tool_triangle/triangle_widget.h"

#include "veltra_edit/features/tool_triangle/triangle_painter.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace veltra_edit::triangle {

namespace {

QFrame *_panel(QWidget *parent) {
    auto *f = new QFrame(parent);
    f->setObjectName(QStringLiteral("trianglePanel"));
    f->setMinimumHeight(300);
    const auto &th = veltraui::theme();
    // The selector names this one frame, because a bare QFrame rule would also style the labels
    // inside it (QLabel is a QFrame). HexArgb keeps the colour's alpha, which the default name()
    // would drop.
    f->setStyleSheet(QStringLiteral("QFrame#trianglePanel { background: %1; border-radius: 5px; }")
                         .arg(th.cardBackground.name(QColor::HexArgb)));
    return f;
}

// A placeholder painter until the first figure: an empty triangle draws
// nothing useful, and the first real one always replaces it.
class _Nothing : public CalculatorPainter {
public:
    void paint(QPainter &, const QSizeF &) const override {}
    bool shouldRepaint(const CalculatorPainter &) const override { return true; }
};

}  // namespace

TriangleWidget::TriangleWidget(QWidget *parent) : QWidget(parent), _model(std::make_unique<TriangleWidgetModel>()) {
    const auto &t = i18n::t();
    const NumberFormat numberFormat;
    // Captures the formatter by value, since the inputs keep this function after the constructor
    // has returned.
    auto format = [numberFormat](double v) { return numberFormat.format(v); };
    // The callbacks below capture this bare pointer; _model owns the object and is not reassigned,
    // so it stays the same for the widget's life.
    TriangleWidgetModel *model = _model.get();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto *left = _panel(this);
    left->setFixedWidth(280);
    auto *leftCol = new QVBoxLayout(left);
    leftCol->setContentsMargins(12, 12, 12, 12);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(t.base.labels.type, left));
    _type = new QComboBox(left);
    _type->addItem(t.features.triangle.position);
    _type->addItem(t.features.triangle.sizeAngle);
    typeRow->addWidget(_type, 1);
    leftCol->addLayout(typeRow);
    // activated is sent for a user's choice only, not for setCurrentIndex, so _sync can set the
    // box without calling back into the model. Index 0 is position, following the order of the
    // addItem calls.
    connect(_type, &QComboBox::activated, this, [model](int i) {
        model->setType(i == 0 ? TriangleWidgetType::position : TriangleWidgetType::sizeAngle);
    });

    _inputs = new QStackedWidget(left);
    // The position type: three points, then the table of the side lengths.
    auto *positionPage = new QWidget(_inputs);
    auto *pointGrid = new QGridLayout(positionPage);
    pointGrid->setContentsMargins(0, 8, 0, 0);
    for (int p = 0; p < 3; ++p) {
        pointGrid->addWidget(new QLabel(QStringLiteral("P%1").arg(p + 1), positionPage), p, 0);
        for (int c = 0; c < 2; ++c) {
            // Columns run label, X, its input, Y, its input: for c = 1 the letter goes to column 3
            // and the input to column 4. The heading and the lengths below span all five.
            pointGrid->addWidget(new QLabel(c == 0 ? QStringLiteral("X") : QStringLiteral("Y"), positionPage), p,
                                 1 + c * 2);
            CalcNumberInput::Options o;
            o.onChanged = [model, p, c](std::optional<double> v) { model->updatePosition(p, c, v); };
            auto *input = new CalcNumberInput(o, positionPage);
            input->setFixedWidth(80);
            // Points are stored flat as x, y pairs, so the Y of P3 is at 2 * 2 + 1 = 5; pointInput
            // and _sync rely on the same formula.
            _points[size_t(p * 2 + c)] = input;
            pointGrid->addWidget(input, p, 2 + c * 2);
        }
    }
    auto *heading = new QLabel(t.features.triangle.sides, positionPage);
    heading->setAlignment(Qt::AlignCenter);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    pointGrid->addWidget(heading, 3, 0, 1, 5);
    for (int s = 0; s < 3; ++s) {
        _sideLengths[size_t(s)] = new QLabel(positionPage);
        _sideLengths[size_t(s)]->setAlignment(Qt::AlignCenter);
        pointGrid->addWidget(_sideLengths[size_t(s)], 4 + s, 0, 1, 5);
    }
    // Rows 0 to 6 are taken by the points, the heading and the lengths; the empty row 7 absorbs
    // spare height and keeps them at the top.
    pointGrid->setRowStretch(7, 1);
    // Must be added before the measures page, as _sync selects index 0 for the position type and 1
    // for sizeAngle.
    _inputs->addWidget(positionPage);

    // The sizeAngle type: sides A, B, C, then the angles α, β.
    auto *measurePage = new QWidget(_inputs);
    auto *measures = new QGridLayout(measurePage);
    measures->setContentsMargins(0, 8, 0, 0);
    const QString sideLetters[] = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    for (int s = 0; s < 3; ++s) {
        measures->addWidget(new QLabel(t.features.triangle.side(sideLetters[s]), measurePage), s, 0);
        auto *check = new QCheckBox(measurePage);
        // clicked, unlike toggled, is not sent by setChecked, so the ticks written by _sync do not
        // come back as edits.
        connect(check, &QCheckBox::clicked, this, [model, s](bool on) { model->updateSide(s, on); });
        _sideChecks[size_t(s)] = check;
        measures->addWidget(check, s, 1);
        CalcNumberInput::Options o;
        o.minimum = 0;
        o.format = format;
        o.onChanged = [model, s](std::optional<double> v) { model->updateSideValue(s, v); };
        auto *input = new CalcNumberInput(o, measurePage);
        input->setFixedWidth(120);
        _sideInputs[size_t(s)] = input;
        measures->addWidget(input, s, 2);
    }
    const QString angleLetters[] = {QString::fromUtf8("α"), QString::fromUtf8("β")};
    for (int a = 0; a < 2; ++a) {
        measures->addWidget(new QLabel(t.features.triangle.angle(angleLetters[a]), measurePage), 3 + a, 0);
        auto *check = new QCheckBox(measurePage);
        connect(check, &QCheckBox::clicked, this, [model, a](bool on) { model->updateAngle(a, on); });
        _angleChecks[size_t(a)] = check;
        measures->addWidget(check, 3 + a, 1);
        CalcNumberInput::Options o;
        // Both ends can be entered but give no triangle: 90 for α leaves 0 for β, which the model
        // marks as invalid.
        o.minimum = 0;
        o.maximum = 90;
        o.largeStep = 1;
        o.format = format;
        o.onChanged = [model, a](std::optional<double> v) { model->updateAngleValue(a, v); };
        auto *input = new CalcNumberInput(o, measurePage);
        input->setFixedWidth(120);
        _angleInputs[size_t(a)] = input;
        measures->addWidget(input, 3 + a, 2);
    }
    measures->setRowStretch(5, 1);
    _inputs->addWidget(measurePage);
    leftCol->addWidget(_inputs, 1);
    row->addWidget(left, 0, Qt::AlignTop);

    _right = new QStackedWidget(this);
    auto *missing = new QWidget(_right);
    auto *missingCol = new QVBoxLayout(missing);
    missingCol->setContentsMargins(0, 0, 0, 0);
    missingCol->addWidget(
        new veltraui::InfoBar(veltraui::ToastSeverity::info, t.features.triangle.dataMissing, std::nullopt, false, missing));
    missingCol->addStretch(1);
    auto *invalid = new QWidget(_right);
    auto *invalidCol = new QVBoxLayout(invalid);
    invalidCol->setContentsMargins(0, 0, 0, 0);
    invalidCol->addWidget(new veltraui::InfoBar(veltraui::ToastSeverity::warning, t.features.triangle.dataInvalid,
                                                std::nullopt, false, invalid));
    invalidCol->addStretch(1);
    auto *drawing = _panel(_right);
    auto *drawingCol = new QVBoxLayout(drawing);
    drawingCol->setContentsMargins(0, 0, 0, 0);
    _figure = new PaintBox(std::make_unique<_Nothing>(), false, drawing);
    _figure->setMinimumHeight(300);
    drawingCol->addWidget(_figure);
    // These three pages must be added in the order of RightArea, because _sync and rightArea cast
    // between the enum and the page index.
    _right->addWidget(missing);
    _right->addWidget(invalid);
    _right->addWidget(drawing);
    _right->setMinimumWidth(360);
    row->addWidget(_right, 1);

    // Registered only once all widgets exist, since _sync touches every group of them. The id is
    // kept for the destructor.
    _listener = _model->addListener([this] { _sync(); });
    connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, this, [this] {
        // The figure's text colour follows the brightness; the triangle alone
        // does not ask for it, so force the new painter in.
        _figure->setPainter(std::make_unique<_Nothing>());
        // Puts a TrianglePainter back if the figure is the current page. Its shouldRepaint casts
        // the old painter to TrianglePainter, gets null for a _Nothing and so answers true even
        // though the triangle is the same.
        _sync();
    });
    // The model has not notified anyone yet, so the first state is brought in by hand.
    _sync();
}

// The listener captures this and is removed while the model still exists; _model itself is
// destroyed after this body.
TriangleWidget::~TriangleWidget() { _model->removeListener(_listener); }

// Reads the labels as shown. _sync writes them in the position type only, so in the other type
// they keep their last texts, or are empty if there were none.
QStringList TriangleWidget::sidesTable() const {
    QStringList out;
    for (QLabel *l : _sideLengths) out << l->text();
    return out;
}

TriangleWidget::RightArea TriangleWidget::rightArea() const { return RightArea(_right->currentIndex()); }

// Only reads the model, so it cannot set off another notification itself. It refreshes both input
// pages, including the hidden one, so switching the type shows current values.
void TriangleWidget::_sync() {
    const TriangleWidgetModel &m = *_model;
    const bool position = m.type() == TriangleWidgetType::position;
    _type->setCurrentIndex(position ? 0 : 1);
    _inputs->setCurrentIndex(position ? 0 : 1);

    for (int p = 0; p < 3; ++p) {
        _points[size_t(p * 2)]->showValue(m.positions()[size_t(p)].x);
        _points[size_t(p * 2 + 1)]->showValue(m.positions()[size_t(p)].y);
    }
    const Triangle tri = m.triangle();
    if (position) {
        // A is P1 to P2, B is P3 to P1 and C is P2 to P3. For (0, 0), (3, 0) and (0, 4) the rows
        // read 3.000, 4.000 and 5.000; the C locale keeps the decimal point in any language.
        const double lengths[] = {tri.adj(), tri.opp(), tri.hyp()};
        const char *names[] = {"A: ", "B: ", "C: "};
        for (int s = 0; s < 3; ++s)
            _sideLengths[size_t(s)]->setText(QString::fromLatin1(names[s]) + QLocale::c().toString(lengths[s], 'f', 3));
    }

    for (int s = 0; s < 3; ++s) {
        const bool given = m.sideChecked()[size_t(s)];
        _sideChecks[size_t(s)]->setChecked(given);
        // A ticked box stays enabled so that it can be unticked; others are open only while
        // another measure may be given. With A and C ticked, B and both angles are locked.
        _sideChecks[size_t(s)]->setEnabled(given || m.canCheckSide());
        // Without a tick the box is only an output for the calculated value.
        _sideInputs[size_t(s)]->setEnabled(given);
        _sideInputs[size_t(s)]->showValue(m.sides()[size_t(s)]);
    }
    // The hypotenuse is never shorter than a given leg.
    double cMin = 0;
    // With A = 3 given, C starts at 3. If both legs are given, C is calculated and its box is
    // disabled, so testing one leg is enough. Without a given leg the lower bound is 0.
    if (m.sideChecked()[0]) cMin = m.sides()[0];
    else if (m.sideChecked()[1]) cMin = m.sides()[1];
    _sideInputs[2]->setRange(cMin, std::nullopt);
    for (int a = 0; a < 2; ++a) {
        const bool given = m.angleChecked()[size_t(a)];
        _angleChecks[size_t(a)]->setChecked(given);
        _angleChecks[size_t(a)]->setEnabled(given || m.canCheckAngle());
        _angleInputs[size_t(a)]->setEnabled(given);
        _angleInputs[size_t(a)]->showValue(m.angles()[size_t(a)]);
    }

    // Missing comes before invalid because both flags can be set at once: with nothing ticked and
    // all measures 0, the notice should ask for data. The position type ignores the missing flag,
    // which only the measures raise.
    if (m.dataMissing() && !position) {
        _right->setCurrentIndex(int(RightArea::dataMissing));
    } else if (m.dataInvalid()) {
        _right->setCurrentIndex(int(RightArea::dataInvalid));
    } else {
        _right->setCurrentIndex(int(RightArea::figure));
        // The painter holds its own copy of the triangle, so each pass makes a new one. The type
        // decides whether γ is labelled.
        _figure->setPainter(std::make_unique<TrianglePainter>(tri.invertY(), m.type(), veltraui::theme().dark));
    }
}

}  // namespace veltra_edit::triangle
