#include "veltra_edit/features/tool_threading/threading_feature.h"

#include "veltra_edit/features/tool_threading/threading_widget.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"


namespace veltra_edit::threading {

namespace {
constexpr char16_t _menuGlyph = 0xEC7A;
}

ToolThreadingFeature::ToolThreadingFeature(ShowDialog show)
    : CalculatorFeature(show ? std::move(show) : ShowDialog([] { return showThreadingDialog(); })) {}

MenuList ToolThreadingFeature::menuTools() const {
    auto *self = const_cast<ToolThreadingFeature *>(this);
    return toolsEntry(veltraui::glyphIcon(_menuGlyph, veltraui::theme().textPrimary, 16),
                      i18n::t().features.threading.title, [self] { return self->openThreadingDialog(); });
}

QWidget *ThreadingDialog::build(Cancel, Confirm confirm) {
    // The body sits directly in the card: a scroll area over the card's
    // fade effect left its viewport unpainted (the page showed through), and
    // the 540-pixel body fits the window's minimum height of 650.
    auto *body = new ThreadingWidget;
    body->setMinimumWidth(660);
    auto *close = veltraui::makeButton(i18n::t().base.buttons.close, QStringLiteral("filled"));
    QObject::connect(close, &QPushButton::clicked, [confirm] { confirm(std::nullopt); });
    return veltraui::makeContentDialog(i18n::t().features.threading.title, body, {close}, 700);
}

QCoro::Task<void> showThreadingDialog() {
    auto dialog = std::make_shared<ThreadingDialog>();
    veltraui::DialogOptions options;
    options.dismissible = true;
    auto shown = veltraui::showDialog<std::monostate>(dialog, options);
    co_await std::move(shown);
}

}  // namespace veltra_edit::threading
