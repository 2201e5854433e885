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
    const int max = static_cast<int>(std::ceil(controller_->maxOffset()));
    bar_->setRange(0, std::max(0, max));
    bar_->setPageStep(std::max(1, static_cast<int>(controller_->viewportExtent())));
    const double perItem = controller_->extentPerItem();
    bar_->setSingleStep(std::max(1, static_cast<int>(perItem > 0 ? perItem * 3 : 20)));
    bar_->setValue(static_cast<int>(std::lround(controller_->offset())));
    syncing_ = false;
}

} // namespace code_editor
