/*
 * Offers the triangle calculator on the Tools menu and shows it in a dialog. Choosing the entry
 * runs the callback handed to the constructor, or showTriangleDialog if that callback is empty.
 * That coroutine creates a TriangleDialog and finishes when the dialog does.
 */
#include "veltra_edit/features/tool_triangle/triangle_feature.h"

#include "veltra_edit/features/tool_triangle/triangle_widget.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

namespace veltra_edit::triangle {

namespace {
constexpr char16_t _menuGlyph = 0xF1A7;
}

ToolTriangleFeature::ToolTriangleFeature(ShowDialog show)
    : CalculatorFeature(show ? std::move(show) : ShowDialog([] { return showTriangleDialog(); })) {}

MenuList ToolTriangleFeature::menuTools() const {
    // menuTools is const but calculateTriangle is not, hence the cast. The entry keeps a bare
    // pointer, so the feature must outlive it.
    auto *self = const_cast<ToolTriangleFeature *>(this);
    return toolsEntry(veltraui::glyphIcon(_menuGlyph, veltraui::theme().textPrimary, 16),
                      i18n::t().features.triangle.title, [self] { return self->calculateTriangle(); });
}

QWidget *TriangleDialog::build(Cancel, Confirm confirm) {
    auto *screen = new TriangleWidget;
    screen->setMinimumWidth(700);
    auto *ok = veltraui::makeButton(i18n::t().base.buttons.ok, QStringLiteral("filled"));
    // confirm is captured by copy because the click comes after build has returned; the monostate
    // carries no result, as the calculator hands nothing back.
    QObject::connect(ok, &QPushButton::clicked, [confirm] { confirm(std::monostate{}); });
    return veltraui::makeContentDialog(i18n::t().features.triangle.title, screen, {ok}, 800);
}

QCoro::Task<void> showTriangleDialog() {
    auto dialog = std::make_shared<TriangleDialog>();
    auto shown = veltraui::showDialog<std::monostate>(dialog);
    co_await std::move(shown);
}

}  // namespace veltra_edit::triangle
