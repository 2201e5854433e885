#pragma once

// The triangle calculator's screen: the inputs of the current type on the
// left (type choice; three points, or five measures each with its "given"
// check box), and on the right the figure, or the notice why there is none.
// A fresh TriangleWidgetModel per showing; every notification brings the
// widgets in line with it (the box being typed in keeps its text).

#include "veltra_edit/features/tool_threading/paint_box.h"
#include "veltra_edit/features/tool_triangle/calc_number_input.h"
#include "veltra_edit/features/tool_triangle/triangle_widget_model.h"

#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QStackedWidget;

namespace veltra_edit::triangle {

class TriangleWidget : public QWidget {
    Q_OBJECT
public:
    explicit TriangleWidget(QWidget *parent = nullptr);
    ~TriangleWidget() override;

    enum class RightArea { dataMissing, dataInvalid, figure };

    TriangleWidgetModel &model() { return *_model; }
    QComboBox *typeBox() const { return _type; }
    QCheckBox *sideCheck(int i) const { return _sideChecks[size_t(i)]; }
    QCheckBox *angleCheck(int i) const { return _angleChecks[size_t(i)]; }
    CalcNumberInput *sideInput(int i) const { return _sideInputs[size_t(i)]; }
    CalcNumberInput *angleInput(int i) const { return _angleInputs[size_t(i)]; }
    CalcNumberInput *pointInput(int point, int coordinate) const { return _points[size_t(point * 2 + coordinate)]; }
    // The rows of the "Sides" table of the position type ("A: 20.000").
    QStringList sidesTable() const;
    RightArea rightArea() const;
    PaintBox *figure() const { return _figure; }

private:
    void _sync();

    std::unique_ptr<TriangleWidgetModel> _model;
    threading::ChangeNotifier::ListenerId _listener = 0;
    QComboBox *_type;
    QStackedWidget *_inputs;
    QStackedWidget *_right;
    std::array<QCheckBox *, 3> _sideChecks{};
    std::array<QCheckBox *, 2> _angleChecks{};
    std::array<CalcNumberInput *, 3> _sideInputs{};
    std::array<CalcNumberInput *, 2> _angleInputs{};
    std::array<CalcNumberInput *, 6> _points{};
    std::array<QLabel *, 3> _sideLengths{};
    PaintBox *_figure;
};

}  // namespace veltra_edit::triangle
