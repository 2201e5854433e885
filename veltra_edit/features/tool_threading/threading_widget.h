#pragma once

// The thread calculator's screen: the banner of drawings, the three choice
// lists (standard, nominal size, pitch) and the column of result lines. It
// owns a fresh ThreadingWidgetModel per showing and lays itself out again
// from it after every notification.

#include "veltra_edit/features/tool_threading/copy_line.h"
#include "veltra_edit/features/tool_threading/threading_widget_model.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QVBoxLayout;

namespace veltra_edit::threading {

// One selection list: a framed header above a framed list of entries.
class CalculatorColumn : public QWidget {
    Q_OBJECT
public:
    CalculatorColumn(int width, const QString &title, std::function<void(QString)> onChanged,
                     QWidget *parent = nullptr);

    // Replaces the entries when they differ (the list then starts at its
    // top) and marks every entry equal to `selected`.
    void setItems(const QStringList &items, const QString &selected);
    QStringList items() const;
    QString selected() const;
    QListWidget *list() const { return _list; }
    // As a click on the entry `text` does.
    void choose(const QString &text);

private:
    QListWidget *_list;
    QStringList _items;
    std::function<void(QString)> _onChanged;
};

// One result: label box, value box, and the copy button on hover.
class CalculationResultLine : public HoverCopyLine {
    Q_OBJECT
public:
    CalculationResultLine(const QString &label, const QString &value, QWidget *parent = nullptr);
    const QString &label() const { return _label; }
    const QString &value() const { return _value; }
    QString copyValue() const override { return _value; }
    QString copyLabel() const override { return _label; }

private:
    QString _label;
    QString _value;
};

// The banner: LeftColumnPaint, DrillPaint and RightFiletorPaint in clipping
// boxes of 259, 150 and 250 by 200, in the theme's colour (the lighter
// accent when dark, grey 0xFF979593 when light); rebuilt on a theme change.
class UpperBanner : public QWidget {
    Q_OBJECT
public:
    explicit UpperBanner(QWidget *parent = nullptr);
    static QColor bannerColor();

private:
    void _build();
};

class ThreadingWidget : public QWidget {
    Q_OBJECT
public:
    explicit ThreadingWidget(QWidget *parent = nullptr);
    ~ThreadingWidget() override;

    ThreadingWidgetModel &model() { return *_model; }
    CalculatorColumn *standardColumn() const { return _standards; }
    CalculatorColumn *nominalColumn() const { return _nominals; }
    CalculatorColumn *pitchColumn() const { return _pitches; }
    // The result lines shown, in order.
    std::vector<CalculationResultLine *> resultLines() const;

private:
    void _layOut();

    std::unique_ptr<ThreadingWidgetModel> _model;
    ChangeNotifier::ListenerId _listener = 0;
    CalculatorColumn *_standards;
    CalculatorColumn *_nominals;
    CalculatorColumn *_pitches;
    QWidget *_results;
    QVBoxLayout *_resultsColumn;
    QString _shownStandard;
};

}  // namespace veltra_edit::threading
