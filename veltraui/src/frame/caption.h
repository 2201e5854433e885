#pragma once

#include <QColor>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <optional>

namespace veltraui {

// Caption glyphs, each painted in one colour into a 16 x 16 box at `origin`.
void IconChromeMinimizePainter(QPainter &p, QPointF origin, const QColor &colour);
void IconChromeMaximizePainter(QPainter &p, QPointF origin, const QColor &colour);
void IconChromeUnmaximizePainter(QPainter &p, QPointF origin, const QColor &colour);
void IconChromeClosePainter(QPainter &p, QPointF origin, const QColor &colour);

// The title bar's backdrop: a dark slanted band over the left half with
// hairlines and a translucent gradient band in the middle.
void BackgroundPainter(QPainter &p, QSizeF size);

// The kit's caption-style button (title-bar actions): at least 46 x 32, icon
// and optional label, subtle hover/pressed fills. Hover wins over pressed.
class VeltraWindowCaptionButton : public QWidget {
    Q_OBJECT
public:
    VeltraWindowCaptionButton(char16_t icon, std::optional<QString> label, std::function<void()> onPressed,
                              QWidget *parent = nullptr);
    void setOnPressed(std::function<void()> f) { _onPressed = std::move(f); }
    QSize sizeHint() const override;
    QColor backgroundColour() const;
    bool hovered() const { return _hovered; }
    bool pressed() const { return _pressed; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    char16_t _icon;
    std::optional<QString> _label;
    std::function<void()> _onPressed;
    bool _hovered = false, _pressed = false;
};

// Minimise, maximise/restore and close, Windows 11 style, drawn for the
// current brightness. The middle button follows the window's state.
class VeltraWindowCaption : public QWidget {
    Q_OBJECT
public:
    explicit VeltraWindowCaption(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {46 * 3, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int _hit(QPoint p) const;
    int _hover = -1, _press = -1;
};

// Dragging anywhere in it moves the window; a double click toggles maximise.
class DragToMoveArea : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    std::optional<QPoint> _pressAt;
};

void toggleMaximized(QWidget *window);

}  // namespace veltraui
