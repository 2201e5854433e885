#pragma once

// The ISO tolerance calculator as the user meets it: the feature with its
// Tools-menu entry, the dismissible dialog, and the screen (one input line,
// then the model's message, or the result with the diagram beside it).

#include "veltra_edit/features/iso_tolerance/iso_tolerance_widget_model.h"
#include "veltra_edit/features/tool_threading/calculator_feature.h"
#include "veltra_edit/features/tool_threading/copy_line.h"
#include "veltraui/dialogs/dialogs.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace veltra_edit::iso_tolerance {

class ToleranceDiagram;

// One result line: label, the value in semi-bold with "mm", the copy slot.
class ToleranceLine : public HoverCopyLine {
    Q_OBJECT
public:
    ToleranceLine(const QString &label, const QString &value, QWidget *parent = nullptr);
    const QString &label() const { return _label; }
    const QString &value() const { return _value; }
    QString copyValue() const override { return _value; }
    QString copyLabel() const override { return _label; }

private:
    QString _label;
    QString _value;
};

class IsoToleranceWidget : public QWidget {
    Q_OBJECT
public:
    explicit IsoToleranceWidget(QWidget *parent = nullptr);
    ~IsoToleranceWidget() override;

    IsoToleranceWidgetModel &model() { return *_model; }
    QLineEdit *input() const { return _input; }
    // The message shown, or empty while a result shows.
    QString shownMessage() const;
    QString shownTitle() const;
    std::vector<ToleranceLine *> lines() const;
    ToleranceDiagram *diagram() const { return _diagram; }
    bool resultShown() const;

protected:
    // The input line takes the keyboard as soon as the dialog shows.
    void showEvent(QShowEvent *event) override;

private:
    void _show();

    std::unique_ptr<IsoToleranceWidgetModel> _model;
    threading::ChangeNotifier::ListenerId _listener = 0;
    QLineEdit *_input;
    QStackedWidget *_below;
    QLabel *_message;
    QLabel *_title;
    QWidget *_lines;
    ToleranceDiagram *_diagram;
};

class IsoToleranceFeature : public CalculatorFeature {
public:
    // Default: showIsoToleranceDialog.
    explicit IsoToleranceFeature(ShowDialog show = {});

    bool isOpen() const { return dialogOpen(); }
    MenuList menuTools() const override;
    QCoro::Task<void> openIsoToleranceDialog() { return openDialog(); }
};

class IsoToleranceDialog : public veltraui::DialogWidget<std::monostate> {
public:
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

QCoro::Task<void> showIsoToleranceDialog();

}  // namespace veltra_edit::iso_tolerance
