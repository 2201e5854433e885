/*
 * Fills the shared configuration dialog with this program's translated title and stop texts, shows
 * it, and finishes when that dialog's task finishes.
 */
#include "veltra_edit/features/ravik/dialogs/machine_dialog.h"

#include "veltra_edit/i18n/strings.g.h"

namespace veltra_edit::ravik_panel {

using i18n::t;

// The texts are looked up on each call, not stored.
shared_dnc::ConfigDialogTexts configDialogTexts() {
    shared_dnc::ConfigDialogTexts texts;
    texts.title = t().features.ravik.configTitle;
    texts.stopLabel = t().features.ravik.buttons.stopServiceLabel;
    texts.stopButton = t().base.buttons.stop;
    return texts;
}

QCoro::Task<void> showConfigDialog(std::function<void()> stop) {
    auto showing = shared_dnc::showConfigDialog(std::move(stop), configDialogTexts());
    co_await std::move(showing);
}

}  // namespace veltra_edit::ravik_panel
