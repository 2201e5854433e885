#pragma once

// The cutting-data calculator's screen: four text boxes (D, Vc, z, fz) bound
// to the model's text holders, and two result tiles (n, vf) that are
// recomputed on every keystroke. A fresh model per showing.

#include "veltra_edit/features/machining_calculator/machining_calculator_widget_model.h"
#include "veltra_edit/features/tool_threading/calculator_feature.h"
#include "veltra_edit/features/tool_threading/copy_line.h"
#include "veltraui/dialogs/dialogs.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;

namespace veltra_edit::machining {

// A labelled result box (105 × 40, rounded corners) with the copy button at
// its right end while the pointer is over it.
class ResultTile : public HoverCopyLine {
    Q_OBJECT
public:
    ResultTile(const QString &label, QWidget *parent = nullptr);
    void setValue(const QString &value);
    const QString &label() const { return _label; }
    const QString &value() const { return _value; }
    QString copyValue() const override { return _value; }
    QString copyLabel() const override { return _label; }

private:
    QString _label;
    QString _value;
    QLabel *_valueText;
};

class MachiningCalculatorWidget : public QWidget {
    Q_OBJECT
public:
    explicit MachiningCalculatorWidget(QWidget *parent = nullptr);
    ~MachiningCalculatorWidget() override;

    MachiningCalculatorWidgetModel &model() { return *_model; }
    // 0 D, 1 Vc, 2 z, 3 fz.
    QLineEdit *input(int i) const { return _inputs[size_t(i)]; }
    ResultTile *nTile() const { return _n; }
    ResultTile *vfTile() const { return _vf; }

private:
    void _show();

    std::unique_ptr<MachiningCalculatorWidgetModel> _model;
    threading::ChangeNotifier::ListenerId _listener = 0;
    std::array<QLineEdit *, 4> _inputs{};
    ResultTile *_n;
    ResultTile *_vf;
};

class MachiningCalculatorFeature : public CalculatorFeature {
public:
    // Default: showMachiningCalculatorDialog.
    explicit MachiningCalculatorFeature(ShowDialog show = {});

    MenuList menuTools() const override;
    QCoro::Task<void> openMachiningCalculatorDialog() { return openDialog(); }
};

// The dialog shell: title, the calculator and "Close" (confirm, no data);
// at most 400 wide.
class MachiningCalculatorDialog : public veltraui::DialogWidget<std::monostate> {
public:
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

// Dismissible; completes when the dialog has closed.
QCoro::Task<void> showMachiningCalculatorDialog();

}  // namespace veltra_edit::machining
