#pragma once

#include "veltra_edit/features/snowfall/snow_widget.h"
#include "veltra_edit/features/snowfall/snow_widget_state.h"

#include <QWidget>

#include <memory>

class QAbstractAnimation;

// The snowfall as a widget layer to put behind other content: it takes no
// mouse events and paints nothing but the flakes.
//
// Life of the layer:
// - shown: the first set-up reads the window's logical size and starts the
//   animation clock (a looping 5 s animation, only there so that the frame
//   ticks keep coming); each tick advances the state one frame and repaints;
// - hidden with its window or an ancestor (minimised, another tab in front):
//   the clock pauses and the next paint resumes it, the flakes stay;
// - hidden itself (hide(), setVisible(false)), with its window shown or not:
//   that is the layer being removed: the clock is disposed and the flakes are
//   dropped, so showing it again snows anew from random places.
// UI thread only.
class SnowLayer : public QWidget {
    Q_OBJECT
public:
    // Each start (first showing, showing after removal) draws from a new
    // generator without a fixed seed.
    explicit SnowLayer(SnowWidget config, QWidget *parent = nullptr);
    ~SnowLayer() override;

    const SnowWidget &config() const { return _state.widget(); }
    // Applies a new configuration; when colour, count, speed or radius range
    // differ, every flake gets a new radius and density and the count is
    // adjusted.
    void setConfig(const SnowWidget &config);

    const SnowWidgetState &state() const { return _state; }
    // Whether the frame ticks are coming.
    bool isTicking() const;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // First set-up: the window's size and the clock. The refresh after a new
    // configuration is setConfig's.
    void init();
    void _readWindowSize();
    void _frame();
    void _remove();

    SnowWidgetState _state;
    // Created at the first set-up, disposed on removal; ticks only while set.
    std::unique_ptr<QAbstractAnimation> _controller;
};
