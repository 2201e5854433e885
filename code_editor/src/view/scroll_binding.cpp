#include "code_editor/src/view/scroll_binding.h"

#include <cmath>

namespace code_editor {

ScrollBarBinding::ScrollBarBinding(QScrollBar* bar, ItemScrollController* controller, QObject* parent)
    : QObject(parent), bar_(bar), controller_(controller)
{
    listener_ = controller_->addListener([this] { sync(); });
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        if (syncing_)
            return;
        // Scroll bars hold whole pixels; keep a fractional offset that rounds
        // to the bar's value instead of snapping it.
        if (static_cast<int>(std::lround(controller_->offset())) != value)
            controller_->jumpTo(value);
    });
    connect(bar, &QScrollBar::sliderPressed, this, [this] { controller_->hold(); });
    sync();
}

ScrollBarBinding::~ScrollBarBinding()
{
    controller_->removeListener(listener_);
}

void ScrollBarBinding::sync()
{
    if (!bar_)
        return;
    syncing_ = true;
    // Only what differs is set: Qt repaints a bar on every step setting,
    // changed or not, and the panes sync their bars on every keystroke.
    const int max = std::max(0, static_cast<int>(std::ceil(controller_->maxOffset())));
    if (bar_->minimum() != 0 || bar_->maximum() != max)
        bar_->setRange(0, max);
    const int page = std::max(1, static_cast<int>(controller_->viewportExtent()));
    if (bar_->pageStep() != page)
        bar_->setPageStep(page);
    const double perItem = controller_->extentPerItem();
    const int single = std::max(1, static_cast<int>(perItem > 0 ? perItem * 3 : 20));
    if (bar_->singleStep() != single)
        bar_->setSingleStep(single);
    bar_->setValue(static_cast<int>(std::lround(controller_->offset())));
    syncing_ = false;
}

} // namespace code_editor
