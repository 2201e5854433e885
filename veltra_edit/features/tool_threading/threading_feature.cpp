#include "veltra_edit/features/tool_threading/threading_feature.h"

#include "veltra_edit/features/tool_threading/threading_widget.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/src/icons/icons.h"
#include "veltraui/src/theme/theme.h"

#include <QScrollArea>
#include <QVBoxLayout>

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
    // The body scrolls when the window is too low for its 540 pixels.
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *col = new QVBoxLayout(holder);
    col->setContentsMargins(0, 0, 10, 0);
    col->addWidget(new ThreadingWidget(holder));
    area->setWidget(holder);
    area->viewport()->setAutoFillBackground(false);
    area->setMinimumHeight(std::min(540, 300));
    area->setMinimumWidth(660);
    auto *close = veltraui::makeButton(i18n::t().base.buttons.close, QStringLiteral("filled"));
    QObject::connect(close, &QPushButton::clicked, [confirm] { confirm(std::nullopt); });
    return veltraui::makeContentDialog(i18n::t().features.threading.title, area, {close}, 700);
}

QCoro::Task<void> showThreadingDialog() {
    auto dialog = std::make_shared<ThreadingDialog>();
    veltraui::DialogOptions options;
    options.dismissible = true;
    auto shown = veltraui::showDialog<std::monostate>(dialog, options);
    co_await std::move(shown);
}

}  // namespace veltra_edit::threading
