/*
 * Shows a waiting page for a comparison: a ring, the share done and a Cancel button. The
 * constructor, the tab's changed signal, the timer and the show event all lead to refresh(), which
 * reads the state afresh from the tab and decides whether the timer goes on. So the page polls
 * only while it is visible and a comparison runs.
 */
#include "compare/tab/comparison_progress.h"

#include "compare/i18n/strings.g.h"
#include "compare/tab/compare_tab.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/inputs/inputs.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace compare {

ComparisonProgress::ComparisonProgress(CompareTab &tab, QWidget *parent) : QWidget(parent), _tab(&tab) {
    auto *layout = new QVBoxLayout(this);
    auto *ring = new veltraui::ProgressRing;
    ring->setFixedSize(48, 48);
    layout->addStretch();
    layout->addWidget(ring, 0, Qt::AlignCenter);
    // A large pair takes seconds: how far it got, and a way out.
    _progress = new QLabel;
    _progress->setObjectName(QStringLiteral("compareProgress"));
    layout->addWidget(_progress, 0, Qt::AlignCenter);
    _cancel = veltraui::makeButton(i18n::t().base.buttons.cancel);
    _cancel->setObjectName(QStringLiteral("compareCancel"));
    connect(_cancel, &QPushButton::clicked, this, [this] {
        if (_tab) _tab->cancelComparison();
    });
    layout->addWidget(_cancel, 0, Qt::AlignCenter);
    layout->addStretch();
    _timer = new QTimer(this);
    _timer->setInterval(100);
    connect(_timer, &QTimer::timeout, this, [this] { refresh(); });
    // The timer is off between comparisons, so this signal is what notices a new one starting
    // while the page is already shown.
    connect(&tab, &veltraui::ATab::changed, this, [this] { refresh(); });
    refresh();
}

void ComparisonProgress::refresh() {
    if (!_tab) {
        _timer->stop();
        _cancel->setVisible(false);
        return;
    }
    const bool comparing = _tab->comparing();
    // The tab counts in thousandths: 500 shows as 50 %.
    _progress->setText(QStringLiteral("%1 %").arg(_tab->comparisonProgress() / 10));
    _cancel->setVisible(comparing);
    // The constructor's call comes before the page is shown, so the timer first starts from
    // showEvent().
    if (comparing && isVisible()) {
        if (!_timer->isActive()) _timer->start();
    } else {
        _timer->stop();
    }
}

void ComparisonProgress::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    refresh();
}

void ComparisonProgress::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    _timer->stop();
}

}  // namespace compare
