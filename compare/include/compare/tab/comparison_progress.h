#pragma once

// How far the running comparison of a compare tab got, and the way out of
// it: a ring, the share done as "NN %" and Cancel (shown while the tab
// compares). The compare tab's waiting page shows it, and so does the
// loading tab that holds the tab's place while its first comparison runs,
// so both look and answer alike.
//
// It reads the tab on every change of it and, while shown and the tab
// compares, every 100 ms. The tab may go first: the widget then shows what it
// last read and Cancel does nothing. UI thread only.

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace compare {

class CompareTab;

class ComparisonProgress : public QWidget {
public:
    explicit ComparisonProgress(CompareTab &tab, QWidget *parent = nullptr);

    // Reads the tab now; keeps reading while it compares.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QPointer<CompareTab> _tab;
    QLabel *_progress = nullptr;
    QPushButton *_cancel = nullptr;
    QTimer *_timer = nullptr;
};

}  // namespace compare
