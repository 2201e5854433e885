/*
 * Copies a result line's value to the clipboard and confirms it with a toast. HoverCopyLine turns
 * enter and leave events into one hovered state, which shows or hides the button; a click hands
 * the subclass's value and label to copyResult().
 */
#include "veltra_edit/features/tool_threading/copy_line.h"

#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QToolButton>

namespace veltra_edit {

void copyResult(const QString &value, const QString &label) {
    // The clipboard write is synchronous here, so the toast follows a
    // completed copy.
    QGuiApplication::clipboard()->setText(value);
    veltraui::showSuccessToast(i18n::t().base.toast.copySuccess(label));
}

HoverCopyLine::HoverCopyLine(QWidget *parent) : QWidget(parent) {
    _slot = new QWidget(this);
    _slot->setFixedWidth(30);
    auto *row = new QHBoxLayout(_slot);
    row->setContentsMargins(0, 0, 0, 0);
    _button = new QToolButton(_slot);
    _button->setAutoRaise(true);
    _button->setFixedSize(26, 26);
    _button->setIcon(veltraui::glyphIcon(veltraui::glyph::copy, veltraui::theme().textPrimary, 16));
    _button->setCursor(Qt::PointingHandCursor);
    _button->setVisible(false);
    row->addWidget(_button, 0, Qt::AlignCenter);
    // The virtual getters run at each click, not here, so the subclass is complete by then and the
    // current value is copied.
    connect(_button, &QToolButton::clicked, this, [this] { copyResult(copyValue(), copyLabel()); });
}

void HoverCopyLine::setHovered(bool hovered) {
    if (_hovered == hovered) return;
    _hovered = hovered;
    // Rebuilt at each hover so that the glyph takes the text colour of the theme now in use.
    if (hovered) _button->setIcon(veltraui::glyphIcon(veltraui::glyph::copy, veltraui::theme().textPrimary, 16));
    _button->setVisible(hovered);
    update();
}

void HoverCopyLine::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void HoverCopyLine::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

}  // namespace veltra_edit
